// The curve of a single measurement, the viewer of stored measurements, and
// the pieces of the measurement screens around the graph.
#include "measure/run_graph.h"

#include <cmath>
#include <cstring>

#include "core/link.h"
#include "core/monitor.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "measure/processing.h"
#include "toolkit.h"

namespace {

// Draws the curve held in graph_buffer on a text-cell grid and runs the viewer that loads a stored
// curve into it. The viewer asks for a number, lets load_grafic fill the shared curve, blank and
// time, draws from them, and loops on keys until Esc. draw_run_graph reads its state from globals,
// so a change of graph_scale takes effect at the next call. The time and the blank belong to the
// running measurement as well, which is why the viewer puts both back before it returns. The
// ladder must stay ascending, since a step is a move to the neighbouring index.
const float ladder[6] = {0.05f, 0.1f, 0.2f, 0.5f, 1.0f, 2.0f};

// The ladder step a scale stands on (within 0.0001), -1 off the ladder.
int ladder_step(float scale) {
    // The tolerance is far below the smallest gap between steps (0.05), so at most one step can
    // match.
    for (int i = 0; i < 6; i++)
        if (std::fabs(scale - ladder[i]) < 0.0001f) return i;
    return -1;
}

// Limits a curve point to half a row above the row 7 grid line's cell bottom and one row below the
// zero line, so a spike stays inside the graph. A NaN would pass both comparisons unchanged, so
// the caller has to skip it first.
int clamp_row(float y) {
    float top = 6.5f * (float)char_h, bottom = 17.5f * (float)char_h;
    if (y < top) y = top;
    if (y > bottom) y = bottom;
    return round_long(y);
}

}  // namespace

float scale_up(float scale) {
    int i = ladder_step(scale);
    // For example 0.2 is index 2 and gives 0.5; 2.0 is index 5 and stays, as does 0.3, whose index
    // is -1.
    return i >= 0 && i < 5 ? ladder[i + 1] : scale;
}

float scale_down(float scale) {
    int i = ladder_step(scale);
    return i > 0 ? ladder[i - 1] : scale;
}

void scale_label(int row, const char* text) {
    button_out(5, row, text);
    // Without the 3D buttons nothing parts the two arrows and the text, so the separators fill
    // columns 2 and 4 between them.
    if (!button_3D) {
        out_text(2, row, "/");
        out_text(4, row, "-");
    }
}

uint16_t monitor_key(int* buttons, int* x, int* y) {
    int16_t key = monitor_signal(monitor_count);
    // Alt alone is turned into no key before the wait is decided, so callers never see it as a
    // command.
    if (key == MONITOR_ALT) key = 0;
    *x = *y = 0;
    *buttons = mouse_flag == 1 ? mouse_press(x, y) : 0;
    // Without the two channels the monitor reads nothing and returns at once:
    // the wait sleeps until input comes.
    if (key == 0 && *buttons == 0 && signal_source != SOURCE_TWO_CHANNELS) wait_input();
    return (uint16_t)key;
}

const char* sample_code(int16_t slot) {
    // The buffer is static: the text holds only until the next call, which overwrites it for every
    // earlier caller.
    static char code[11];
    memcpy(code, row_shifr[slot], 10);
    code[10] = 0;
    // Zero bytes become blanks, so the text is always 10 characters long and drawing it covers a
    // longer code left on the screen. "A1" followed by zeros comes out as "A1" and eight spaces.
    for (int i = 0; i < 10; i++)
        if (code[i] == 0) code[i] = ' ';
    return code;
}

void work_frame() {
    set_color(11);
    fill_box(1, 2, 59, 19);
    frame_double(1, 2, 59, 19);
    frame_single(1, 2, 59, 19);
}

