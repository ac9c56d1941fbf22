// The smoothing filter against a direct computation: running median over the
// last w16 inputs, then the mean of the last w15 median outputs.
#include <algorithm>
#include <vector>

#include "fixture.h"

namespace {

int32_t reference_round(double v) { return round_long((float)v); }

// Direct computation from the whole history.
std::vector<int16_t> reference(const std::vector<int16_t>& in, int w16, int w15) {
    std::vector<int16_t> med, out;
    for (size_t i = 0; i < in.size(); i++) {
        size_t from = i + 1 >= (size_t)w16 ? i + 1 - (size_t)w16 : 0;
        std::vector<int16_t> win(in.begin() + (long)from, in.begin() + (long)i + 1);
        std::sort(win.begin(), win.end());
        med.push_back(win[win.size() - (win.size() / 2 + 1)]);
        size_t afrom = med.size() >= (size_t)w15 ? med.size() - (size_t)w15 : 0;
        double sum = 0;
        for (size_t k = afrom; k < med.size(); k++) sum += med[k];
        out.push_back((int16_t)reference_round(sum / (double)(med.size() - afrom)));
    }
    return out;
}

class FilterTest : public K5Test {};

}  // namespace

TEST_F(FilterTest, MatchesTheDirectComputationForATableOfWidths) {
    std::vector<int16_t> in;
    uint32_t s = 12345;
    for (int i = 0; i < 300; i++) {
        s = s * 1103515245u + 12345u;
        int16_t v = (int16_t)(2000 + (s >> 16) % 300);
        if (i % 17 == 5) v = 4095;  // spikes
        if (i % 23 == 7) v = 0;
        in.push_back(v);
    }
    const int widths[][2] = {{1, 1}, {3, 2}, {2, 3}, {5, 5}, {1, 50}, {50, 1}, {50, 50}, {7, 13}, {4, 4}};
    for (auto& w : widths) {
        param[16] = (int16_t)w[0];
        param[15] = (int16_t)w[1];
        filter_reset();
        std::vector<int16_t> want = reference(in, w[0], w[1]);
        // The second channel runs the same inputs shifted, through the same counters.
        for (size_t i = 0; i < in.size(); i++) {
            int16_t x = in[i], y = in[i];
            filter_signal(&x, &y);
            ASSERT_EQ(x, want[i]) << "w16 " << w[0] << " w15 " << w[1] << " sample " << i;
            ASSERT_EQ(y, want[i]) << "second channel, w16 " << w[0] << " w15 " << w[1] << " sample " << i;
        }
    }
}

TEST_F(FilterTest, WarmUpRoundingMediansAndTheMissingSecondChannel) {
    param[16] = 3;
    param[15] = 2;
    filter_reset();
    const int16_t in[4] = {10, 50, 20, 20}, want[4] = {10, 10, 15, 20};
    for (int i = 0; i < 4; i++) {
        int16_t x = in[i], y = FILTER_NO_CHANNEL;
        filter_signal(&x, &y);
        EXPECT_EQ(x, want[i]) << i;
        EXPECT_EQ(y, FILTER_NO_CHANNEL);
    }
    EXPECT_EQ(filter_state.sum2, 0) << "the second channel is left alone";

    const int16_t a[3] = {5, 5, 9}, b[3] = {5, 9, 9}, c[2] = {7, 3};
    EXPECT_EQ(filter_median(a, 3), 5);
    EXPECT_EQ(filter_median(b, 3), 9);
    EXPECT_EQ(filter_median(c, 2), 3) << "of two entries the smaller";

    // An average of 10.5 comes out as 11, one of 10.4 (over five) as 10.
    param[16] = 1;
    param[15] = 2;
    filter_reset();
    int16_t x = 10, y = FILTER_NO_CHANNEL;
    filter_signal(&x, &y);
    x = 11;
    filter_signal(&x, &y);
    EXPECT_EQ(x, 11);
    param[15] = 5;
    filter_reset();
    const int16_t five[5] = {10, 10, 10, 11, 11};
    for (int16_t v : five) {
        x = v;
        filter_signal(&x, &y);
    }
    EXPECT_EQ(x, 10);
}

