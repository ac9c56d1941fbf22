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
        open_work_table();
        emulation = 0;
        spectro_type = 0;  // a 12-bit board
        peer.model.set_adc_bits(12);
        serial_attach_fake(0, &peer);
        init_rs();
        peer.model.set_adc(0, working);
        peer.model.set_adc(1, comparison);
        signal_source = SOURCE_TWO_CHANNELS;
        show_main_screen();
        peer.model.clear_log();
        notices_.clear();
    }
    std::string text(int c1, int c2, int row) { return screen_text(c1, c2, row); }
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
    float density = 0.0f;
    EXPECT_EQ(monitor_signal(15, &density), 0);
    EXPECT_EQ(adc_reads(), 30u) << "15 readings of two channels";
    EXPECT_EQ(meas_signal, 3000);
    EXPECT_EQ(ref_signal, 3000);
    EXPECT_EQ(text(60, 64, 19), " 73.3");
    EXPECT_EQ(text(67, 71, 19), " 73.3");
    EXPECT_EQ(text(74, 78, 19), "  0.0");
    EXPECT_EQ(text(74, 79, 17), "-0.250") << "a negative density is shown";
    EXPECT_FLOAT_EQ(density, -0.25f);
    EXPECT_EQ(trace_x, x0 + 1);
    // The trace point lies in the signal window (rows 20..25), and a stronger
    // signal lies higher in it.
    int16_t y = trace_last_y[0];
    EXPECT_GT(y, 19 * char_h);
    EXPECT_LT(y, 25 * char_h);
    peer.model.set_adc(0, 4000);
    filter_reset();
    EXPECT_EQ(monitor_signal(15), 0);
    EXPECT_LT(trace_last_y[0], y);
    set_color(5);
    EXPECT_EQ(getpixel(trace_x - 1, trace_last_y[0]), getcolor()) << "the working trace is drawn to it";
    peer.model.set_adc(0, 3000);
    filter_reset();
    monitor_signal(15);
    peer.model.clear_log();

    // With the comparison fixed its level stays blank and no trace of it is drawn.
    ref_fixed = 1;
    peer.model.set_adc(0, 3481);
    filter_reset();
    EXPECT_EQ(monitor_signal(15), 0);
    EXPECT_EQ(ref_signal, 3481);
    EXPECT_EQ(text(67, 71, 19), "     ");
    EXPECT_EQ(adc_reads(), 15u) << "only the working channel is read";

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
        std::vector<std::string> told;  // the notices after "Измерение расбаланса"
    };
    const std::string unbalance = u8s("Расбаланс превышает 0.1Б!");
    const std::string working = u8s("Неоптимальный уровень рабочего сигнала!");
    const std::string comparison = u8s("Неоптимальный уровень сравнительного сигнала!");
    // Out of balance (log10(1.5) = 0.176) and a low working level: both said,
    // then the menu; its second item stops, Esc or the first goes on. A high
    // comparison level alone is said alone. In balance: nothing said, no menu.
    // A key during the reading cancels the check. The keys wait until the
    // monitor step is over.
    const row rows[] = {{2000, 3000, "wait 1500\nkey Down\nkey Enter\n", 0, {unbalance, working}},
                        {2000, 3000, "wait 1500\nkey Enter\n", 1, {unbalance, working}},
                        {3800, 3950, "wait 1500\nkey Enter\n", 1, {comparison}},
                        {2000, 3000, "key a\n", 0, {u8s("Операция прервана!")}},
                        {3000, 3100, "", 1, {}}};
    for (const row& r : rows) {
        screen(r.script, r.working, r.comparison);
        EXPECT_EQ(check_balance(), r.want) << r.working << " " << r.comparison << " " << r.script;
        ASSERT_FALSE(notices_.empty());
        EXPECT_EQ(notices_[0], u8s("Измерение расбаланса"));
        EXPECT_EQ(std::vector<std::string>(notices_.begin() + 1, notices_.end()), r.told)
            << r.working << " " << r.comparison;
        TearDown();
        SetUp();
    }
}

TEST_F(MonitorTest, ElementChangeKeepsEachElementsConditions) {
    start(false);
    data_dir();
    open_work_table();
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