void draw_run_graph() {
    set_color(2);
    clear_window(2, 6, 47, 18);
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    float label = graph_scale;
    // Six labels stand two rows apart, from the full scale at row 7 down to 0 at row 17. With
    // graph_scale 1.0 they read 1.0, 0.8, 0.6, 0.4, 0.2, 0.0. Row 17 gets no dotted line because
    // the time axis runs there.
    for (int row = 7; row <= 17; row += 2) {
        out_float(3, row, label, 4.2f);
        if (row < 17) line_single(7, row, 37, row);
        label -= graph_scale / 5.0f;
    }
    out_text(9, 6, param[P_METHOD] == 0 ? "Б" : "уровень эмиссии");
    for (int col = 13; col <= 37; col += 6) line_single(col, 7, col, 17);
    // Time labels are placed from the right: with a time of 10 they are 10, 8, 6, 4 and 2, under
    // the dotted lines from column 37 back to 13.
    for (int i = 0; i < 5; i++)
        out_float(34 - 6 * i, 18, (float)param[P_TIME] * (1.0f - 0.2f * (float)i), 5.1f);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    out_text(40, 16, "C");
    out_char(7, 6, 30);
    out_char(40, 17, 16);
    line_single(7, 6, 7, 18);
    line_single(7, 17, 40, 17);

    // The axes are complete by now; without graphics mode or a buffer the picture ends with them.
    if (!graph_mode || !graph_buffer) return;
    set_color(24);
    mouse_hide_ptr();
    const int x0 = cell_cx(7);
    int n = graph_points;
    // graph_points may exceed what the buffer holds, so the smaller of the two bounds the loop.
    if (n > graph_buffer_len) n = graph_buffer_len;
    bool drawn = false;
    int px = x0, py = 0;
    for (int i = 0; i < n; i++) {
        float v = graph_buffer[i];
        // A point that is no number (a damaged record's) has no height: a gap.
        if (v == -30000.0f || std::isnan(v)) continue;
        // Zero lies at 16.5 character heights, the middle of row 17, and the full scale is 10
        // heights above it, at row 7. With graph_scale 0.5 a value of 0.25 gives 16.5 - 5 = 11.5,
        // the middle of row 12.
        int y = clamp_row(16.5f * (float)char_h - 10.0f * v / graph_scale);
        // The first valid point lends its height to the start, so the curve begins level from the
        // axis. A skipped point later on does not move px and py, so the next valid one is joined
        // to the last by a straight line.
        if (!drawn) py = y;
        line(px, py, x0 + i, y);
        px = x0 + i;
        py = y;
        drawn = true;
    }
    mouse_show_ptr();
}

void draw_value_header() {
    set_color(14);
    out_text(3, 3, "ТЕКУЩАЯ ПРОБА   ХОЛОСТАЯ ПРОБА   РЕЗУЛЬТАТ");
}

void draw_values(float value, float blank, int slot) {
    set_color(slot);
    if (param[P_METHOD] == 0) {
        for (int col : {11, 27, 42}) out_text(col, 4, " Б");
        if (param[P_PROCESSING] == 1)
            for (int col : {13, 29, 44}) out_text(col, 4, "с");
    }
    // The value is already net of the blank, which is added back for the first column: value 0.30
    // and blank 0.05 print as 0.350, 0.050 and 0.300.
    out_float(6, 4, value + blank, 5.3f);
    out_float(22, 4, blank, 5.3f);
    out_float(37, 4, value, 5.3f);
}

void print_work_area() {
    const int16_t inks[4] = {color_table.g[0], color_table.g[4], color_table.g[42], color_table.g[33]};
    // The corners are the middles of cells (1,2) and (59,19), the same cells as the corners of
    // work_frame. What is on the screen there is what gets printed.
    print_screen_area(char_w / 2, (int)(char_h * 1.5), (int)(char_w * 58.5), (int)(char_h * 18.5), inks, 4);
}

void print_graph(float value, float blank, int16_t slot) {
    draw_values(value, blank, 2);
    out_text(47, 3, today);
    out_text(47, 4, "Елемент:");
    int16_t e = param[P_ELEMENT];
    // An element number outside the table falls back to the NO_ELEMENT entry instead of indexing
    // past it.
    out_text(56, 4, element_table[e >= 0 && e <= NO_ELEMENT ? e : NO_ELEMENT]);
    out_text(47, 5, "ШИФР ПРОБЫ");
    out_text(47, 6, sample_code(slot));
    frame_single(46, 3, 58, 6);
    print_work_area();
    // The date, element and code were put there for the print only; they are wiped once the copy
    // is made, before the values return to their screen colour.
    set_color(2);
    clear_window(46, 3, 58, 7);
    draw_values(value, blank, 3);
}

