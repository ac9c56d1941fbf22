// The controller model on its own, with explicit times: replies and their
// timing per opcode family, drives, heating and the furnace, the atomization
// peak, faults and the byte log.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim.h"

namespace {

using bytes = std::vector<uint8_t>;

struct got_byte {
    uint64_t t;
    uint8_t b;
    uint16_t errs;
};

// A small PC in front of the model: sends bytes back to back, reads whatever
// becomes ready, and keeps its own clock at the last byte it read.
struct bench_pc {
    sim_model m;
    uint64_t now = 0;

    // The codes below are a 12-bit board's.
    bench_pc() { m.set_adc_bits(12); }

    void send(const bytes& b) {
        for (uint8_t x : b) m.from_pc(x, now);
    }
    // Every byte ready up to `until`, taken at its ready time.
    std::vector<got_byte> read_until(uint64_t until) {
        std::vector<got_byte> v;
        for (;;) {
            uint64_t r = m.next_ready_us();
            if (r == UINT64_MAX || r > until) break;
            uint16_t e = 0;
            int b = m.to_pc(r, &e);
            if (b < 0) break;
            v.push_back({r, (uint8_t)b, e});
            if (r > now) now = r;
        }
        m.sync(now);
        return v;
    }
    // Sends a command and takes n reply bytes, however long they take.
    bytes ask(const bytes& cmd, size_t n) {
        send(cmd);
        bytes out;
        while (out.size() < n) {
            uint64_t r = m.next_ready_us();
            if (r == UINT64_MAX) break;
            uint16_t e;
            int b = m.to_pc(r, &e);
            if (b < 0) break;
            out.push_back((uint8_t)b);
            if (r > now) now = r;
        }
        m.sync(now);
        return out;
    }
    void wait(uint64_t us) {
        now += us;
        m.sync(now);
    }
    // A relative move as KORVAN5 makes it: step count, then the run.
    void move(int d, int steps) {
        uint16_t s = (uint16_t)(int16_t)steps;
        ask({0x33, (uint8_t)d, (uint8_t)(s & 0xFF), (uint8_t)(s >> 8)}, 1);
        ask({0x11, (uint8_t)d}, 1);
    }
};

bytes values(const std::vector<got_byte>& v) {
    bytes b;
    for (const got_byte& g : v) b.push_back(g.b);
    return b;
}

std::string hex(const bytes& b) {
    std::string s;
    char h[4];
    for (uint8_t x : b) {
        snprintf(h, sizeof h, "%02X ", x);
        s += h;
    }
    return s;
}

}  // namespace

