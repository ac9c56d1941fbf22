// The work table's row editing.
#include "screen/row_edit.h"

#include <cstring>

#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "db.h"
#include "measure/calibration.h"
#include "measure/row_measure.h"
#include "measure/row_runs.h"
#include "measure/run_graph.h"
#include "records/table_services.h"
#include "toolkit.h"

namespace {

// Record numbers start at 1 and page_first_rec is the record shown in row 1: with page_first_rec
// 14, row 3 is record 16.
int32_t record_of(int16_t row) { return page_first_rec + row - 1; }

void edit_cup(int16_t slot, int16_t y, uint16_t key) {
    // A buffer of its own: the template row's code stays as it is. A cup not
    // set is edited from blanks, as the table shows it.
    char buffer[8];
    snprintf(buffer, sizeof buffer, "%s", cup_text(row_cup[slot]));
    edit_string(5, y, buffer, 3, key);
    parse_cup(&row_cup[slot], buffer);
    // putN writes to the current record, so edit_cell selects the work table and goes to the row's
    // record before calling any cell editor.
    putN(TABL_CUP, row_cup[slot]);
}

// The standard number of a type 4 row: false after Esc.
bool ask_standard(int16_t* number) {
    saved_window rec;
    open_box(9, 20, 10, 52, 12, 54, 14, &rec);
    out_text(21, 11, "Введите номер град.раств.:");
    *number = 1;
    bool given = true;
    for (;;) {
        // A refused number stays in *number, so the field opens again with it; only Esc or a
        // number passing both checks ends the loop.
        if (edit_int(48, 11, number, 2, KEY_ENTER).key == KEY_ESC) {
            given = false;
            break;
        }
        if (*number < 1) {
            message_time(msg_table[20]);
            continue;
        }
        if (param[P_CALIBRATION] == CAL_BRACKETING && *number >= 3) {
            message_time("В методе ОХВАТ.РАСТВ. используется не больше 2-х растворов");
            continue;
        }
        break;
    }
    // The corners must match those given to open_box, which saved the screen beyond the frame, to
    // column 54 and row 14.
    restore_window(20, 10, 54, 14, &rec);
    return given;
}

void edit_type(int16_t slot, int16_t y) {
    static const char* const items[5] = {"  Анализируемый   ", "  Нулевой         ", "  Корректирующий  ",
                                         "  Градуировочный  ", "  Модификатор     "};
    static const char* const helps[5] = {"defaul", "defaul", "defaul", "defaul", "defaul"};
    int16_t choice = row_type[slot];
    menu(20, 4, 5, &choice, items, helps, "Тип раствора");
    // The menu position is stored as the type itself, so the items must stay in the order of the
    // SOL_ values. A choice outside 1..5 clears the type.
    row_type[slot] = choice >= 1 && choice <= 5 ? choice : (int16_t)SOL_NONE;
    set_color(2);
    // Columns 21 and 22 show the standard number; an old one would otherwise stay on the screen
    // after a change to another type.
    clear_window(21, y, 22, y);
    if (row_type[slot] == SOL_STANDARD) {
        int16_t number = 1;
        if (ask_standard(&number)) {
            row_std[slot] = number;
            set_color(2);
            digits_small = 1;
            out_int(21, y, number, number < 10 ? 1 : 2);
            digits_small = 0;
        } else {
            // Esc at the number drops the type too, so this menu leaves no standard without a
            // number.
            row_type[slot] = SOL_NONE;
            row_std[slot] = 0;
        }
    }
    set_color(2);
    putN(TABL_TYPE, row_type[slot]);
    putN(TABL_STANDARD, row_std[slot]);
}

// An empty dose, dose count or measurement count takes the row above's.
void from_row_above(int16_t* values, int16_t slot) {
    // Only the row directly above on the same page is looked at: slot 0 stays unset, and so does a
    // row whose neighbour is unset.
    if (values[slot] < -9 && slot > 0) values[slot] = values[slot - 1];
}

void edit_number(int16_t* values, int16_t slot, int col, int16_t y, uint16_t key, int16_t field) {
    from_row_above(values, slot);
    edit_int(col, y, &values[slot], 2, key);
    int16_t& v = values[slot];
    // Doses of 0 mean none and say nothing; a dose or count below 1 is wrong.
    bool wrong = field == TABL_DOSES ? v < 0 : v < 1;
    if (wrong) message_time(msg_table[17]);
    // Whatever is below 1 is stored as unset. A dose count of 0 gets there silently, a dose of 0
    // after the notice.
    if (v < 1) v = NO_VALUE;
    putN(field, v);
}

void edit_concentration(int16_t slot, int16_t y, uint16_t key) {
    const float kept = row_conc[slot] > NO_VALUE_F ? row_conc[slot] : NO_VALUE_F;
    edit_float(35, y, &row_conc[slot], 6.4f, key);
    // A typed 0 brings back the former concentration: 2.5 edited to 0 stays 2.5. In edit_result a
    // 0 clears the cell instead.
    if (row_conc[slot] == 0.0f) row_conc[slot] = kept;
    putF(TABL_CONC, row_conc[slot]);
}

void edit_result(float* values, int16_t slot, int col, int16_t y, uint16_t key, int16_t field) {
    edit_float(col, y, &values[slot], value_format, key);
    if (values[slot] == 0.0f) values[slot] = NO_VALUE_F;
    putF(field, values[slot]);
}

screen_change edit_mark(int16_t slot, uint16_t key) {
    // The low byte 2A is the asterisk, from the main keys or the keypad: it inverts the marks of
    // the whole table, while other keys flip this row's mark only.
    if (key != 0x092A && key != 0x372A) {
        row_accepted[slot] = (int16_t)(1 - row_accepted[slot]);
        putN(TABL_DONE, row_accepted[slot]);
        return CHANGED_NOTHING;
    }
    if (message_box("Инвертировать отметки о выполнении?", 2, button_list + 1) != 2) return CHANGED_NOTHING;
    for (go_top(); !eof(); skip(1)) {
        int16_t mark = 0;
        getN(TABL_DONE, &mark);
        putN(TABL_DONE, (int16_t)(1 - mark));
    }
    // The loop changed the records only; the row arrays still hold the old marks until the page is
    // read again.
    read_table_page();
    return CHANGED_ROWS;
}

}  // namespace

