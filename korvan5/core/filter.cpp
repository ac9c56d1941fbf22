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

// The median rings after a change of width without a reset. A ring holds
// count - 1 inputs while it fills (the newest at index - 1) and count once full
// (the oldest at index). Narrower: the newest w inputs, oldest first, make a
// full ring of w. Wider, from a full ring whose oldest is not where the next
// input goes: its inputs oldest first, and it fills on from there.
void fit_median(int w) {
    filter_state_t& s = filter_state;
    int c = s.median_count, i = s.median_index;
    int16_t* rings[2] = {s.median1, s.median2};
    if (c > w) {
        for (int16_t* r : rings) {
            int16_t keep[FILTER_MAX_WIDTH];
            for (int j = 0; j < w; j++) {
                int pos = i - 1 - j;
                if (pos < 0) pos += c;
                keep[w - 1 - j] = r[pos];
            }
            std::copy(keep, keep + w, r);
        }
        s.median_count = (int16_t)w;
        s.median_index = 0;
    } else if (c < w && i != c - 1) {
        for (int16_t* r : rings) std::rotate(r, r + i, r + c);
        s.median_index = (int16_t)c;
        s.median_count = (int16_t)(c + 1);
    }
}

// The average rings after a change of width: the sums hold exactly the terms
// in the window. average_count - 1 values are in each sum; a full ring has its
// oldest at the index, a filling one from position 0. Narrower: the newest w
// values stay, oldest first, as a full ring; wider: a full ring is put oldest
// first and fills on.
void fit_average(int w) {
    filter_state_t& s = filter_state;
    int n = s.average_count - 1;
    if (n == w || (n < w && s.average_index == 0)) return;
    int keep = std::min(n, w);
    int16_t* rings[2] = {s.average1, s.average2};
    int32_t* sums[2] = {&s.sum1, &s.sum2};
    for (int k = 0; k < 2; k++) {
        int16_t* r = rings[k];
        std::rotate(r, r + s.average_index, r + n);
        std::copy(r + (n - keep), r + n, r);
        int32_t sum = 0;
        for (int j = 0; j < keep; j++) sum += r[j];
        *sums[k] = sum;
    }
    s.average_count = (int16_t)(keep + 1);
    s.average_index = 0;
}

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

    if (s.median_count < 1 || s.average_count < 1) filter_reset();   // never reset yet
    // Widths changed since the last sample: the rings and sums are fitted to them.
    fit_median(w16);
    fit_average(w15);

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