// Each command sent at time 0 as one burst: the reply, and when its first byte
// is ready: the command's bytes arriving one after another, the answer time,
// one byte time; then one byte time for each further byte.
TEST(SimReplies, EveryOpcodeFamilyAnswersWithItsBytesOnTime) {
    struct row {
        const char* what;
        bytes setup;  // sent and answered first, not checked
        bytes cmd;
        bytes reply;
        uint64_t answer_us;
    } rows[] = {
        {"link test", {}, {0x53, 0x11, 0x22, 0x33}, {0x53, 0x11, 0x22, 0x33}, SIM_ANSWER_US},
        {"link test echoes other bytes", {}, {0x53, 0x01, 0xFE, 0x80}, {0x53, 0x01, 0xFE, 0x80}, SIM_ANSWER_US},
        {"ADC working channel", {}, {0x5D, 0x00}, {0x00, 0x93, 0x0D}, SIM_ANSWER_US},
        {"ADC comparison channel", {}, {0x5D, 0x01}, {0x00, 0x99, 0x0D}, SIM_ANSWER_US},
        {"ADC information channel", {}, {0x5D, 0x02}, {0x00, 0x21, 0x03}, SIM_ANSWER_US},
        {"ADC +5 V reference", {}, {0x5D, 0x03}, {0x00, 0xFF, 0x0F}, SIM_ANSWER_US},
        {"ADC grounded channel", {}, {0x5D, 0x07}, {0x00, 0x00, 0x00}, SIM_ANSWER_US},
        {"ADC channel beyond the board", {}, {0x5D, 0x08}, {0x81, 0x00, 0x00}, SIM_ANSWER_US},
        {"stop heating", {}, {0x04}, {0x00}, SIM_ANSWER_US},
        {"controller number", {}, {0x4C}, {0x01}, SIM_ANSWER_US},
        {"stop address after a call", {0x46, 0x34, 0xC2}, {0x48}, {0x34, 0xC2}, SIM_ANSWER_US},
        {"memory read after a write", {0x43, 0x00, 0xC0, 0x5A}, {0x3E, 0x00, 0xC0}, {0x5A}, SIM_ANSWER_US},
        {"memory high end", {0x43, 0xFF, 0xFF, 0xA5}, {0x3E, 0xFF, 0xFF}, {0xA5}, SIM_ANSWER_US},
        {"bus read after a write", {0x3A, 0x10, 0x77}, {0x35, 0x10}, {0x00, 0x77}, SIM_ANSWER_US},
        {"home sensors, nothing homed", {}, {0x35, 0xD0}, {0x00, 0x00}, SIM_ANSWER_US},
        {"set step count", {}, {0x33, 0x01, 0x4C, 0x04}, {0x00}, SIM_SET_STEPS_US},
        {"set step count, bad drive", {}, {0x33, 0x06, 0x4C, 0x04}, {0x82}, SIM_SET_STEPS_US},
        {"speed factor", {}, {0x82, 0x02, 0x05}, {0x00}, SIM_SET_STEPS_US},
        {"speed factor, bad drive", {}, {0x82, 0x00, 0x05}, {0x82}, SIM_SET_STEPS_US},
        {"run a bad drive", {}, {0x11, 0x09}, {0x82}, SIM_ANSWER_US},
        {"home a bad drive", {}, {0x15, 0x00}, {0x82}, SIM_ANSWER_US},
        {"home drive 3 from home", {}, {0x15, 0x03}, {0x00}, SIM_DRIVE_BASE_US},
        {"run drive 2 by 100 steps", {0x33, 0x02, 0x64, 0x00}, {0x11, 0x02}, {0x00},
         SIM_DRIVE_BASE_US + 100 * SIM_DRIVE_STEP_US},
        {"run drive 4 by -300 steps", {0x33, 0x04, 0xD4, 0xFE}, {0x11, 0x04}, {0x00},
         SIM_DRIVE_BASE_US + 300 * SIM_DRIVE_STEP_US},
        {"heating readings: power at the angle", {0x26, 0xA1, 0x40, 0x88}, {0x19, 0x84}, {0x04, 0x10, 0x00},
         SIM_ANSWER_US},
        {"heating readings: regulated power", {0x22, 0x11, 0x00, 0x88}, {0x19, 0x85}, {0x04, 0x11, 0x00},
         SIM_ANSWER_US},
        {"heating readings: both signals", {0x88},
         {0x19, 0xB1}, {0x10, 0x93, 0x0D, 0x20, 0x99, 0x0D}, SIM_ANSWER_US},
        {"heating readings: information signal", {0x88}, {0x19, 0xC1}, {0x40, 0x21, 0x03}, SIM_ANSWER_US},
        {"heating readings: power and angle in bit order", {0x22, 0x00, 0x01, 0x88},
         {0x19, 0x0D}, {0x04, 0x00, 0x01, 0x08, 0xCF, 0x2E}, SIM_ANSWER_US},
        {"heating readings: current and voltage", {0x22, 0x00, 0x01, 0x88},
         {0x19, 0x03}, {0x02, 0x00, 0x04, 0x03, 0x00, 0x01}, SIM_ANSWER_US},
    };
    for (const row& r : rows) {
        bench_pc pc;
        pc.send(r.setup);
        pc.read_until(UINT64_MAX);
        pc.wait(1000000);  // settle: the command starts on an idle line
        uint64_t t0 = pc.now;
        pc.send(r.cmd);
        std::vector<got_byte> got = pc.read_until(UINT64_MAX);
        EXPECT_EQ(hex(values(got)), hex(r.reply)) << r.what;
        if (got.size() != r.reply.size()) continue;
        uint64_t first = t0 + r.cmd.size() * SIM_BYTE_US + r.answer_us + SIM_BYTE_US;
        for (size_t i = 0; i < got.size(); i++)
            EXPECT_EQ(got[i].t, first + i * SIM_BYTE_US) << r.what << " byte " << i;
    }
}

