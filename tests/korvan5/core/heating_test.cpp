// Furnace heating against the simulator's in-process peer on the virtual clock:
// the calibration table and its file, the command sequence of hold and ramp
// steps, the poll cadence, the recording of the registration step, the faults
// that end a step (each stops the heating), and the work without an instrument.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/heating.h"
#include "core/tp_table.h"
#include "fixture.h"
#include "sim.h"

namespace {

using bytes = std::vector<uint8_t>;

// The bytes the PC sent, cut into commands by the opcodes' argument counts.
std::vector<bytes> commands_of(const bytes& sent) {
    std::vector<bytes> out;
    for (size_t i = 0; i < sent.size();) {
        const sim_opcode* o = sim_find_opcode(sent[i]);
        size_t n = 1 + (o ? o->args : 0);
        out.emplace_back(sent.begin() + (long)i, sent.begin() + (long)std::min(sent.size(), i + n));
        i += n;
    }
    return out;
}

// The simulator with a fault late in a step: a wrong tag in the reply of the
// step's last poll (the one whose reply is complete at or after the step's
// end), or in the last triple of every reply from then on, or silence from a
// moment of the step on. The step starts with its
// first poll (0x84); unarmed it is the plain simulator.
struct late_fault_peer : sim_peer {
    int16_t step_seconds = 0;             // the step's time, for its end
    bool spoil_last = false;
    bool spoil_late = false;
    uint64_t silent_after_us = UINT64_MAX;  // from the step's start
    int spoiled = 0, polls_after = 0;

    static uint32_t tick_of(uint64_t us) { return (uint32_t)(us * 182u / 10000000u); }
    void from_pc(uint8_t byte, uint64_t now) override {
        if (args_left == 0) {
            const sim_opcode* o = sim_find_opcode(byte);
            op = byte;
            args_left = o ? o->args : 0;
        } else if (--args_left == 0 && op == OP_HEATING_MODE) {
            poll(byte, now);
        }
        sim_peer::from_pc(byte, now);
    }
    int to_pc(uint64_t now, uint16_t* errors) override {
        int b = sim_peer::to_pc(now, errors);
        if (b < 0 || replies.empty()) return b;
        const int len = replies.front(), at = pos++;
        if (pos == len) replies.erase(replies.begin()), pos = 0;
        // The tag of the reply's last triple; its high byte comes two bytes later.
        if (((spoil_last && !spoiled) || spoil_late) && at == len - 3 && tick_of(now + 2 * SIM_BYTE_US) >= end_tick) {
            spoiled++;
            return b == 0x20 ? 0x10 : 0x20;
        }
        return b;
    }

private:
    uint8_t op = 0;
    int args_left = 0, pos = 0;
    std::vector<int> replies;  // lengths of the poll replies still to come
    uint64_t start_us = 0;
    uint32_t end_tick = 0;
    void poll(uint8_t mode, uint64_t now) {
        if (mode == 0x84) {
            start_us = now;
            end_tick = tick_of(now) + (uint32_t)(step_seconds * 18.2);
        }
        if (spoiled) polls_after++;
        if (now - start_us >= silent_after_us) model.fault_silence(true);
        const int len = mode == 0xB1 ? 6 : mode == 0x84 || mode == 0x85 || mode == 0xC1 ? 3 : 0;
        if (len && now - start_us < silent_after_us) replies.push_back(len);
    }
};

class HeatingTest : public K5Test {
protected:
    late_fault_peer peer;