// ---------------------------------------------------------------------------
// The viewer
// ---------------------------------------------------------------------------

namespace {

// The prompt box; false after Esc (the measurement in memory is shown).
// *number is the measurement asked for, from 1.
bool ask_number(int16_t* number, saved_window* rec) {
    open_box(9, 10, 10, 38, 12, 41, 14, rec);
    out_text(11, 11, "Введите номер измерения:");
    *number = 1;
    // Numbers below 1 are refused and asked again. The box stays open on both ways out, so the
    // caller must restore the window from rec either way.
    for (;;) {
        if (edit_int(36, 11, number, 2, KEY_ENTER).key == KEY_ESC) return false;
        if (*number > 0) return true;
        message_time("Некорректно заданы параметры!");
    }
}

// A click on the arrows' row right of the up arrow gives Down.
const bar_label viewer_labels[] = {
    {1, 20, "Esc-выход        ", KEY_ESC},
    {1, 21, "\x18", KEY_UP},
    {3, 21, "\x19", KEY_DOWN, 2, 17},
    {1, 22, "F2-распечатать   ", KEY_F2},
};
const key_bar viewer_bar = key_area_bar(viewer_labels);

void viewer_legend() {
    bar_draw(viewer_bar);
    scale_label(21, "масштаб      ");
}

uint16_t viewer_key() {
    int b, x, y;
    uint16_t key = monitor_key(&b, &x, &y);
    if (b == 1) {
        uint16_t k = bar_click(viewer_bar, x, y);
        if (k) key = k;
    }
    // The right button acts as Esc wherever it is pressed, and only the left one is looked up on
    // the key bar.
    if (b == 2) key = KEY_ESC;
    return key;
}

}  // namespace

float show_run_graph(int16_t slot) {
    const float blank_at_entry = blank_value;
    const int16_t time_at_entry = param[P_TIME];
    saved_window rec;
    int16_t number = 1;
    // Esc at the number shows the curve in memory beside the density of the
    // live monitor's last step.
    float value = work_value;
    if (ask_number(&number, &rec)) {
        // Records count from 0 while the user counts from 1, so number 3 loads record 2. The load
        // also replaces blank_value and the measuring time, hence the copies taken at entry.
        value = load_grafic(row_id_of(slot), (int16_t)(number - 1));
        if (value < -9.5f) {
            message_time("По этому измерению нет сохраненного графика!");
            restore_window(10, 10, 41, 14, &rec);
            blank_value = blank_at_entry;
            param[P_TIME] = time_at_entry;
            return NO_VALUE_F;
        }
    }
    restore_window(10, 10, 41, 14, &rec);
    // Taken after the load, so it is the blank of the measurement shown; after Esc it is still the
    // one from entry.
    const float blank = blank_value;
    show_screen_title(6);
    work_frame();
    draw_value_header();
    draw_values(value, blank, 3);
    set_color(24);
    out_text(15, 5, "ШИФР ПРОБЫ:");
    out_text(27, 5, sample_code(slot));
    viewer_legend();
    draw_run_graph();
    for (;;) {
        uint16_t key = viewer_key();
        if (key == KEY_UP || key == KEY_DOWN) {
            bar_press(viewer_bar, key);
            // The new scale outlives the viewer: unlike the blank and the time, graph_scale is not
            // put back at the end.
            graph_scale = key == KEY_UP ? scale_up(graph_scale) : scale_down(graph_scale);
            delay(100);
            draw_run_graph();
        } else if (key == KEY_F2) {
            bar_press(viewer_bar, key);
            print_graph(value, blank, slot);
        } else if (key == KEY_ESC) {
            set_color(11);
            // The loaded time had to stay until now because the time axis is labelled from it at
            // each redraw. Both values go back before the main screen is drawn.
            blank_value = blank_at_entry;
            param[P_TIME] = time_at_entry;
            show_screen_title(3);
            show_table();
            return value;
        }
    }
}