// Commands without a reply take exactly their argument bytes: a chain of them
// followed by a link test gives the echo alone, after every byte has arrived.
TEST(SimReplies, CommandsWithoutReplyTakeTheirExactArguments) {
    bench_pc pc;
    bytes chain = {
        0x1D, 0x53,              // skip period (0x53 is an argument here)
        0x22, 0x53, 0x11,        // power
        0x26, 0x53, 0x11,        // angle
        0x2E, 0xE5, 0xFF,        // valves
        0x6D, 0x53,              // run bracket
        0x3A, 0x53, 0x53,        // bus write
        0x43, 0x00, 0xC1, 0x53,  // memory write
        0x46, 0x00, 0xC0,        // call
        0x19, 0x53,              // heating mode while not heated: no readings
        0xFF, 0xFF, 0xFF,        // unknown: ignored one by one
        0x53, 0x11, 0x22, 0x33,
    };
    pc.send(chain);
    std::vector<got_byte> got = pc.read_until(UINT64_MAX);
    EXPECT_EQ(hex(values(got)), hex({0x53, 0x11, 0x22, 0x33}));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0].t, chain.size() * SIM_BYTE_US + SIM_ANSWER_US + SIM_BYTE_US);
    EXPECT_EQ(pc.m.ignored_count(), 3u);
    EXPECT_EQ(pc.m.heating().period, 0x53);
    EXPECT_EQ(pc.m.heating().power, 0x1153);
    EXPECT_EQ(pc.m.heating().angle, 0x1153);
    EXPECT_EQ(pc.m.heating().valves, 0x001A);  // the complement of E5 FF
    EXPECT_EQ(pc.m.bracket(), 0x53);
    EXPECT_EQ(pc.m.bus(0x53), 0x53);
    EXPECT_EQ(pc.m.mem(0xC100), 0x53);
}

// Bytes sent faster than the line arrive one byte time apart; a reply that is
// not taken at once stays ready, and bytes queue behind each other on the line.
TEST(SimReplies, PacingOfBackToBackExchanges) {
    bench_pc pc;
    pc.send({0x5D, 0x00, 0x5D, 0x01});  // two reads in one burst
    std::vector<got_byte> got = pc.read_until(UINT64_MAX);
    ASSERT_EQ(got.size(), 6u);
    // First reply: after 2 bytes; the second read arrives at 4 byte times and
    // waits for the line, which is busy until the third byte of the first reply.
    uint64_t a = 2 * SIM_BYTE_US + SIM_ANSWER_US;
    for (int i = 0; i < 3; i++) EXPECT_EQ(got[i].t, a + (i + 1) * SIM_BYTE_US);
    for (int i = 3; i < 6; i++) EXPECT_EQ(got[i].t, a + (i + 1) * SIM_BYTE_US);
    // Nothing is handed out before it is ready.
    sim_model m;
    m.from_pc(0x4C, 0);
    uint16_t e;
    EXPECT_EQ(m.to_pc(2 * SIM_BYTE_US + SIM_ANSWER_US - 1, &e), -1);
    EXPECT_EQ(m.next_ready_us(), 2 * SIM_BYTE_US + SIM_ANSWER_US);
    EXPECT_EQ(m.to_pc(10 * SIM_BYTE_US, &e), 0x01);
    EXPECT_EQ(m.next_ready_us(), UINT64_MAX);
}

TEST(SimDrives, RunsHomingAndSensors) {
    bench_pc pc;
    pc.move(1, 1100);
    EXPECT_EQ(pc.m.drive(1).pos, 1100);
    EXPECT_TRUE(pc.m.needle_down());
    pc.move(1, -1100);
    EXPECT_EQ(pc.m.drive(1).pos, 0);
    EXPECT_FALSE(pc.m.drive(1).homed);
    // Homing from 250 steps out takes the base time and 250 step times.
    pc.move(4, 250);
    pc.wait(1000000);
    uint64_t t0 = pc.now;
    pc.send({0x15, 0x04});
    std::vector<got_byte> got = pc.read_until(UINT64_MAX);
    ASSERT_EQ(values(got), bytes{0x00});
    EXPECT_EQ(got[0].t, t0 + 2 * SIM_BYTE_US + SIM_DRIVE_BASE_US + 250 * SIM_DRIVE_STEP_US + SIM_BYTE_US);
    EXPECT_EQ(pc.m.drive(4).pos, 0);
    EXPECT_TRUE(pc.m.drive(4).homed);
    pc.ask({0x15, 0x01}, 1);
    pc.ask({0x15, 0x05}, 1);
    // Sensor bits 3..7 for drives 1..5 at home.
    EXPECT_EQ(pc.ask({0x35, 0xD0}, 2), (bytes{0x00, 0x08 | 0x40 | 0x80}));
    // The 0x6D bracket and the step count's sign as KORVAN5 sends them.
    pc.ask({0x33, 0x02, 0xBE, 0xFF}, 1);  // -66
    pc.send({0x6D, 0x02});
    pc.ask({0x11, 0x02}, 1);
    pc.send({0x6D, 0x00});
    EXPECT_EQ(pc.m.drive(2).pos, -66);
    EXPECT_EQ(pc.m.drive(2).steps, -66);
    EXPECT_EQ(pc.m.bracket(), 0x00);
}

