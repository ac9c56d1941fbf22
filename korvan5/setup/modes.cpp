// The measurement modes screen.
#include "setup/modes.h"

#include "core/filter.h"
#include "core/monitor.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "db.h"
#include "measure/statistics.h"
#include "toolkit.h"

namespace {

// Edits the method's settings in place: set_modes keeps one selected item, moves it by arrows or
// clicks, and hands other keys to edit_selected. Numbers are typed into param or zero_level
// directly, while choices go through change_mode, which also adjusts settings that would no longer
// fit, after which redraw_values repaints what may have moved. The processing in force on entry is
// remembered, because leaving compares it with the current one to decide whether the work table's
// results are to be recalculated. Items are numbered 1..13, and item 12 exists only in
// concentration mode.
bool concentration() { return param[P_QUANTITY] == 1; }

// The next of n values; a stored value outside them starts again at 0.
int16_t step_value(int16_t v, int n) { return (int16_t)(v >= 0 && v < n - 1 ? v + 1 : 0); }

// Indexed by item number, so slot 0 stays null. The topics skip ust06: item 6 opens ust07 and item
// 13 opens ust14.
const char* const help_keys[MODE_ITEMS + 1] = {nullptr,  " ust01", " ust02", " ust03", " ust04", " ust05", " ust07",
                                               " ust08", " ust09", " ust10", " ust11", " ust12", " ust13", " ust14"};

// The key bar while the screen runs: the key bar area with only its two keys.
const bar_label bar_labels[] = {{1, 20, "F1-помощь", KEY_F1}, {1, 21, "Esc-выход", KEY_ESC}};
const key_bar modes_bar = key_area_bar(bar_labels);

// The unit cell (75, 10): the units in concentration mode, else the unit of
// an optical density (B, and Bs for the area) or nothing in emission.
void draw_unit_cell() {
    if (concentration()) {
        out_text(75, 10, label_of(units_labels, 2, param[P_UNITS]));
        return;
    }
    // Blanks wipe the previous unit first, since the texts differ in length; the second letter
    // then goes into the next column, making "Бс".
    out_text(75, 10, "     ");
    if (param[P_METHOD] == 0) {
        out_text(75, 10, "Б");
        if (param[P_PROCESSING] == 1) out_text(76, 10, "с");
    }
}

void draw_value(int item, int slot) {
    set_color(slot);
    switch (item) {
        case 1: out_text(66, 1, label_of(method_labels, 2, param[P_METHOD])); break;
        case 2: out_text(71, 2, label_of(atomizer_labels, 2, param[P_ATOMIZER])); break;
        case 3: out_text(73, 3, label_of(dosing_labels, 2, param[P_DOSING])); break;
        case 4: out_text(60, 4, label_of(quantity_labels, 3, param[P_QUANTITY])); break;
        case 5: out_text(60, 5, label_of(processing_labels, 4, param[P_PROCESSING])); break;
        case 6: out_int(78, 6, param[P_DELAY], 2); break;
        case 7: out_int(78, 7, param[P_TIME], 2); break;
        case 8: out_int(78, 8, param[P_SMOOTHING], 2); break;
        case 9: out_int(78, 9, param[P_MEDIAN], 2); break;
        case 10: draw_unit_cell(); break;
        case 11: out_text(77, 11, label_of(yes_no_labels, 2, param[P_GRAPH])); break;
        case 12:
            if (concentration()) out_text(66, 12, label_of(calibration_labels, 3, param[P_CALIBRATION]));
            break;
        case 13:
            out_float(74, 16, zero_level, 6.3f);
            if (slot == 16) {
                set_color(19);
                rect_box(60, 16, 80, 16);
            }
            break;
        default: break;
    }
}

// The values a change may pull along, the selected one highlighted; the
// calibration line of row 12 and the table header follow the settings.
void redraw_values(int selected) {
    set_color(15);
    // Row 12 is wiped even when nothing follows, so the calibration line disappears on leaving
    // concentration mode.
    clear_window(60, 12, 79, 12);
    if (concentration()) out_text(60, 12, "Метод");
    // These are the items change_mode can alter as a side effect, plus calibration. Item 11
    // changes only when it is itself selected, and set_modes repaints the selected item after each
    // edit.
    for (int item : {1, 2, 3, 4, 5, 10, 12}) draw_value(item, item == selected ? 16 : 22);
    if (redraw_mode == REDRAW_NORMAL) {
        set_color(2);
        show_value_header();
    }
}

// Edits a whole-number item until its value is in lo..hi.
void edit_item(int16_t* value, int row, uint16_t key, int lo, int hi, const char* range_text) {
    edit_int(78, row, value, 2, key);
    while (*value < lo || *value > hi) {
        message_box(range_text, 1, button_list);
        // The first edit starts with the key the user pressed, a repeated one with Enter. There is
        // no way out of the loop until the value is in range.
        edit_int(78, row, value, 2, KEY_ENTER);
    }
}

void edit_selected(int item, uint16_t key) {
    set_color(22);
    switch (item) {
        case 6: edit_item(&param[P_DELAY], 6, key, 0, 99, msg_table[9]); break;
        case 7: edit_item(&param[P_TIME], 7, key, 1, 99, msg_table[10]); break;
        case 8:
            edit_item(&param[P_SMOOTHING], 8, key, 1, 50, msg_table[44]);
            filter_reset();
            break;
        case 9:
            edit_item(&param[P_MEDIAN], 9, key, 1, 50, msg_table[44]);
            filter_reset();
            break;
        case 13: edit_float(74, 16, &zero_level, 6.3f, key); break;
        default:
            change_mode(item);
            redraw_values(item);
            break;
    }
}

bool table_empty() {
    // The work table stays selected after the call, so the current area changes even when the
    // answer is only read.
    select_area(AREA_WORK_TABLE);
    return rec_count() == 0;
}

// Esc or Tab: the results recalculated for a new processing when the analyst
// agrees, else the old processing back.
void leave(int16_t old_processing) {
    const int16_t now = param[P_PROCESSING];
    // Processings 2 and 3 count as one kind here: a switch between them asks nothing and leaves
    // the results as they are.
    const bool means = (now == 2 || now == 3) && (old_processing == 2 || old_processing == 3);
    // The order matters: table_empty selects the work table, and it is reached only when the other
    // tests have passed, so a light-filter caller keeps its own area.
    if (now != old_processing && screen_context != CTX_LIGHT_FILTER && !means && !table_empty()) {
        if (message_box("Таблица будет пересчитана в соответствии с новым параметром! Ok?", 2, button_list + 1) ==
            2) {
            select_area(AREA_WORK_TABLE);
            recalc_results();
        } else {
            // Going back to 3 would clash with concentration, so 2 is taken instead: entered with
            // 3, changed to 1 and to concentration, then refused, the processing ends as 2.
            param[P_PROCESSING] = concentration() && old_processing == 3 ? 2 : old_processing;
            show_status_panel();
        }
    }
    // The mean of multiple recordings gives no concentration.
    if (param[P_PROCESSING] == 3 && concentration()) {
        param[P_QUANTITY] = 0;
        set_color(15);
        clear_window(60, 12, 79, 12);
        out_text(60, 4, label_of(quantity_labels, 3, param[P_QUANTITY]));
        set_color(22);
        draw_unit_cell();
    }
}

}  // namespace

