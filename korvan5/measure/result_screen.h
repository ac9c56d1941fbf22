// The screen after every processed measurement of a series: the graph with
// its values and keys (or a small box without the graph display), accepted by
// itself after accept_delay seconds.
#pragma once

#include <cstdint>

#include "measure/processing.h"

enum result_outcome {
    RESULT_ACCEPT,  // Enter or the time-out: the next measurement
    RESULT_REPEAT,  // Space: the same measurement number again
    RESULT_STOP,    // Esc confirmed: the series ends with this measurement
};

result_outcome result_screen(series_run& run);
// The key legend of the result screen.
void graph_keys_legend(int16_t slot);
// The series' counters and the sample code above the graph.
void show_series_counters(const series_run& run);