// 0x0C ends a running operation at once with its completion byte (and only
// that one); with nothing running it sends nothing.
TEST(SimDrives, BreakOffEndsTheRunningOperation) {
    bench_pc pc;
    pc.ask({0x33, 0x05, 0xA0, 0x0F}, 1);  // 4000 steps: 2.02 s
    pc.send({0x11, 0x05});
    pc.wait(1000000);  // half way
    uint64_t t0 = pc.now;
    pc.send({0x0C});
    std::vector<got_byte> got = pc.read_until(UINT64_MAX);
    ASSERT_EQ(values(got), bytes{0x00});
    EXPECT_EQ(got[0].t, t0 + SIM_BYTE_US + SIM_ANSWER_US + SIM_BYTE_US);
    EXPECT_FALSE(pc.m.drive(5).running);
    EXPECT_GT(pc.m.drive(5).pos, 1900);
    EXPECT_LT(pc.m.drive(5).pos, 2000);
    EXPECT_EQ(pc.m.drive(5).runs, 0u);
    pc.wait(5000000);
    EXPECT_TRUE(pc.read_until(UINT64_MAX).empty()) << "the broken-off run must not complete later";
    // A finished run: its byte came already, 0x0C adds none.
    pc.ask({0x33, 0x01, 0x0A, 0x00}, 1);
    EXPECT_EQ(pc.ask({0x11, 0x01}, 1), bytes{0x00});
    pc.send({0x0C});
    pc.wait(3000000);
    EXPECT_TRUE(pc.read_until(UINT64_MAX).empty());
    // A homing broken off leaves the drive without its reference.
    pc.send({0x15, 0x05});
    pc.wait(100000);
    EXPECT_EQ(pc.ask({0x0C}, 1), bytes{0x00});
    EXPECT_FALSE(pc.m.drive(5).homed);
}

// A 0x0C that comes after the completion byte is due but before the PC took
// it must not cancel that byte: it was already on the line.
TEST(SimDrives, BreakOffAfterCompletionDoesNotRecallTheByte) {
    sim_model m;
    m.from_pc(0x15, 0);
    m.from_pc(0x01, 0);  // home from 0: ready at 2 byte times + base + 1 byte time
    uint64_t due = 2 * SIM_BYTE_US + SIM_DRIVE_BASE_US + SIM_BYTE_US;
    m.from_pc(0x0C, due + 5000);
    uint16_t e;
    EXPECT_EQ(m.to_pc(due + 50000, &e), 0x00);
    EXPECT_EQ(m.next_ready_us(), UINT64_MAX);
}

TEST(SimDrives, CyclicOperationsListenOnlyForBreakOff) {
    struct row {
        bytes cmd;
    } rows[] = {{{0x55, 0xD0}}, {{0x5B, 0x10, 0x01, 0x02}}, {{0x85, 0x20}}, {{0x8B, 0x20, 0x01, 0x02}}};
    for (const row& r : rows) {
        bench_pc pc;
        pc.send(r.cmd);
        pc.send({0x53, 0x11, 0x22, 0x33});
        EXPECT_TRUE(pc.read_until(UINT64_MAX).empty()) << hex(r.cmd);
        EXPECT_EQ(pc.m.cyclic_op(), r.cmd[0]);
        pc.send({0x0C});
        EXPECT_EQ(pc.m.cyclic_op(), 0);
        EXPECT_EQ(pc.ask({0x53, 0x11, 0x22, 0x33}, 4), (bytes{0x53, 0x11, 0x22, 0x33})) << hex(r.cmd);
    }
    bench_pc pc;
    pc.send({0x5B, 0x10, 0x01, 0x02, 0x0C, 0x8B, 0x20, 0x03, 0x04, 0x0C});
    EXPECT_EQ(pc.m.bus(0x10), 0x02);
    EXPECT_EQ(pc.m.mem(0x0020), 0x04);
}

