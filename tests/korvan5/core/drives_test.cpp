// The dosing automaton's drives against the simulator's in-process peer on the
// virtual clock: cup moves of both automaton types on the wire, homing, the
// answer times and what a failure sends, the wash with its valves, a dose
// into the furnace, the dose correction, and the work without an instrument.
#include <vector>

#include "core/drives.h"
#include "fixture.h"
#include "sim.h"

namespace {

using bytes = std::vector<uint8_t>;

class DrivesTest : public K5Test {
protected:
    sim_peer peer;

    void start_drives(int16_t type, const std::string& script = "") {
        start(false, script + "wait 600000\n");
        peer.model = sim_model();
        emulation = EMU_INSTRUMENT;
        klv_variant = type;
        serial_attach_fake(0, &peer);
        init_rs();
        peer.model.clear_log();
    }
    bytes sent() const { return sim_log_bytes(peer.model.log(), SIM_FROM_PC); }
    // The step-count commands sent (33 d lo hi), in order.
    std::vector<bytes> step_counts() const {
        std::vector<bytes> out;
        bytes s = sent();
        for (size_t i = 0; i + 3 < s.size(); i++) {
            const sim_opcode* o = sim_find_opcode(s[i]);
            if (s[i] == OP_SET_STEPS) out.push_back(bytes(s.begin() + (long)i, s.begin() + (long)i + 4));
            i += o ? o->args : 0;
        }
        return out;
    }
};

}  // namespace

