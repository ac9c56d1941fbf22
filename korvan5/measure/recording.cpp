// The flame recording and the atomization cycle.
#include "measure/recording.h"

#include <algorithm>
#include <cmath>

#include "core/filter.h"
#include "core/link.h"
#include "core/monitor.h"
#include "core/heating.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "db.h"
#include "measure/series.h"
#include "toolkit.h"

int16_t zero_compensation = 0;

void reset_recording() { zero_compensation = 0; }

bool esc_pressed() { return bios_key_ready() && bios_key_read() == KEY_ESC; }

namespace {

void trace_to(int16_t y0, int16_t y1, int slot0, bool second) {
    if (trace_x != trace_start() && graph_mode) {
        mouse_hide_ptr();
        set_color(slot0);
        line(trace_x - 1, trace_last_y[0], trace_x, y0);
        if (second) {
            set_color(19);
            line(trace_x - 1, trace_last_y[1], trace_x, y1);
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

}  // namespace

void trace_code(int16_t code) {
    int16_t y = trace_row((float)code / 4095.0f);
    trace_to(y, y, 22, false);
}

void trace_pair(int16_t meas, int16_t ref) {
    float pm = (float)meas / 40.95f, pr = (float)ref / 40.95f;
    trace_to(trace_row(pm / 100.0f), trace_row(pr / 100.0f), 5, ref_fixed == 0);
}

// ---------------------------------------------------------------------------
// The flame recording
// ---------------------------------------------------------------------------

namespace {

bool one_channel() { return param[P_LOG_METHOD] != 0; }

// One two-channel reading of the live monitor, its density in work_value:
// false after Esc. Another key, or Alt, is no reading and it is taken again.
bool monitor_reading() {
    for (;;) {
        int16_t r = monitor_signal(1);
        if (r == 0) return true;
        if (r == (int16_t)KEY_ESC) return false;
    }
}

enum reading_result { READ_OK, READ_ESC, READ_LOST };

// One reading of the zero or the delay: with the hardware logarithm the code,
// filtered and plotted, in *code; with two channels the density in work_value.
reading_result idle_reading(int16_t* code) {
    if (!one_channel()) return monitor_reading() ? READ_OK : READ_ESC;
    int16_t v = read_signals();
    if (v == ADC_FAILED) return READ_LOST;
    int16_t none = FILTER_NO_CHANNEL;
    filter_signal(&v, &none);
    trace_code(v);
    *code = v;
    return READ_OK;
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
        reading_result r = idle_reading(&code);
        if (r == READ_OK && one_channel() && esc_pressed()) r = READ_ESC;
        if (r != READ_OK) {
            zero_level = old_zero;
            if (r == READ_LOST)
                lost_link();
            else
                message_hide();
            return false;
        }
        sum += one_channel() ? (double)code : (double)work_value;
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
        reading_result r = idle_reading(&code);
        if (r == READ_OK && esc_pressed()) r = READ_ESC;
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
    const int16_t smoothing = param[P_SMOOTHING], median = param[P_MEDIAN];
    param[P_SMOOTHING] = param[P_MEDIAN] = 50;
    filter_reset();
    draw_signal_window();
    if (zero_compensation && !measure_zero()) return 0;

    static const char* const prompt_buttons[2] = {"Произвести измерение", "Прервать процесс    "};
    const bool light_filter = screen_context == CTX_LIGHT_FILTER;
    if (message_box(light_filter ? "Установите светофильтр" : msg_table[46], 2, prompt_buttons) == 2) {
        if (light_filter) work_value = NO_VALUE_F;
        return 0;
    }
    if (param[P_DELAY] != 0 && !wait_delay()) return 0;

    sample_count = 0;
    param[P_CURVE_POINTS] = 0;
    const uint32_t t0 = bios_ticks();
    save_filter_state();
    param[P_SMOOTHING] = smoothing;
    param[P_MEDIAN] = median;
    restore_filter_state();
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

int16_t atomization_cycle(int16_t slot) {
    // The cycle comes with the heating and drive layer.
    (void)slot;
    return 0;
}
