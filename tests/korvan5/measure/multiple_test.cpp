// The mean of multiple recordings against the readings on the wire: one
// average per period of the measurement time, the last complete one the row's
// value; F3 moves the zero by the last average.
#include <cmath>

#include "measure/multiple.h"
#include "measure_fixture.h"

namespace {

class MultipleTest : public MeasureTest {};

}  // namespace

TEST_F(MultipleTest, PeriodAveragesOfTheReadings) {
    // The Esc comes while a reading runs: the legend's key test takes it, not the
    // monitor's step, which would end the measurement as a lost controller.
    screen(1, "wait 4000\npng trend.png\nwait 3\nkey Esc\n", true);
    param[P_TIME] = 1;
    graph_scale = 0.1f;
    zero_level = 0.02f;
    k_absorb = 1.2f;
    row_value[0] = 7.0f;
    ASSERT_EQ(measure_multiple(0), 1);
    // The tone at the end of a period is the only pause of the readings.
    auto periods = pair_runs(adc_reads_of(peer.model.log()), 30000);
    ASSERT_EQ(periods.size(), 4u) << "three periods and the one Esc cut short";
    double sum = 0;
    for (auto [m, r] : periods[2]) sum += std::log10((double)r / m) * 1.2 - 0.02;
    EXPECT_NEAR(row_value[0], sum / (double)periods[2].size(), 1e-5);
    EXPECT_GT(periods[2].size(), 50u);
    EXPECT_EQ(zero_level, 0.02f) << "the zero stays";
    keep_shot("trend.png");
}

TEST_F(MultipleTest, ZeroShiftByTheLastAverage) {
    screen(1, "wait 2500\nkey F3\nwait 2500\nkey Esc\n", true);
    peer.waves = false;
    peer.model.set_adc(2, 2448);  // (2448 - 801) / 3294 = 0.5 B on range 1
    param[P_LOG_METHOD] = 1;
    signal_source = SOURCE_ABSORPTION;
    param[P_RANGE] = 1;
    param[P_TIME] = 1;
    zero_level = 0.1f;
    ASSERT_EQ(measure_multiple(0), 1);
    EXPECT_NEAR(zero_level, 0.1 + 0.4, 1e-4);
    EXPECT_NEAR(row_value[0], 0.0, 1e-4) << "the averages after the shift";
    EXPECT_EQ(screen_text(74, 79, 16), " 0.500");
}

// A silent controller, and with two channels Alt held during the live
// monitor's step, end the measurement with the lost link box; the row keeps
// its value.
TEST_F(MultipleTest, LostLinkBox) {
    struct row {
        const char* what;
        bool one_channel;
        std::string script;
    };
    const row rows[] = {
        {"a silent controller", true, "wait 3000\ndump box.txt\nkey Enter\n"},
        {"Alt held with two channels", false, "wait 1500\ndown Alt\nwait 200\ndump box.txt\nup Alt\nkey Enter\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        screen(1, r.script, true);
        screen_context = CTX_ROW;
        if (r.one_channel) {
            param[P_LOG_METHOD] = 1;
            signal_source = SOURCE_ABSORPTION;
            peer.model.fault_silence(true);
        }
        row_value[0] = 0.25f;
        EXPECT_EQ(measure_multiple(0), 0);
        EXPECT_EQ(row_value[0], 0.25f);
        EXPECT_NE(script_file("box.txt").find(u8s(msg_table[27])), std::string::npos);
        TearDown();
        SetUp();
    }
}
