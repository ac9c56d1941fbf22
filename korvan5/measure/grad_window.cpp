// The calibration graph window and its points editor.
#include "measure/grad_window.h"

#include <cstdio>
#include <cstring>

#include "core/link.h"
#include "core/monitor.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "db.h"
#include "measure/calibration.h"
#include "pc.h"
#include "toolkit.h"

namespace {

// Shows the calibration graph beside its table of points and lets the analyst edit those points.
// grad_graph_window has grad_graph draw the graph, then lists the points and waits for keys; F3
// opens the point file again for edit_grad_points, and on return the graph is drawn anew from the
// changed file. The table page lives in the shared window_first_rec, window_rows, row_conc and
// row_value, which show_grad_points fills from the file and the editor indexes by table line.
// Edits go straight into the file, record by record, while blank_value belongs to the fixed zero
// line and to no record.
constexpr int PAGE_POINTS = 10;
// Table lines: 1 the zero point on screen row 8, 2..11 the page's points.
constexpr int ZERO_LINE = 1, LAST_LINE = PAGE_POINTS + 1;
int screen_row(int line) { return line + 7; }

const bar_label window_labels[] = {{1, 20, "F1-помощь       ", KEY_F1},
                                   {1, 21, "F2-распечатать  ", KEY_F2},
                                   {1, 22, "F3-таблица точек", KEY_F3},
                                   {1, 23, "Esc-выход       ", KEY_ESC}};
const key_bar window_keys = key_area_bar(window_labels, click_rule::cells);
const bar_label editor_labels[] = {{1, 20, "F1-помощь          ", KEY_F1},
                                   {1, 21, "F2-очистить таблицу", KEY_F2},
                                   {1, 22, "Ins-вставить строку", KEY_INS},
                                   {1, 23, "Del-удалить строку ", KEY_DEL},
                                   {1, 24, "Esc-выход          ", KEY_ESC}};
const key_bar editor_keys = key_area_bar(editor_labels, click_rule::cells);

// A key from the live monitor, or from the mouse: a left click on one of the
// labels gives its key, the right button Esc, the middle one F1 (middle_f1).
// *click_col and *click_row get a left click that hit no label (0: none).
uint16_t next_key(const key_bar& labels, bool middle_f1, int* click_col, int* click_row) {
    *click_col = *click_row = 0;
    // Measuring goes on while the window waits: each call gives the monitor a turn. Its
    // MONITOR_ALT result is no key for these screens and becomes 0.
    int16_t k = monitor_signal(monitor_count);
    uint16_t key = k == MONITOR_ALT ? 0 : (uint16_t)k;
    // With the two-channel source there is no waiting: 0 goes back to the caller, whose loop calls
    // again and keeps the monitor running.
    if (k == 0 && signal_source != SOURCE_TWO_CHANNELS) wait_input();
    if (mouse_flag == 1) {
        int x = 0, y = 0;
        int b = mouse_press(&x, &y);
        if (b == 1) {
            int col, row;
            mouse_cell(x, y, &col, &row);
            uint16_t k = bar_click_cell(labels, col, row);
            if (k)
                key = k;
            else
                *click_col = col, *click_row = row;
        }
        if (b == 2) key = KEY_ESC;
        if (b == 4 && middle_f1) key = KEY_F1;
    }
    return key;
}

void window_heading() {
    set_color(2);
    out_text(39, 3, "Метод:");
    set_color(14);
    out_text(45, 3, label_of(calibration_labels, 3, param[P_CALIBRATION]));
    set_color(2);
    out_text(39, 5, " Nгр Концен.");
    if (param[P_METHOD] != 0) {
        out_text(52, 5, "Уровень");
        out_text(52, 6, "эмисии");
    } else {
        out_text(52, 5, "Оптич.");
        out_text(52, 6, "плот.Б ");
        if (param[P_PROCESSING] == 1) out_text(58, 6, "с");
    }
    out_text(45, 6, label_of(units_labels, 2, param[P_UNITS]));
    // The zero line is not a record: its concentration is fixed text, and only its value,
    // blank_value, can change.
    set_color(24);
    out_text(40, 8, "  0");
    out_text(44, 8, " 0.0000");
    out_float(52, 8, blank_value, value_format);
    set_color(2);
    line_double(39, 4, 59, 4);
    line_double(39, 7, 59, 7);
    line_double(39, 4, 39, 19);
    line_single(43, 4, 43, 19);
    line_single(51, 4, 51, 19);
}

void hard_copy() {
    // The heading with date and element is put on the screen only for the printout and wiped again
    // below, since row 3 is otherwise free here.
    if (!print_screen_bios) {
        set_color(2);
        out_text(5, 3, "Дата: ");
        out_text(11, 3, today);
        out_text(22, 3, "Элемент: ");
        out_text(31, 3, label_of(element_table, 71, param[P_ELEMENT]));
    }
    const int16_t black[4] = {color_table.g[0], color_table.g[4], color_table.g[33], color_table.g[42]};
    print_screen_area(cell_cx(1), cell_cy(2), cell_cx(59), cell_cy(19), black, 4);
    set_color(11);
    clear_window(5, 3, 34, 3);
}

// ---------------------------------------------------------------------------
// The points editor
// ---------------------------------------------------------------------------

struct editor {
    // line is a table line, not a record; col is 1 for the concentration and 2 for the value. A
    // drawn_line of 0 means that no cell is highlighted.
    int line = 2, col = 1;
    int drawn_line = 0, drawn_col = 0;
    bool bracketing = param[P_CALIBRATION] == CAL_BRACKETING;

