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