void change_mode(int item) {
    switch (item) {
        case 1:
            param[P_METHOD] = step_value(param[P_METHOD], 2);
            // Quantity 0 belongs to method 0 and quantity 2 to method 1, while concentration (1)
            // goes with both. Method 0 with quantity 0 therefore steps to method 1 with quantity
            // 2; case 4 keeps the same pairing from the other side.
            if (param[P_METHOD] == 0 && param[P_QUANTITY] == 2) param[P_QUANTITY] = 0;
            if (param[P_METHOD] == 1 && param[P_QUANTITY] == 0) param[P_QUANTITY] = 2;
            break;
        case 2:
            param[P_ATOMIZER] = step_value(param[P_ATOMIZER], 2);
            // Each atomizer brings its own default when the processing does not suit it: 2 or 3
            // falls to 0 with units 0, and under atomizer 1 a processing of 0 or 1 becomes 2 with
            // units 1.
            if (param[P_ATOMIZER] == 0 && (param[P_PROCESSING] == 2 || param[P_PROCESSING] == 3)) {
                param[P_PROCESSING] = 0;
                param[P_UNITS] = 0;
            }
            if (param[P_ATOMIZER] == 1) {
                if (param[P_PROCESSING] == 0 || param[P_PROCESSING] == 1) {
                    param[P_PROCESSING] = 2;
                    param[P_UNITS] = 1;
                }
                if (param[P_DOSING] == 0) param[P_DOSING] = 1;
            }
            break;
        case 3:
            // Dosing can be toggled with atomizer 0 only; choosing atomizer 1 has already moved a
            // 0 to 1.
            if (param[P_ATOMIZER] == 0) param[P_DOSING] = step_value(param[P_DOSING], 2);
            break;
        case 4:
            param[P_QUANTITY] = step_value(param[P_QUANTITY], 3);
            if (param[P_QUANTITY] == 2 && param[P_METHOD] == 0) param[P_METHOD] = 1;
            if (param[P_QUANTITY] == 0 && param[P_METHOD] == 1) param[P_METHOD] = 0;
            break;
        // Atomizer 0 steps through 0..2, atomizer 1 through 0..3, so the multiple mean is offered
        // only with the latter.
        case 5: param[P_PROCESSING] = step_value(param[P_PROCESSING], param[P_ATOMIZER] == 0 ? 3 : 4); break;
        case 10:
            if (concentration()) param[P_UNITS] = step_value(param[P_UNITS], 2);
            break;
        case 11: param[P_GRAPH] = step_value(param[P_GRAPH], 2); break;
        case 12:
            if (concentration()) {
                param[P_CALIBRATION] = step_value(param[P_CALIBRATION], 3);
            }
            break;
        default: break;
    }
}

