// The measurement series of a row and the processing of its recordings.
#include "measure/series.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/drives.h"
#include "core/filter.h"
#include "core/link.h"
#include "core/monitor.h"
#include "core/heating.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "core/tp_table.h"
#include "db.h"
#include "measure/calibration.h"
#include "measure/recording.h"
#include "measure/result_screen.h"
#include "measure/run_graph.h"
#include "measure/statistics.h"
#include "toolkit.h"

int16_t continue_count = 0;
int16_t dose_dry_steps = 1;
int16_t modifier_dry_steps = 0;

void reset_series() {
    continue_count = 0;
    dose_dry_steps = 1;
    modifier_dry_steps = 0;
}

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
    double m = n > 0 ? sum / n : 0.0;
    *mean = (float)m;
    *sd = NO_VALUE_F;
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

void process_samples(const int16_t* meas, const int16_t* ref, int32_t n, measured* out) {
    restore_filter_state();
    message_show("Обработка результатов");
    int32_t w = (int32_t)char_w * 30;
    if (w > graph_buffer_len) w = graph_buffer_len;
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
        graph_points = (int16_t)x;
        if (w > 0 && (float)char_h * d > graph_buffer[x]) graph_buffer[x] = (float)char_h * d;
    }
    message_hide();
    float mean = n > 0 ? (float)(sum / n) : 0.0f;
    out->peak = peak - blank_peak;
    out->area = mean * (float)param[P_TIME] - blank_area;
    out->mean = mean - blank_mean;
}

void process_measurement(series_run& run) {
    process_samples(meas_buffer, ref_buffer, sample_count, &run.m);
    save_grafic(run.row_id, run.k, graph_points, run.m.peak, run.m.mean, run.m.area);
    run.values[run.k] = quantity_of(run.m);
}

// ---------------------------------------------------------------------------
// The series
// ---------------------------------------------------------------------------

namespace {

bool furnace() { return param[P_ATOMIZER] == 0; }

// Furnace: the automaton ready, the program fit to run and its steps counted,
// delay and time within the registration step, the automaton homed.
bool prepare_furnace(int16_t slot) {
    if (!klv_ready()) return false;
    select_area(AREA_FRONT);
    open_db(PROGRAM_FILE);
    if (!tp_table_check()) {
        close_db();
        select_area(AREA_WORK_TABLE);
        return false;
    }
    dose_dry_steps = modifier_dry_steps = 0;
    int16_t registration_time = 0;
    for (go_top(); !eof(); skip(1)) {
        int16_t after_sample = 0, after_modifier = 0, registration = 0;
        getN(TP_F_AFTER_SAMPLE, &after_sample);
        getN(TP_F_AFTER_MODIFIER, &after_modifier);
        getN(TP_F_REGISTRATION, &registration);
        if (after_sample) dose_dry_steps++;
        if (after_modifier) modifier_dry_steps++;
        if (registration) getN(TP_F_TIME, &registration_time);
    }
    close_db();
    if (dose_dry_steps < 1) dose_dry_steps = 1;
    select_area(AREA_WORK_TABLE);
    if (param[P_DELAY] + param[P_TIME] > registration_time) {
        message_box("Задержка и время измерения превышают время атомизации!", 1, button_list);
        return false;
    }
    if (row_type[slot] == SOL_MODIFIER) row_doses[slot] = 1;
    if (param[P_DOSING] == 0 && klv_homed == 0) {
        message_show(msg_table[12]);
        bool homed = init_sm_U() && init_sm_FT() && init_sm_L();
        message_hide();
        if (!homed) return false;
        klv_homed = 1;
    }
    return true;
}

bool prepare_flame() {
    int32_t n = (int32_t)param[P_TIME] * 150;
    if (!alloc_recording(n, param[P_LOG_METHOD] == 0)) {
        message_box(msg_table[18], 1, button_list);
        return false;
    }
    return true;
}

// The values of the row's earlier measurements, in file order.
void load_continued(series_run& run) {
    int16_t n = load_row_values(run.row_id, run.values, SERIES_MAX);
    for (int i = n; i < continue_count && i <= SERIES_MAX; i++) run.values[i] = 0.0f;
}

void show_progress(series_run& run) {
    set_color(17);
    clear_window(1, 20, 48, 25);
    out_text(5, 20, "Нажмите Esc для прекращения измерений");
    if (param[P_GRAPH] != 0) {
        work_frame();
        draw_run_graph();
        show_series_counters(run);
        return;
    }
    // In the key panel: its labels and numbers where the step panel leaves room.
    struct place {
        const char *total, *current;
        int label_col, row, number_col;
    };
    static const place furnace_place = {"Всего измерений:", "Номер текущего:", 30, 24, 46};
    static const place flame_place = {"Общее количество измерений:", "Номер текущего измерения:", 8, 21, 38};
    const place& p = furnace() ? furnace_place : flame_place;
    set_color(17);
    out_text(p.label_col, p.row, p.total);
    out_text(p.label_col, p.row + 1, p.current);
    set_color(23);
    out_int(p.number_col, p.row, row_count[run.slot], 2);
    out_int(p.number_col, p.row + 1, (int16_t)(run.k + 1), 2);
}

// The balance checked before a later measurement, on the two channels; the
// measurement's source is back afterwards.
bool balance_between() {
    const bool redraw = signal_source != SOURCE_TWO_CHANNELS;
    source_override both(SOURCE_TWO_CHANNELS);
    if (redraw) draw_signal_window();
    filter_reset();
    return check_balance() != 0;
}

int16_t summary(series_run& run, float* conc) {
    const int16_t slot = run.slot;
    if (row_count[slot] < 1) {
        row_count[slot] = NO_VALUE;
        row_value[slot] = NO_VALUE_F;
        row_sko[slot] = NO_VALUE_F;
        row_conc[slot] = NO_VALUE_F;
        return 0;
    }
    float mean = 0.0f, sd = NO_VALUE_F;
    mean_and_sd(run.values, row_count[slot], &mean, &sd);
    row_value[slot] = mean;
    if (param[P_QUANTITY] == 1 && row_type[slot] == SOL_SAMPLE) {
        const float c = calc_concentration(mean);
        if (conc) *conc = c;
    }
    row_sko[slot] = sd;
    return 1;
}

}  // namespace