TEST(SimHeating, ReadingsOnlyWhileHeatedAndStopEndsIt) {
    bench_pc pc;
    // KV-ROZ's set-up sends the mode with reading bits before 0x88 and reads
    // nothing; the blocks after it get their triples.
    pc.send({0x26, 0x00, 0x40, 0x1D, 0x00, 0x19, 0x84, 0x2E, 0x00, 0xFF});
    EXPECT_TRUE(pc.read_until(UINT64_MAX).empty());
    pc.send({0x88});
    bytes r = pc.ask({0x19, 0x84}, 3);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0], 0x04);
    uint16_t p = (uint16_t)(r[1] | r[2] << 8);
    EXPECT_GT(p, 16);  // angle 0x4000 gives a little more than 0x40A1
    EXPECT_LT(p, 32);
    EXPECT_TRUE(pc.m.heating().on);
    EXPECT_EQ(pc.ask({0x04}, 1), bytes{0x00});
    EXPECT_FALSE(pc.m.heating().on);
    pc.send({0x19, 0x84});
    EXPECT_TRUE(pc.read_until(UINT64_MAX).empty());
    EXPECT_EQ(pc.m.heating().starts, 1u);
    EXPECT_EQ(pc.m.heating().stops, 1u);
}

// The furnace follows the power with a first-order lag toward the temperature
// of the calibration, and cools when the heating stops.
TEST(SimHeating, FurnaceTemperatureFollowsThePower) {
    struct row {
        uint16_t power;
        uint8_t period;
        double steady;
    } rows[] = {{0x10, 7, 40}, {0x10, 0, 234}, {0x100, 0, 1953}, {0x360, 0, 3100}};
    for (const row& r : rows) {
        bench_pc pc;
        pc.send({0x22, (uint8_t)(r.power & 0xFF), (uint8_t)(r.power >> 8), 0x1D, r.period, 0x19, 0x81, 0x88});
        pc.wait(0);
        uint64_t t0 = pc.now + 8 * SIM_BYTE_US;
        pc.m.sync(t0 + (uint64_t)(SIM_FURNACE_TAU_S * 1e6));
        double expect_tau = r.steady + (SIM_AMBIENT_C - r.steady) * std::exp(-1.0);
        EXPECT_NEAR(pc.m.furnace_temp(), expect_tau, 0.02 * r.steady) << r.power;
        pc.m.sync(t0 + 5000000);
        EXPECT_NEAR(pc.m.furnace_temp(), r.steady, 0.5) << r.power;
        pc.now = t0 + 5000000;
        pc.send({0x04});
        pc.m.sync(pc.now + 10000000);
        EXPECT_NEAR(pc.m.furnace_temp(), SIM_AMBIENT_C, 0.5) << r.power;
    }
}

namespace {

// KORVAN5's dose: needle over cup `cup` (type 0 positions), take ul, air gap,
// over the furnace, give ul + 10, back home. Then an atomization step at 2600
// degrees, reading the information and working channels until it is over.
struct peak {
    int info_max = 0;
    int work_min = 4095;
};

peak dose_and_atomize(double conc, int cup, double ul, bool needle_into_cup = true) {
    bench_pc pc;
    pc.m.set_cup_concentration(cup, conc);
    for (int d : {1, 2, 4, 5}) pc.ask({0x15, (uint8_t)d}, 1);
    pc.move(4, sim_cup_rotation[0][cup]);
    pc.move(2, -sim_cup_forward[0][cup]);
    int steps = (int)std::lround(ul * SIM_STEPS_PER_UL);
    if (needle_into_cup) pc.move(1, 1100);
    pc.move(5, steps);
    if (needle_into_cup) pc.move(1, -1100);
    pc.move(5, (int)std::lround(4 * SIM_STEPS_PER_UL));
    pc.move(2, sim_cup_forward[0][cup]);
    pc.move(4, sim_cup_rotation[0][SIM_FURNACE_CUP] - sim_cup_rotation[0][cup]);
    pc.move(2, -sim_cup_forward[0][SIM_FURNACE_CUP]);
    EXPECT_EQ(pc.m.cup_under_needle(), SIM_FURNACE_CUP);
    pc.move(1, 1100);
    pc.move(5, -(steps + (int)std::lround(10 * SIM_STEPS_PER_UL)));
    pc.move(1, -1100);
    pc.ask({0x15, 0x02}, 1);
    pc.ask({0x15, 0x04}, 1);
    // Drying at 115 degrees keeps the analyte.
    pc.send({0x26, 0xA1, 0x40, 0x22, 0x10, 0x00, 0x1D, 0x01, 0x19, 0x80, 0x88});
    peak pk;
    for (int i = 0; i < 300; i++) pc.ask({0x19, 0x85}, 3);
    EXPECT_NEAR(pc.m.furnace_analyte(), needle_into_cup ? conc * ul : 0.0, 1e-9);
    pc.send({0x22, 0x60, 0x02, 0x1D, 0x00});
    for (int i = 0; i < 400; i++) {
        bytes r = pc.ask({0x19, 0xC1}, 3);
        pk.info_max = std::max(pk.info_max, r[1] | r[2] << 8);
        r = pc.ask({0x5D, 0x00}, 3);
        pk.work_min = std::min(pk.work_min, r[1] | (r[2] & 0x0F) << 8);
    }
    pc.ask({0x04}, 1);
    return pk;
}

}  // namespace

