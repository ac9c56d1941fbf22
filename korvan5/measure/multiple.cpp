// The mean of multiple recordings.
#include "measure/multiple.h"

#include <algorithm>

#include "core/filter.h"
#include "core/link.h"
#include "core/monitor.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "measure/processing.h"
#include "measure/recording.h"
#include "measure/run_graph.h"
#include "toolkit.h"

// Reads the signal on and on, averages it over successive periods and draws each average as one
// pixel column of a trend. In each pass measure_multiple takes either a key from take_key or a
// reading from take_reading; a finished period goes to row_value, the readout and trend::point.
// The axes and the trend share graph_scale, so after a change of scale the axes are drawn again
// and the trend restarts. F3 moves the shared zero_level, which the processing pass subtracts too.
void draw_level_axes() {
    set_color(2);
    clear_window(2, 4, 58, 18);
    // The labels fall from graph_scale on row 7 to 0 on row 17, by 0.2 a step for a scale of 1.0;
    // trend::point relies on these two rows.
    float label = graph_scale;
    for (int row = 7; row <= 17; row += 2) {
        out_float(3, row, label, 4.2f);
        if (row < 17) out_text(7, row, "-");
        label -= graph_scale / 5.0f;
    }
    if (graph_mode) {
        mouse_hide_ptr();
        // A period takes one pixel, so a mark t pixels along stands for t periods: with a time of
        // 2 s the first mark reads 120.
        for (int t = 60; t <= char_w * 49; t += 60) {
            outtextxy(char_w * 6 + t, char_h * 16 + char_h / 4, "|");
            outtextxy(char_w * 4 + t, char_h * 17, int_text((int16_t)(t * param[P_TIME]), 4));
        }
        mouse_show_ptr();
    }
    out_text(57, 16, "C");
    out_text(9, 6, param[P_METHOD] == 0 ? "Б" : "уровень эмиссии");
    out_char(7, 6, 0x1E);
    out_char(57, 17, 0x10);
    line_single(7, 6, 7, 18);
    line_single(7, 17, 57, 17);
}

namespace {

// The row of the arrows gives Up from its first two cells, Down from the rest.
const bar_label buttons[] = {
    {1, 20, "Esc-выход          ", KEY_ESC},
    {1, 21, "\x18", KEY_UP, 1, 2},
    {3, 21, "\x19", KEY_DOWN, 1, 19},
    {1, 22, "F2-распечатать     ", KEY_F2},
    {1, 23, "F3-установить ноль ", KEY_F3},
};
const key_bar legend_bar = key_area_bar(buttons);

void legend() {
    bar_draw(legend_bar);
    scale_label(21, "масштаб графика");
}

// A waiting key, or a click on the legend; 0 for none.
uint16_t take_key() {
    uint16_t key = bios_key_ready() ? bios_key_read() : 0;
    if (mouse_flag == 1) {
        int x = 0, y = 0;
        int b = mouse_press(&x, &y);
        // A hit on the legend replaces a key that was waiting; a click beside it leaves that key
        // as it was.
        if (b == 1) {
            uint16_t k = bar_click(legend_bar, x, y);
            if (k) key = k;
        }
        if (b == 2) key = KEY_ESC;
    }
    bar_press(legend_bar, key);
    return key;
}

// One reading as a density (or emission level) in *d; false when the
// controller did not answer, and with two channels also when the live
// monitor's step took a key or Alt was held.
bool take_reading(float* d) {
    if (param[P_LOG_METHOD] == 0) {
        return monitor_signal(1, d) == 0;
    }
    int16_t v = read_signals();
    if (v == ADC_FAILED) return false;
    // Without an instrument a reading takes as long as an ADC read.
    if (emulation != EMU_INSTRUMENT) delay(5);
    int16_t none = FILTER_NO_CHANNEL;
    filter_signal(&v, &none);
    // The absorption branch maps codes from dark_level to 4095 onto 0 to k_absorb times the range:
    // with dark_level 95, k_absorb 1 and range 2, code 2095 gives 1.0 before the zero is taken
    // off.
    if (param[P_METHOD] != 0)
        *d = (float)v / 4095.0f - zero_level;
    else
        *d = (float)(v - dark_level) * k_absorb * absorb_range() / (float)(4095 - dark_level) - zero_level;
    return true;
}

struct trend {
    int x;
    int prev_x, prev_y;
    bool fresh;  // the next point starts the line at its own height
    void restart() {
        x = (int)(char_w * 6.5f);
        fresh = true;
    }
    void point(float average) {
        // An average of 0 falls in the middle of row 17 and one equal to graph_scale in the middle
        // of row 7. The clamp lets a negative average sink at most one row below the axis.
        float y = (float)char_h * 16.5f - average * 10.0f * (float)char_h / graph_scale;
        y = std::clamp(y, (float)char_h * 6.5f, (float)char_h * 17.5f);
        int iy = round_long(y);
        if (fresh) prev_x = x, prev_y = iy;
        if (graph_mode) {
            mouse_hide_ptr();
            set_color(24);
            line(prev_x, prev_y, x, iy);
            mouse_show_ptr();
        }
        prev_x = x;
        prev_y = iy;
        fresh = false;
        x++;
        // At the right edge the plot is wiped and begins again at the left, with no line joining
        // the two passes.
        if (x > (int)(char_w * 56.5f)) {
            draw_level_axes();
            restart();
        }
    }
};

}  // namespace

