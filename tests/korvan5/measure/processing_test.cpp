// The processing pass of a recording against a direct computation from the
// samples: optical density or emission level, peak, area and mean less the
// blanks, and the graph's columns.
#include <algorithm>
#include <cmath>
#include <vector>

#include "fixture.h"
#include "measure/processing.h"

namespace {

// The settings below are neutral, so a test sets just what it varies, and five seconds of P_TIME
// make the area five times the mean before blanks.
class ProcessingTest : public K5Test {
protected:
    void SetUp() override {
        K5Test::SetUp();
        start(false);
        // Widths 1: the filter passes every sample as it is.
        param[P_SMOOTHING] = param[P_MEDIAN] = 1;
        filter_reset();
        save_filter_state();
        param[P_TIME] = 5;
        param[P_LOG_METHOD] = 0;
        param[P_METHOD] = 0;
        emulation = EMU_INSTRUMENT;
        k_absorb = 1.0f;
        zero_level = 0.0f;
        blank_peak = blank_area = blank_mean = 0.0f;
    }
    // An empty ref is passed as null, the single-channel case. Only the length of meas is handed
    // over, so a ref that is given must be at least as long.
    measured run(const std::vector<int16_t>& meas, const std::vector<int16_t>& ref) {
        measured m{};
        process_samples(meas.data(), ref.empty() ? nullptr : ref.data(), (int32_t)meas.size(), &m);
        return m;
    }
};

}  // namespace

TEST_F(ProcessingTest, DensityOfEverySampleByChannelsAndMethod) {
    struct row {
        const char* what;
        int16_t log_method, method, emulation_mode;
        float k, zero;
        int16_t meas, ref;
        double want;  // D of every sample
    };
    // Code 2448 lies halfway up this span: (2448 - 801) / 3294 = 0.5. Hardware-logarithm emission
    // uses neither the 801 offset nor this span, but 4095.
    const double hw = 4095.0 - 801.0;
    const row rows[] = {
        {"two channels", 0, 0, EMU_INSTRUMENT, 1.0f, 0.0f, 400, 4000, 1.0},
        {"two channels, k and zero", 0, 0, EMU_INSTRUMENT, 1.25f, 0.1f, 400, 4000, 1.25 - 0.1},
        {"two channels, emission: no k", 0, 1, EMU_INSTRUMENT, 1.25f, 0.1f, 400, 4000, 1.0 - 0.1},
        {"a measuring code of 0", 0, 0, EMU_INSTRUMENT, 1.0f, 0.0f, 0, 4095, std::log10(4095.0 / 0.00001)},
        {"a negative reference code", 0, 0, EMU_INSTRUMENT, 1.0f, 0.0f, 1000, -5, std::log10(0.00001 / 1000.0)},
        {"hardware logarithm, absorption", 1, 0, EMU_INSTRUMENT, 1.0f, 0.2f, 2448, 0, (2448 - 801) / hw - 0.2},
        {"hardware logarithm, emission", 1, 1, EMU_INSTRUMENT, 1.0f, 0.2f, 2047, 0, 2047 / 4095.0 - 0.2},
        {"hardware logarithm, no instrument: the zero stays", 1, 0, EMU_NONE, 2.0f, 0.3f, 2448, 0,
         2.0 * (2448 - 801) / hw},
        {"two channels, no instrument: the zero counts", 0, 0, EMU_NONE, 1.0f, 0.3f, 400, 4000, 0.7},
    };
    // Every row sets all five settings, so none leaks in from the row before. With 50 equal
    // samples, peak and mean must both equal D; the area is five times D, and so is its tolerance.
    for (const row& r : rows) {
        param[P_LOG_METHOD] = r.log_method;
        param[P_METHOD] = r.method;
        emulation = r.emulation_mode;
        k_absorb = r.k;
        zero_level = r.zero;
        measured m = run(std::vector<int16_t>(50, r.meas), std::vector<int16_t>(50, r.ref));
        EXPECT_NEAR(m.peak, r.want, 1e-4) << r.what;
        EXPECT_NEAR(m.mean, r.want, 1e-4) << r.what;
        EXPECT_NEAR(m.area, r.want * 5, 5e-4) << r.what;
    }
}

TEST_F(ProcessingTest, RangeOfTheSingleChannel) {
    const float want[8] = {2.0f, 1.0f, 0.5f, 0.2f, 0.1f, 1.0f, 1.0f, 1.0f};
    for (int16_t i = 0; i < 8; i++) {
        // Slot 5 tries -1 instead of 5. With 6 and 7 it shows that an index outside the five
        // ranges falls back to 1.0.
        param[P_RANGE] = i == 5 ? -1 : i;
        EXPECT_EQ(absorb_range(), want[i]) << i;
    }
    param[P_LOG_METHOD] = 1;
    // The loop leaves 7 here, so a range is chosen again: 0.2 full scale turns the half-span code
    // into 0.1.
    param[P_RANGE] = 3;
    measured m = run({2448}, {});
    EXPECT_NEAR(m.peak, (2448 - 801) * 0.2 / 3294.0, 1e-5);
}

