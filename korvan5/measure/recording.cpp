// The flame recording and the atomization cycle.
#include "measure/recording.h"

#include <algorithm>
#include <cmath>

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
#include "measure/processing.h"
#include "toolkit.h"

int16_t zero_compensation = 0;
int16_t dose_dry_steps = 1;
int16_t modifier_dry_steps = 0;

void reset_recording() {
    zero_compensation = 0;
    dose_dry_steps = 1;
    modifier_dry_steps = 0;
}

namespace {

// True when a key waits and it is Esc; any other waiting key is dropped.
bool esc_pressed() { return bios_key_ready() && bios_key_read() == KEY_ESC; }

void trace_to(int16_t y0, int16_t y1, int slot0, bool second) {
    if (trace_x != trace_start() && graph_mode) {
        mouse_hide_ptr();
        set_color(slot0);
        trace_line(trace_x - 1, trace_last_y[0], trace_x, y0);
        if (second) {
            set_color(19);
            trace_line(trace_x - 1, trace_last_y[1], trace_x, y1);
        }
        mouse_show_ptr();
    }
    trace_last_y[0] = y0;
    trace_last_y[1] = y1;
    trace_x++;
    if (trace_x > 79 * char_w - 1) draw_signal_window();
}

int16_t trace_row(float full_scale_part) {
    return (int16_t)round_long((float)char_h * 24.5f - (float)char_h * 5.0f * full_scale_part);
}

// One point of the live trace: the information code in colour slot 22, or the
// two channels as percentages in slots 5 and 19.
void trace_code(int16_t code) {
    int16_t y = trace_row((float)code / 4095.0f);
    trace_to(y, y, 22, false);
}

void trace_pair(int16_t meas, int16_t ref) {
    float pm = (float)meas / 40.95f, pr = (float)ref / 40.95f;
    trace_to(trace_row(pm / 100.0f), trace_row(pr / 100.0f), 5, ref_fixed == 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// The flame recording
// ---------------------------------------------------------------------------

namespace {

bool one_channel() { return param[P_LOG_METHOD] != 0; }

enum reading_result { READ_OK, READ_ESC, READ_LOST };

// One reading of the zero or the delay: with the hardware logarithm the code,
// filtered and plotted, in *code, then the Esc test; with two channels a step
// of the live monitor, its density in *density, which takes every key: a key
// (Esc too) or Alt held ends the recording as a controller that does not
// answer does.
reading_result idle_reading(int16_t* code, float* density) {
    if (!one_channel()) return monitor_signal(1, density) == 0 ? READ_OK : READ_LOST;
    int16_t v = read_signals();
    if (v == ADC_FAILED) return READ_LOST;
    int16_t none = FILTER_NO_CHANNEL;
    filter_signal(&v, &none);
    trace_code(v);
    *code = v;
    return esc_pressed() ? READ_ESC : READ_OK;
}

void lost_link() {
    message_hide();
    message_box(msg_table[27], 1, button_list);
}

// The zero of the recording from 50 readings; false when it was abandoned
// (the zero level as it was).
bool measure_zero() {
    message_show(msg_table[3]);
    const float old_zero = zero_level;
    zero_level = 0.0f;
    double sum = 0.0;
    for (int i = 0; i < 50; i++) {
        int16_t code = 0;
        float density = 0.0f;
        reading_result r = idle_reading(&code, &density);
        if (r != READ_OK) {
            zero_level = old_zero;
            if (r == READ_LOST)
                lost_link();
            else
                message_hide();
            return false;
        }
        sum += one_channel() ? (double)code : (double)density;
    }
    message_hide();
    float mean = (float)(sum / 50.0);
    if (!one_channel())
        zero_level = mean;
    else if (param[P_METHOD] == 0)
        zero_level = (mean - (float)dark_level) * k_absorb * absorb_range() / (float)(4095 - dark_level);
    else
        zero_level = mean / 4095.0f;
    show_zero_level();
    return true;
}

// The pause before the recording; false when it was abandoned.
bool wait_delay() {
    const uint32_t t0 = bios_ticks();
    const uint32_t end = t0 + (uint32_t)((float)param[P_DELAY] * 18.2f);
    message_show("Задержка измерения");
    while (bios_ticks() <= end) {
        int16_t code = 0;
        float density = 0.0f;
        reading_result r = idle_reading(&code, &density);
        if (r == READ_LOST) {
            lost_link();
            return false;
        }
        if (r == READ_ESC) {
            message_hide();
            return false;
        }
    }
    message_hide();
    return true;
}

void clear_readouts() {
    set_color(15);
    out_text(60, 19, "     ");
    out_text(67, 19, "     ");
    out_text(74, 19, "      ");
    set_color(16);
    out_text(74, 17, "      ");
}

}  // namespace

void show_zero_level() {
    set_color(22);
    out_float(74, 16, zero_level, 6.3f);
    set_color(19);
    rect_box(60, 16, 80, 16);
}

int16_t record_signal() {
    parked_filter_widths warm_up;
    filter_reset();
    draw_signal_window();
    if (zero_compensation && !measure_zero()) return 0;

    static const char* const prompt_buttons[2] = {"Произвести измерение", "Прервать процесс    "};
    const bool light_filter = screen_context == CTX_LIGHT_FILTER;
    if (message_box(light_filter ? "Установите светофильтр" : msg_table[46], 2, prompt_buttons) == 2) {
        return 0;
    }
    if (param[P_DELAY] != 0 && !wait_delay()) return 0;

    sample_count = 0;
    graph_points = 0;
    const uint32_t t0 = bios_ticks();
    warm_up.resume();
    message_show("Идет измерение");
    clear_readouts();

    const int32_t cap = (int32_t)param[P_TIME] * 100;
    const float time = (float)param[P_TIME];
    int32_t peak_start = -1;
    for (;;) {
        if (esc_pressed()) {
            message_hide();
            return 0;
        }
        const uint32_t elapsed = bios_ticks() - t0;
        if ((float)elapsed > time * 18.2f) break;
        int16_t v;
        if (emulation != EMU_INSTRUMENT) {
            // A half sine over the middle third of the time.
            float seconds = (float)elapsed / 18.2f;
            int32_t p = 0;
            if (seconds > time / 3.0f && seconds <= 2.0f * time / 3.0f) {
                if (peak_start < 0) peak_start = sample_count;
                const int32_t s = std::max<int32_t>(peak_start, 1);
                p = round_long((float)std::sin((double)(sample_count - peak_start) / s * 3.14) * 3200.0f);
            }
            v = (int16_t)p;
            if (one_channel())
                v = (int16_t)(v + dark_level);
            else
                read_signals();
            delay(one_channel() ? 30 : 20);
        } else {
            v = read_signals();
        }
        if (v == ADC_FAILED) {
            lost_link();
            return 0;
        }
        const int32_t at = sample_count;
        if (one_channel()) {
            if (at < recording_capacity) meas_buffer[at] = v;
            int16_t x = v, none = FILTER_NO_CHANNEL;
            filter_signal(&x, &none);
            bool warming = sample_count <= param[P_SMOOTHING] && sample_count <= param[P_MEDIAN];
            trace_code(warming ? v : x);
        } else {
            if (emulation != EMU_INSTRUMENT) meas_signal = (int16_t)std::clamp(meas_signal - v, 0, 4095);
            if (at < recording_capacity) {
                meas_buffer[at] = meas_signal;
                ref_buffer[at] = ref_signal;
            }
            int16_t m = meas_signal, r = ref_signal;
            filter_signal(&m, &r);
            trace_pair(m, r);
        }
        if (sample_count < cap) sample_count++;
    }
    message_hide();
    if (sample_count == cap) message_time("Не хватило памяти для приема всех данных!");
    if (sample_count == 0) {
        message_box(msg_table[28], 1, button_list);
        return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The atomization cycle
// ---------------------------------------------------------------------------

namespace {

struct cycle {
    int16_t slot;
    int32_t steps;  // records of the program
};

// The panels' frames go around their whole cells, so that they run between
// the panels' rows of text and the rows above and below them; the lines inside
// run through the middles of the free row 23 and of the free columns.
void step_panel_frame() {
    set_color(18);
    rect_box(2, 21, 28, 24);
}

void step_panel() {
    set_color(18);
    clear_window(2, 21, 28, 24);
    out_text(3, 21, "Шаг Темп.  Вид  Время Газ");
    out_text(3, 22, "    град.С наг.   с      ");
    if (graph_mode) {
        mouse_hide_ptr();
        line(cell_left(2), cell_cy(23), cell_right(28), cell_cy(23));
        for (int col : {6, 13, 18, 24}) line(cell_cx(col), cell_top(21), cell_cx(col), cell_bottom(24));
        mouse_show_ptr();
    }
    step_panel_frame();
    set_color(23);
    out_text(31, 21, "Цикл атомизации");
    out_text(31, 22, "установленной");
    out_text(31, 23, "кюветы:");
    set_color(17);
    out_int(39, 23, (int16_t)(tube_cycles + 1), 3);
    rect_box(30, 21, 47, 23);
}

// The step in tp_table entry 0 on the step line, with its number (or " N").
void step_line(int32_t number) {
    set_color(18);
    if (number > 0)
        out_int(3, 24, (int16_t)number, 2);
    else
        out_text(3, 24, " N");
    out_int(8, 24, tp_table.temp[0], 4);
    int16_t type = tp_table.type[0];
    out_text(15, 24, heating_type_labels[type >= 0 && type <= 2 ? type : 0]);
    out_int(20, 24, tp_table.time[0], 3);
    out_int(25, 24, tp_table.gas[0], 2);
    step_panel_frame();
}

// The temperature a step before record n ends at: the preceding record's, 40
// before the first.
int16_t preceding_temp(int32_t n) {
    if (n <= 1) return 40;
    int32_t at = recno();
    go_to(n - 1);
    int16_t t = 40;
    getN(TP_F_TEMP, &t);
    go_to(at);
    return t;
}

// tp_table entry 0 run as a heating step of record n, without recording: a
// hold at its temperature, or a ramp from the preceding step's.
bool heat_step(int32_t n, int16_t further) {
    if (tp_table.type[0] == HT_HOLD) return fast_heat(0, further, tp_table.temp[0]) != 0;
    return slow_heat(0, further, preceding_temp(n)) != 0;
}

// A program step other than the registration step.
bool plain_step(int32_t n, int16_t further, const char* notice) {
    message_show(notice);
    short_sound();
    step_line(n);
    bool ok = heat_step(n, further) && !esc_pressed();
    message_hide();
    return ok;
}

// The steps that carry the flag in field, up to count of them, after a dose.
bool drying_run(int16_t field, int16_t count) {
    message_show(msg_table[45]);
    int16_t k = 1, further = 1;
    bool ok = true;
    for (go_top(); !eof() && ok; skip(1)) {
        int16_t flag = 0;
        getN(field, &flag);
        if (flag) {
            short_sound();
            const int32_t n = recno();
            tp_read_record(0);
            step_line(n);
            if (k >= count) further = 0;
            go_to(n);
            ok = heat_step(n, further);
            if (!ok || k >= count) break;
            k++;
        }
        if (esc_pressed()) ok = false;
    }
    message_hide();
    go_top();
    tp_read_record(0);
    heat_start = 1;
    return ok;
}

enum dose_result { DOSE_OK, DOSE_FAILED, DOSE_REFUSED };

// The automaton takes a dose from a cup and gives it into the furnace.
dose_result automatic_dose(int16_t cup, int16_t dose) {
    message_show(msg_table[12]);
    klv_homed = 0;
    bool ok = wash_doser((int16_t)(dose + 5)) && !esc_pressed() && go_cup(cup) && !esc_pressed() &&
              dose_sample(dose) && !esc_pressed();
    if (ok && emulation != EMU_INSTRUMENT) delay(1000);
    if (ok) klv_homed = 1;
    message_hide();
    return ok ? DOSE_OK : DOSE_FAILED;
}

dose_result manual_dose(const char* prompt) {
    static const char* const buttons[2] = {"Произвести измерение", "Прервать процесс    "};
    return message_box(prompt, 2, buttons) == 2 ? DOSE_REFUSED : DOSE_OK;
}

// The modifier of a modifier row just above, then the sample's doses with
// their drying runs.
dose_result dose_row(const cycle& c) {
    const int16_t slot = c.slot;
    const bool modifier_row = row_type[slot] == SOL_MODIFIER;
    if (!modifier_row && slot != 0 && slot != SCRATCH_SLOT) {
        select_area(AREA_WORK_TABLE);
        go_to(page_first_rec + slot - 1);
        const tabl_row above = tabl_read();
        select_area(AREA_FRONT);
        if (above.type == SOL_MODIFIER) {
            dose_result r;
            if (param[P_DOSING] != 0) {
                r = manual_dose("Произведите дозировку модификатора");
            } else if (above.cup < 1 || above.cup > 43 || above.dose < 1) {
                message_box("Неправильные параметры в строке модификатора!", 1, button_list);
                r = DOSE_REFUSED;
            } else {
                r = automatic_dose(above.cup, above.dose);
            }
            if (r != DOSE_OK) return r;
            if (!drying_run(TP_F_AFTER_MODIFIER, modifier_dry_steps)) return DOSE_FAILED;
        }
    }
    for (int16_t d = 0; d < row_doses[slot]; d++) {
        dose_result r = param[P_DOSING] != 0 ? manual_dose(msg_table[46]) : automatic_dose(row_cup[slot], row_dose[slot]);
        if (r != DOSE_OK) return r;
        if (modifier_row) {
            if (!drying_run(TP_F_AFTER_MODIFIER, modifier_dry_steps)) return DOSE_FAILED;
        } else if (d < row_doses[slot] - 1 && !drying_run(TP_F_AFTER_SAMPLE, dose_dry_steps)) {
            return DOSE_FAILED;
        }
    }
    return DOSE_OK;
}

// The zero of the furnace: a held step of 2 s at the preceding step's
// temperature, recorded; false when it failed.
bool furnace_zero(int32_t n) {
    message_show(msg_table[3]);
    tp_table.temp[0] = preceding_temp(n);
    tp_table.type[0] = HT_HOLD;
    tp_table.gas[0] = 0;
    tp_table.time[0] = 2;
    step_line(0);
    short_sound();
    const int16_t delay_s = param[P_DELAY], time = param[P_TIME];
    param[P_DELAY] = 0;
    param[P_TIME] = 2;
    bool ok = fast_heat(HEAT_RECORD, HEAT_MORE, tp_table.temp[0]) && !esc_pressed();
    param[P_DELAY] = delay_s;
    param[P_TIME] = time;
    message_hide();
    if (!ok) return false;
    double sum_m = 0, sum_r = 0;
    for (int32_t i = 0; i < sample_count; i++) {
        sum_m += meas_buffer[i];
        if (ref_buffer) sum_r += ref_buffer[i];
    }
    if (param[P_LOG_METHOD] == 0) {
        // A measuring channel that summed to nothing has no ratio: the floor of
        // the processing pass.
        zero_level = (float)std::log10((sum_r > 0 ? sum_r : 0.00001) / (sum_m > 0 ? sum_m : 0.00001));
        if (param[P_METHOD] == 0) zero_level *= k_absorb;
    } else {
        float mean = sample_count > 0 ? (float)(sum_m / sample_count) : 0.0f;
        if (param[P_METHOD] == 0)
            zero_level = (mean - (float)dark_level) * k_absorb * absorb_range() / (float)(4095 - dark_level);
        else
            zero_level = mean / 4095.0f;
    }
    free_recording();
    show_zero_level();
    return true;
}

bool registration_step(int32_t n, int16_t further) {
    zero_level = 0.0f;
    // The heating step hands the widths back at its first recorded sample.
    parked_filter_widths warm_up;
    filter_reset();
    if (zero_compensation && !furnace_zero(n)) return false;
    message_show("ВНИМАНИЕ! ИДЕТ АТОМИЗАЦИЯ!");
    draw_signal_window();
    go_to(n);
    tp_read_record(0);
    short_sound();
    step_line(n);
    registration_phase = 0;
    bool ok = fast_heat(HEAT_RECORD, further, tp_table.temp[0]) != 0;
    if (ok) tube_cycles++;
    if (ok && esc_pressed()) ok = false;
    message_hide();
    return ok;
}

// The end of a cycle: the program closed, the work table's area current, the
// furnace never left heating.
int16_t end_cycle(int16_t result, bool box) {
    message_hide();
    heating_emergency_stop();
    close_db();
    if (box) message_box("ВНИМАНИЕ! ВОЗМОЖНО ОСТАЛАСЬ ПРОБА В АТОМИЗАТОРЕ!", 1, button_list);
    select_area(AREA_WORK_TABLE);
    return result;
}

}  // namespace

int16_t atomization_cycle(int16_t slot) {
    heat_start = 1;
    sample_count = 0;
    step_panel();
    registration_phase = 1;
    clear_readouts();
    filter_reset();
    draw_signal_window();

    select_area(AREA_FRONT);
    open_db(PROGRAM_FILE);
    cycle c = {slot, rec_count()};
    for (int32_t n = 1; n <= c.steps; n++) {
        if (esc_pressed()) return end_cycle(0, false);
        const int16_t further = n == c.steps ? HEAT_LAST : HEAT_MORE;
        go_to(n);
        tp_read_record(0);
        if (n == 1) {
            dose_result r = dose_row(c);
            if (r == DOSE_REFUSED) return end_cycle(0, false);
            if (r == DOSE_FAILED) return end_cycle(0, true);
            if (row_type[slot] == SOL_MODIFIER) return end_cycle(1, false);
            go_to(n);
            tp_read_record(0);
        }
        bool ok = tp_table.registration[0] ? registration_step(n, further)
                                           : plain_step(n, further, "Работает атомизатор!");
        if (!ok) return end_cycle(0, true);
    }
    return end_cycle(1, false);
}
