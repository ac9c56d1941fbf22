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

// ---------------------------------------------------------------------------
// The snapshot
// ---------------------------------------------------------------------------

filter_snapshot_t filter_snapshot;

namespace {

int16_t* shadow_of(int16_t* ring) { return ring + FILTER_MAX_WIDTH; }

int prev_position(int s, int width) { return s > 0 ? s - 1 : width - 1; }

}  // namespace

void save_filter_state() {
    filter_state_t& s = filter_state;
    filter_snapshot = {s.median_count, s.median_index, s.average_count, s.average_index,
                       s.sum1,         s.sum2,         param[P_SMOOTHING], param[P_MEDIAN]};
    for (int16_t* ring : {s.median1, s.median2, s.average1, s.average2})
        std::copy(ring, ring + FILTER_MAX_WIDTH, shadow_of(ring));
}

void restore_filter_state() {
    filter_state_t& s = filter_state;
    const filter_snapshot_t& snap = filter_snapshot;
    const int f = snap.average_count;
    if (f < 2) {
        filter_reset();
        return;
    }
    // The rings of the snapshot wrap at the widths it was taken with.
    const int snap15 = width_of(snap.smoothing), snap16 = width_of(snap.median);
    const int w15 = width_of(param[P_SMOOTHING]), w16 = width_of(param[P_MEDIAN]);

    // Averaging stage: f - 1 values were held (f is one more than the values
    // during the warm-up, and stops at the width plus 1).
    int n = std::min(f - 1, w15);
    int pos = f <= snap15 ? f - 2 : prev_position(snap.average_index, snap15);
    s.sum1 = s.sum2 = 0;
    for (int j = n - 1; j >= 0; j--) {
        s.average1[j] = shadow_of(s.average1)[pos];
        s.average2[j] = shadow_of(s.average2)[pos];
        s.sum1 += s.average1[j];
        s.sum2 += s.average2[j];
        pos = prev_position(pos, snap15);
    }
    s.average_count = (int16_t)(n + 1);
    s.average_index = 0;

    // Median stage: the count is one more than the samples held until the
    // ring is full. The newest samples go to the front of the ring in their
    // order, and the next input follows them.
    int held = snap.median_count < snap16 ? snap.median_count - 1 : snap16;
    int m = std::clamp(std::min(held, w16), 0, FILTER_MAX_WIDTH);
    pos = prev_position(snap.median_index, snap16);
    for (int j = m - 1; j >= 0; j--) {
        s.median1[j] = shadow_of(s.median1)[pos];
        s.median2[j] = shadow_of(s.median2)[pos];
        pos = prev_position(pos, snap16);
    }
    if (m >= w16) {
        s.median_index = 0;
        s.median_count = (int16_t)w16;
    } else {
        s.median_index = (int16_t)m;
        s.median_count = (int16_t)(m + 1);
    }
}

// ---------------------------------------------------------------------------
// The widths parked for a recording's warm-up
// ---------------------------------------------------------------------------

namespace {
// The innermost widths parked now; each park gives its outer one back.
parked_filter_widths* parked_now = nullptr;
}  // namespace

parked_filter_widths::parked_filter_widths()
    : smoothing_(param[P_SMOOTHING]), median_(param[P_MEDIAN]), outer_(parked_now) {
    param[P_SMOOTHING] = param[P_MEDIAN] = FILTER_MAX_WIDTH;
    parked_now = this;
}

parked_filter_widths::~parked_filter_widths() {
    parked_now = outer_;
    if (resumed_) return;
    param[P_SMOOTHING] = smoothing_;
    param[P_MEDIAN] = median_;
}

void parked_filter_widths::resume() {
    if (resumed_) return;
    resumed_ = true;
    save_filter_state();
    param[P_SMOOTHING] = smoothing_;
    param[P_MEDIAN] = median_;
    restore_filter_state();
}

void resume_filter_widths() {
    if (parked_now) parked_now->resume();
}