    int first_empty() const { return window_rows + 2; }
    bool on_point() const { return line >= 2 && line <= window_rows + 1; }
    int32_t record() const { return window_first_rec + line - 2; }
    void limit() {
        if (bracketing && line > 3) line = 3;
    }

    void draw_cell(int l, int c, int slot) {
        set_color(slot);
        int row = screen_row(l);
        if (l == ZERO_LINE) {
            if (c == 1)
                out_text(44, row, " 0.0000");
            else
                out_float(52, row, blank_value, value_format);
        } else if (c == 1) {
            out_float(45, row, row_conc[l - 2], 6.4f);
        } else {
            out_float(52, row, row_value[l - 2], value_format);
        }
    }
    // Runs before each key and repaints only after a move: the old cell gets its normal colour
    // back, then the new one is highlighted.
    void follow() {
        if (line == drawn_line && col == drawn_col) return;
        mouse_hide_ptr();
        if (drawn_line) draw_cell(drawn_line, drawn_col, drawn_line == ZERO_LINE ? 24 : 2);
        draw_cell(line, col, 3);
        set_color(2);
        drawn_line = line, drawn_col = col;
        mouse_show_ptr();
    }
    void redraw() {
        show_grad_points();
        set_color(24);
        out_float(52, screen_row(ZERO_LINE), blank_value, value_format);
        // The fresh table has no highlight, so follow must paint the cursor cell again even if it
        // has not moved.
        drawn_line = 0;
    }
    void beyond_table() { message_time(msg_table[1]); }

    // A new record with its concentration and peak not set.
    static void unset_record() {
        // Until a concentration is typed in, is_grad_point turns the record down and it stays out
        // of the line.
        putF(GP_CONC, NO_VALUE_F);
        putF(GP_PEAK, NO_VALUE_F);
    }