// The peak grows in proportion to the concentration in the cup the needle
// dipped into; liquid drawn with the needle up is air.
TEST(SimAtomization, PeakGrowsWithTheConcentrationDosed) {
    struct row {
        double conc;
        int cup;
        double ul;
        bool needle_into_cup;
        double absorbance;
    } rows[] = {
        {0.0, 5, 20, true, 0.0},  {0.5, 5, 20, true, 0.25}, {1.0, 5, 20, true, 0.5},
        {2.0, 12, 20, true, 1.0}, {1.0, 43, 10, true, 0.25}, {1.0, 5, 20, false, 0.0},
    };
    for (const row& r : rows) {
        peak p = dose_and_atomize(r.conc, r.cup, r.ul, r.needle_into_cup);
        double a_info = (p.info_max - 801) / 3294.0;
        double a_work = std::log10(3475.0 / std::max(1, p.work_min));
        EXPECT_NEAR(a_info, r.absorbance, 0.01 + 0.02 * r.absorbance) << r.conc << " cup " << r.cup;
        EXPECT_NEAR(a_work, r.absorbance, 0.01 + 0.02 * r.absorbance) << r.conc << " cup " << r.cup;
    }
}

TEST(SimAtomization, CupsOfBothAutomatonTypes) {
    for (int type = 0; type < 2; type++) {
        for (int cup : {1, 5, 23, 43, 44}) {
            bench_pc pc;
            pc.move(4, sim_cup_rotation[type][cup]);
            pc.move(2, -sim_cup_forward[type][cup]);
            EXPECT_EQ(pc.m.cup_under_needle(), cup) << "type " << type;
        }
    }
    bench_pc pc;
    pc.move(4, 7);
    EXPECT_EQ(pc.m.cup_under_needle(), -1);
}

TEST(SimFaults, SilenceEchoOrderLateAndStray) {
    {
        bench_pc pc;
        pc.m.fault_silence(true);
        pc.send({0x53, 0x11, 0x22, 0x33, 0x5D, 0x00, 0x15, 0x01});
        pc.wait(10000000);
        EXPECT_TRUE(pc.read_until(UINT64_MAX).empty());
        pc.m.fault_silence(false);
        EXPECT_EQ(pc.ask({0x4C}, 1), bytes{0x01});
    }
    {
        bench_pc pc;
        pc.m.fault_echo_order(2);
        bytes wrong = {0x11, 0x53, 0x22, 0x33}, right = {0x53, 0x11, 0x22, 0x33};
        EXPECT_EQ(pc.ask(right, 4), wrong);
        EXPECT_EQ(pc.ask(right, 4), wrong);
        EXPECT_EQ(pc.ask(right, 4), right);
        EXPECT_EQ(pc.m.link_tests(), 3u);
    }
    {
        bench_pc pc;
        pc.m.fault_late(50000);
        pc.send({0x4C});
        std::vector<got_byte> got = pc.read_until(UINT64_MAX);
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].t, SIM_BYTE_US + SIM_ANSWER_US + 50000 + SIM_BYTE_US);
    }
    {
        bench_pc pc;
        pc.m.stray(0xA5, 0);
        pc.send({0x53, 0x11, 0x22, 0x33});
        std::vector<got_byte> got = pc.read_until(UINT64_MAX);
        EXPECT_EQ(hex(values(got)), hex({0xA5, 0x53, 0x11, 0x22, 0x33}));
        EXPECT_EQ(got[0].t, SIM_BYTE_US);
    }
}

