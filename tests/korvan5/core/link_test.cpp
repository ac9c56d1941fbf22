// The controller link against the simulator's in-process peer, on the virtual
// clock: byte routines, the echo test, answer waits, drains and ADC reads, and
// the work without an instrument.
#include <vector>

#include "fixture.h"
#include "sim.h"

namespace {

class LinkTest : public K5Test {
protected:
    sim_peer peer;

    // The link works with an instrument unless a test says otherwise.
    void SetUp() override {
        K5Test::SetUp();
        emulation = EMU_INSTRUMENT;
        button_3D = -1;
        peer.model.set_adc_bits(12);   // the tests that read a 10-bit board say so
        // The program's end frees the graph buffer: these tests give it none.
        graph_buffer = nullptr;
        graph_buffer_len = 0;
    }

    // Starts the machine with the peer on COM1 and the port opened.
    void start_link(const std::string& script = "") {
        start(false, script);
        serial_attach_fake(0, &peer);
        init_rs();
        peer.model.clear_log();
    }
    std::vector<uint8_t> sent() const { return sim_log_bytes(peer.model.log(), SIM_FROM_PC); }
};

}  // namespace

TEST_F(LinkTest, PortOpensAt9600EightDataBitsTwoStopBits) {
    start(false);
    serial_attach_fake(0, &peer);
    init_rs();
    EXPECT_EQ(peer.inits(), 1);
    EXPECT_EQ(peer.line_control(), 0xE7);
    EXPECT_EQ(message_on, 0) << "the port notice is gone";
}

TEST_F(LinkTest, PortInitTakesAStaleByteAway) {
    start(false);
    serial_attach_fake(0, &peer);
    peer.model.stray(0x77, pc_micros());
    init_rs();
    peer.model.set_adc(0, 1234);
    spectro_type = 0;
    EXPECT_EQ(read_adc_channel(ADC_WORKING), 1234);
}

TEST_F(LinkTest, AdcValuesAndBoardResolution) {
    struct row {
        int board_bits;
        int16_t spectro;
        int code;      // the baseline the simulator holds (12-bit)
        int16_t want;  // what the read gives
    };
    const row rows[] = {
        {12, 0, 0x0ABC, 0x0ABC},
        {12, 0, 4095, 4095},
        {12, 0, 0, 0},
        {10, 1, 4095, 4095},  // the board sends 0xFF 0x03
        {10, 1, 3002, 3002},  // 750 on the wire
        {12, 1, 0x0ABC, 4095},  // a 12-bit board read as a 10-bit one: the top code
        {10, 1, 801, 801},
    };
    start_link();
    for (const row& r : rows) {
        peer.model.set_adc_bits(r.board_bits);
        peer.model.set_adc(1, r.code);
        spectro_type = r.spectro;
        EXPECT_EQ(read_adc_channel(ADC_COMPARISON), r.want) << r.board_bits << " bits, code " << r.code;
    }
    EXPECT_EQ(peer.model.log().back().byte, 0x00) << "10-bit 801 is 200 = 0xC8 0x00";
}

TEST_F(LinkTest, AdcErrorStatusGivesFailureAndKeepsTheLineInStep) {
    start_link();
    spectro_type = 0;
    peer.model.set_adc(0, 2000);
    const uint8_t statuses[] = {CS_NO_DEVICE, CS_ADC_NOT_READY, CS_GAS_PRESSURE, 0xFF};
    for (uint8_t status : statuses) {
        ASSERT_TRUE(peer.model.fault_reply_byte(OP_READ_ADC, 0, status, 1));
        uint64_t t0 = pc_micros();
        EXPECT_EQ(read_adc_channel(ADC_WORKING), ADC_FAILED) << std::hex << (int)status;
        EXPECT_GE(pc_micros() - t0, 1000000u) << "a one-second notice";
        EXPECT_EQ(read_adc_channel(ADC_WORKING), 2000) << "the whole reply was taken";
    }
}

