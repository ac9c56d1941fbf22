// The in-process peer behind the PC layer's BIOS serial service, with the
// virtual clock: what a program's link routines see.
#include <cstdlib>

#include <gtest/gtest.h>

#include "internal.h"
#include "pc.h"
#include "sim.h"

namespace {

class SimPeerTest : public ::testing::Test {
protected:
    sim_peer peer;

    void SetUp() override {
        static bool up = false;
        if (!up) {
            setenv("KORVAN_DISPLAY", "headless", 0);
            setenv("KORVAN_CLOCK", "virtual", 0);
            pc_set_exit_throws(true);
            pc_init("test_sim_peer", PC_DISPLAY_WINDOW);
            struct down : ::testing::Environment {
                void TearDown() override { pc_reset_for_tests(); }
            };
            ::testing::AddGlobalTestEnvironment(new down);
            up = true;
        }
        ASSERT_TRUE(pc_clock_is_virtual());
        bios_serial_set_timeout_ms(500);
        serial_attach_fake(0, &peer);
        bios_serial_init(0, 0xE7);
    }
    void TearDown() override { serial_attach_fake(0, nullptr); }

    void send(std::initializer_list<uint8_t> b) {
        for (uint8_t x : b) EXPECT_EQ(bios_serial_send(0, x) & COM_TIMEOUT, 0);
    }
};

}  // namespace

TEST_F(SimPeerTest, LinkTestAndAdcReadThroughTheBiosCalls) {
    EXPECT_EQ(peer.inits(), 1);
    EXPECT_EQ(peer.line_control(), 0xE7);
    uint64_t t0 = pc_micros();
    send({0x53, 0x11, 0x22, 0x33});
    EXPECT_EQ(bios_serial_status(0) & COM_DATA_READY, 0) << "nothing can be back at once";
    for (uint8_t want : {0x53, 0x11, 0x22, 0x33}) {
        uint16_t w = bios_serial_receive(0);
        EXPECT_EQ(w & (COM_TIMEOUT | COM_OVERRUN | COM_PARITY | COM_FRAMING), 0);
        EXPECT_EQ(w & 0xFF, want);
    }
    // The virtual clock stands at the last byte's arrival.
    EXPECT_EQ(pc_micros() - t0, 8 * SIM_BYTE_US + SIM_ANSWER_US);

    peer.model.set_adc_bits(12);
    peer.model.set_adc(0, 0x0ABC);
    send({0x5D, 0x00});
    uint16_t r[3];
    for (uint16_t& w : r) w = bios_serial_receive(0);
    EXPECT_EQ(r[0] & 0xFF, 0x00);
    EXPECT_EQ(r[1] & 0xFF, 0xBC);
    EXPECT_EQ(r[2] & 0xFF, 0x0A);
    EXPECT_EQ(sim_log_bytes(peer.model.log(), SIM_FROM_PC), (std::vector<uint8_t>{0x53, 0x11, 0x22, 0x33, 0x5D, 0x00}));
}

TEST_F(SimPeerTest, LineErrorsSilenceAndDriveAnswerTimes) {
    // A parity error on the second byte of an ADC reply.
    peer.model.fault_line_errors(0x5D, 1, COM_PARITY, 1);
    send({0x5D, 0x02});
    EXPECT_EQ(bios_serial_receive(0) & COM_PARITY, 0);
    EXPECT_NE(bios_serial_receive(0) & COM_PARITY, 0);
    EXPECT_EQ(bios_serial_receive(0) & COM_PARITY, 0);

    // Silence: the receive times out after the BIOS time-out.
    peer.model.fault_silence(true);
    uint64_t t0 = pc_micros();
    send({0x53, 0x11, 0x22, 0x33});
    EXPECT_NE(bios_serial_receive(0) & COM_TIMEOUT, 0);
    EXPECT_GE(pc_micros() - t0, 500000u);
    peer.model.fault_silence(false);

    // A homing 300 steps out answers after its drive time, which a program
    // waits for by polling the status.
    send({0x33, 0x04, 0x2C, 0x01});
    EXPECT_EQ(bios_serial_receive(0) & 0xFF, 0x00);
    send({0x11, 0x04});
    EXPECT_EQ(bios_serial_receive(0) & 0xFF, 0x00);
    t0 = pc_micros();
    send({0x15, 0x04});
    while (!(bios_serial_status(0) & COM_DATA_READY)) pc_clock_advance_us(1000);
    uint64_t waited = pc_micros() - t0;
    EXPECT_GE(waited, 2 * SIM_BYTE_US + SIM_DRIVE_BASE_US + 300 * SIM_DRIVE_STEP_US + SIM_BYTE_US);
    EXPECT_LT(waited, 2 * SIM_BYTE_US + SIM_DRIVE_BASE_US + 300 * SIM_DRIVE_STEP_US + SIM_BYTE_US + 1000);
    EXPECT_EQ(bios_serial_receive(0) & 0xFF, 0x00);
    EXPECT_TRUE(peer.model.drive(4).homed);
}
