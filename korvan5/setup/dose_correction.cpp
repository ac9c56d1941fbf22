// Dose correction.
#include "setup/dose_correction.h"

#include <cmath>
#include <cstdio>

#include "core/dozator.h"
#include "core/drives.h"
#include "core/monitor.h"
#include "core/password.h"
#include "core/state.h"
#include "core/table_page.h"
#include "records/records.h"
#include "setup/automaton.h"
#include "toolkit.h"

namespace {

// Shows and edits the dose correction table: entries 1 to 20 of doz_table hold the volume actually
// taken for the nominal doses 5 to 100 ul in steps of 5. doz_table_edit runs the screen, polling
// the signal monitor for keys and then the mouse, and repaints the entries the cursor leaves and
// reaches. Edits go straight into doz_table, so giving them up on leaving means reading the table
// back with read_dozator. The correction switch lives only as long as one visit and starts
// switched on.
constexpr int FIRST_ROW = 9;     // screen row of entries 1 and 11
// A whole number kept in a table of floats, so it is rounded each time it is read.
constexpr int INSTRUMENT = 21;   // the entry that holds the instrument number

// Face 1 while the correction is on, 0 while it is off. A click on a label's
// row takes the columns up to 41; Esc, first, takes its own place on row 20.
const bar_label legend_labels[] = {
    {25, 20, "Esc-выход", KEY_ESC, 24, 33},
    {1, 20, "F1-помощь              ", KEY_F1, 1, 41},
    {1, 21, "F2-сохранить поправки  ", KEY_F2, 1, 41},
    {1, 22, "F3-провести дозирование", KEY_F3, 1, 41},
    {1, 23, "F4-отменить коррекцию  ", KEY_F4, 1, 41, 1},
    {1, 23, "F4-установить коррекцию", KEY_F4, 1, 41, 0},
    {1, 24, "F5-печать поправок     ", KEY_F5, 1, 41},
    {1, 25, "F6-номер прибора       ", KEY_F6, 1, 41},
};
const key_bar legend = key_area_bar(legend_labels, click_rule::cells);

// Two columns of ten: entries 1 and 11 both give row 9, entries 10 and 20 row 18.
int entry_row(int e) { return FIRST_ROW + (e - 1) % 10; }

// The nominal dose is computed from the entry number, not stored: entry 7 is 35 ul on the left,
// entry 14 is 70 ul on the right, where there is room for 100.
void show_entry(int e, int cursor) {
    int y = entry_row(e);
    set_color(SLOT_TEXT);
    if (e <= 10)
        out_int(8, y, (int16_t)(5 * e), 2);
    else
        out_int(35, y, (int16_t)(5 * e), 3);
    set_color(e == cursor ? SLOT_SELECTED : SLOT_TEXT);
    if (e <= 10)
        out_float(20, y, doz_table[e], 5.2f);
    else
        out_float(48, y, doz_table[e], 6.2f);
}

void show_state(int16_t correction) {
    set_color(SLOT_HIGHLIGHT);
    // The shorter word is padded to the length of the longer, which it would otherwise leave
    // partly visible.
    out_text(40, 3, correction ? "УСТАНОВЛЕНА" : "ОТМЕНЕНА   ");
    bar_show(legend, KEY_F4, correction);
}

void show_instrument() {
    set_color(SLOT_HIGHLIGHT);
    out_int(51, 4, (int16_t)round_long(doz_table[INSTRUMENT]), 3);
}

void display(int16_t correction, int cursor) {
    mouse_hide_ptr();
    table_frame();
    bar_draw(legend, correction);
    set_color(SLOT_HIGHLIGHT);
    out_text(5, 6, "Требуемый    Фактическ.     Требуемый    Фактическ.");
    out_text(5, 7, "обьем(мкл)   обьем(мкл)     обьем(мкл)   обьем(мкл)");
    set_color(SLOT_TEXT);
    line_double(1, 5, 59, 5);
    line_single(1, 8, 59, 8);
    line_single(16, 5, 16, 19);
    line_single(44, 5, 44, 19);
    line_double(30, 5, 30, 19);
    for (int e = 1; e <= 20; e++) show_entry(e, cursor);
    set_color(SLOT_HIGHLIGHT);
    out_text(6, 3, " КОРРЕКЦИЯ ДОЗЫ ОТБИРАЕМОЙ ПРОБЫ ");
    out_text(2, 4, "Таблица коррекции отбираемой пробы для прибора No ");
    show_instrument();
    show_state(correction);
    mouse_show_ptr();
}

// The whole screen again after the printout and its preview.
void redraw_screen(int16_t correction, int cursor) {
    // display draws just the table and its legend, so the title, the status panel and the signal
    // window are put back one by one.
    set_color(SLOT_AREA3);
    clear_window(1, 1, 80, 25);
    show_title_line();
    show_screen_title(7);
    display(correction, cursor);
    show_status_panel();
    draw_signal_window();
}

void edit_entry(int e, uint16_t key) {
    // Edited in a copy, so that a refused value leaves the entry as it was. The key that opened
    // the edit is passed on as its first input.
    float v = doz_table[e];
    if (e <= 10)
        edit_float(20, entry_row(e), &v, 5.2f, key);
    else
        edit_float(48, entry_row(e), &v, 6.2f, key);
    // Any number goes in, but only a number: nan or inf would leave every
    // corrected dose undefined.
    if (std::isfinite(v)) doz_table[e] = v;
}

// The instrument number; true when it was changed.
bool edit_instrument() {
    int16_t n = (int16_t)round_long(doz_table[INSTRUMENT]);
    const edit_end end = edit_int(51, 4, &n, 3, KEY_ENTER);
    // After Esc the number typed is dropped; the caller shows the stored one again.
    if (end.key == KEY_ESC || !end.changed) return false;
    doz_table[INSTRUMENT] = (float)n;
    return true;
}

// A left click: the key of a legend label, or the cursor on an entry.
uint16_t left_click(int x, int y, int* cursor) {
    // Pixels to cells counted from 1. Row 12 at column 50 puts the cursor on entry 14; at column
    // 20 on entry 4. Entries end at row 18 and the legend starts at row 20, so a click on an entry
    // returns no key.
    int col = x / char_w + 1, row = y / char_h + 1;
    uint16_t key = bar_click_cell(legend, col, row);
    if (row >= FIRST_ROW && row < FIRST_ROW + 10) {
        if (col >= 16 && col <= 29) *cursor = row - FIRST_ROW + 1;
        if (col >= 44 && col <= 58) *cursor = row - FIRST_ROW + 11;
    }
    return key;
}

}  // namespace