screen_change edit_cell(int16_t row, int16_t col, uint16_t key) {
    const int16_t slot = (int16_t)(row - 1), y = (int16_t)(row + 5);
    screen_change changed = CHANGED_NOTHING;
    select_area(AREA_WORK_TABLE);
    // This comes before go_to, because on the line after the last record there is no record to go
    // to yet.
    append_on_empty_line(slot);
    go_to(record_of(row));
    set_color(2);
    switch (col) {
        case 1: edit_cup(slot, y, key); break;
        case 2:
            row_sample_info(slot, key);
            // The record is chosen again so that the two writes below reach this row wherever
            // row_sample_info left the position.
            go_to(record_of(row));
            putStr(TABL_CODE, row_shifr[slot], 10);
            putF(TABL_DILUTION, row_dilution[slot]);
            break;
        case 3: edit_type(slot, y); break;
        case 4: edit_number(row_dose, slot, 24, y, key, TABL_DOSE); break;
        case 5: edit_number(row_doses, slot, 27, y, key, TABL_DOSES); break;
        case 6: edit_number(row_count, slot, 31, y, key, TABL_COUNT); break;
        case 7: edit_concentration(slot, y, key); break;
        case 8: edit_result(row_value, slot, 42, y, key, TABL_VALUE); break;
        case 9: edit_result(row_sko, slot, 50, y, key, TABL_SKO); break;
        case 10: changed = edit_mark(slot, key); break;
        default: break;
    }
    set_color(2);
    return changed;
}

screen_change insert_row(int16_t row) {
    if (row > page_rows) return CHANGED_NOTHING;
    const int16_t slot = (int16_t)(row - 1);
    // The slot serves as the buffer for the new record and loses the values of the row shown
    // there; read_table_page then fills the arrays afresh.
    fill_empty_row(slot);
    open_table_row(record_of(row), slot);
    read_table_page();
    return CHANGED_ROWS;
}

screen_change delete_row(int16_t* row) {
    if (*row > page_rows) return CHANGED_NOTHING;
    short_sound();
    if (message_box(msg_table[2], 2, button_list + 1) != 2) return CHANGED_NOTHING;
    delete_table_row(record_of(*row));
    read_table_page();
    // Deleting the last of 5 rows moves the cursor to row 4; with no rows left the next line keeps
    // it on row 1.
    if (*row > page_rows) *row = page_rows;
    if (*row < 1) *row = 1;
    return CHANGED_ROWS;
}

screen_change copy_row_above(int16_t row) {
    const int32_t r = record_of(row);
    // The test is on the record, not the screen row: row 1 of a later page still has a row above
    // it, which is why the source is read from the table and not from the arrays.
    if (r <= 1) return CHANGED_NOTHING;
    const int16_t slot = (int16_t)(row - 1);
    select_area(AREA_WORK_TABLE);
    go_to(r - 1);
    read_table_row(slot);
    memset(row_shifr[slot], ' ', 10);
    row_shifr[slot][10] = 0;
    row_conc[slot] = row_value[slot] = row_sko[slot] = NO_VALUE_F;
    row_accepted[slot] = 0;
    row_dilution[slot] = 1.0f;
    open_table_row(r, slot);
    read_table_page();
    return CHANGED_ROWS;
}