TEST_F(ProcessingTest, PeakAreaMeanLessTheBlanksAgainstTheSamples) {
    std::vector<int16_t> meas, ref;
    uint32_t s = 99;
    for (int i = 0; i < 500; i++) {
        // A fixed seed with wrapping unsigned arithmetic gives the same samples on every run.
        // Measuring codes span 300..3299 and reference codes 3300..3999, so no code reaches the
        // replacement for zero or negative values.
        s = s * 1664525u + 1013904223u;
        meas.push_back((int16_t)(300 + (s >> 20) % 3000));
        ref.push_back((int16_t)(3300 + (s >> 8) % 700));
    }
    k_absorb = 1.1f;
    zero_level = 0.05f;
    blank_peak = 0.3f, blank_area = 0.7f, blank_mean = 0.02f;
    double peak = -1e9, sum = 0;
    for (size_t i = 0; i < meas.size(); i++) {
        // The factor applies to the logarithm first, then the zero is subtracted; the blanks come
        // off only the final results.
        double d = std::log10((double)ref[i] / meas[i]) * 1.1 - 0.05;
        peak = std::max(peak, d);
        sum += d;
    }
    double mean = sum / (double)meas.size();
    measured m = run(meas, ref);
    EXPECT_NEAR(m.peak, peak - 0.3, 1e-4);
    EXPECT_NEAR(m.mean, mean - 0.02, 1e-4);
    EXPECT_NEAR(m.area, mean * 5 - 0.7, 1e-3);

    // The samples are not processed again: quantity_of picks a field by the setting at the time of
    // the call, hence the exact comparison.
    param[P_PROCESSING] = 0;
    EXPECT_EQ(quantity_of(m), m.peak);
    param[P_PROCESSING] = 1;
    EXPECT_EQ(quantity_of(m), m.area);
    param[P_PROCESSING] = 2;
    EXPECT_EQ(quantity_of(m), m.mean);
}

TEST_F(ProcessingTest, GraphColumnsHoldTheLargestOfTheirSamples) {
    const int w = char_w * 30;
    // Fewer samples than columns: each sample has a column of its own.
    std::vector<int16_t> meas = {400, 4000, 2000, 1000};
    std::vector<int16_t> ref(4, 4000);
    run(meas, ref);
    for (int i = 0; i < 4; i++) {
        int col = round_long((float)w * (float)i / 4.0f);
        EXPECT_NEAR(graph_buffer[col], char_h * std::log10(4000.0 / meas[(size_t)i]), 1e-3) << i;
    }
    // This is the index of the last column filled, not a count: sample 3 of 4 lands at three
    // quarters of the width.
    EXPECT_EQ(graph_points, round_long((float)w * 3.0f / 4.0f));
    EXPECT_EQ(graph_buffer[1], -30000.0f) << "a column without a sample";

    // Many samples to a column: the largest.
    meas.assign((size_t)w * 2, 4000);
    ref.assign((size_t)w * 2, 4000);
    // The larger density comes first, 0.602 before 0.301, so a column that merely kept its latest
    // sample would fail.
    meas[9] = 1000;  // 4.5 and 5 round to column 5
    meas[10] = 2000;
    run(meas, ref);
    EXPECT_NEAR(graph_buffer[5], char_h * std::log10(4.0), 1e-3);
}

TEST_F(ProcessingTest, MoreThanTwiceAsManySamplesAsColumnsAllCountAndStayInTheGraph) {
    const int w = char_w * 30;
    ASSERT_GT((int)buffer_.size(), w);
    // A marker in the first cell after columns 0..w-1; it must survive the run.
    buffer_[(size_t)w] = 12345.0f;
    // 5 s at 100 a second: the last samples round to column w.
    const size_t n = 500;
    // Above two samples a column, the last one rounds to w: with w = 240, 240 * 499 / 500 = 239.52
    // gives 240. It has to be held back to w - 1, where the two before it already fall.
    ASSERT_GT(n, (size_t)w * 2);
    std::vector<int16_t> meas(n, 4000), ref(n, 4000);
    for (size_t i = n - 3; i < n; i++) meas[i] = 40;  // D = 2 on the last three
    measured m = run(meas, ref);
    EXPECT_EQ(buffer_[(size_t)w], 12345.0f) << "nothing written past the graph";
    EXPECT_EQ(graph_points, w - 1);
    EXPECT_NEAR(graph_buffer[w - 1], char_h * 2.0, 1e-3) << "the last samples share the last column";
    EXPECT_NEAR(m.peak, 2.0, 1e-5);
    // Three densities of 2 among 500 samples give 0.012; losing the last sample would give about
    // 0.008.
    EXPECT_NEAR(m.mean, 3 * 2.0 / (double)n, 1e-6) << "the mean of every sample";
}