int16_t measure_series(int16_t slot, float* conc) {
    if (slot < 0 || slot >= TABLE_SLOTS) return 0;
    if (row_count[slot] < 1) row_count[slot] = 1;
    if (row_count[slot] > SERIES_MAX) row_count[slot] = SERIES_MAX;
    if (furnace()) {
        if (!prepare_furnace(slot)) return 0;
    } else if (!prepare_flame()) {
        return 0;
    }

    series_run run{};
    run.slot = slot;
    run.row_id = row_id_of(slot);
    int16_t start = std::clamp(continue_count, (int16_t)0, (int16_t)SERIES_MAX);
    if (start > 0) load_continued(run);

    bool first = true;
    for (run.k = start; run.k < row_count[slot];) {
        if (!first && !balance_between()) {
            free_recording();
            row_count[slot] = run.k;
            return summary(run, conc);
        }
        first = false;
        graph_points = 0;
        show_progress(run);

        // The recording parks the filter widths while it warms up and has them
        // back on every way out.
        int16_t recorded = furnace() ? atomization_cycle(slot) : record_signal();
        if (!recorded) {
            free_recording();
            filter_reset();
            // The records written so far stay, a repeated one too.
            row_count[slot] = run.k;
            return summary(run, conc);
        }
        if (furnace() && row_type[slot] == SOL_MODIFIER) {
            free_recording();
            return 1;
        }
        process_measurement(run);
        result_outcome outcome = result_screen(run);
        if (outcome == RESULT_STOP) {
            free_recording();
            row_count[slot] = (int16_t)(run.k + 1);
            return summary(run, conc);
        }
        if (param[P_LOG_METHOD] == 0) draw_signal_window();
        if (furnace()) free_recording();
        // A repeat measures number k again and overwrites its record.
        if (outcome != RESULT_REPEAT) run.k++;
    }
    free_recording();
    return summary(run, conc);
}
