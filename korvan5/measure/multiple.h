// The mean of multiple recordings: the signal read on and on and averaged over
// periods of the measurement time, each period a point of a trend graph; the
// last period's average is the row's value.
#pragma once

#include <cstdint>

// 1 when ended with Esc (row_value[slot] holds the last average), 0 when the
// controller was lost or a period brought no reading.
int16_t measure_multiple(int16_t slot);
// The trend's axes.
void draw_level_axes();