    void clear_all() {
        short_sound();
        // Any answer but the second button leaves the file as it is.
        if (message_box(msg_table[26], 2, button_list + 1) != 2) return;
        zap();
        window_first_rec = 1;
        redraw();
        line = ZERO_LINE;
    }
    void insert() {
        if (!on_point()) return;
        // Showing a page moves the current record, so each edit goes to its own record first.
        // unset_record writes to the current one and therefore has to come before redraw.
        go_to(record());
        insert_blank();
        unset_record();
        redraw();
    }
    void remove() {
        if (line != ZERO_LINE && !on_point()) return;
        short_sound();
        if (message_box(msg_table[2], 2, button_list + 1) != 2) return;
        if (line == ZERO_LINE) {
            // The zero line cannot be removed, so deleting it sets its value back to 0.
            blank_value = 0.0f;
        } else {
            go_to(record());
            erase();
        }
        redraw();
    }
    void up() {
        if (line > 2) {
            line--;
        } else if (line == 2) {
            // The zero line can be reached only from the first page; on later pages the window
            // moves up by one record instead.
            if (window_first_rec == 1) {
                line = ZERO_LINE;
            } else {
                window_first_rec--;
                redraw();
            }
        }
    }
    void down() {
        // The cursor may rest on the first empty line, where typing adds a point, but not below
        // it.
        if (line == first_empty()) {
            beyond_table();
            return;
        }
        line++;
        if (line > LAST_LINE) {
            line = LAST_LINE;
            window_first_rec++;
            redraw();
        }
        limit();
    }
    void page_up() {
        if (window_first_rec == 1) return;
        window_first_rec -= PAGE_POINTS;
        // A page that starts at record 6 would go to -4, so it stops at 1.
        if (window_first_rec < 1) window_first_rec = 1;
        redraw();
    }
    void page_down() {
        if (bracketing) return;
        if (window_rows != PAGE_POINTS) {
            beyond_table();
            return;
        }
        window_first_rec += PAGE_POINTS;
        redraw();
        if (line == ZERO_LINE) line = 2;
        if (line > first_empty()) line = first_empty();
    }
    void click(int c, int row) {
        if (row < screen_row(ZERO_LINE) || row > screen_row(LAST_LINE)) return;
        if (c >= 45 && c <= 50)
            col = 1;
        else if (c >= 52 && c <= 58)
            col = 2;
        else
            return;
        // The reverse of screen_row. The row was checked above, so the line is within 1..11.
        line = row - 7;
        limit();
        if (line > first_empty()) {
            beyond_table();
            line = first_empty();
        }
        // Up and Down expect the zero line to be followed by record 1, so a click on it brings the
        // first page back.
        if (line == ZERO_LINE && window_first_rec != 1) {
            window_first_rec = 1;
            redraw();
        }
    }
    void edit(uint16_t key) {
        // Typing on the first empty line adds a record. redraw then counts it in window_rows, so
        // on_point holds below and the same key starts the entry. The second test leaves out a
        // full page, whose first empty line is off the table.
        if (line == first_empty() && line <= LAST_LINE) {
            append_blank();
            unset_record();
            redraw();
        }
        int row = screen_row(line);
        set_color(3);
        if (line == ZERO_LINE) {
            // Only the value column of the zero line can be edited; its concentration stays 0.
            if (col == 2) edit_float(52, row, &blank_value, value_format, key);
        } else if (on_point()) {
            int i = line - 2;
            go_to(record());
            if (col == 1) {
                edit_float(45, row, &row_conc[i], 6.4f, key);
                putF(GP_CONC, row_conc[i]);
            } else {
                edit_float(52, row, &row_value[i], value_format, key);
                // The value goes to the field that show_grad_points and the line fit read, so
                // table, file and graph agree.
                putF(grad_value_field(), row_value[i]);
            }
        }
        // edit_float has drawn over the cell, so follow has to paint it again.
        drawn_line = 0;
    }
};

}  // namespace

// Needs the point file open in the current area. Reads one page into the shared row arrays and
// counts the records found; the editor relies on that count for its limits.
void show_grad_points() {
    set_color(2);
    window_rows = 0;
    int32_t n = rec_count();
    int16_t field = grad_value_field();
    for (int i = 0; i < PAGE_POINTS; i++) {
        int32_t rec = window_first_rec + i;
        if (rec > n) {
            // Rows past the end of the file are filled as well, so the first empty line shows
            // empty values and not those of an earlier page. They keep their record number.
            row_conc[i] = row_value[i] = NO_VALUE_F;
        } else {
            go_to(rec);
            getF(GP_CONC, &row_conc[i]);
            getF(field, &row_value[i]);
            window_rows++;
        }
        int row = screen_row(i + 2);
        out_int(40, row, (int16_t)rec, 3);
        out_float(45, row, row_conc[i], 6.4f);
        out_float(52, row, row_value[i], value_format);
    }
}

