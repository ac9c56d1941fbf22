// The processing of a recording, and what the series and its screens share.
#include "measure/processing.h"

#include <algorithm>
#include <cmath>

#include "core/filter.h"
#include "core/heating.h"
#include "core/link.h"
#include "core/monitor.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "toolkit.h"

// Turns recorded codes into density or emission level and reduces them to peak, area and mean.
// process_measurement runs process_samples over the recording buffers, stores the result with
// save_grafic and puts the quantity picked by quantity_of into the series, ready for mean_and_sd.
// The pass depends on shared state set beforehand: the filter snapshot, zero_level, dark_level and
// the blanks.
float absorb_range() {
    switch (param[P_RANGE]) {
        case 0: return 2.0f;
        case 1: return 1.0f;
        case 2: return 0.5f;
        case 3: return 0.2f;
        case 4: return 0.1f;
        default: return 1.0f;
    }
}

// Slot 3 of a page that starts at record 11 gives 14.
int16_t row_id_of(int16_t slot) { return slot == SCRATCH_SLOT ? 0 : (int16_t)(page_first_rec + slot); }

float quantity_of(const measured& m) {
    switch (param[P_PROCESSING]) {
        case 0: return m.peak;
        case 1: return m.area;
        default: return m.mean;
    }
}

void mean_and_sd(const float* values, int n, float* mean, float* sd) {
    double sum = 0.0;
    for (int i = 0; i < n; i++) sum += values[i];
    // An empty series gives a mean of 0 instead of a division by zero.
    double m = n > 0 ? sum / n : 0.0;
    *mean = (float)m;
    *sd = NO_VALUE_F;
    // Values 1, 2, 3 have mean 2 and squares summing to 2, so the deviation is the root of 2 / 2,
    // that is 1.
    if (n > 2) {
        double squares = 0.0;
        for (int i = 0; i < n; i++) squares += (values[i] - m) * (values[i] - m);
        *sd = (float)std::sqrt(squares / (n - 1));
    }
}

// ---------------------------------------------------------------------------
// The processing pass
// ---------------------------------------------------------------------------

namespace {

// A code not above 0 has no logarithm: the pass takes a tiny positive one.
double positive(double code) { return code > 0.0 ? code : 0.00001; }

}  // namespace

// The filter carries state from sample to sample, so it is restored first and the samples go
// through in recorded order.
void process_samples(const int16_t* meas, const int16_t* ref, int32_t n, measured* out) {
    restore_filter_state();
    message_show("Обработка результатов");
    int32_t w = (int32_t)char_w * 30;
    if (w > graph_buffer_len) w = graph_buffer_len;
    // The preset lies far below real values, so the first sample of a column replaces it; with
    // fewer samples than columns, the skipped columns keep it.
    for (int32_t i = 0; i < w; i++) graph_buffer[i] = -30000.0f;
    const bool one_channel = param[P_LOG_METHOD] != 0;
    const bool absorption = param[P_METHOD] == 0;
    const float range = absorb_range();
    double sum = 0.0;
    float peak = -10000.0f;
    for (int32_t i = 0; i < n; i++) {
        float d;
        if (one_channel) {
            int16_t x = meas[i], none = FILTER_NO_CHANNEL;
            filter_signal(&x, &none);
            if (absorption)
                d = (float)(x - dark_level) * k_absorb * range / (float)(4095 - dark_level) - zero_level;
            else
                d = (float)x / 4095.0f - zero_level;
            // The synthetic signal carries no zero.
            if (emulation != EMU_INSTRUMENT) d += zero_level;
        } else {
            // The filter works on copies, so the recording stays raw and can be processed again.
            int16_t m = meas[i], r = ref[i];
            filter_signal(&m, &r);
            d = (float)std::log10(positive(r) / positive(m));
            if (absorption) d *= k_absorb;
            d -= zero_level;
        }
        peak = std::max(peak, d);
        sum += d;
        // Past twice as many samples as columns the last ones round to
        // column w: they share the last column, and every sample counts.
        int32_t x = round_long((float)w * (float)i / (float)n);
        if (x > w - 1) x = w - 1;
        if (x < 0) x = 0;
        // Ends as the index of the last column reached, not as a count.
        graph_points = (int16_t)x;
        // Each column keeps its highest sample, in units of char_h. The test of w guards an empty
        // buffer, where x has been brought to 0.
        if (w > 0 && (float)char_h * d > graph_buffer[x]) graph_buffer[x] = (float)char_h * d;
    }
    message_hide();
    float mean = n > 0 ? (float)(sum / n) : 0.0f;
    out->peak = peak - blank_peak;
    // The area is the mean times the set time: 0.2 over 5 s gives 1.0 before the blank.
    out->area = mean * (float)param[P_TIME] - blank_area;
    out->mean = mean - blank_mean;
}

// run.k must not exceed SERIES_MAX, the last index of values. The pass comes first because
// save_grafic takes the graph_points and quantities it leaves.
void process_measurement(series_run& run) {
    process_samples(meas_buffer, ref_buffer, sample_count, &run.m);
    save_grafic(run.row_id, run.k, graph_points, run.m.peak, run.m.mean, run.m.area);
    run.values[run.k] = quantity_of(run.m);
}
