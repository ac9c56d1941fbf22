// The result screen inside a running flame series: the accept by time, the
// scale ladder, new filter widths that reprocess the recording, the box
// without the graph display.
#include <algorithm>
#include <cmath>

#include "measure/calibration.h"
#include "measure_fixture.h"

namespace {

// Tests run the same way: screen() takes the key script, the globals are set, measure_series(0)
// plays the script, and the checks read the globals, the stored runs and any dump or picture the
// script asked for. The script must follow the order in which the screens ask for keys. A test
// that loops over cases calls TearDown() and SetUp() by hand after each one, so the next case gets
// a fresh fixture and the framework's own TearDown() closes the last.
class ResultScreenTest : public MeasureTest {};

// The filter as a direct computation: the median of the last w16 inputs (the
// lower middle one), then the rounded mean of the last w15 medians.
std::vector<int> filtered(const std::vector<int>& in, int w16, int w15) {
    std::vector<int> med, out;
    for (size_t i = 0; i < in.size(); i++) {
        // The comparison comes before the subtraction because size_t would wrap below zero. With
        // w16 = 3, i = 0 gives from = 0 and a window of one value, i = 4 gives from = 2 and the
        // inputs 2 to 4.
        size_t from = i + 1 >= (size_t)w16 ? i + 1 - (size_t)w16 : 0;
        std::vector<int> w(in.begin() + (long)from, in.begin() + (long)i + 1);
        std::sort(w.begin(), w.end());
        // Three sorted values give index 3 - 2 = 1, the middle; two give 2 - 2 = 0, the lower one.
        // Even windows occur here while the first inputs come in.
        med.push_back(w[w.size() - (w.size() / 2 + 1)]);
        // The current median is already in the list, so with w15 = 5 and seven medians the mean
        // starts at index 2.
        size_t afrom = med.size() >= (size_t)w15 ? med.size() - (size_t)w15 : 0;
        double sum = 0;
        for (size_t k = afrom; k < med.size(); k++) sum += med[k];
        // Division is by the number of medians really summed, so the short windows at the start
        // are true means. The result is rounded to an integer before any logarithm is taken from
        // it.
        out.push_back(round_long((float)(sum / (double)(med.size() - afrom))));
    }
    return out;
}

}  // namespace

TEST_F(ResultScreenTest, AcceptsByItselfAfterTheDelayANegativeDelayAtOnce) {
    // The script stops after dosed() and holds no key for the result screen, so the delay alone
    // must accept. With 20 the series has to last 22 to 24 s; with -5 it has 1.5 s to spare beyond
    // the 2 s of recording.
    for (int16_t delay_s : {20, -5}) {
        screen(1, dosed(), false);
        accept_delay = delay_s;
        row_count[0] = 1;
        uint64_t t0 = pc_millis();
        EXPECT_EQ(measure_series(0), 1);
        uint64_t spent = pc_millis() - t0;
        if (delay_s > 0) {
            EXPECT_GE(spent, 22000u) << "2 s of recording and 20 s on the result screen";
            EXPECT_LT(spent, 24000u);
        } else {
            EXPECT_LT(spent, 3500u) << "a negative delay waits for nothing";
        }
        EXPECT_EQ(stored(1).size(), 1u);
        TearDown();
        SetUp();
    }
}

TEST_F(ResultScreenTest, ScaleKeysWalkTheLadder) {
    struct row {
        float from;
        const char* keys;
        float want;
    };
    // The ends hold: Up at 2 and Down at 0.05 change nothing, and the second Down from 0.1 cannot
    // go below 0.05. Three Ups from 0.05 must land on 0.5.
    const row rows[] = {
        {2.0f, "key Down\n", 1.0f},
        {2.0f, "key Up\n", 2.0f},
        {0.05f, "key Down\n", 0.05f},
        {0.1f, "key Down\nkey Down\n", 0.05f},
        {0.05f, "key Up\nkey Up\nkey Up\n", 0.5f},
        {0.3f, "key Up\nkey Down\n", 0.3f},  // off the ladder: stays
    };
    for (const row& r : rows) {
        screen(1, dosed() + r.keys + "key Enter\n", false);
        // Long enough that the script's Enter ends the result screen, not the delay.
        accept_delay = 1000;
        row_count[0] = 1;
        graph_scale = r.from;
        EXPECT_EQ(measure_series(0), 1);
        EXPECT_FLOAT_EQ(graph_scale, r.want) << r.from << " " << r.keys;
        TearDown();
        SetUp();
    }
}

