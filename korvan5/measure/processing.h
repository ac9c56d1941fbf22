// The processing of a recording into optical density (or emission level), its
// peak, area and mean less the blanks, stored in grafic.dtk; with what the
// series and the screens over its measurements share: the running series, a
// slot's row id and the mean with its standard deviation.
#pragma once

#include <cstdint>

// The most measurements a row holds.
constexpr int SERIES_MAX = 99;

// One processed measurement, less the blanks.
struct measured {
    float peak, area, mean;
};

// The running series, as its result screen sees it.
struct series_run {
    int16_t slot;    // tabl_rows slot, 14 outside the table
    int16_t row_id;  // its measurements' row id in grafic.dtk
    int16_t k;       // number of the measurement on the screen, from 0
    float values[SERIES_MAX + 1];  // the chosen quantity of measurements 0..k
    measured m;      // the measurement on the screen
};

// Full-scale optical density of the single-channel signal by param[18].
float absorb_range();
// Row id of the measurements of a slot: 0 for slot 14, else the row's record.
int16_t row_id_of(int16_t slot);
// The value of the processing in param[10]: peak, area or mean.
float quantity_of(const measured& m);
// The mean of n values and, for more than 2, their standard deviation with
// divisor n - 1 (NO_VALUE for 2 or fewer).
void mean_and_sd(const float* values, int n, float* mean, float* sd);

// The processing pass over n recorded samples (ref unused with the hardware
// logarithm): the filter primed from its snapshot, graph_buffer and graph_points
// filled, the values less the blanks in *out.
void process_samples(const int16_t* meas, const int16_t* ref, int32_t n, measured* out);
// The processing pass over the recording buffers, then the measurement stored
// as number run.k of its row; values[k] takes its quantity.
void process_measurement(series_run& run);