// Widths changed without a reset: the outputs are right at once on a constant
// signal (10 to 2 on 1000 gave 5000 for ever), and on a varying one they agree
// with the direct computation once the new windows have filled.
TEST_F(FilterTest, WidthsChangedWithoutAResetGiveTheRightOutputs) {
    const int steps[][2] = {{10, 10}, {2, 2}, {50, 50}, {3, 2}, {1, 1}, {7, 13}, {50, 1}, {4, 40}, {40, 4}};
    filter_reset();
    for (auto& w : steps) {
        param[16] = (int16_t)w[0];
        param[15] = (int16_t)w[1];
        for (int i = 0; i < 60; i++) {
            int16_t x = 1000, y = 2000;
            filter_signal(&x, &y);
            ASSERT_EQ(x, 1000) << "w16 " << w[0] << " w15 " << w[1] << " sample " << i;
            ASSERT_EQ(y, 2000) << "w16 " << w[0] << " w15 " << w[1] << " sample " << i;
            ASSERT_LT(filter_state.median_index, w[0]);
            ASSERT_LT(filter_state.average_index, w[1]);
        }
    }

    std::vector<int16_t> in;
    uint32_t r = 777;
    for (int i = 0; i < 200 * 9; i++) {
        r = r * 1103515245u + 12345u;
        in.push_back((int16_t)(1000 + (r >> 16) % 2000));
    }
    filter_reset();
    size_t at = 0;
    for (auto& w : steps) {
        param[16] = (int16_t)w[0];
        param[15] = (int16_t)w[1];
        for (int i = 0; i < 200; i++, at++) {
            int16_t x = in[at], y = FILTER_NO_CHANNEL;
            filter_signal(&x, &y);
            if (i < w[0] + w[1]) continue;   // the new windows fill
            // Both windows lie wholly after the change.
            std::vector<int16_t> seg(in.begin() + long(at) - (w[0] + w[1]) + 1, in.begin() + long(at) + 1);
            std::vector<int16_t> want = reference(seg, w[0], w[1]);
            ASSERT_EQ(x, want.back()) << "w16 " << w[0] << " w15 " << w[1] << " sample " << i;
        }
    }
}

namespace {

// The running median of every input over the last w (lower middle for an even count).
std::vector<int16_t> medians(const std::vector<int16_t>& in, int w) {
    std::vector<int16_t> med;
    for (size_t i = 0; i < in.size(); i++) {
        size_t from = i + 1 >= (size_t)w ? i + 1 - (size_t)w : 0;
        std::vector<int16_t> win(in.begin() + (long)from, in.begin() + (long)i + 1);
        std::sort(win.begin(), win.end());
        med.push_back(win[win.size() - (win.size() / 2 + 1)]);
    }
    return med;
}

}  // namespace

TEST_F(FilterTest, SnapshotPrimesTheFilterAtTheNewWidths) {
    // Warmed up at widths 50 over `before` samples, then the method's widths:
    // the median continues over the newest raw inputs, the average over the
    // newest medians of the warm-up.
    struct row {
        int before, w16, w15;
    };
    const row rows[] = {{80, 3, 5}, {80, 50, 50}, {60, 1, 1}, {12, 7, 20}, {12, 20, 7}};
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.before << " samples, widths " << r.w16 << "/" << r.w15);
        std::vector<int16_t> in;
        uint32_t s = 777;
        for (int i = 0; i < r.before + 40; i++) {
            s = s * 1103515245u + 12345u;
            in.push_back((int16_t)(1000 + (s >> 16) % 2000));
        }
        filter_reset();
        param[15] = param[16] = 50;
        int16_t none = FILTER_NO_CHANNEL;
        for (int i = 0; i < r.before; i++) {
            int16_t x = in[(size_t)i];
            filter_signal(&x, &none);
        }
        save_filter_state();
        param[16] = (int16_t)r.w16;
        param[15] = (int16_t)r.w15;
        restore_filter_state();

        std::vector<int16_t> warm = medians(std::vector<int16_t>(in.begin(), in.begin() + r.before), 50);
        // The median continues over at most the samples it held.
        std::vector<int16_t> all_med = medians(in, r.w16);
        for (int i = r.before; i < (int)in.size(); i++) {
            int16_t x = in[(size_t)i];
            filter_signal(&x, &none);
            warm.push_back(all_med[(size_t)i]);
            size_t held = std::min<size_t>(warm.size(), (size_t)r.w15);
            double sum = 0;
            for (size_t k = warm.size() - held; k < warm.size(); k++) sum += warm[k];
            EXPECT_EQ(x, (int16_t)reference_round(sum / (double)held)) << "sample " << i;
        }
    }
    // Nothing averaged yet: the filter starts afresh.
    filter_reset();
    save_filter_state();
    filter_state.average_count = 9;
    restore_filter_state();
    EXPECT_EQ(filter_state.average_count, 1);
}
