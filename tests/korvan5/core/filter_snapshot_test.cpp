// The filter's snapshot: a filter warmed up with widths 50 and primed again
// with other widths continues as if its median had run at the new width over
// the whole input, and its average over the medians it held and the new ones.
#include <algorithm>
#include <vector>

#include "fixture.h"

namespace {

int16_t median_of_last(const std::vector<int16_t>& v, size_t end, size_t width) {
    size_t from = end > width ? end - width : 0;
    std::vector<int16_t> w(v.begin() + (long)from, v.begin() + (long)end);
    std::sort(w.begin(), w.end());
    return w[w.size() - (w.size() / 2 + 1)];
}

std::vector<int16_t> noisy(int n, uint32_t seed) {
    std::vector<int16_t> v;
    for (int i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        int16_t x = (int16_t)(1500 + (seed >> 16) % 1000);
        if (i % 11 == 3) x = 4000;  // spikes the median takes out
        v.push_back(x);
    }
    return v;
}

class FilterSnapshotTest : public K5Test {};

}  // namespace

TEST_F(FilterSnapshotTest, PrimedFilterContinuesWithTheNewestSamplesOfTheSnapshot) {
    struct row {
        int before;    // samples through the filter at widths 50 before the snapshot
        int w16, w15;  // the widths it is primed with
    };
    const row rows[] = {
        {120, 5, 3}, {120, 50, 50}, {120, 1, 1}, {60, 7, 50},
        {10, 50, 50},  // fewer samples than the median width: the ring stays in order
        {10, 4, 20},   {2, 9, 3},  // the average held fewer values than its new width
        {1, 3, 3},     {0, 5, 5},  // nothing held: a plain reset
    };
    for (const row& r : rows) {
        std::vector<int16_t> raw = noisy(r.before + 80, (uint32_t)(r.before * 7 + r.w16));
        param[P_MEDIAN] = 50;
        param[P_SMOOTHING] = 50;
        // Whatever a ring holds beyond its samples must never come out.
        for (int16_t* ring : {filter_state.median1, filter_state.median2, filter_state.average1,
                              filter_state.average2})
            std::fill(ring, ring + FILTER_MAX_WIDTH, (int16_t)30000);
        filter_reset();
        std::vector<int16_t> medians;
        for (int i = 0; i < r.before; i++) {
            int16_t x = raw[(size_t)i], y = (int16_t)(raw[(size_t)i] / 2);
            filter_signal(&x, &y);
            medians.push_back(median_of_last(raw, (size_t)i + 1, 50));
        }
        save_filter_state();
        // The filter runs on while the snapshot waits (the live trace).
        for (int i = 0; i < 30; i++) {
            int16_t x = 77, y = 77;
            filter_signal(&x, &y);
        }
        param[P_MEDIAN] = (int16_t)r.w16;
        param[P_SMOOTHING] = (int16_t)r.w15;
        restore_filter_state();
        for (size_t i = (size_t)r.before; i < raw.size(); i++) {
            medians.push_back(median_of_last(raw, i + 1, (size_t)r.w16));
            size_t held = std::min((size_t)r.w15, medians.size());
            double sum = 0;
            for (size_t k = medians.size() - held; k < medians.size(); k++) sum += medians[k];
            int16_t want = (int16_t)round_long((float)(sum / (double)held));
            int16_t x = raw[i], y = (int16_t)(raw[i] / 2);
            filter_signal(&x, &y);
            ASSERT_EQ(x, want) << "before " << r.before << " widths " << r.w16 << "/" << r.w15 << " sample "
                               << i - (size_t)r.before;
        }
    }
}

TEST_F(FilterSnapshotTest, SecondChannelIsPrimedAlongWithTheFirst) {
    param[P_MEDIAN] = 50;
    param[P_SMOOTHING] = 50;
    filter_reset();
    for (int i = 0; i < 70; i++) {
        int16_t x = 1000, y = 3000;
        filter_signal(&x, &y);
    }
    save_filter_state();
    filter_reset();
    param[P_MEDIAN] = 3;
    param[P_SMOOTHING] = 4;
    restore_filter_state();
    int16_t x = 1000, y = 3000;
    filter_signal(&x, &y);
    EXPECT_EQ(x, 1000);
    EXPECT_EQ(y, 3000) << "no trace of a cold start on the reference channel";
    EXPECT_EQ(filter_state.sum2, 4 * 3000);
}
