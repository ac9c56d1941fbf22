// The measurement of one work-table row: the row completed from the template
// slot, the combinations that cannot be measured refused, the series (or the
// mean of multiple recordings) run, and the outcome put into the row by its
// solution type: a concentration, the blank values, a correction coefficient,
// a calibration point, a dosed modifier.
#pragma once

#include <cstdint>

// 1 when the row was measured (or needs no measurement: an average row), 0
// when it was refused, aborted or failed.
int16_t measure_row(int16_t slot);
// The twelve fields of a slot into its record page_first_rec + slot of
// tabl.dtk, in one write; the work table's area is current afterwards.
void write_tabl_row(int16_t slot);
// 1 when the point file of the current key and method holds at least two
// records; else 0 after its box.
int16_t check_grad_table();

// Step one of a row measurement: the row's missing settings from the template
// slot, then the template takes the row's. 0 after a one-second notice when a
// furnace row with automatic dosing has no cup or dose (or a cup outside
// 1..43); the template is then left as it was.
int16_t complete_row(int16_t slot);

// The means of peak, area and mean over the stored measurements of a row id
// (zeros when it has none); the number of measurements.
int16_t stored_means(int16_t row_id, float* peak, float* area, float* mean);
