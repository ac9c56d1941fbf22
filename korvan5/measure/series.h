// The measurement series of one work-table row: the preparation of the
// instrument, the measurements one after another, each recorded, processed
// (measure/processing.h) and shown on the result screen, and the row's mean and
// standard deviation at the end.
#pragma once

#include <cstdint>

// The stored measurements from which the next series of a row continues; 0
// starts anew (set by the row runs, read here).
extern int16_t continue_count;

// 1 when at least one measurement was made (the row's value and SD are set)
// or a modifier row was dosed; 0 when the preparation failed or nothing was
// measured. In concentration mode the mean of an analysed row is given its
// concentration (NO_VALUE when it has none, after its box) into *conc.
int16_t measure_series(int16_t slot, float* conc = nullptr);

void reset_series();
