// The live signal monitor against the simulator's in-process peer on the
// virtual clock: the panel, the zero level, the balance check; and the element
// change that keeps each element's records apart.
#include <algorithm>
#include <cmath>

#include "core/link.h"
#include "fixture.h"
#include "sim.h"

namespace {

class MonitorTest : public K5Test {
protected:
    sim_peer peer;

    // The main screen over an empty table with the peer on COM1.
    void screen(const std::string& script = "", int working = 3000, int comparison = 3000) {
        // The script ends in a long wait: a script that has run out gives Esc.
        start(true, script + "wait 600000\n");
        data_dir();
        select_area(1);
        open_db("tabl.dtk");
        emulation = 0;
        spectro_type = 0;  // the simulator's 12-bit board
        serial_attach_fake(0, &peer);
        init_rs();
        peer.model.set_adc(0, working);
        peer.model.set_adc(1, comparison);
        param[4] = 2;
        show_main_screen();
        peer.model.clear_log();
    }
    std::string text(int c1, int c2, int row) {
        std::string s;
        for (int c = c1; c <= c2; c++) {
            char ch = (char)cell_shadow_char(c, row);
            s += cp866_to_utf8(&ch, 1);
        }
        return s;
    }
    size_t adc_reads() {
        auto b = sim_log_bytes(peer.model.log(), SIM_FROM_PC);
        return (size_t)std::count(b.begin(), b.end(), (uint8_t)OP_READ_ADC);
    }
};

}  // namespace

TEST_F(MonitorTest, AKeyAlreadyWaitingComesBackWithoutReadings) {
    screen("key a\n");
    EXPECT_EQ((uint16_t)monitor_signal(15), 0x1E61);
    EXPECT_EQ(adc_reads(), 0u);
}

TEST_F(MonitorTest, LevelsDensityAndTraceOfAStep) {
    screen();
    zero_level = 0.25f;
    int16_t x0 = trace_x;
    EXPECT_EQ(monitor_signal(15), 0);
    EXPECT_EQ(adc_reads(), 30u) << "15 readings of two channels";
    EXPECT_EQ(meas_signal, 3000);
    EXPECT_EQ(ref_signal, 3000);
    EXPECT_EQ(text(60, 64, 19), " 73.3");
    EXPECT_EQ(text(67, 71, 19), " 73.3");
    EXPECT_EQ(text(74, 78, 19), "  0.0");
    EXPECT_EQ(text(74, 79, 17), "-0.250") << "a negative density is shown";
    EXPECT_FLOAT_EQ(work_value, -0.25f);
    EXPECT_EQ(trace_x, x0 + 1);
    int16_t y = (int16_t)round_long(24.0f * char_h + char_h / 2.0f - 5.0f * char_h * (3000 / 40.95f) / 100.0f);
    EXPECT_EQ(trace_last_y[0], y);

    // With the comparison fixed its level stays blank and no trace of it is drawn.
    ref_fixed = 1;
    peer.model.set_adc(0, 3481);
    filter_reset();
    EXPECT_EQ(monitor_signal(15), 0);
    EXPECT_EQ(ref_signal, 3481);
    EXPECT_EQ(text(67, 71, 19), "     ");
    EXPECT_EQ(adc_reads(), 45u) << "only the working channel is read";

    // The window starts again after its right edge.
    trace_x = (int16_t)(79 * char_w - 1);
    monitor_signal(15);
    EXPECT_EQ(trace_x, trace_start());
}

TEST_F(MonitorTest, ZeroLevelIsTheDensityOfThirtyReadingsUnlessAKeyComes) {
    screen("", 3000, 3300);
    zero_level = 0.5f;
    set_null();
    EXPECT_NEAR(zero_level, std::log10(3300.0 / 3000.0), 1e-4);
    EXPECT_EQ(adc_reads(), 60u);
    EXPECT_EQ(text(74, 79, 16), " 0.041");
}

TEST_F(MonitorTest, AKeyDuringTheZeroKeepsTheOldLevel) {
    screen("key a\n");
    zero_level = 0.5f;
    set_null();
    EXPECT_EQ(zero_level, 0.5f);
}

TEST_F(MonitorTest, BalanceCheck) {
    struct row {
        int working, comparison;
        const char* script;
        int16_t want;
    };
    // Out of balance (log10(1.5) = 0.176) and a low working level: the menu;
    // its second item stops, Esc or the first goes on. In balance: no menu.
    // The keys wait until the monitor step is over.
    const row rows[] = {{2000, 3000, "wait 1500\nkey Down\nkey Enter\n", 0},
                        {2000, 3000, "wait 1500\nkey Enter\n", 1},
                        {2000, 3000, "key a\n", 0},
                        {3000, 3100, "", 1}};
    for (const row& r : rows) {
        screen(r.script, r.working, r.comparison);
        EXPECT_EQ(check_balance(), r.want) << r.working << " " << r.comparison << " " << r.script;
        TearDown();
        SetUp();
    }
}

TEST_F(MonitorTest, ElementChangeKeepsEachElementsConditions) {
    start(false);
    data_dir();
    select_area(1);
    open_db("tabl.dtk");
    param[19] = 14;
    param[14] = 7;
    uslov.wavelength = 324.7f;
    change_element(14);
    EXPECT_EQ(param[19], 14) << "the same element only saves its record";
    change_element(25);
    EXPECT_EQ(param[19], 25);
    uslov.wavelength = 303.9f;
    param[14] = 3;
    change_element(14);
    EXPECT_FLOAT_EQ(uslov.wavelength, 324.7f);
    EXPECT_EQ(param[14], 7);
    change_element(25);
    EXPECT_FLOAT_EQ(uslov.wavelength, 303.9f);
    EXPECT_EQ(param[14], 3);
}