TEST_F(DrivesTest, CupMovesOfBothAutomatonTypes) {
    struct row {
        int16_t type, from, to;
        std::vector<bytes> want;
    };
    const row rows[] = {
        {0, 0, 5, {{0x33, 4, 0x6F, 0x00}, {0x33, 2, 0x42, 0x00}}},
        {0, 5, 0, {{0x33, 2, 0xBE, 0xFF}, {0x33, 4, 0x91, 0xFF}}},
        {1, 0, 5, {{0x33, 4, 0x8B, 0x00}, {0x33, 2, 0x5E, 0x00}}},
        {1, 5, 0, {{0x33, 2, 0xA2, 0xFF}, {0x33, 4, 0x75, 0xFF}}},
        // The cup where both drives stand: back to the cup-0 line and out again.
        {0, 5, 5, {{0x33, 2, 0xBE, 0xFF}, {0x33, 2, 0x42, 0x00}}},
        // Over the furnace and back.
        {1, 0, 44, {{0x33, 4, 0x78, 0x00}, {0x33, 2, 0x86, 0x01}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << "type " << r.type << ", " << r.from << " to " << r.to);
        start_drives(r.type);
        ASSERT_EQ(go_cup(r.from), 1);
        peer.model.clear_log();
        ASSERT_EQ(go_cup(r.to), 1);
        EXPECT_EQ(step_counts(), r.want);
        EXPECT_EQ(cup_F, r.to);
        EXPECT_EQ(cup_L, r.to);
        peer.model.sync(pc_micros());
        EXPECT_EQ(peer.model.cup_under_needle(), r.to) << peer.model.state_text();
        serial_close_all();
        pc_reset_for_tests();
        reset_drives();
    }
}

TEST_F(DrivesTest, RelativeMoveOnTheWire) {
    start_drives(0);
    uint64_t t0 = pc_micros();
    ASSERT_EQ(move_sm_U(-NEEDLE_STEPS), 1);
    EXPECT_EQ(sent(), (bytes{0x33, 1, 0x4C, 0x04, 0x6D, 1, 0x11, 1, 0x6D, 0}));
    // Both 200 ms pauses and the run of 1100 steps.
    EXPECT_GE(pc_micros() - t0, 400000u + 1100u * 500u);
    peer.model.sync(pc_micros());
    EXPECT_EQ(peer.model.drive(1).pos, 1100);
    EXPECT_EQ(peer.model.bracket(), 0);
}

TEST_F(DrivesTest, HomingByAutomatonType) {
    for (int16_t type : {0, 1}) {
        start_drives(type);
        cup_F = cup_L = 7;
        ASSERT_EQ(init_sm_U(), 1);
        ASSERT_EQ(init_sm_FT(), 1);
        ASSERT_EQ(init_sm_L(), 1);
        ASSERT_EQ(init_sm_D(), 1);
        bytes want = type == 0 ? bytes{0x15, 1, 0x15, 2, 0x15, 3, 0x15, 4, 0x15, 5}
                               : bytes{0x15, 1, 0x15, 2, 0x15, 4, 0x15, 5};
        EXPECT_EQ(sent(), want) << "drive 3 is homed on type 0 only";
        EXPECT_EQ(cup_F, 0);
        EXPECT_EQ(cup_L, 0);
        serial_close_all();
        pc_reset_for_tests();
    }
}

TEST_F(DrivesTest, FailuresAndWhatTheySend) {
    struct row {
        const char* name;
        int16_t (*call)();
        void (*inject)(sim_model& m);
        bytes want;      // everything sent
        double seconds;  // at least this long
    };
    const row rows[] = {
        // No answer to a homing: broken off with 0C; the wait, its notice, the
        // 2 s for a late byte and its notice, then the drain.
        {"silent homing", [] { return init_sm_U(); }, [](sim_model& m) { m.fault_silence(true); },
         {0x15, 1, 0x0C}, 20 + 1 + 2 + 1},
        // No answer to a step count: no break-off.
        {"silent step count", [] { return move_sm_L(10); }, [](sim_model& m) { m.fault_silence(true); },
         {0x33, 4, 10, 0}, 20 + 1},
        {"status from a homing", [] { return init_sm_L(); },
         [](sim_model& m) { m.fault_reply_byte(OP_HOME_DRIVE, 0, CS_NO_DEVICE, 1); }, {0x15, 4}, 1},
        {"status from a step count", [] { return doser_take(1.0f); },
         [](sim_model& m) { m.fault_reply_byte(OP_SET_STEPS, 0, CS_BAD_DRIVE, 1); }, {0x33, 5, 43, 0}, 1},
        {"status at the end of a run", [] { return move_sm_F(-20); },
         [](sim_model& m) { m.fault_reply_byte(OP_RUN_DRIVE, 0, 0x88, 1); }, {0x33, 2, 20, 0, 0x6D, 2, 0x11, 2}, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        start_drives(0);
        cup_L = 3;
        r.inject(peer.model);
        uint64_t t0 = pc_micros();
        EXPECT_EQ(r.call(), 0);
        EXPECT_GE(pc_micros() - t0, (uint64_t)(r.seconds * 1e6));
        EXPECT_EQ(sent(), r.want);
        EXPECT_EQ(cup_L, 3) << "a failure moves no cup number";
        serial_close_all();
        pc_reset_for_tests();
    }
}

TEST_F(DrivesTest, EscDuringAWaitBreaksTheRunOff) {
    // The port's opening takes 0.5 s, the step count and the first pause 0.2 s:
    // the Esc comes while the drive runs.
    start_drives(0, "wait 900\nkey Esc\n");
    EXPECT_EQ(move_sm_U(-NEEDLE_STEPS), 0);
    EXPECT_EQ(sent(), (bytes{0x33, 1, 0x4C, 0x04, 0x6D, 1, 0x11, 1, 0x0C}));
    peer.model.sync(pc_micros());
    EXPECT_FALSE(peer.model.drive(1).running);
    EXPECT_LT(peer.model.drive(1).pos, 1100) << "stopped where it stood";
}

TEST_F(DrivesTest, WashWithAndWithoutAWashCup) {
    for (int16_t cup : {0, 12}) {
        SCOPED_TRACE(cup ? "wash cup 12" : "no wash cup");
        start_drives(1);
        wash_cup = cup;
        uint64_t t0 = pc_micros();
        ASSERT_EQ(wash_doser(25), 1);
        EXPECT_GE(pc_micros() - t0, 6000000u) << "the wash valve stays open 6 s";
        bytes s = sent();
        std::vector<size_t> at;
        for (size_t i = 0; i + 2 < s.size(); i++)
            if (s[i] == 0x2E && s[i + 1] == 0xFF) at.push_back(i);
        ASSERT_EQ(at.size(), 2u);
        EXPECT_EQ(s[at[0] + 2], 0xFD) << "the wash valve on";
        EXPECT_EQ(s[at[1] + 2], 0xFF) << "all off";
        EXPECT_EQ(bytes(s.begin(), s.begin() + 2), (bytes{0x15, 5})) << "the doser is emptied first";
        // After the valves: the needle up, then 10 ul of air (430 steps).
        EXPECT_EQ(bytes(s.begin() + (long)at[1] + 3, s.begin() + (long)at[1] + 9), (bytes{0x15, 1, 0x33, 5, 0xAE, 0x01}));
        peer.model.sync(pc_micros());
        EXPECT_NEAR(peer.model.doser_volume(), 10.0, 0.05);
        EXPECT_EQ(peer.model.heating().valves, 0x0000);
        EXPECT_EQ(cup_F, 0);
        serial_close_all();
        pc_reset_for_tests();
        reset_drives();
    }
}

TEST_F(DrivesTest, DoseGoesIntoTheFurnace) {
    start_drives(0);
    peer.model.set_cup_concentration(7, 0.5);
    ASSERT_EQ(init_sm_D(), 1);
    ASSERT_EQ(go_cup(7), 1);
    ASSERT_EQ(dose_sample(20), 1);
    peer.model.sync(pc_micros());
    EXPECT_NEAR(peer.model.furnace_analyte(), 20 * 0.5, 0.05) << peer.model.state_text();
    EXPECT_NEAR(peer.model.doser_volume(), 6.0, 0.05) << "the 6 ul air gap stays";
    EXPECT_EQ(cup_F, 0) << "back at cup 0";
    EXPECT_EQ(cup_L, 0);
}

TEST_F(DrivesTest, DoseCorrection) {
    struct row {
        int16_t asked;
        int entry;  // changed table entry, 0 none
        float delivered;
        float want;
    };
    const row rows[] = {
        {20, 0, 0, 20.0f},   {100, 0, 0, 101.0f}, {0, 0, 0, 0.0f},     {52, 0, 0, 52.0f},
        {50, 10, 55, 45.0f}, {105, 0, 0, 105.0f}, {110, 0, 0, 109.0f}, {200, 0, 0, 110.0f},
        {-5, 0, 0, 0.0f},    {3, 1, 2, 4.8f},
    };
    for (const row& r : rows) {
        reset_drives();
        if (r.entry) doz_table[r.entry] = r.delivered;
        EXPECT_FLOAT_EQ(dose_correction(r.asked), r.want) << r.asked << " ul";
    }
}

TEST_F(DrivesTest, WithoutAnInstrument) {
    start(false, "wait 600000\n");
    counting_peer counter;
    serial_attach_fake(0, &counter);
    emulation = EMU_NONE;
    cup_F = cup_L = 3;
    EXPECT_EQ(init_sm_U() && init_sm_FT() && init_sm_L() && init_sm_D(), 1);
    EXPECT_EQ(cup_F, 3) << "homing keeps the cups";
    EXPECT_EQ(go_cup(9), 1);
    EXPECT_EQ(cup_F, 9);
    EXPECT_EQ(cup_L, 9);
    EXPECT_EQ(dose_sample(20), 1);
    uint64_t t0 = pc_micros();
    EXPECT_EQ(wash_doser(25), 1);
    EXPECT_EQ(pc_micros() - t0, 2000000u);
    EXPECT_EQ(counter.bytes_in, 0);
}