TEST_F(LinkTest, ParityErrorOnTheSecondReplyByteReinitialisesThePort) {
    start_link();
    spectro_type = 0;
    peer.model.set_adc(0, 0x0321);
    ASSERT_TRUE(peer.model.fault_line_errors(OP_READ_ADC, 1, COM_PARITY, 1));
    int inits = peer.inits();
    uint64_t t0 = pc_micros();
    EXPECT_EQ(read_adc_channel(ADC_WORKING), ADC_FAILED);
    EXPECT_EQ(peer.inits(), inits + 1) << "init_rs after the line error";
    // One notice (the parity error), then the drain of init_rs, which takes the
    // third byte and ends after a few quiet byte times, not at a receive
    // time-out: the read did not take it as its high byte.
    uint64_t spent = pc_micros() - t0;
    EXPECT_GE(spent, 1000000u);
    EXPECT_LT(spent, 1000000u + 8 * 1146u + 5000u);
    EXPECT_EQ(read_adc_channel(ADC_WORKING), 0x0321) << "nothing of the broken reply is left";
}

TEST_F(LinkTest, SilentControllerGivesFailureAfterTheReceiveTimeOut) {
    start_link();
    peer.model.fault_silence(true);
    int16_t b = 0;
    EXPECT_EQ(in_rs(&b), -1);
    EXPECT_EQ(b, 255);
    EXPECT_EQ(read_adc_channel(ADC_INFORMATION), ADC_FAILED);
    EXPECT_EQ(sent(), (std::vector<uint8_t>{OP_READ_ADC, ADC_INFORMATION}));
}

// A port that cannot be opened: a box names it with the device and the
// system's reason (a name too long for the box is shortened, the reason stays
// whole), then every send fails as on a port without a UART.
TEST_F(LinkTest, PortThatCannotOpen) {
    const struct {
        const char* device;
        const char* box;
    } cases[] = {
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0",
         "Порт СОМ1: usb-FTDI_F...if00-port0: cannot open: No such file or directory"},
        {"/nonexistent/tty", "Порт СОМ1: /nonexistent/tty: cannot open: No such file or directory"},
    };
    for (const auto& c : cases) {
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        start(false, "wait 10\ndump port.txt\nkey Enter\n");   // the dump once the box waits
        serial_attach_device(0, c.device);
        init_rs();
        std::string box = read_file("port.txt");
        EXPECT_NE(box.find(u8s(c.box)), std::string::npos) << box;
    }
    uint64_t t0 = pc_micros();
    EXPECT_EQ(out_rs(0x53), 0x100) << "the transmitter never gets ready";
    EXPECT_GE(pc_micros() - t0, 1000000u);
    EXPECT_LE(pc_micros() - t0, 3100000u);
    int16_t b = 0;
    EXPECT_EQ(in_rs(&b), -1);
}

TEST_F(LinkTest, ReadSignalsChannelsBySource) {
    start_link();
    spectro_type = 0;
    peer.model.set_adc(0, 3000);
    peer.model.set_adc(1, 3100);
    peer.model.set_adc(2, 900);

    signal_source = SOURCE_TWO_CHANNELS;
    EXPECT_EQ(read_signals(), 1);
    EXPECT_EQ(meas_signal, 3000);
    EXPECT_EQ(ref_signal, 3100);
    EXPECT_EQ(sent(), (std::vector<uint8_t>{OP_READ_ADC, 0, OP_READ_ADC, 1}));

    peer.model.clear_log();
    ref_fixed = 1;
    meas_signal = ref_signal = 0;
    EXPECT_EQ(read_signals(), 1);
    EXPECT_EQ(ref_signal, REF_FIXED_CODE);
    EXPECT_EQ(sent(), (std::vector<uint8_t>{OP_READ_ADC, 0})) << "the comparison channel is not read";
    ref_fixed = 0;

    for (int16_t source : {0, 1}) {
        peer.model.clear_log();
        signal_source = source;
        EXPECT_EQ(read_signals(), 900);
        EXPECT_EQ(sent(), (std::vector<uint8_t>{OP_READ_ADC, 2}));
    }
}

