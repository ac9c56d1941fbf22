// The measurement series of a row.
#include "measure/series.h"

#include <algorithm>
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
#include "measure/processing.h"
#include "measure/recording.h"
#include "measure/result_screen.h"
#include "measure/run_graph.h"
#include "measure/statistics.h"
#include "toolkit.h"

// Carries one table row through its series: the instrument is prepared, then each pass checks the
// balance, records, processes and shows a measurement, and a summary turns the collected values
// into the row's mean and SD. The series_run passed between the steps holds the slot, the row id,
// the values and the index k of the current measurement. Every early end first sets row_count to
// the number of values that count, because the summary averages exactly that many. The furnace and
// the flame differ in their preparation and in when the recording is released. This count is set
// before measure_series is called and is only read during the series.
int16_t continue_count = 0;

void reset_series() { continue_count = 0; }

// ---------------------------------------------------------------------------
// The series
// ---------------------------------------------------------------------------

namespace {

bool furnace() { return param[P_ATOMIZER] == 0; }

// Furnace: the automaton ready, the program fit to run and its steps counted,
// delay and time within the registration step, the automaton homed.
bool prepare_furnace(int16_t slot) {
    // The program table is opened in the front area, and each way out after that selects the work
    // table's area again, which the rest of the series expects.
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
        // The flagged steps are counted over the whole program. With several registration steps
        // the time of the last one is kept; with none it stays 0, and the check below then refuses
        // a positive delay plus time.
        if (after_sample) dose_dry_steps++;
        if (after_modifier) modifier_dry_steps++;
        if (registration) getN(TP_F_TIME, &registration_time);
    }
    close_db();
    // A dose has at least one drying step, even when the program flags none.
    if (dose_dry_steps < 1) dose_dry_steps = 1;
    select_area(AREA_WORK_TABLE);
    // The sum may equal the step's time but not pass it: delay 2 and time 5 fit a step of 7 and
    // are refused for a step of 6.
    if (param[P_DELAY] + param[P_TIME] > registration_time) {
        message_box("Задержка и время измерения превышают время атомизации!", 1, button_list);
        return false;
    }
    if (row_type[slot] == SOL_MODIFIER) row_doses[slot] = 1;
    if (param[P_DOSING] == 0 && klv_homed == 0) {
        message_show(msg_table[12]);
        // The drives are homed in this order, and a failure stops the rest. klv_homed is set only
        // after all three succeeded, so a failed attempt is repeated at the next series.
        bool homed = init_sm_U() && init_sm_FT() && init_sm_L();
        message_hide();
        if (!homed) return false;
        klv_homed = 1;
    }
    return true;
}

bool prepare_flame() {
    // Room for 150 points per unit of time: a time of 10 asks for 1500. The recording is allocated
    // once for the whole flame series and is reused by each measurement.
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
    // When fewer records are stored than the series continues from, the missing places count as
    // zeros. With continue_count 5 and three records, values[3] and values[4] become 0 and the
    // next measurement is k = 5.
    for (int i = n; i < continue_count && i <= SERIES_MAX; i++) run.values[i] = 0.0f;
}

void show_progress(series_run& run) {
    set_color(17);
    clear_window(1, 20, 48, 25);
    out_text(5, 20, "Нажмите Esc для прекращения измерений");
    // With the graph on, axes, curve and counters take the work part and the panel below gets only
    // the Esc line.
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
    // k counts from 0, the number shown from 1.
    out_int(p.number_col, p.row + 1, (int16_t)(run.k + 1), 2);
}

// The balance checked before a later measurement, on the two channels; the
// measurement's source is back afterwards.
bool balance_between() {
    // The source has to be looked at before the override changes it. Only a real change of source
    // calls for a new signal window.
    const bool redraw = signal_source != SOURCE_TWO_CHANNELS;
    source_override both(SOURCE_TWO_CHANNELS);
    if (redraw) draw_signal_window();
    filter_reset();
    // The override ends when the function returns, after the check has run, so the check still
    // sees the two channels.
    return check_balance() != 0;
}

int16_t summary(series_run& run, float* conc) {
    const int16_t slot = run.slot;
    // Nothing was measured: all four results of the row are marked as missing rather than left
    // from an earlier series.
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
        // Worked out even when the caller passed no conc, and never stored in row_conc here:
        // taking it over is the caller's part.
        const float c = calc_concentration(mean);
        if (conc) *conc = c;
    }
    row_sko[slot] = sd;
    return 1;
}

}  // namespace

int16_t measure_series(int16_t slot, float* conc) {
    if (slot < 0 || slot >= TABLE_SLOTS) return 0;
    // The count is brought into 1..SERIES_MAX first, because it bounds the loop and the number of
    // values averaged.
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
    // k starts at the number of stored measurements. If that already reaches row_count, nothing is
    // recorded and the summary stands on the loaded values alone.
    for (run.k = start; run.k < row_count[slot];) {
        // Only the first pass goes without this check. On a failure k is the number of finished
        // measurements: at k = 2, values[0] and values[1] are averaged.
        if (!first && !balance_between()) {
            free_recording();
            row_count[slot] = run.k;
            return summary(run, conc);
        }
        first = false;
        // Emptied before the progress is drawn, so the axes appear without the previous curve.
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
        // A modifier row is only dosed: one pass, with no processing, result screen or summary,
        // and its count stays as it is.
        if (furnace() && row_type[slot] == SOL_MODIFIER) {
            free_recording();
            return 1;
        }
        process_measurement(run);
        result_outcome outcome = result_screen(run);
        if (outcome == RESULT_STOP) {
            free_recording();
            // Stopping at the result screen keeps the measurement just shown, hence k + 1: a stop
            // at k = 2 leaves three values. The failed recording above leaves only k.
            row_count[slot] = (int16_t)(run.k + 1);
            return summary(run, conc);
        }
        if (param[P_LOG_METHOD] == 0) draw_signal_window();
        // The furnace gives its recording back after each measurement; the flame keeps the one
        // from prepare_flame until the series ends.
        if (furnace()) free_recording();
        // A repeat measures number k again and overwrites its record.
        if (outcome != RESULT_REPEAT) run.k++;
    }
    free_recording();
    return summary(run, conc);
}
