// The live signal monitor, the zero level and the balance check.
#include "core/monitor.h"

#include <algorithm>
#include <cmath>

#include "core/filter.h"
#include "core/state.h"
#include "core/link.h"
#include "pc.h"
#include "core/settings.h"
#include "core/table_page.h"
#include "toolkit.h"

// Averages working and comparison readings into a density, shows it as numbers and as a running
// trace, and builds the zero setting and the balance check on that same step. A step returns 0
// when it completes, or a key code or MONITOR_ALT when the user interrupts it, so set_null and
// check_balance test the result before using the readings. Steps share state: the averaged codes
// go back into meas_signal and ref_signal, the density less zero_level into work_value, and the
// last plotted point into trace_x and trace_last_y.
float zero_level = 0.0f;
float work_value = NO_VALUE_F;
int16_t monitor_count = 15;
int16_t trace_x = 0;
// Pixel rows of the previous sample: [0] working channel, [1] comparison channel.
int16_t trace_last_y[2] = {0, 0};

void reset_monitor() {
    zero_level = 0.0f;
    work_value = NO_VALUE_F;
    monitor_count = 15;
    trace_x = 0;
    trace_last_y[0] = trace_last_y[1] = 0;
}

namespace {

// Without an instrument the readings come at once; a step then waits about
// as long as the instrument's readings take (a key ends the wait at once),
// so an idle screen does not keep the processor busy.
constexpr unsigned EMULATED_MS_PER_READING = 11;

// Percent of full scale to a pixel row, growing upwards: with char_h 16, 0 % gives row 392 and 100
// % row 312.
int16_t trace_row(float percent) {
    return (int16_t)round_long(24.0f * char_h + char_h / 2.0f - 5.0f * char_h * percent / 100.0f);
}

// Keeps a zero or negative code out of the logarithm and the division.
double positive(double v) { return v > 0.0 ? v : 0.00001; }

void show_keybar_hooked() {
    if (keybar_hooks.show_keybar) keybar_hooks.show_keybar();
}

bool key_waiting() { return bios_key_ready() != 0; }

// The Alt key bar while Alt is held: a key pressed meanwhile is returned with
// the bar set back; a release without a key leaves the bar switched.
int16_t alt_held() {
    alt_bar = (int16_t)!alt_bar;
    show_keybar_hooked();
    for (;;) {
        // The key is looked at before the Alt state, so one struck just before the release is
        // still returned.
        if (key_waiting()) {
            int16_t key = (int16_t)bios_key_read();
            alt_bar = (int16_t)!alt_bar;
            show_keybar_hooked();
            return key;
        }
        if (!(bios_shift_state() & SHIFT_ALT)) return MONITOR_ALT;
        pc_wait_event(50);
    }
}

// The Shift key bar while Left Shift is held: a key pressed meanwhile is
// returned; on release the step goes on. Returns 0 when no key came.
int16_t shift_held() {
    if (keybar_hooks.show_shift_bar) keybar_hooks.show_shift_bar();
    for (;;) {
        if (key_waiting()) {
            int16_t key = (int16_t)bios_key_read();
            show_keybar_hooked();
            return key;
        }
        if (!(bios_shift_state() & SHIFT_LEFT)) {
            show_keybar_hooked();
            return 0;
        }
        pc_wait_event(50);
    }
}

}  // namespace

int16_t trace_start() { return (int16_t)(49 * char_w + char_w / 2); }

void trace_line(int x0, int y0, int x1, int y1) {
    // Inside the frame around the cells (49, 20)-(80, 25), which stays whole.
    const double left = cell_left(49) + 1, right = cell_right(80) - 1;
    const double top = cell_top(20) + 1, bottom = cell_bottom(25) - 1;
    // The part of the segment within the four edges (Liang-Barsky).
    const double dx = x1 - x0, dy = y1 - y0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - left, right - x0, y0 - top, bottom - y0};
    double t0 = 0.0, t1 = 1.0;
    for (int i = 0; i < 4; i++) {
        // The segment runs parallel to this edge: it is either wholly outside it or not cut by it.
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return;
            continue;
        }
        const double t = q[i] / p[i];
        // A negative p enters through the edge and raises t0, a positive one leaves and lowers t1;
        // t0 above t1 means nothing is inside.
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1) return;
    line((int)std::lround(x0 + t0 * dx), (int)std::lround(y0 + t0 * dy), (int)std::lround(x0 + t1 * dx),
         (int)std::lround(y0 + t1 * dy));
}