namespace {
// Answers ADC reads at once with the statuses given, read after read.
struct adc_peer : serial_fake_peer {
    std::vector<uint8_t> statuses;
    std::vector<uint8_t> channels;
    std::vector<uint8_t> out;
    bool want_channel = false;
    void from_pc(uint8_t b, uint64_t) override {
        if (!want_channel) {
            want_channel = b == OP_READ_ADC;
            return;
        }
        want_channel = false;
        size_t i = channels.size();
        channels.push_back(b);
        out.insert(out.end(), {i < statuses.size() ? statuses[i] : (uint8_t)0, 0x34, 0x02});
    }
    int to_pc(uint64_t, uint16_t*) override {
        if (out.empty()) return -1;
        int b = out.front();
        out.erase(out.begin());
        return b;
    }
    uint64_t next_ready_us() override { return out.empty() ? UINT64_MAX : 0; }
};
}  // namespace

TEST_F(LinkTest, ReadSignalsFailuresLeaveTheReadingsAlone) {
    start_link();
    spectro_type = 0;
    peer.model.set_adc(0, 3000);
    peer.model.set_adc(1, 3100);
    signal_source = SOURCE_TWO_CHANNELS;
    meas_signal = 11;
    ref_signal = 22;

    peer.model.fault_reply_byte(OP_READ_ADC, 0, CS_ADC_NOT_READY, 1);
    EXPECT_EQ(read_signals(), ADC_FAILED);
    EXPECT_EQ(sent(), (std::vector<uint8_t>{OP_READ_ADC, 0})) << "no comparison read after a failed working read";

    // The comparison read fails after a good working read.
    adc_peer adc;
    adc.statuses = {0x00, CS_NO_DEVICE};
    serial_attach_fake(0, &adc);
    param[21] = 1;  // with the keyboard lock, which is released again
    EXPECT_EQ(read_signals(), ADC_FAILED);
    EXPECT_EQ(adc.channels, (std::vector<uint8_t>{0, 1}));
    EXPECT_EQ(kb_lock_flag, 0);
    EXPECT_EQ(meas_signal, 11);
    EXPECT_EQ(ref_signal, 22);
}

TEST_F(LinkTest, EchoTestPassesOnTheRightEcho) {
    start_link();
    EXPECT_EQ(connection_test(), 1);
    EXPECT_EQ(sent(), (std::vector<uint8_t>{0x53, 0x11, 0x22, 0x33}));
    EXPECT_EQ(sim_log_bytes(peer.model.log(), SIM_TO_PC), (std::vector<uint8_t>{0x53, 0x11, 0x22, 0x33}));
}

TEST_F(LinkTest, EchoInAnotherOrderFailsAndTheRetryPasses) {
    // The box comes up once: Enter takes "Повторить попытку".
    start_link("key Enter\n");
    peer.model.fault_echo_order(1);
    int inits = peer.inits();
    EXPECT_EQ(connection_test(), 1);
    EXPECT_EQ(peer.model.link_tests(), 2u);
    EXPECT_EQ(peer.inits(), inits + 1) << "the port is opened again before the retry";
}

TEST_F(LinkTest, EchoTestAbortEndsTheProgramWithAFailureCode) {
    start_link("key Down\nkey Enter\n");
    peer.model.fault_silence(true);
    int code = 0;
    try {
        connection_test();
        ADD_FAILURE() << "connection_test returned";
    } catch (const pc_exit_exception& e) {
        code = e.code;
    }
    EXPECT_NE(code, 0);
}

TEST_F(LinkTest, WaitForAReply) {
    // The script goes on after Esc: a script that has run out gives Esc to every read.
    start_link("key a\nkey Esc\nwait 60000\nkey Enter\n");
    // Esc: 4095 at once without the time-out notice; the key before it is lost.
    uint64_t t0 = pc_micros();
    EXPECT_EQ(wait_rs(20), WAIT_RS_NONE);
    EXPECT_LT(pc_micros() - t0, 100000u);

    // A byte that comes: its receive word.
    peer.model.stray(0x42, pc_micros() + 300000);
    uint16_t w = (uint16_t)wait_rs(2);
    EXPECT_EQ(w & 0xFF, 0x42);
    EXPECT_EQ(w & (COM_TIMEOUT | COM_PARITY | COM_FRAMING | COM_OVERRUN), 0);
}