int16_t measure_multiple(int16_t slot) {
    work_frame();
    draw_level_axes();
    trend t{};
    t.restart();
    t.prev_x = t.x;
    t.prev_y = (int)(char_h * 16.5f);
    // With fresh off, the very first point is joined to the zero line at the left edge; after a
    // later restart the line begins at the point itself.
    t.fresh = false;
    set_color(2);
    if (param[P_METHOD] == 0)
        out_text(12, 3, "ОПТИЧЕСКАЯ ПЛОТНОСТЬ,Б:");
    else
        out_text(17, 3, "УРОВЕНЬ ЭМИССИИ:");
    legend();
    filter_reset();

    // BIOS ticks come about 18.2 a second, so a time of 5 s makes a period of 91 ticks.
    const float period = (float)param[P_TIME] * 18.2f;
    // F3 moves the zero by the last average of this measurement, none before it.
    float last_average = 0.0f;
    for (;;) {
        double sum = 0.0;
        int32_t count = 0;
        uint32_t start = bios_ticks();
        while ((float)(bios_ticks() - start) <= period) {
            uint16_t key = take_key();
            float d = 0.0f;
            // A pass that took a key takes no reading, so d stays out of the sum and the count.
            const bool reading = key == 0;
            if (reading && !take_reading(&d)) {
                message_box(msg_table[27], 1, button_list);
                return 0;
            }
            switch (key) {
                // The unfinished period is dropped; the row keeps what the last finished one
                // stored.
                case KEY_ESC: return 1;
                case KEY_UP:
                case KEY_DOWN:
                case KEY_F2:
                    if (key == KEY_UP && graph_scale < 2.0f) graph_scale = scale_up(graph_scale);
                    if (key == KEY_DOWN) graph_scale = scale_down(graph_scale);
                    if (key == KEY_F2) print_work_area();
                    draw_level_axes();
                    t.restart();
                    // The period starts over, so drawing or printing does not use up its time. The
                    // sum and count stay, since neither the scale nor a printout alters the
                    // readings.
                    start = bios_ticks();
                    break;
                case KEY_F3:
                    // The move is added because one-channel readings already have the old zero
                    // taken off: zero 0.10 and average 0.05 give 0.15. Clearing last_average keeps
                    // a second F3 in the same period from moving the zero twice.
                    zero_level += last_average;
                    last_average = 0.0f;
                    show_zero_level();
                    draw_level_axes();
                    t.restart();
                    // Readings taken against the old zero must not mix with those against the new
                    // one.
                    sum = 0.0;
                    count = 0;
                    start = bios_ticks();
                    break;
                default: break;
            }
            if (reading) {
                sum += d;
                count++;
            }
        }
        // Also keeps the division below from a zero count.
        if (count == 0) {
            message_box(msg_table[28], 1, button_list);
            return 0;
        }
        float average = (float)(sum / count);
        row_value[slot] = average;
        last_average = average;
        set_color(14);
        out_float(36, 3, average, value_format);
        short_sound();
        t.point(average);
    }
}