void edit_grad_points() {
    bar_draw(editor_keys);
    window_first_rec = 1;
    show_grad_points();
    editor e;
    for (;;) {
        e.follow();
        int cc, cr;
        uint16_t key = next_key(editor_keys, true, &cc, &cr);
        if (cr) e.click(cc, cr);
        switch (key) {
            case 0: break;
            case KEY_ESC:
                bar_press(editor_keys, KEY_ESC);
                // Takes the highlight off, as the table stays on the screen after the editor ends.
                e.draw_cell(e.line, e.col, e.line == ZERO_LINE ? 24 : 2);
                return;
            case KEY_F1: help(" grad2"); break;
            case KEY_F2: e.clear_all(); break;
            case KEY_INS: e.insert(); break;
            case KEY_DEL: e.remove(); break;
            case KEY_LEFT:
            // Two columns, so both arrows do the same: 3 - 1 = 2 and 3 - 2 = 1.
            case KEY_RIGHT: e.col = 3 - e.col; break;
            case KEY_UP: e.up(); break;
            case KEY_DOWN: e.down(); break;
            case KEY_PGUP: e.page_up(); break;
            case KEY_PGDN: e.page_down(); break;
            default: e.edit(key); break;
        }
    }
}

void grad_graph_window(const current_sample& sample) {
    table_frame();
    set_color(17);
    clear_window(1, 20, 48, 25);
    // Draws first, because it also fits the line; when that fails there is nothing to show and the
    // window ends at once.
    if (grad_graph(sample.value, sample.conc) != 0) {
        bar_press(window_keys, KEY_ESC);
        return;
    }
    char name[32];
    current_grad_file(name, sizeof name);
    const int16_t slot = sample.slot;
    // A slot outside the table means no sample row: the code is not shown and sample_value stays
    // NO_VALUE_F.
    const bool shown = slot >= 0 && slot < TABLE_SLOTS;
    float sample_value = NO_VALUE_F;
    {
        table_scope points(name, AREA_SCREEN);
        window_heading();
        bar_draw(window_keys);
        if (shown) {
            set_color(2);
            out_text(15, 4, "ШИФР ПРОБЫ:");
            set_color(14);
            char code[11];
            memcpy(code, row_shifr[slot], 10);
            code[10] = 0;
            out_text(27, 4, code);
            // Has to be read before show_grad_points below, which fills row_value with the points
            // and overwrites the sample's row.
            sample_value = row_value[slot];
        }
        window_first_rec = 1;
        show_grad_points();
    }

    for (;;) {
        int cc, cr;
        uint16_t key = next_key(window_keys, false, &cc, &cr);
        switch (key) {
            case KEY_ESC: bar_press(window_keys, key); return;
            case KEY_F1:
                bar_press(window_keys, key);
                help(" grad0");
                break;
            case KEY_F2:
                bar_press(window_keys, key);
                hard_copy();
                break;
            case KEY_F3:
                bar_press(window_keys, key);
                {
                    // The inner block closes the file before grad_graph opens it again in the same
                    // area.
                    table_scope points(name, AREA_SCREEN);
                    edit_grad_points();
                }
                set_color(11);
                clear_window(2, 5, 38, 18);
                bar_draw(window_keys);
                // The line is fitted anew from the edited points, with the saved sample value. If
                // they no longer give a line, for instance after the table was cleared, the window
                // closes.
                if (grad_graph(sample_value, sample.conc) != 0) {
                    bar_press(window_keys, KEY_ESC);
                    return;
                }
                break;
            default: break;
        }
    }
}