// Replaced reply bytes (statuses, wrong tags, zero power) and line errors,
// each for a number of replies.
TEST(SimFaults, ReplacedBytesAndLineErrors) {
    bench_pc pc;
    ASSERT_TRUE(pc.m.fault_reply_byte(0x5D, 0, 0xA0, 1));
    EXPECT_EQ(pc.ask({0x5D, 0x00}, 3), (bytes{0xA0, 0x93, 0x0D}));
    EXPECT_EQ(pc.ask({0x5D, 0x00}, 3), (bytes{0x00, 0x93, 0x0D}));

    pc.send({0x88});
    ASSERT_TRUE(pc.m.fault_tag(0, 0x20, 3));
    for (int i = 0; i < 3; i++) EXPECT_EQ(pc.ask({0x19, 0xB1}, 6)[0], 0x20) << i;
    EXPECT_EQ(pc.ask({0x19, 0xB1}, 6)[0], 0x10);
    ASSERT_TRUE(pc.m.fault_tag(1, 0x84, 1));  // a status in place of the second tag
    EXPECT_EQ(pc.ask({0x19, 0xB1}, 6)[3], 0x84);

    // Zero power: both value bytes of the power triple.
    ASSERT_TRUE(pc.m.fault_reply_byte(0x19, 1, 0x00, 0));
    ASSERT_TRUE(pc.m.fault_reply_byte(0x19, 2, 0x00, 0));
    pc.send({0x22, 0x40, 0x00});
    EXPECT_EQ(pc.ask({0x19, 0x85}, 3), (bytes{0x04, 0x00, 0x00}));
    EXPECT_EQ(pc.ask({0x19, 0x85}, 3), (bytes{0x04, 0x00, 0x00}));
    pc.m.fault_clear();
    EXPECT_EQ(pc.ask({0x19, 0x85}, 3), (bytes{0x04, 0x40, 0x00}));

    // A drive's completion byte can carry a status too.
    ASSERT_TRUE(pc.m.fault_reply_byte(0x15, 0, 0x81, 1));
    EXPECT_EQ(pc.ask({0x15, 0x02}, 1), bytes{0x81});

    ASSERT_TRUE(pc.m.fault_line_errors(0x5D, 1, COM_PARITY, 1));
    pc.send({0x5D, 0x02});
    std::vector<got_byte> got = pc.read_until(UINT64_MAX);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].errs, 0);
    EXPECT_EQ(got[1].errs, COM_PARITY);
    EXPECT_EQ(got[2].errs, 0);
}

TEST(SimLog, EveryByteBothWaysWithItsTime) {
    bench_pc pc;
    pc.send({0x53, 0x11, 0x22, 0x33, 0xEE});
    pc.read_until(UINT64_MAX);
    const std::vector<sim_log_entry>& log = pc.m.log();
    EXPECT_EQ(sim_log_bytes(log, SIM_FROM_PC), (bytes{0x53, 0x11, 0x22, 0x33, 0xEE}));
    EXPECT_EQ(sim_log_bytes(log, SIM_TO_PC), (bytes{0x53, 0x11, 0x22, 0x33}));
    std::string t = sim_log_table(log);
    EXPECT_NE(t.find("       1.146  PC->CTL  53\n"), std::string::npos) << t;
    EXPECT_NE(t.find("       5.730  PC->CTL  EE  ignored\n"), std::string::npos) << t;
    EXPECT_NE(t.find("       5.830  CTL->PC  53\n"), std::string::npos) << t;
    // In time order: the ignored byte arrives before the echo's first byte.
    EXPECT_LT(t.find("EE  ignored"), t.find("CTL->PC  53"));
}

// Whole sequences the programs send stay in step with the parser: only the
// replies the programs read come back, in order.
TEST(SimScenarios, ProgramSequencesGetExactlyTheirReplies) {
    struct row {
        const char* what;
        bytes cmds;
        size_t reply_bytes;
        bytes first_reply;  // the start of what comes back
    } rows[] = {
        {"KORVAN5 first step of a program, one channel",
         {0x26, 0x58, 0x40, 0x22, 0x11, 0x00, 0x1D, 0x03, 0x2E, 0xE5, 0xFF, 0x19, 0x80, 0x88, 0x19, 0x84,
          0x19, 0xC1, 0x19, 0xC1, 0x19, 0x85, 0x04, 0x2E, 0xFF, 0xFF},
         3 + 3 + 3 + 3 + 1, {0x04}},
        {"OVENMON start and one step",
         {0xFF, 0xFF, 0xFF, 0x2E, 0xE5, 0xFF, 0x26, 0xA1, 0x40, 0x22, 0x10, 0x00, 0x1D, 0x07, 0x19, 0x80, 0x88,
          0x19, 0x80, 0x26, 0xA1, 0x40, 0x19, 0x84, 0x1D, 0x07, 0x22, 0x10, 0x00, 0x19, 0x81, 0x19, 0x85,
          0x19, 0xB1, 0x04, 0x2E, 0xFF, 0xFF},
         3 + 3 + 6 + 1, {0x04, 0x10, 0x00, 0x04, 0x10, 0x00, 0x10}},
        {"KV-ROZ constant-power test: set-up, one reading, stop",
         {0x22, 0x10, 0x00, 0x26, 0x00, 0x40, 0x1D, 0x00, 0x19, 0x8D, 0x2E, 0x00, 0xFF, 0x88, 0x19, 0x8D, 0x04},
         6 + 1, {0x04, 0x10, 0x00, 0x08, 0xA1, 0x40, 0x00}},
        {"KORVAN5 relative move",
         {0x33, 0x01, 0xB4, 0xFB, 0x6D, 0x01, 0x11, 0x01, 0x6D, 0x00}, 2, {0x00, 0x00}},
        {"KORVAN5 link reset", {0x0C, 0x0C, 0x0C, 0x0C, 0x53, 0x11, 0x22, 0x33}, 4, {0x53, 0x11, 0x22, 0x33}},
        {"KV-ROZ number, stop address, bus read", {0x4C, 0x48, 0x35, 0x01}, 5, {0x01, 0x00, 0x00, 0x00, 0x00}},
        {"reset while a drive runs and the furnace heats",
         {0x88, 0x33, 0x05, 0x00, 0x10, 0x11, 0x05, 0x00, 0x19, 0x84, 0x0C, 0x4C}, 2, {0x00, 0x01}},
    };
    for (const row& r : rows) {
        bench_pc pc;
        pc.send(r.cmds);
        pc.wait(30000000);
        bytes got = values(pc.read_until(UINT64_MAX));
        EXPECT_EQ(got.size(), r.reply_bytes) << r.what << ": " << hex(got);
        EXPECT_EQ(hex(bytes(got.begin(), got.begin() + std::min(got.size(), r.first_reply.size()))),
                  hex(r.first_reply))
            << r.what;
    }
}

