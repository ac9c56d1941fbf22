// The signal smoothing filter: a running median over the last param[16]
// samples, then a moving average over the last param[15] median outputs, on one
// channel or on two with shared counters.
#pragma once

#include <cstdint>

// The widest median and average the filter keeps.
constexpr int FILTER_MAX_WIDTH = 50;
// A second value that means "no second channel".
constexpr int16_t FILTER_NO_CHANNEL = -30000;

// Each ring holds FILTER_MAX_WIDTH entries in use and as many again of shadow,
// where the snapshot keeps its copy.
struct filter_state_t {
    int16_t median1[2 * FILTER_MAX_WIDTH];
    int16_t median2[2 * FILTER_MAX_WIDTH];
    int16_t average1[2 * FILTER_MAX_WIDTH];
    int16_t average2[2 * FILTER_MAX_WIDTH];
    int16_t median_count;   // samples the next median covers
    int16_t median_index;   // ring position of the next input
    int16_t average_count;  // 1 after a reset, up to width + 1 in the warm-up
    int16_t average_index;  // ring position of the oldest value of a full average
    int32_t sum1, sum2;     // sums of the average rings
};
extern filter_state_t filter_state;

void filter_reset();
// Replaces *x (and *y unless it is FILTER_NO_CHANNEL) by its filtered value.
void filter_signal(int16_t* x, int16_t* y);
// The (count div 2 + 1)-th largest of values[0..count-1], equal entries counted
// separately: the middle value, or the lower middle one for an even count.
int16_t filter_median(const int16_t* values, int count);

// The filter as it stood when a recording began: its counters and the widths
// in force, the rings copied into their shadows. A recording is processed
// afterwards from this state, so the processing sees the filter the recording
// saw, with the widths of the processing.
struct filter_snapshot_t {
    int16_t median_count, median_index;
    int16_t average_count, average_index;
    int32_t sum1, sum2;
    int16_t smoothing, median;  // param[15], param[16] at the snapshot
};
extern filter_snapshot_t filter_snapshot;

void save_filter_state();
// Primes the filter from the snapshot with the widths now in param[15] and
// param[16]: each stage holds the newest values of the snapshot, as many as its
// new width takes (none after a snapshot of a filter just reset).
void restore_filter_state();

// The method's smoothing and median widths parked while a recording warms its
// filter up at both widths FILTER_MAX_WIDTH: parked from construction, handed
// back at the recording's first sample (resume), and back on every way out of
// the scope when they were not handed back before.
class parked_filter_widths {
public:
    parked_filter_widths();
    ~parked_filter_widths();
    parked_filter_widths(const parked_filter_widths&) = delete;
    parked_filter_widths& operator=(const parked_filter_widths&) = delete;
    // The method's widths back, the filter going on from the newest samples of
    // its warm-up: the snapshot taken, the widths back, the filter primed from
    // it. Once; nothing afterwards.
    void resume();

private:
    int16_t smoothing_, median_;
    bool resumed_ = false;
    parked_filter_widths* outer_;
};
// resume() of the widths parked last (the heating step's first recorded
// sample); nothing when none are parked.
void resume_filter_widths();
