// The signal smoothing filter: running median, then moving average.
#include "core/filter.h"

#include <algorithm>

#include "core/settings.h"
#include "core/state.h"
#include "toolkit.h"

filter_state_t filter_state;

namespace {

// The widths of the method, held to what the rings can take.
int width_of(int16_t w) { return std::clamp((int)w, 1, FILTER_MAX_WIDTH); }

int16_t mean_of(int32_t sum, int n) { return (int16_t)round_long((float)sum / (float)n); }

}  // namespace

void filter_reset() {
    filter_state.median_count = 1;
    filter_state.median_index = 0;
    filter_state.average_count = 1;
    filter_state.average_index = 0;
    filter_state.sum1 = 0;
    filter_state.sum2 = 0;
}

int16_t filter_median(const int16_t* values, int count) {
    int16_t copy[FILTER_MAX_WIDTH];
    count = std::clamp(count, 1, FILTER_MAX_WIDTH);
    std::copy(values, values + count, copy);
    // The (count / 2 + 1)-th largest is the (count - count / 2)-th smallest.
    int k = count - (count / 2 + 1);
    std::nth_element(copy, copy + k, copy + count);
    return copy[k];
}

void filter_signal(int16_t* x, int16_t* y) {
    filter_state_t& s = filter_state;
    const int w16 = width_of(param[P_MEDIAN]);
    const int w15 = width_of(param[P_SMOOTHING]);
    const bool two = *y != FILTER_NO_CHANNEL;

    // A width made smaller since the last sample: the counters stay inside it.
    if (s.median_count > w16) s.median_count = (int16_t)w16;
    if (s.median_index >= w16) s.median_index = 0;
    if (s.average_index >= w15) s.average_index = 0;

    // Running median.
    s.median1[s.median_index] = *x;
    if (two) s.median2[s.median_index] = *y;
    if (s.median_count > 1) {
        *x = filter_median(s.median1, s.median_count);
        if (two) *y = filter_median(s.median2, s.median_count);
    }
    if (s.median_count < w16) s.median_count++;
    if (++s.median_index >= w16) s.median_index = 0;

    // Moving average of the median output: the mean of all samples so far
    // until the average is full, then of the last w15.
    if (s.average_count <= w15) {
        int n = s.average_count;
        s.average1[n - 1] = *x;
        s.sum1 += *x;
        *x = mean_of(s.sum1, n);
        if (two) {
            s.average2[n - 1] = *y;
            s.sum2 += *y;
            *y = mean_of(s.sum2, n);
        }
        s.average_count++;
    } else {
        int i = s.average_index;
        s.sum1 += *x - s.average1[i];
        s.average1[i] = *x;
        *x = mean_of(s.sum1, w15);
        if (two) {
            s.sum2 += *y - s.average2[i];
            s.average2[i] = *y;
            *y = mean_of(s.sum2, w15);
        }
        if (++s.average_index >= w15) s.average_index = 0;
    }
}

// ---------------------------------------------------------------------------
// The snapshot
// ---------------------------------------------------------------------------

namespace {

struct filter_snapshot {
    int16_t median_count, median_index, average_count, average_index;
    int32_t sum1, sum2;
    int16_t smoothing, median;  // param[15] and param[16] when it was taken
};
filter_snapshot snapshot = {1, 0, 1, 0, 0, 0, 1, 1};

int16_t* rings[4] = {filter_state.median1, filter_state.median2, filter_state.average1, filter_state.average2};

// Ring position p - 1, wrapping at the width the snapshot was taken with.
int before(int p) { return (p + FILTER_MAX_WIDTH - 1) % FILTER_MAX_WIDTH; }

}  // namespace

void save_filter_state() {
    const filter_state_t& s = filter_state;
    snapshot = {s.median_count, s.median_index, s.average_count, s.average_index, s.sum1, s.sum2,
                param[P_SMOOTHING], param[P_MEDIAN]};
    for (int16_t* ring : rings) std::copy(ring, ring + FILTER_MAX_WIDTH, ring + FILTER_MAX_WIDTH);
}

void restore_filter_state() {
    filter_state_t& s = filter_state;
    const int f = snapshot.average_count;
    if (f < 2) {
        filter_reset();
        return;
    }
    const int16_t* shadow1 = s.average1 + FILTER_MAX_WIDTH;
    const int16_t* shadow2 = s.average2 + FILTER_MAX_WIDTH;
    // Samples the snapshot's average holds: f - 1 while it warmed up, its width
    // once full. Only samples it holds are taken over.
    const int w15 = width_of(param[P_SMOOTHING]);
    const int fed = f <= snapshot.smoothing ? f - 1 : FILTER_MAX_WIDTH;
    int n = std::min(f - 1, w15);
    int at = f <= snapshot.smoothing ? (f - 2) % FILTER_MAX_WIDTH : before(snapshot.average_index);
    s.sum1 = s.sum2 = 0;
    for (int j = n - 1; j >= 0; j--) {
        s.average1[j] = shadow1[at];
        s.average2[j] = shadow2[at];
        s.sum1 += s.average1[j];
        s.sum2 += s.average2[j];
        at = before(at);
    }
    s.average_count = (int16_t)(n + 1);
    s.average_index = 0;

    const int16_t* mshadow1 = s.median1 + FILTER_MAX_WIDTH;
    const int16_t* mshadow2 = s.median2 + FILTER_MAX_WIDTH;
    int m = std::min({(int)snapshot.median_count, fed, width_of(param[P_MEDIAN])});
    at = before(snapshot.median_index);
    for (int j = m - 1; j >= 0; j--) {
        s.median1[j] = mshadow1[at];
        s.median2[j] = mshadow2[at];
        at = before(at);
    }
    // A full ring goes on over its oldest entry; one that holds fewer samples
    // than its width goes on warming up after them.
    const bool full = m == width_of(param[P_MEDIAN]);
    s.median_index = (int16_t)(full ? 0 : m);
    s.median_count = (int16_t)(full ? m : m + 1);
}