TEST_F(ResultScreenTest, NewWidthsReprocessTheSameRecording) {
    screen(1,
           dosed() + "png result.png\n" +
               // Out of range: refused, then Esc keeps the width.
               "key F4\ntext 51\nkey Enter\nkey Enter\nkey Esc\n"
               "key F4\ntext 5\nkey Enter\n"
               "key F5\ntext 3\nkey Enter\n"
               "png widths.png\nkey Enter\n",
           true);
    accept_delay = 1000;
    row_count[0] = 1;
    ASSERT_EQ(measure_series(0), 1);
    EXPECT_EQ(param[P_SMOOTHING], 5);
    EXPECT_EQ(param[P_MEDIAN], 3);

    // The expected values come from the raw readings in the instrument model's log, not from what
    // the program stored, so the filter is checked independently.
    auto runs = pair_runs(adc_reads_of(peer.model.log()), 300000);
    // A single run in the log shows that the new widths reused the recording; measuring again
    // would have added a second.
    ASSERT_EQ(runs.size(), 1u);
    std::vector<int> m, r;
    for (auto [a, b] : runs[0]) m.push_back(a), r.push_back(b);
    // The median width 3 set by F5 goes first and the smoothing width 5 set by F4 second, the
    // order of filtered()'s parameters.
    std::vector<int> fm = filtered(m, 3, 5), fr = filtered(r, 3, 5);
    double peak = -1e9, sum = 0;
    for (size_t i = 0; i < fm.size(); i++) {
        // The density is taken point by point after filtering both channels: readings of 2000 in r
        // and 1000 in m give log10(2) = 0.301. The cast keeps this from being an integer division.
        double d = std::log10((double)fr[i] / fm[i]);
        peak = std::max(peak, d);
        sum += d;
    }
    std::vector<stored_run> got = stored(1);
    ASSERT_EQ(got.size(), 1u) << "the record is written again, not added";
    EXPECT_NEAR(got[0].peak, peak, 1e-5);
    EXPECT_NEAR(got[0].mean, sum / (double)fm.size(), 1e-5);
    EXPECT_NEAR(row_value[0], peak, 1e-5);
    EXPECT_EQ(screen_text(78, 79, 9), " 3") << "the median width beside the panel";
    keep_shot("result.png");
    keep_shot("widths.png");
}

TEST_F(ResultScreenTest, WithoutTheGraphABoxTakesEnterOrSpace) {
    // Space refuses the first result, so the script needs a second dosed() for the repeated
    // recording, which Enter then accepts.
    screen(1, dosed() + "dump box.txt\nkey Space\nwait 1000\n" + dosed() + "key Enter\n", false);
    param[P_GRAPH] = 0;
    accept_delay = 1000;
    row_count[0] = 1;
    EXPECT_EQ(measure_series(0), 1);
    std::string box = script_file("box.txt");
    EXPECT_NE(row_of(box, 9).find(u8s("ОПТИЧЕСКАЯ ПЛОТНОСТЬ:")), std::string::npos);
    EXPECT_NE(row_of(box, 10).find(u8s("ENTER - продолжить измерения.")), std::string::npos);
    EXPECT_NE(row_of(box, 11).find(u8s("Space - отказ от результатов измерения")), std::string::npos);
    EXPECT_EQ(stored(1).size(), 1u) << "the repeat overwrote measurement 1";
}

// F3 shows the statistics of the series so far; leaving them puts the number
// of their values into the template slot's count.
TEST_F(ResultScreenTest, F3StatisticsLeaveTheirCountInTheTemplate) {
    // F3 is pressed on the second result, with the first already accepted, so the statistics cover
    // two values. Esc leaves them and the last Enter accepts the second measurement.
    screen(1, dosed() + result_key("Enter") + dosed() + "key F3\nwait 500\nkey Esc\nwait 500\n" + result_key("Enter"),
           false);
    accept_delay = 1000;
    row_count[0] = 2;
    // A starting count of 7 differs from the expected 2, so the check below proves that the slot
    // was written.
    row_count[TEMPLATE_SLOT] = 7;
    EXPECT_EQ(measure_series(0), 1);
    EXPECT_EQ(row_count[TEMPLATE_SLOT], 2) << "the two measurements the window showed";
    EXPECT_EQ(row_count[0], 2);
}

TEST_F(ResultScreenTest, F6ShowsTheCalibrationGraphWithTheMeasurementAndKeepsThePage) {
    screen(3, dosed() + "key F6\nwait 1500\ndump grad.txt\npng grad.png\nkey Esc\nwait 500\ndump back.txt\nkey Enter\n",
           false);
    accept_delay = 1000;
    calibration_d_is_0_1c();
    row_count[0] = 1;
    // Slots 1 and 2 take no part in the measurement of slot 0. Their values are markers that show
    // whether the graph screen overwrites the page held in memory.
    row_conc[1] = 4.5f;
    row_value[2] = 0.77f;
    // Exactly ten characters are copied, blanks included and without a terminating zero.
    memcpy(row_shifr[0], "PROBA-1   ", 10);
    ASSERT_EQ(measure_series(0), 1);
    std::string grad = script_file("grad.txt"), back = script_file("back.txt");
    EXPECT_NE(row_of(grad, 1).find(u8s(" ГРАДУИРОВОЧНЫЙ ГРАФИК ")), std::string::npos) << grad;
    EXPECT_NE(row_of(back, 1).find(u8s(" ИЗМЕРЕНИЕ ")), std::string::npos) << back;
    EXPECT_NE(row_of(back, 3).find(u8s("ТЕКУЩАЯ ПРОБА")), std::string::npos) << "the result screen again";
    EXPECT_NE(row_of(grad, 4).find(u8s("ШИФР ПРОБЫ: PROBA-1   ")), std::string::npos) << "this row's sample";
    EXPECT_EQ(row_conc[1], 4.5f) << "the page of the series is kept";
    EXPECT_EQ(row_value[2], 0.77f);
    // The concentration of the measurement is the sample's on the graph: it
    // sets the end of the concentration scale, labelled in fifths.
    char fifth[16];
    // The calibration is D = 0.1 C, so the concentration is the density over 0.1 and the first
    // label is a fifth of it: a density of 0.5 gives C = 5 and the text " 1.000 ".
    snprintf(fifth, sizeof fifth, " %5.3f ", 0.2 * row_value[0] / 0.1);
    EXPECT_NE(row_of(grad, 18).find(fifth), std::string::npos) << "the concentration of the measurement\n"
                                                                << row_of(grad, 18);
    keep_shot("grad.png");
}