int next_mode_item(int from, int step) {
    int item = from + step;
    // The hidden item is passed in the direction of travel: 11 goes down to 13, and 13 goes up to
    // 11. The wrap comes after it, so 1 goes up to 13 and 13 down to 1.
    if (item == 12 && !concentration()) item += step;
    if (item < 1) item = MODE_ITEMS;
    if (item > MODE_ITEMS) item = 1;
    return item;
}

void show_modes_bar() { bar_draw(modes_bar); }

int mode_item_at(int x, int y, uint16_t* key) {
    const int cw = char_w, ch = char_h;
    // Rows count from 1, while x0 is the column before the zone: {6, 77, 79} takes columns 78 and
    // 79, where draw_value prints the delay. Pixels on the outer edges belong to no zone.
    auto at = [&](int row, int x0, int x1) { return (row - 1) * ch < y && y < row * ch && x0 * cw < x && x < x1 * cw; };
    *key = bar_click(modes_bar, x, y);
    struct zone {
        int row, x0, x1, item;
    };
    static const zone zones[] = {{1, 65, 78, 1},  {2, 70, 75, 2},  {3, 72, 79, 3},  {4, 59, 79, 4},
                                 {5, 59, 75, 5},  {6, 77, 79, 6},  {7, 77, 79, 7},  {8, 77, 79, 8},
                                 {9, 77, 79, 9},  {10, 74, 79, 10}, {11, 76, 79, 11}, {12, 65, 79, 12},
                                 {16, 73, 78, 13}};
    for (const zone& z : zones) {
        if (!at(z.row, z.x0, z.x1)) continue;
        if (z.item == 12 && !concentration()) return 0;
        return z.item;
    }
    return 0;
}

void set_modes() {
    // Taken before any edit, as the leave step needs the processing the table's results were made
    // with.
    const int16_t old_processing = param[P_PROCESSING];
    int selected = 1, shown = 0;
    for (;;) {
        if (selected != shown) {
            if (shown) draw_value(shown, 22);
            draw_value(selected, 16);
            shown = selected;
        }
        uint16_t key = (uint16_t)monitor_signal(10);
        if (key == (uint16_t)MONITOR_ALT) key = 0;
        if (mouse_flag == 1) {
            int x = 0, y = 0;
            int b = mouse_press(&x, &y);
            if (b == 1) {
                uint16_t label_key = 0;
                int item = mode_item_at(x, y, &label_key);
                if (item) selected = item;
                // A left click replaces any key of this pass, with 0 when it missed the labels;
                // the item clicked is then highlighted on the next pass.
                key = label_key;
            }
            if (b == 2) key = KEY_ESC;
            if (b == 4) key = KEY_F1;
        }
        if (key == 0) continue;
        if (key == KEY_F1) {
            bar_press(modes_bar, KEY_F1);
            help(help_keys[selected]);
        } else if (key == KEY_UP || key == KEY_DOWN) {
            selected = next_mode_item(selected, key == KEY_UP ? -1 : 1);
        } else if (key == KEY_ESC || key == KEY_TAB) {
            bar_press(modes_bar, KEY_ESC);
            draw_value(selected, 22);
            leave(old_processing);
            return;
        } else {
            edit_selected(selected, key);
            // 0 matches no item, so the next pass repaints the selected value highlighted without
            // first drawing an old one as unselected.
            shown = 0;
        }
    }
}