int16_t monitor_signal(int16_t n, float* density) {
    if (n < 1) n = 1;
    if (screen_context == CTX_TABLE_IDLE) {
        uint16_t shift = bios_shift_state();
        if (shift & SHIFT_ALT) return alt_held();
        if (shift & SHIFT_LEFT) {
            int16_t key = shift_held();
            if (key) return key;
        }
    }
    if (key_waiting()) return (int16_t)bios_key_read();
    // Without two channels nothing is read or drawn; the caller gets the density of the last full
    // step.
    if (signal_source != SOURCE_TWO_CHANNELS) {
        if (density) *density = work_value;
        return 0;
    }

    uint64_t t0 = pc_millis();
    double sum_w = 0.0, sum_r = 0.0;
    for (int good = 0; good < n;) {
        if (bios_shift_state() & SHIFT_ALT) return MONITOR_ALT;
        if (key_waiting()) return (int16_t)bios_key_read();
        // A failed read is not counted, so the loop goes on until n good pairs are in or a key or
        // Alt ends it. After such an interruption meas_signal and ref_signal hold a single
        // reading, not an average.
        if (read_signals() == ADC_FAILED) continue;
        int16_t w = meas_signal, r = ref_signal;
        filter_signal(&w, &r);
        sum_w += w;
        sum_r += r;
        good++;
    }
    meas_signal = (int16_t)round_long((float)(sum_w / n));
    ref_signal = (int16_t)round_long((float)(sum_r / n));
    // 40.95 is one percent of the full code 4095, so an average of 2048 shows as 50.0.
    float work_pc = (float)(sum_w / (n * 40.95));
    float ref_pc = (float)(sum_r / (n * 40.95));

    int16_t y0 = trace_row(work_pc), y1 = trace_row(ref_pc);

    // Done after y1 is taken, so the stored trace row stays a real one.
    if (ref_fixed == 1) ref_pc = NO_VALUE_F;
    set_color(SLOT_GRAPH_LINE1);
    out_float(60, 19, work_pc, 5.1f);
    set_color(SLOT_GRAPH_LINE2);
    out_float(67, 19, ref_pc, 5.1f);
    // Density from the rounded averages: ref 3000 and meas 1500 give 0.301, shown here as 30.1
    // before k_absorb and the zero are applied.
    double d0 = std::log10(positive(ref_signal) / positive(meas_signal));
    set_color(SLOT_AREA2_HIGHLIGHT);
    out_float(74, 19, (float)(100.0 * d0), 5.1f);
    float d = (float)d0;
    if (param[P_METHOD] == 0) d *= k_absorb;
    // The zero is subtracted after the k_absorb scaling, so zero_level is in scaled units too.
    work_value = d - zero_level;
    if (density) *density = work_value;
    set_color(SLOT_AREA2_SELECTED);
    // The density shows whatever its value, NO_VALUE's -10 too.
    out_float(74, 17, work_value, 6.3f, EMPTY_FLOAT_COMPILED);

    // The first sample at trace_start has no earlier point to join; it is only stored below.
    if (trace_x != trace_start() && graph_mode) {
        bool hidden = false;
        if (mouse_flag) {
            int b = 0, x = 0, y = 0;
            mouse_position(&b, &x, &y);
            mouse_buttons = (int16_t)b;
            mouse_x = (int16_t)x;
            mouse_y = (int16_t)y;
            // The pointer is hidden only when it is over the trace's corner of the screen, and
            // shown again only if hidden here.
            if (y > 19 * char_h && x > 48 * char_w) {
                mouse_hide_ptr();
                hidden = true;
            }
        }
        set_color(SLOT_GRAPH_LINE1);
        trace_line(trace_x - 1, trace_last_y[0], trace_x, y0);
        if (ref_fixed == 0) {
            set_color(SLOT_GRAPH_LINE2);
            trace_line(trace_x - 1, trace_last_y[1], trace_x, y1);
        }
        if (hidden) mouse_show_ptr();
    }
    trace_last_y[0] = y0;
    trace_last_y[1] = y1;
    trace_x++;
    if (trace_x > 79 * char_w - 1) draw_signal_window();

    // With n = 30 the step should last 330 ms; if 2 ms are spent, 328 remain.
    if (emulation != 0) {
        uint64_t spent = pc_millis() - t0;
        uint64_t want = (uint64_t)n * EMULATED_MS_PER_READING;
        if (spent < want) pc_wait_event((unsigned)(want - spent));
    }
    return 0;
}

void set_null() {
    message_show(msg_table[3]);
    float old = zero_level, zero = 0.0f;
    // monitor_signal subtracts zero_level, so it must be 0 while the new zero is measured: with an
    // old zero of 0.05, a density of 0.07 would come back as 0.02. An interrupted measurement puts
    // the old zero back.
    zero_level = 0.0f;
    int16_t r = monitor_signal(30, &zero);
    message_hide();
    if (r != 0) {
        zero_level = old;
        message_time(msg_table[22]);
        return;
    }
    zero_level = zero;
    set_color(SLOT_AREA2_HIGHLIGHT);
    out_float(74, 16, zero_level, 6.3f);
    set_color(SLOT_GRAPH_LINE2);
    rect_box(60, 16, 80, 16);
}

// Returns 1 to go on measuring, 0 when the reading was interrupted or the user chose to stop.
// Every failed check gives its own message before the one question.
int16_t check_balance() {
    message_show(msg_table[3]);
    int16_t r = monitor_signal(10);
    message_hide();
    if (r != 0) {
        message_time(msg_table[22]);
        return 0;
    }
    double unbalance = std::log10(positive(ref_signal) / positive(meas_signal));
    bool fired = false;
    // A difference of 0.1 either way is a ratio of about 1.26 between the channels; neither
    // zero_level nor k_absorb enters here.
    if (std::fabs(unbalance) > 0.1) {
        message_time(msg_table[4]);
        fired = true;
    }
    // Accepts codes 2048 to 3890, from half to about 95 % of full scale.
    if (meas_signal < 2047.5 || meas_signal > 3890) {
        message_time(msg_table[5]);
        fired = true;
    }
    if (ref_signal < 2047.5 || ref_signal > 3890) {
        message_time(msg_table[6]);
        fired = true;
    }
    if (!fired) return 1;
    static const char* const items[2] = {"Продолжить измерения", "Прекратить измерения"};
    static const char* const helps[2] = {"prov_1", "prov_2"};
    int16_t choice = 1;
    menu(15, 10, 2, &choice, items, helps, nullptr);
    // Only the second item stops; any other value left in choice continues.
    return choice == 2 ? 0 : 1;
}