    // Graphics with the signal window, the peer on COM1, two channels. The
    // script ends in a long wait: a script that has run out gives Esc.
    void start_heating(const std::string& script = "") {
        start(true, script + "wait 600000\n");
        emulation = EMU_INSTRUMENT;
        spectro_type = 0;  // a 12-bit board
        peer.model.set_adc_bits(12);
        param[P_LOG_METHOD] = 0;
        signal_source = SOURCE_TWO_CHANNELS;
        serial_attach_fake(0, &peer);
        init_rs();
        draw_signal_window();
        peer.model.clear_log();
    }
    static void step(int slot, int16_t temp, int16_t type, int16_t time, int16_t gas) {
        tp_table.temp[slot] = temp;
        tp_table.type[slot] = type;
        tp_table.time[slot] = time;
        tp_table.gas[slot] = gas;
    }
    bytes sent() const { return sim_log_bytes(peer.model.log(), SIM_FROM_PC); }
    std::vector<bytes> commands() const { return commands_of(sent()); }
    // The mode byte of every 0x19 command, in order.
    std::vector<uint8_t> polls() const {
        std::vector<uint8_t> m;
        for (const bytes& c : commands())
            if (c[0] == OP_HEATING_MODE && c.size() == 2) m.push_back(c[1]);
        return m;
    }
    // The heating is off and every valve closed, and the last bytes sent said so.
    void expect_stopped(const std::string& why) {
        bytes s = sent();
        ASSERT_GE(s.size(), 4u) << why;
        EXPECT_EQ(bytes(s.end() - 4, s.end()), (bytes{0x04, 0x2E, 0xFF, 0xFF})) << why;
        peer.model.sync(pc_micros());
        EXPECT_FALSE(peer.model.heating().on) << why;
        EXPECT_EQ(peer.model.heating().valves, 0x0000) << why;
        EXPECT_EQ(heating_on, 0) << why;
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// The calibration table
// ---------------------------------------------------------------------------

TEST_F(HeatingTest, LookupOfTheBuiltInTable) {
    struct row {
        int16_t t;
        float coef;
        uint16_t power, angle;
        uint8_t period;
    };
    const row rows[] = {
        {56, 1.0f, 0x0020, 0x3E00, 7},    // the first of the two 56 C rows
        {60, 1.0f, 0x0011, 0x4058, 3},    // between rows 2 and 3, the lower row's period
        {20, 1.0f, 0x0010, 0x40A1, 7},    // heated at 40 C
        {3200, 1.0f, 0x0360, 0x173B, 0},  // heated at 3100 C
        {2931, 1.0f, 0x02E3, 0x19D7, 0},  // rows 73 and 74: the walk stops at the first row above
        {60, 2.0f, 0x0022, 0x4058, 3},    // power_coef scales the power only
        {3100, 1000.0f, 0xFFFF, 0x173B, 0},  // and is held to 16 bits
        {3100, -1.0f, 0x0000, 0x173B, 0},
    };
    for (const row& r : rows) {
        power_coef = r.coef;
        heat_setting h = atomiz_lookup(r.t);
        EXPECT_EQ(h.power, r.power) << r.t << " C x " << r.coef;
        EXPECT_EQ(h.angle, r.angle) << r.t << " C";
        EXPECT_EQ(h.period, r.period) << r.t << " C";
    }
}

TEST_F(HeatingTest, LookupOutsideAFileTable) {
    // A table from a file that starts above 40 C and ends below 3100 C.
    atomiz_table[0] = {0x0100, 0x3000, 100, 2};
    atomiz_table[1] = {0x0200, 0x2000, 500, 1};
    atomiz_count = 2;
    EXPECT_EQ(atomiz_lookup(50).power, 0x0100) << "below the table: its first row";
    EXPECT_EQ(atomiz_lookup(50).period, 2);
    EXPECT_EQ(atomiz_lookup(300).power, 0x0180);
    EXPECT_EQ(atomiz_lookup(300).period, 2);
    EXPECT_EQ(atomiz_lookup(900).power, 0x0200) << "above the table: its last row";
    EXPECT_EQ(atomiz_lookup(900).angle, 0x2000);
}

TEST_F(HeatingTest, AtomizFiles) {
    std::string ninety, ninety_one;
    for (int i = 0; i < 90; i++) ninety += "0010 40A1 " + std::to_string(40 + i) + " 7\n";
    ninety_one = ninety + "0010 40A1 999 0\n";
    struct row {
        const char* name;
        std::string text;
        int rows;  // -1: the program ends
        int16_t temp_of_row1;
    };
    const row rows[] = {
        {"90 lines", ninety, 90, 41},
        {"91 lines", ninety_one, -1, 0},
        {"empty", "", -1, 0},
        {"a short line keeps the row's other values", "0050 3000 60 1\n0033\n", 2, 56},
        {"DOS line ends", "0050 3000 60 1\r\n0033 1234 70 2\r\n", 2, 70},
        // 40 characters: the first 38 fill row 0, the last two (33) row 1.
        {"a long line is two rows", "0050 3000 60 1                      0033\n", 2, 56},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        reset_heating();
        start(false, "key Enter\n");
        write_file("atomiz.dat", r.text);
        int code = 0;
        try {
            read_atomiz();
        } catch (const pc_exit_exception& e) {
            code = e.code;
        }
        if (r.rows < 0) {
            EXPECT_NE(code, 0) << "the program ends with a failure";
        } else {
            EXPECT_EQ(code, 0);
            EXPECT_EQ(atomiz_count, r.rows);
            EXPECT_EQ(atomiz_table[1].temp, r.temp_of_row1);
        }
        pc_reset_for_tests();
    }
    EXPECT_EQ(atomiz_table[1].power, 0x0033) << "the last file's second row";
    EXPECT_EQ(atomiz_table[1].period, 7) << "kept from the built-in row";

    reset_heating();
    start(false);
    remove(path("atomiz.dat").c_str());
    read_atomiz();
    EXPECT_EQ(atomiz_count, ATOMIZ_BUILT_IN_ROWS) << "no file: the built-in table stays";
}

// ---------------------------------------------------------------------------
// Hold and ramp steps on the wire
// ---------------------------------------------------------------------------

TEST_F(HeatingTest, FirstHoldStepOfAProgramOnTheWire) {
    start_heating();
    step(0, 60, HT_HOLD, 2, 20);
    heat_start = 1;
    uint32_t k0 = bios_ticks();
    ASSERT_EQ(fast_heat(0, HEAT_LAST, 60), 1);
    EXPECT_GE(bios_ticks() - k0, 36u) << "the step lasts its 2 s";
    EXPECT_EQ(heat_start, 0);

    std::vector<bytes> c = commands();
    ASSERT_GE(c.size(), 8u);
    const std::vector<bytes> head = {{0x26, 0x58, 0x40}, {0x22, 0x11, 0x00}, {0x1D, 0x03}, {0x2E, 0xE5, 0xFF},
                                     {0x19, 0x80},       {0x88},             {0x19, 0x84}};
    EXPECT_EQ(std::vector<bytes>(c.begin(), c.begin() + 7), head);

    // 0x84, then ten signal polls to every power poll.
    std::vector<uint8_t> m = polls();
    ASSERT_GT(m.size(), 40u);
    EXPECT_EQ(m[0], 0x80);
    EXPECT_EQ(m[1], 0x84);
    for (size_t i = 2; i < m.size(); i++) {
        size_t k = (i - 2) % 11;
        EXPECT_EQ(m[i], k == 10 ? 0x85 : 0xB1) << "poll " << i;
    }
    expect_stopped("the last step");
    EXPECT_EQ(peer.model.heating().starts, 1u);
    EXPECT_EQ(peer.model.heating().stops, 1u);
}

TEST_F(HeatingTest, FurnaceOfTheSimulatorFollowsTheTable) {
    start_heating();
    heat_start = 1;
    for (int16_t t : {300, 1000, 2000, 2900}) {
        step(0, t, HT_HOLD, 2, 0);
        ASSERT_EQ(fast_heat(0, HEAT_MORE, t), 1) << t;
        peer.model.sync(pc_micros());
        EXPECT_NEAR(peer.model.furnace_temp(), t, t * 0.02) << peer.model.state_text();
        EXPECT_TRUE(peer.model.heating().on) << "a further step follows";
        EXPECT_EQ(peer.model.heating().valves, 0x0010) << "the heating bit, no gas";
    }
    heating_emergency_stop();
    expect_stopped("the emergency stop");
}

TEST_F(HeatingTest, RampInOneSecondStepsSendsTheAngleOnce) {
    start_heating();
    step(0, 1000, HT_RAMP, 10, 30);
    heat_start = 1;
    uint32_t k0 = bios_ticks();
    ASSERT_EQ(slow_heat(0, HEAT_LAST, 40), 1);
    uint32_t ticks = bios_ticks() - k0;
    EXPECT_GE(ticks, 180u);
    EXPECT_LT(ticks, 200u);

    std::vector<uint16_t> powers;
    int angles = 0;
    for (const bytes& c : commands()) {
        if (c[0] == OP_POWER) powers.push_back((uint16_t)(c[1] | c[2] << 8));
        if (c[0] == OP_PHASE_ANGLE) angles++;
        if (c[0] == OP_VALVES && c != bytes{0x2E, 0xFF, 0xFF}) {
            EXPECT_EQ(c, (bytes{0x2E, 0xE0, 0xFF})) << "gas 30";
        }
    }
    std::vector<uint16_t> want;
    for (int16_t t = 136; t <= 1000; t += 96) want.push_back(atomiz_lookup(t).power);
    EXPECT_EQ(powers, want) << "136, 232, ..., 1000 C";
    EXPECT_EQ(angles, 1) << "only the first step, which starts the heating";
    std::vector<uint8_t> m = polls();
    EXPECT_EQ(std::count(m.begin(), m.end(), (uint8_t)0x84), 0) << "ramp steps poll with regulation";
    expect_stopped("the last ramp step of the last step");
}

TEST_F(HeatingTest, RampOfNoTimeAsTheLastStepStopsTheHeating) {
    start_heating();
    step(0, 500, HT_HOLD, 1, 0);
    heat_start = 1;
    ASSERT_EQ(fast_heat(0, HEAT_MORE, 500), 1);
    step(1, 900, HT_RAMP, 0, 0);
    EXPECT_EQ(slow_heat(1, HEAT_LAST, 500), 1);
    expect_stopped("the program ends with a ramp of 0 s");
}

TEST_F(HeatingTest, PowerOfZeroIsPolledAgain) {
    start_heating();
    step(0, 500, HT_HOLD, 1, 0);
    heat_start = 1;
    // The first heating reply is 04 00 00: no feedback.
    peer.model.fault_reply_byte(OP_HEATING_MODE, 1, 0, 1);
    peer.model.fault_reply_byte(OP_HEATING_MODE, 2, 0, 1);
    ASSERT_EQ(fast_heat(0, HEAT_LAST, 500), 1);
    std::vector<uint8_t> m = polls();
    ASSERT_GE(m.size(), 5u);
    EXPECT_EQ(bytes(m.begin() + 1, m.begin() + 5), (bytes{0x84, 0x85, 0xB1, 0xB1}));
}

// ---------------------------------------------------------------------------
// Faults: each ends the step and stops the heating
// ---------------------------------------------------------------------------

namespace {

struct fault_case {
    const char* name;
    const char* script;  // before the final wait
    const char* box;     // what the box says ("" none)
    bool ramp;
    void (*inject)(sim_model& m);
};

class HeatingFaultTest : public HeatingTest, public ::testing::WithParamInterface<fault_case> {};

const fault_case fault_cases[] = {
    {"status in place of a tag", "", "Отсутствует требуемое давление газа! 84", false,
     [](sim_model& m) { m.fault_tag(0, 0x84, 1); }},
    {"ADC status outside a recording step", "", "Ошибка! A0", false, [](sim_model& m) { m.fault_tag(0, 0xA0, 1); }},
    {"four wrong tags", "", "Ошибка последовательности принимаемых сигналов <0x10>! 20", false,
     [](sim_model& m) { m.fault_tag(0, 0x20, 4); }},
    {"silent controller", "", "Потеряна связь с контроллером!", false, [](sim_model& m) { m.fault_silence(true); }},
    {"Esc during the hold", "wait 2500\nkey Esc\n", "Прерывание от клавиатуры!", false, nullptr},
    {"Esc during a ramp", "wait 3000\nkey Esc\n", "Прерывание от клавиатуры!", true, nullptr},
};

}  // namespace

TEST_P(HeatingFaultTest, StopsTheHeating) {
    const fault_case& f = GetParam();
    start_heating(std::string(f.script) + "wait 600000\ndump box.txt\nkey Enter\n");
    heat_start = 1;
    step(0, 400, HT_HOLD, 1, 10);
    ASSERT_EQ(fast_heat(0, HEAT_MORE, 400), 1);
    if (f.inject) f.inject(peer.model);
    step(1, 1200, f.ramp ? HT_RAMP : HT_HOLD, 5, 10);
    int16_t r = f.ramp ? slow_heat(1, HEAT_LAST, 400) : fast_heat(1, HEAT_LAST, 1200);
    EXPECT_EQ(r, 0);
    peer.model.fault_clear();
    expect_stopped(f.name);
    std::string box = read_file("box.txt");
    EXPECT_NE(box.find(u8s(f.box)), std::string::npos) << box;
}

INSTANTIATE_TEST_SUITE_P(Faults, HeatingFaultTest, ::testing::ValuesIn(fault_cases));

// Wrong tags are retried and the repeats do not count towards the ten signal
// polls; every good triple clears the count of failures, so a wrong second tag
// after a good first one, poll after poll, does not end the step.
TEST_F(HeatingTest, WrongTagsAreRetried) {
    struct row {
        const char* what;
        int triple, faults;
        size_t signal_polls;  // before the next power poll
    };
    const row rows[] = {
        // The failed power poll, two failed signal polls and the good one after
        // them, then ten counted signal polls.
        {"the power poll and two signal polls fail: three in a row", 0, 3, 13},
        {"the second triple is wrong five polls in a row", 1, 5, 15},
    };
    start_heating();
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        peer.model.clear_log();
        heat_start = 1;
        // Each failure waits for the drain's quiet time: a step long enough for them.
        step(0, 400, HT_HOLD, 4, 0);
        peer.model.fault_tag(r.triple, r.triple == 0 ? 0x20 : 0x10, r.faults);
        ASSERT_EQ(fast_heat(0, HEAT_LAST, 400), 1);
        std::vector<uint8_t> m = polls();
        ASSERT_GT(m.size(), r.signal_polls + 2);
        bytes want(r.signal_polls + 2, 0xB1);
        want.front() = 0x84;
        want.back() = 0x85;
        EXPECT_EQ(bytes(m.begin() + 1, m.begin() + 1 + (long)want.size()), want);
    }
}

// A reply that fails at the end of a recorded step: the step goes on polling
// under the same rule; a good reply ends it as it would have ended, silence
// aborts it with the fourth failure, and so do replies that stay half good
// (their good first triple keeps the count of failures in a row from rising).
TEST_F(HeatingTest, FailedReplyAtTheStepsEnd) {
    struct fault_row {
        const char* what;
        bool spoil_last, spoil_late;
        uint64_t silent_after_us;
        int16_t result;
        const char* box;
    };
    const fault_row rows[] = {
        {"a wrong tag on the last poll", true, false, UINT64_MAX, 1, nullptr},
        {"silence from the middle of the step", false, false, 1000000, 0, "Потеряна связь с контроллером!"},
        {"silence for the last polls", false, false, 1950000, 0, "Потеряна связь с контроллером!"},
        {"a wrong second tag on every poll from the end", false, true, UINT64_MAX, 0, "Ошибка последовательности"},
    };
    for (const fault_row& r : rows) {
        SCOPED_TRACE(r.what);
        peer = late_fault_peer();
        start_heating("wait 600000\ndump box.txt\nkey Enter\n");
        heat_start = 1;
        step(0, 2000, HT_HOLD, 2, 20);
        param[P_DELAY] = 0;
        param[P_TIME] = 2;
        param[P_SMOOTHING] = param[P_MEDIAN] = 1;
        registration_phase = 0;
        peer.step_seconds = 2;
        peer.spoil_last = r.spoil_last;
        peer.spoil_late = r.spoil_late;
        peer.silent_after_us = r.silent_after_us;
        {
            parked_filter_widths warm_up;
            filter_reset();
            EXPECT_EQ(fast_heat(HEAT_RECORD, HEAT_LAST, 2000), r.result);
        }
        peer.model.fault_clear();
        expect_stopped(r.what);
        std::string box = read_file("box.txt");
        if (r.box) {
            EXPECT_NE(box.find(u8s(r.box)), std::string::npos) << box;
            EXPECT_EQ(meas_buffer, nullptr);
            if (r.spoil_late) {
                EXPECT_EQ(peer.spoiled, 4) << "the fourth in a row after the end";
            }
        } else {
            EXPECT_EQ(peer.spoiled, 1);
            EXPECT_EQ(peer.polls_after, 1) << "one more poll, answered";
            EXPECT_EQ(box, "") << "no box";
            EXPECT_GT(sample_count, 150) << "the recording is kept";
            EXPECT_NE(meas_buffer, nullptr);
        }
        free_recording();
        TearDown();
        SetUp();
    }
}

// ---------------------------------------------------------------------------
// The registration step
// ---------------------------------------------------------------------------

TEST_F(HeatingTest, RegistrationStepRecordsItsWindow) {
    start_heating();
    heat_start = 1;
    step(0, 2000, HT_HOLD, 3, 20);
    param[P_DELAY] = 1;
    param[P_TIME] = 1;
    param[P_SMOOTHING] = 7;
    param[P_MEDIAN] = 3;
    registration_phase = 0;
    parked_filter_widths warm_up;
    EXPECT_EQ(param[P_SMOOTHING], 50) << "the warm-up at both widths 50";
    EXPECT_EQ(param[P_MEDIAN], 50);
    filter_reset();
    ASSERT_EQ(fast_heat(HEAT_RECORD, HEAT_LAST, 2000), 1);
    EXPECT_EQ(commands()[3], (bytes{0x2E, 0xE5, 0x0F})) << "the registration valves";
    EXPECT_EQ(registration_phase, 2);
    EXPECT_EQ(param[P_SMOOTHING], 7) << "the method's widths are back at the first recorded sample";
    EXPECT_EQ(param[P_MEDIAN], 3);
    ASSERT_NE(meas_buffer, nullptr);
    ASSERT_NE(ref_buffer, nullptr);
    // About 100 two-channel samples a second: the window of 1 s holds at most 100.
    EXPECT_GT(sample_count, 85);
    EXPECT_LE(sample_count, 100);
    EXPECT_EQ(meas_buffer[0], 3475);
    EXPECT_EQ(ref_buffer[sample_count - 1], 3481);
    free_recording();
}

TEST_F(HeatingTest, RecordingKeepsAtMostItsShareAndItsBuffers) {
    start_heating();
    param[P_LOG_METHOD] = 1;  // one channel: about 170 polls a second
    struct row {
        int16_t step_time, delay, time;
        int32_t samples;
    };
    const row rows[] = {
        {2, 0, 1, 100},  // 100 a second of measurement time
        {1, 0, 5, 100},  // a window longer than the step: the buffers of the step's time
    };
    for (const row& r : rows) {
        heat_start = 1;
        registration_phase = 1;
        step(0, 1500, HT_HOLD, r.step_time, 0);
        param[P_DELAY] = r.delay;
        param[P_TIME] = r.time;
        ASSERT_EQ(fast_heat(HEAT_RECORD, HEAT_LAST, 1500), 1);
        EXPECT_EQ(sample_count, r.samples);
        EXPECT_EQ(ref_buffer, nullptr) << "one channel";
        EXPECT_EQ(meas_buffer[r.samples - 1], 801);
        free_recording();
    }
}

TEST_F(HeatingTest, WindowPastTheStepRecordsNothing) {
    start_heating("wait 600000\ndump box.txt\nkey Enter\n");
    heat_start = 1;
    step(0, 1500, HT_HOLD, 2, 0);
    param[P_DELAY] = 5;
    param[P_TIME] = 1;
    EXPECT_EQ(fast_heat(HEAT_RECORD, HEAT_LAST, 1500), 0);
    EXPECT_EQ(meas_buffer, nullptr);
    expect_stopped("nothing recorded");
    EXPECT_NE(read_file("box.txt").find(u8s(msg_table[28])), std::string::npos);
}

// ---------------------------------------------------------------------------
// Without an instrument
// ---------------------------------------------------------------------------

TEST_F(HeatingTest, EmulatedRegistrationPeak) {
    start_heating();
    emulation = EMU_NONE;
    for (int16_t log_method : {1, 0}) {
        SCOPED_TRACE(log_method ? "one channel" : "two channels");
        param[P_LOG_METHOD] = log_method;
        signal_source = log_method ? SOURCE_ABSORPTION : SOURCE_TWO_CHANNELS;
        registration_phase = 0;
        step(0, 2500, HT_HOLD, 3, 0);
        param[P_DELAY] = 0;
        param[P_TIME] = 3;
        heat_start = 1;
        uint32_t k0 = bios_ticks();
        ASSERT_EQ(fast_heat(HEAT_RECORD, HEAT_LAST, 2500), 1);
        EXPECT_GE(bios_ticks() - k0, 54u) << "the whole step";
        int n = sample_count;
        ASSERT_GT(n, 60);
        int16_t base = log_method ? 801 : 3475;
        EXPECT_EQ(meas_buffer[0], base);
        EXPECT_EQ(meas_buffer[n - 1], base);
        int16_t lo = *std::min_element(meas_buffer, meas_buffer + n);
        int16_t hi = *std::max_element(meas_buffer, meas_buffer + n);
        if (log_method) {
            EXPECT_GT(hi, 801 + 3000) << "the half sine of the middle third";
            EXPECT_GE(lo, 801 - 200) << "at most the sine's last step below";
        } else {
            EXPECT_LT(lo, 3475 - 3000) << "the working channel dips: no cut at 1024";
            EXPECT_GE(lo, 0);
            EXPECT_GE(hi, 3475);
            EXPECT_LE(hi, 3475 + 200);
        }
        free_recording();
    }
    EXPECT_TRUE(sent().empty()) << "no traffic";
}
