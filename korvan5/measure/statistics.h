// The statistics of a row's series from its stored measurements in grafic.dtk:
// the bar chart window with its mean and standard deviation, deleting a result,
// the count of a row's measurements, and the recalculation of every row's
// results after the processing changed.
#pragma once

#include <cstdint>

// The most values the statistics window takes.
constexpr int STATISTICS_MAX = 100;

// Set while the window is open from the result screen of a running series:
// the measurement on that screen is not accepted yet and cannot be deleted.
extern bool series_statistics;

void reset_statistics();

// The chosen quantity (param[10]) of the row's measurements in file order, at
// most cap of them; returns how many.
int16_t load_row_values(int16_t row_id, float* values, int cap);
// The number of stored measurements of the row in slot.
int16_t count_row_runs(int16_t slot);
// Erases measurement number of the row; the later ones move down by one.
void erase_measurement(int16_t row_id, int16_t number);

// F7 of the main screen: the statistics window over the row's measurements;
// false when the row has none (a notice says so and nothing changes).
bool row_statistics(int16_t slot);
// The window over values[0..*k]; deletions lower *k. Ends with Esc, leaving
// the row's mean and SD in its slot and the number of values left, *k + 1, in
// the template slot's count, from which the caller takes the row's new count.
void statistics_window(int16_t* k, float* values, int16_t slot);
// Count, mean and SD of every row of the work table in the current work area
// from grafic.dtk, and on request the concentrations; the measurements of no
// table row are erased. Returns param[10] (0 for an empty table).
int16_t recalc_results();