// A 10-bit board sends the codes scaled down, so that a program multiplying by
// 4.00293 sees the 12-bit codes again.
TEST(SimReplies, TenBitBoard) {
    bench_pc pc;
    pc.m.set_adc_bits(10);
    pc.m.set_adc(0, 4095);
    pc.m.set_adc(1, 3481);
    EXPECT_EQ(pc.ask({0x5D, 0x00}, 3), (bytes{0x00, 0xFF, 0x03}));
    EXPECT_EQ(pc.ask({0x5D, 0x01}, 3), (bytes{0x00, 0x66, 0x03}));  // 870
    pc.m.set_adc(0, 3475);   // the working channel back at its baseline: channel 2 too
    pc.send({0x88});
    EXPECT_EQ(pc.ask({0x19, 0xC1}, 3), (bytes{0x40, 0xC8, 0x00}));  // 801 -> 200
}

// Without a word about it the board is the one the programs set at their
// first start (spectrophotometer model 1): 10 bits.
TEST(SimReplies, TheDefaultBoardIsTheProgramsFirstOne) {
    sim_model m;
    EXPECT_EQ(m.adc_bits(), 10);
    EXPECT_EQ(m.adc_value(0), 868);   // 3475 / 4.00293
    EXPECT_EQ(m.adc_value(1), 870);
}

// The information channel follows the absorbance that channels 0 and 1 show,
// whatever changes it: their baselines, a solution in the flame, a peak.
TEST(SimReplies, InformationChannelFollowsTheTwoChannels) {
    struct row {
        const char* what;
        int working, comparison;
        double flame_conc;
        double absorbance;  // what the two channels show after the change
    } rows[] = {
        {"unchanged", 3000, 3000, 0, 0.0},
        {"working at half the comparison", 1500, 3000, 0, 0.30103},
        {"working above the comparison", 3300, 3000, 0, -0.04139},
        {"a solution of 2 in the flame", 3000, 3000, 2, 0.2},
        {"a lower working level and the flame add up", 1500, 3000, 1, 0.40103},
    };
    for (const row& r : rows) {
        sim_model m;
        m.set_adc_bits(12);
        m.set_adc(0, 3000);
        m.set_adc(1, 3000);
        m.set_adc(2, 801);  // what it reads at equal signals
        m.set_adc(0, r.working);
        m.set_adc(1, r.comparison);
        ASSERT_TRUE(m.set_flame_concentration(r.flame_conc));
        double shown = std::log10((double)m.adc_value(1) / m.adc_value(0));
        EXPECT_NEAR(shown, r.absorbance, 0.0005) << r.what;
        EXPECT_NEAR((m.adc_value(2) - 801) / SIM_LOG_CODES_PER_UNIT, r.absorbance, 0.0005) << r.what;
    }
    sim_model m;
    m.set_adc_bits(12);
    EXPECT_EQ(m.adc_value(2), 801) << "the dark code at the balanced baselines";
    EXPECT_FALSE(m.set_flame_concentration(-1));
    m.set_adc(0, 0);
    EXPECT_EQ(m.adc_value(2), 4095) << "no working light: the logarithm at its top";
}