namespace {

// The value of a row less the blank, unless the row is done: a measured
// value has had its blank taken off already.
float less_blank(int16_t slot) {
    // With a blank of 0.05 a typed 0.30 becomes 0.25; accepting the row again leaves 0.25, since
    // it is then marked done.
    return row_accepted[slot] != 0 ? row_value[slot] : row_value[slot] - blank_value;
}

// A concentration for the row's value, below the limit by the main screen's rule.
void accept_sample(int16_t slot) {
    row_type[slot] = SOL_SAMPLE;
    row_value[slot] = less_blank(slot);
    // Cleared first, so that no earlier concentration remains when none is calculated below.
    row_conc[slot] = NO_VALUE_F;
    if (param[P_QUANTITY] == 1) {
        const float c = calc_concentration(row_value[slot]);
        if (c > -9.5f) row_conc[slot] = below_limit_store(BELOW_MAIN_SCREEN, c);
    }
    short_sound();
}

void accept_blank(int16_t slot) {
    // A negative blank counts as 0, as subtracting it would raise every later value.
    blank_value = row_value[slot] < 0.0f ? 0.0f : row_value[slot];
    switch (param[P_PROCESSING]) {
        case 0: blank_peak = blank_value; break;
        case 1: blank_area = blank_value; break;
        case 2: blank_mean = blank_value; break;
        default: break;
    }
    row_conc[slot] = param[P_QUANTITY] == 1 ? 0.0f : NO_VALUE_F;
    short_sound();
}

void accept_correcting(int16_t slot) {
    if (param[P_QUANTITY] != 1) {
        message_time(msg_table[24]);
        return;
    }
    // Without a given concentration there is no coefficient to find.
    if (row_conc[slot] < -9.5f) {
        message_box(msg_table[25], 1, button_list);
        return;
    }
    const float kept = k_conc;
    // The coefficient is neutral during the calculation, so that the ratio below is the whole new
    // coefficient: 10 given and 8 calculated make 1.25.
    k_conc = 1.0f;
    row_value[slot] = less_blank(slot);
    const float c = calc_concentration(row_value[slot]);
    if (c > 0.0f) {
        k_conc = row_conc[slot] / c;
        short_sound();
        return;
    }
    k_conc = kept;
    if (c == 0.0f) message_time(msg_table[23]);
}

void accept_standard(int16_t slot) {
    if (param[P_QUANTITY] != 1) {
        message_time(msg_table[24]);
        return;
    }
    // This refuses an unset concentration, which is negative, as well as zero.
    if (row_conc[slot] < 1e-05f) {
        message_box(msg_table[25], 1, button_list);
        return;
    }
    k_conc = 1.0f;
    row_value[slot] = less_blank(slot);
    select_area(AREA_SCREEN);
    open_grad_file();
    if (row_std[slot] < 1) row_std[slot] = 1;
    // Standard 1 may begin a new calibration: the question comes only when points exist, and any
    // answer but button 2 keeps them.
    if (row_std[slot] == 1 && rec_count() > 0 && message_box(msg_table[26], 2, button_list + 1) == 2) zap();
    const float v = row_value[slot];
    // A value accepted by hand is a single number, so it fills all three value fields of the
    // point.
    put_grad_point(row_std[slot], grad_point{row_conc[slot], v, v, v});
    close_db_area(AREA_SCREEN);
    select_area(AREA_WORK_TABLE);
    short_sound();
}

}  // namespace

void accept_row(int16_t row) {
    const int16_t slot = (int16_t)(row - 1);
    const int16_t type = row_type[slot];
    if (type == SOL_MODIFIER || type == SOL_AVERAGE) return;
    // A row without a value has nothing to accept.
    if (row_value[slot] <= -9.5f) {
        message_time(msg_table[7]);
        return;
    }
    switch (type) {
        case SOL_ZERO: accept_blank(slot); break;
        case SOL_CORRECTING: accept_correcting(slot); break;
        case SOL_STANDARD: accept_standard(slot); break;
        default: accept_sample(slot); break;
    }
    row_sko[slot] = NO_VALUE_F;
    // The mark is set only after the switch, because less_blank reads it to decide whether the
    // blank is still to be subtracted.
    row_accepted[slot] = 1;
    // accept_standard works in another area, so the area and record are chosen here, after the
    // switch, for the writes below.
    select_area(AREA_WORK_TABLE);
    go_to(record_of(row));
    putN(TABL_TYPE, row_type[slot]);
    putF(TABL_CONC, row_conc[slot]);
    putF(TABL_VALUE, row_value[slot]);
    putF(TABL_SKO, row_sko[slot]);
    putN(TABL_DONE, row_accepted[slot]);
    // These are the columns of the five fields just written: type, concentration, value, SKO and
    // mark.
    for (int col : {3, 7, 8, 9, 10}) show_table_cell(col, row);
}