TEST_F(LinkTest, WaitTimesOutAfterItsTicksWithANotice) {
    // A script that has run out gives Esc: keep it going with a long wait.
    start_link("wait 60000\nkey Enter\n");
    uint32_t k0 = bios_ticks();
    uint64_t t0 = pc_micros();
    EXPECT_EQ(wait_rs(2), WAIT_RS_NONE);
    uint32_t ticks = bios_ticks() - k0;
    EXPECT_GE(ticks, 37u) << "36 ticks (2 x 18.2) and the tick after";
    EXPECT_GE(pc_micros() - t0, 2000000u + 1000000u) << "the wait and the one-second notice";
    EXPECT_LT(pc_micros() - t0, 3300000u);
}

namespace {
// A controller that never stops sending.
struct chatter_peer : serial_fake_peer {
    uint64_t given = 0;
    void from_pc(uint8_t, uint64_t) override {}
    int to_pc(uint64_t, uint16_t*) override {
        given++;
        return 0x55;
    }
    uint64_t next_ready_us() override { return 0; }
};
}  // namespace

// The drain takes what waits and what follows it closer than its quiet time,
// and leaves a byte that comes after a longer gap; on an empty line it costs
// the quiet time, not the receive time-out.
TEST_F(LinkTest, DrainTakesWhatComesUntilTheLineIsQuietAndIsBounded) {
    start_link();
    const uint64_t quiet_us = DRAIN_QUIET_BYTES * SIM_BYTE_US;
    uint64_t t0 = pc_micros();
    EXPECT_EQ(drain_rs(), 0);
    EXPECT_EQ(pc_micros() - t0, quiet_us);

    uint64_t now = pc_micros();
    for (int i = 0; i < 5; i++) peer.model.stray((uint8_t)i, now + (uint64_t)i * quiet_us / 2);
    peer.model.stray(0x77, now + 5 * quiet_us);
    EXPECT_EQ(drain_rs(), 5);
    int16_t b = 0;
    EXPECT_EQ(in_rs(&b), 0);
    EXPECT_EQ(b, 0x77) << "a byte after a quiet time is the next one's";

    chatter_peer chatter;
    serial_attach_fake(0, &chatter);
    EXPECT_EQ(drain_rs(), DRAIN_MAX_BYTES);
    EXPECT_EQ(chatter.given, (uint64_t)DRAIN_MAX_BYTES);
}

// ---------------------------------------------------------------------------
// Without an instrument
// ---------------------------------------------------------------------------

TEST_F(LinkTest, EmulationSendsNothingAndOpensNothing) {
    start(false);
    counting_peer counter;
    serial_attach_fake(0, &counter);
    emulation = 1;
    init_rs();
    EXPECT_EQ(connection_test(), 1);
    EXPECT_EQ(out_rs(0x53), 0);
    int16_t b = 1234;
    EXPECT_EQ(in_rs(&b), 0);
    EXPECT_EQ(b, 1234) << "the output is left as it was";
    uint64_t t0 = pc_micros();
    EXPECT_EQ(read_adc_channel(ADC_WORKING), 801);
    EXPECT_EQ(pc_micros() - t0, 5000u);
    EXPECT_EQ(counter.inits, 0);
    EXPECT_EQ(counter.bytes_in, 0);
}

TEST_F(LinkTest, EmulatedReadings) {
    start(false);
    counting_peer counter;
    serial_attach_fake(0, &counter);
    emulation = 1;
    struct row {
        int16_t source, range, want;
    };
    // One channel in absorption: 801 + L x 3294 / R, L = log10(3481 / 3475).
    const row rows[] = {
        {1, 0, 802}, {1, 1, 803}, {1, 2, 806}, {1, 3, 813}, {1, 4, 826},
        {0, 1, 3},   // emission: L x 4095
        {0, 4, 3},
        {2, 1, 0},   // two channels: the readings are in the globals
    };
    for (const row& r : rows) {
        signal_source = r.source;
        param[18] = r.range;
        meas_signal = ref_signal = 0;
        EXPECT_EQ(read_signals(), r.want) << "source " << r.source << " range " << r.range;
        EXPECT_EQ(meas_signal, 3475);
        EXPECT_EQ(ref_signal, 3481);
    }
    // Another source takes the instrument path, where every read gives dark_level.
    signal_source = 3;
    EXPECT_EQ(read_signals(), 1);
    EXPECT_EQ(meas_signal, 801);
    EXPECT_EQ(ref_signal, 801);
    EXPECT_EQ(counter.bytes_in, 0);
}
