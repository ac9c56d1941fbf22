// Flame series of a row: the measurements against the samples read on the wire,
// and the ways a series ends (stop, abort, continuation, a refused repeat).
#include <algorithm>
#include <cmath>
#include <numeric>

#include "measure_fixture.h"

namespace {

// One test compares a series with figures calculated independently from the sample pairs seen by
// the simulated instrument; the other runs scripted endings without it. In both, measure_series(0)
// works on the first table row, whose records are then read back through stored(1). Its results
// are spread over its return value, the stored records and the row_* arrays, so the checks cover
// all three.
class SeriesTest : public MeasureTest {};

struct values3 {
    double peak, area, mean;
};

// A pair (m, r) gives log10(r / m): 50 and 100 make 0.301. The area is the mean times the
// duration, so a mean of 0.1 over 2 s gives 0.2. The list must not be empty, as the mean divides
// by its size.
values3 direct(const std::vector<std::pair<int, int>>& pairs, double seconds) {
    double peak = -1e9, sum = 0;
    for (auto [m, r] : pairs) {
        double d = std::log10((double)r / m);
        peak = std::max(peak, d);
        sum += d;
    }
    double mean = sum / (double)pairs.size();
    return {peak, mean * seconds, mean};
}

// Divides by n - 1, so it needs at least two values: 1, 2, 3 gives sqrt(2 / 2) = 1.
double sample_sd(const std::vector<double>& v) {
    double mean = std::accumulate(v.begin(), v.end(), 0.0) / (double)v.size();
    double sq = 0;
    for (double x : v) sq += (x - mean) * (x - mean);
    return std::sqrt(sq / (double)(v.size() - 1));
}

}  // namespace

TEST_F(SeriesTest, ThreeMeasurementsEqualTheirSamplesOnTheWire) {
    screen(3, dosed(5) + dosed(5) + dosed(5), true);
    row_count[0] = 3;
    // Three different blanks, so that a blank taken from the wrong quantity shows in the
    // comparisons below.
    blank_peak = 0.01f;
    blank_area = 0.02f;
    blank_mean = 0.005f;
    ASSERT_EQ(measure_series(0), 1);

    // Recording, balance check, recording, balance check, recording: the
    // result screen and the dosing prompt keep the line quiet between them.
    auto runs = pair_runs(adc_reads_of(peer.model.log()), 300000);
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[1].size(), 10u);
    EXPECT_EQ(runs[3].size(), 10u);
    std::vector<stored_run> got = stored(1);
    ASSERT_EQ(got.size(), 3u);
    std::vector<double> peaks;
    for (int i = 0; i < 3; i++) {
        // Recordings are the even runs 0, 2 and 4; 1 and 3 are the balance checks of ten pairs.
        const auto& samples = runs[(size_t)i * 2];
        EXPECT_GT(samples.size(), 150u) << "about 87 pairs a second for 2 s";
        EXPECT_LT(samples.size(), 200u) << "below the cap of 100 a second";
        values3 want = direct(samples, 2.0);
        EXPECT_EQ(got[(size_t)i].number, i);
        EXPECT_NEAR(got[(size_t)i].peak, want.peak - 0.01, 1e-5) << i;
        EXPECT_NEAR(got[(size_t)i].area, want.area - 0.02, 1e-5) << i;
        EXPECT_NEAR(got[(size_t)i].mean, want.mean - 0.005, 1e-5) << i;
        peaks.push_back(want.peak - 0.01);
    }
    EXPECT_EQ(row_count[0], 3);
    EXPECT_NEAR(row_value[0], (peaks[0] + peaks[1] + peaks[2]) / 3, 1e-5);
    // The SD comes from the corrected peaks; a common blank shifts them all and leaves the spread
    // as it was.
    EXPECT_NEAR(row_sko[0], sample_sd(peaks), 1e-5);
    EXPECT_EQ(meas_buffer, nullptr) << "the series frees its buffers";
}

TEST_F(SeriesTest, HowASeriesEnds) {
    struct row {
        const char* what;
        int16_t count, continued;  // row_count, continue_count
        std::string script;
        int16_t result, left;      // measure_series, row_count afterwards
        size_t stored;             // records of the row in grafic.dtk
    };
    const std::string accept = result_key("Enter");
    const std::string stop = "key Esc\nkey Down\nkey Enter\n";
    const std::string refuse = "key Down\nkey Enter\n";  // "Прервать процесс    " at the prompt
    const row rows[] = {
        {"stopped on the third of five", 5, 0, dosed() + accept + dosed() + accept + dosed() + stop, 1, 3, 3},
        {"the first one refused at the prompt", 3, 0, refuse, 0, NO_VALUE, 0},
        {"Esc in the first recording", 3, 0, "key Enter\nwait 700\nkey Esc\n", 0, NO_VALUE, 0},
        {"continued from two of five", 5, 2, dosed() + accept + dosed() + accept + dosed() + accept, 1, 5, 5},
        // A repeat leaves the records written: the one repeated is overwritten
        // by the new measurement, or stays when its recording fails.
        {"a repeat whose recording fails", 3, 0, dosed() + accept + dosed() + result_key("Space") + refuse, 1, 1, 2},
        {"a repeat measured again", 2, 0, dosed() + result_key("Space") + dosed() + accept + dosed() + accept, 1, 2, 2},
        {"the stop question answered no", 1, 0, dosed() + "key Esc\nkey Enter\nwait 500\n" + accept, 1, 1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        screen(3, r.script, false);
        accept_delay = 1000;
        row_count[0] = r.count;
        continue_count = r.continued;
        for (int16_t k = 0; k < r.continued; k++) {
            graph_buffer[0] = 1.0f;
            save_grafic(1, k, 1, 0.5f + 0.2f * k, 0.1f, 0.2f);
        }
        EXPECT_EQ(measure_series(0), r.result);
        EXPECT_EQ(row_count[0], r.left);
        std::vector<stored_run> got = stored(1);
        ASSERT_EQ(got.size(), r.stored);
        for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].number, (int16_t)i);
        if (r.result == 0) {
            EXPECT_EQ(row_value[0], NO_VALUE_F);
            EXPECT_EQ(row_sko[0], NO_VALUE_F);
            EXPECT_EQ(row_conc[0], NO_VALUE_F);
        } else {
            double sum = 0;
            for (int16_t i = 0; i < r.left; i++) sum += got[(size_t)i].peak;
            EXPECT_NEAR(row_value[0], sum / r.left, 1e-5) << "the mean of the stored peaks of the series";
            if (r.left <= 2) {
                EXPECT_EQ(row_sko[0], NO_VALUE_F);
            }
        }
        TearDown();
        SetUp();
    }
}

// With the hardware logarithm the balance between two measurements is checked
// on both channels; a refused one ends the series with the measurement's own
// source back, which the later rows of a table run read.
TEST_F(SeriesTest, ARefusedBalanceLeavesTheMeasurementsSource) {
    screen(3, dosed() + "key Enter\nkey a\n", false);
    accept_delay = 1000;
    param[P_LOG_METHOD] = 1;
    signal_source = SOURCE_ABSORPTION;
    row_count[0] = 3;
    EXPECT_EQ(measure_series(0), 1);
    EXPECT_EQ(row_count[0], 1) << "the balance took the key";
    EXPECT_EQ(signal_source, SOURCE_ABSORPTION);
}