void doz_table_display(int16_t correction) { display(correction, 1); }

void doz_table_edit() {
    int16_t correction = 1;
    bool changed = false, allowed = false;
    int cursor = 1;
    display(correction, cursor);
    for (;;) {
        uint16_t key = (uint16_t)monitor_signal(monitor_count);
        if (key == (uint16_t)MONITOR_ALT) key = 0;
        int previous = cursor;
        int x = 0, y = 0;
        // The mouse is asked only when no key has come. Button 2 acts as Esc and button 4 as F1.
        switch (key ? 0 : mouse_press(&x, &y)) {
            case 1:
                key = left_click(x, y, &cursor);
                delay(150);
                break;
            case 2: key = KEY_ESC; break;
            case 4: key = KEY_F1; break;
            default: break;
        }
        if (key == KEY_ESC) break;
        // Everything but the printout is behind the service password, asked
        // once a visit.
        if (key != 0 && key != KEY_F5 && !allowed) {
            // A refused password ends the visit. Nothing can have been changed by then, as every
            // edit lies behind this test, so no question follows. Moving the cursor by mouse gives
            // no key and needs no password.
            if (!service_password_given()) break;
            allowed = true;
        }
        mouse_hide_ptr();
        switch (key) {
            case 0: break;
            case KEY_F1: help("kr_doz"); break;
            // changed stays set, so the question on leaving is asked even after F2.
            case KEY_F2: write_dozator(); break;
            // The nominal dose goes out, not the table value: entry 14 asks for 70 ul, and the
            // correction flag leaves the adjusting to dozir_sample, which can thus try edits not
            // yet saved.
            case KEY_F3: dozir_sample((int16_t)(5 * cursor), correction); break;
            case KEY_F4:
                correction = (int16_t)!correction;
                show_state(correction);
                break;
            case KEY_F5:
                doz_table_print();
                redraw_screen(correction, cursor);
                break;
            case KEY_F6:
                if (edit_instrument()) changed = true;
                show_instrument();
                break;
            case KEY_UP: cursor = cursor > 1 ? cursor - 1 : 20; break;
            case KEY_DOWN: cursor = cursor < 20 ? cursor + 1 : 1; break;
            case KEY_LEFT:
            // Both keys do the same, a hop to the other column in the same row: 3 to 13 and back.
            case KEY_RIGHT: cursor = cursor <= 10 ? cursor + 10 : cursor - 10; break;
            default:
                // Set before the edit, whatever its result, so any other key brings the question
                // on leaving.
                changed = true;
                edit_entry(cursor, key);
                break;
        }
        // The old entry is painted first in the plain colour, then the current one as selected;
        // when both are the same, this shows an edited value in its final form.
        if (key != 0 || cursor != previous) {
            show_entry(previous, cursor);
            show_entry(cursor, cursor);
        }
        mouse_show_ptr();
    }
    mouse_hide_ptr();
    if (changed) {
        if (message_box("Сохранить изменения?", 2, button_list + 1) == 2)
            write_dozator();
        else
            read_dozator();
    }
    message_time("Коррекция дозы установлена!");
    set_color(SLOT_AREA3);
    clear_window(1, 20, 48, 25);
    mouse_show_ptr();
}

void doz_table_print() {
    int16_t mode = 0;
    FILE* out = select_output(&mode);
    // With no output there is nothing to close, so the printout just ends.
    if (!out) return;
    // The line count is shared by the print routines and must start at 0 for each printout.
    page_line = 0;
    char line[160];
    print_line(mode, out, " ");
    snprintf(line, sizeof line, "Таблица коррекции отбираемой пробы для прибора No %d",
             (int)round_long(doz_table[INSTRUMENT]));
    print_line(mode, out, line);
    print_line(mode, out, "╔═══════════╤═════════════╦════════════╤════════════╗");
    print_line(mode, out, "║Требуемый  │ Фактическ.  ║  Требуемый │  Фактическ.║");
    print_line(mode, out, "║обьем(мкл) │ обьем(мкл)  ║  обьем(мкл)│  обьем(мкл)║");
    print_line(mode, out, "╟───────────┼─────────────╫────────────┼────────────╢");
    // Each printed row pairs entry i with entry i + 10: row 3 gives 15 ul from entry 3 and 65 ul
    // from entry 13. snprintf keeps a very large value within the line buffer.
    for (int i = 1; i <= 10; i++) {
        snprintf(line, sizeof line, "║    %2i     │    %5.2f    ║     %3i    │   %6.2f   ║", 5 * i,
                 (double)doz_table[i], 5 * i + 50, (double)doz_table[i + 10]);
        print_line(mode, out, line);
    }
    print_line(mode, out, "╚═══════════╧═════════════╩════════════╧════════════╝");
    print_line(mode, out, " ");
    close_report(out, "Таблица коррекции отбираемой пробы");
}
