// The atomizer temperature program screen.
#include "setup/tp_screen.h"

#include "records/records.h"

#include <cstdio>
#include <cstring>

#include "core/drives.h"
#include "core/filter.h"
#include "core/heating.h"
#include "core/list_window.h"
#include "core/link.h"
#include "core/monitor.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "core/tp_table.h"
#include "db.h"
#include "measure/multiple.h"
#include "measure/series.h"
#include "pc.h"
#include "toolkit.h"

// Both members count from 1, while the tp_table arrays count from 0: cursor row 3 is entry 2, and
// column 3 is cell_col[2].
tp_cursor_t tp_cursor = {1, 1};

void reset_tp_screen() { tp_cursor = {1, 1}; }

namespace {

constexpr int FIRST_ROW = 9;  // screen row of window row 1
constexpr int COLUMNS = 7;

// A click takes the left labels' cells and one more, the inner cells of the right ones.
const bar_label legend_labels[] = {
    {1, 20, "F1-помощь             ", KEY_F1, 1, 23},
    {1, 21, "F2-работа с архивом   ", KEY_F2, 1, 23},
    {1, 22, "F3-очистить таблицу   ", KEY_F3, 1, 23},
    {1, 23, "F4-распечатать таблицу", KEY_F4, 1, 23},
    {1, 24, "F5-выполнить строку   ", KEY_F5, 1, 23},
    {1, 25, "F6-выполнить таблицу  ", KEY_F6, 1, 23},
    {24, 20, "Ins-вставить строку    ", KEY_INS, 25, 45},
    {24, 21, "Del-удалить строку     ", KEY_DEL, 25, 45},
    {24, 22, "F9-цикл атомиз. кюветы ", KEY_F9, 25, 45},
    {24, 23, "Esc-выход              ", KEY_ESC, 25, 45},
};
const key_bar legend = key_area_bar(legend_labels);

// Where each column's cell starts on the screen, and how wide it is.
const int cell_col[COLUMNS] = {8, 19, 27, 37, 44, 50, 56};
// Widths for typed numbers, used by edit_number for columns 1, 3 and 4; the other columns are
// switched by a key press instead of typed.
const int cell_width[COLUMNS] = {4, 1, 3, 2, 1, 1, 1};

// Gives the array behind a column, to be indexed with window row - 1. Column 7 has no case of its
// own and comes out of the default.
int16_t* column_of(int c) {
    switch (c) {
        case 1: return tp_table.temp;
        case 2: return tp_table.type;
        case 3: return tp_table.time;
        case 4: return tp_table.gas;
        case 5: return tp_table.after_sample;
        case 6: return tp_table.after_modifier;
        default: return tp_table.registration;
    }
}

// Turns a window row into a 1-based record number: with window_first_rec 11, row 3 is record 13.
int32_t record_of(int row) { return window_first_rec + row - 1; }

// atomizat.dtk in the screen's area while the editor runs; the work table's
// area current while it is closed for a measurement and when the editor ends.
void open_program() {
    select_area(AREA_SCREEN);
    open_db(PROGRAM_FILE);
}

// Leaves the work table's area current, so open_program must run again before the records of the
// program are read or written.
void close_program() {
    close_db_area(AREA_SCREEN);
    select_area(AREA_WORK_TABLE);
}
// True for rows that show a record. The row just after them, window_rows + 1, is not filled, yet
// the cursor may stand there and edit_cell appends a record for it.
bool filled(int row) { return row >= 1 && row <= window_rows; }

// Draws from tp_table, not from the file, so the entry must be up to date first. Slot 3 marks the
// cursor's cell and slot 2 the others; columns 5 to 7 share the default case because all three are
// yes/no flags.
void draw_cell(int row, int c, int slot) {
    int i = row - 1, y = row + FIRST_ROW - 1, x = cell_col[c - 1];
    set_color(slot);
    switch (c) {
        case 1: out_int(x, y, tp_table.temp[i], 4); break;
        case 2: out_text(x, y, label_of(heating_type_labels, 3, tp_table.type[i])); break;
        case 3: out_int(x, y, tp_table.time[i], 3); break;
        case 4: out_int(x, y, tp_table.gas[i], 2); break;
        default: out_text(x, y, label_of(done_labels, 2, column_of(c)[i])); break;
    }
}

// The number in front is the record number, so it goes on counting when the window scrolls. Rows
// past the end get a blank number and the empty values that tp_display put into their entries.
void draw_row(int row) {
    int y = row + FIRST_ROW - 1;
    set_color(2);
    if (filled(row))
        out_int(3, y, (int16_t)record_of(row), 2);
    else
        out_text(3, y, "  ");
    for (int c = 1; c <= COLUMNS; c++) draw_cell(row, c, row == tp_cursor.row && c == tp_cursor.col ? 3 : 2);
}

void draw_rows() {
    for (int r = 1; r <= TP_ROWS; r++) draw_row(r);
}

void show_cycles() {
    set_color(14);
    out_int(46, 3, tube_cycles, 3);
}

void empty_notice() { message_time(msg_table[1]); }

// ---------------------------------------------------------------------------
// Cell edits
// ---------------------------------------------------------------------------

// A number cell edited from key k; a value outside lo..hi is refused with the
// box and the cell emptied. An empty cell below row 1 starts from the row above.
void edit_number(int row, int c, uint16_t k, int16_t lo, int16_t hi, const char* refusal) {
    int i = row - 1;
    int16_t* v = column_of(c);
    // The row above is looked up in tp_table, so window row 1 has nothing to copy from even when
    // the file holds an earlier record.
    if (v[i] < empty_int && row > 1) v[i] = v[i - 1];
    set_color(3);
    edit_int(cell_col[c - 1], row + FIRST_ROW - 1, &v[i], cell_width[c - 1], k);
    // NO_VALUE is let through before the range is tested, so a cell left empty raises no box. With
    // lo 0, a time of -1 is refused and the cell becomes empty.
    if (v[i] != NO_VALUE && (v[i] < lo || v[i] > hi)) {
        message_box(refusal, 1, button_list);
        v[i] = NO_VALUE;
    }
}

// Changes the entry and the screen but not the record; edit_cell writes the whole row to the file
// afterwards.
void clear_registration(int row) {
    tp_table.registration[row - 1] = 0;
    draw_cell(row, 7, row == tp_cursor.row && tp_cursor.col == 7 ? 3 : 2);
}

// The registration flag set on row: it is the one hold step of the program
// without the after-dose flags; every other record loses the flag.
void set_registration(int row) {
    // Works on two levels: the window's entries in tp_table, then the records of the file. The
    // row's own record is skipped here and left to edit_cell, which writes it once this returns.
    int i = row - 1;
    set_color(2);
    clear_window(56, FIRST_ROW, 57, FIRST_ROW + TP_ROWS - 1);
    tp_table.after_sample[i] = tp_table.after_modifier[i] = 0;
    tp_table.type[i] = HT_HOLD;
    for (int r = 1; r <= TP_ROWS; r++)
        if (r != row) tp_table.registration[r - 1] = 0;
    // The flag may sit on a record outside the window: with window_first_rec 11, a flag on record
    // 3 has no entry in tp_table and is found by this pass alone. A record is written only if it
    // carries the flag.
    int32_t n = rec_count();
    for (int32_t rec = 1; rec <= n; rec++) {
        if (rec == record_of(row)) continue;
        go_to(rec);
        int16_t f = 0;
        getN(TP_F_REGISTRATION, &f);
        if (f) putN(TP_F_REGISTRATION, 0);
    }
    // Type and both after-dose flags were changed above, so they are drawn again. Slot 2 is right
    // for them because the cursor stands in column 7 when this is called.
    for (int c : {2, 5, 6}) draw_cell(row, c, 2);
    for (int r = 1; r <= TP_ROWS; r++) draw_cell(r, 7, r == tp_cursor.row && tp_cursor.col == 7 ? 3 : 2);
}

void edit_cell(uint16_t k) {
    int row = tp_cursor.row, c = tp_cursor.col, i = row - 1;
    // A key on the row after the last record creates that record. With 4 records shown from record
    // 1, row 5 becomes record 5. Appending at the end of the file fits record_of(row) because a
    // window with a free row already reaches the file's end.
    if (row == window_rows + 1) {
        append_blank();
        tp_empty_row(i);
        tp_write_record(i);
        window_rows++;
        draw_row(row);
    }
    // Catches a cursor still lower than the append row, which can happen after archive_menu has
    // loaded a shorter table without moving the cursor.
    if (!filled(row)) return;
    switch (c) {
        case 1:
            edit_number(row, c, k, TP_TEMP_MIN, TP_TEMP_MAX, "Диапазон изменения температуры 40-3070 град.");
            break;
        case 2: {
            int16_t& t = tp_table.type[i];
            // Steps through hold, ramp, none and back to hold; a value that is neither hold nor
            // ramp also becomes hold.
            t = t == HT_HOLD ? HT_RAMP : t == HT_RAMP ? HT_NONE : HT_HOLD;
            // A registration step has to be a hold step, so leaving hold drops the flag.
            if (t != HT_HOLD && tp_table.registration[i]) clear_registration(row);
            break;
        }
        case 3: edit_number(row, c, k, 0, TP_TIME_MAX, "Диапазон изменения времени 0-999 c"); break;
        case 4: edit_number(row, c, k, 0, TP_GAS_MAX, "Диапазон изменения 0-30"); break;
        case 5:
        case 6: {
            int16_t& f = column_of(c)[i];
            f = f ? 0 : 1;
            // The after-dose flags and registration exclude each other: setting one here removes
            // registration, and set_registration clears both of these in turn.
            if (f && tp_table.registration[i]) clear_registration(row);
            break;
        }
        default:
            tp_table.registration[i] = tp_table.registration[i] ? 0 : 1;
            if (tp_table.registration[i]) set_registration(row);
            break;
    }
    // set_registration may have moved the current record through the whole file, so the row's
    // record is selected again before it is written.
    go_to(record_of(row));
    tp_write_record(i);
    draw_cell(row, c, 3);
}

// ---------------------------------------------------------------------------
// Runs from the editor
// ---------------------------------------------------------------------------

// The six settings a measurement from this screen changes.
struct run_settings {
    int16_t graph, atomizer, dosing, quantity, delay, time;
    // The fields hold nothing until save() has run, so it must come before the settings are
    // changed and before restore().
    void save() {
        graph = param[P_GRAPH], atomizer = param[P_ATOMIZER], dosing = param[P_DOSING];
        quantity = param[P_QUANTITY], delay = param[P_DELAY], time = param[P_TIME];
    }
    void restore() const {
        param[P_GRAPH] = graph, param[P_ATOMIZER] = atomizer, param[P_DOSING] = dosing;
        param[P_QUANTITY] = quantity, param[P_DELAY] = delay, param[P_TIME] = time;
    }
};

// Work-table slot 14 measured as an analysed sample of one dose with one
// measurement, in optical density, in the furnace, dosed by hand, from no delay
// over `seconds`. The caller has set the source of the measurement.
void measure_scratch_row(int16_t seconds) {
    // The slot is emptied first, so nothing from an earlier measurement in it carries over into
    // this one. The six settings stay changed on return; both callers save them beforehand,
    // restore them afterwards and draw the status panel again.
    fill_empty_row(SCRATCH_SLOT);
    row_type[SCRATCH_SLOT] = SOL_SAMPLE;
    row_count[SCRATCH_SLOT] = 1;
    // One dose, given by hand at the dosing prompt.
    row_doses[SCRATCH_SLOT] = 1;
    param[P_DELAY] = 0;
    param[P_TIME] = seconds;
    param[P_QUANTITY] = 0;
    param[P_ATOMIZER] = 0;
    param[P_DOSING] = 1;
    param[P_GRAPH] = 1;
    show_status_panel();
    show_screen_title(2);
    // The processing mode is not among the six settings replaced here, so the analyst's own choice
    // decides which measuring routine runs.
    if (param[P_PROCESSING] == 3)
        measure_multiple(SCRATCH_SLOT);
    else
        measure_series(SCRATCH_SLOT);
    filter_reset();
    draw_signal_window();
}

// Returns false so that row_fit can show the reason and fail in one statement.
bool refuse(const char* text) {
    message_box(text, 1, button_list);
    return false;
}

// The cursor row fit to run; a negative gas flow becomes 0.
bool row_fit(int row) {
    // The checks stop at the first failure, so one box appears at a time. They read tp_table,
    // which must match the record of the row.
    int i = row - 1;
    if (tp_table.temp[i] < TP_TEMP_MIN || tp_table.temp[i] > TP_TEMP_MAX)
        return refuse("Неправильно задана температура в таблице атомизатора!");
    if (tp_table.type[i] == HT_NONE) return refuse("Неправильно задан вид нагрева в таблице атомизатора!");
    if (tp_table.time[i] < 0 || tp_table.time[i] > TP_TIME_MAX)
        return refuse("Неправильно задано время нагрева в таблице атомизатора!");
    if (tp_table.gas[i] > TP_GAS_MAX) return refuse("Неправильно задан расход газа в таблице атомизатора!");
    // Gas has no lower limit among the refusals because a negative value is mended here, in the
    // entry and in the record alike, so that a later reading of the file gives the same 0. The
    // record is touched only if the row has one.
    if (tp_table.gas[i] < 0 && filled(row)) {
        tp_table.gas[i] = 0;
        go_to(record_of(row));
        putN(TP_F_GAS, 0);
    }
    return true;
}

void redraw_editor() {
    tp_table_display();
    tp_display();
}

// Runs the cursor's step alone. A step without registration is just heated; a registration step
// goes through a complete measurement, for which atomizat.dtk is cut down to this one step for a
// while.
void run_row() {
    int row = tp_cursor.row, i = row - 1;
    if (!row_fit(row)) return;
    const int32_t rec = record_of(row);
    // A ramp starts from the temperature of the step before it: for record 5 that is record 4, and
    // record 1 starts from TP_TEMP_MIN. It is read from the file because the step before window
    // row 1 has no entry in tp_table.
    int16_t start = TP_TEMP_MIN;
    if (rec > 1 && rec - 1 <= rec_count()) {
        go_to(rec - 1);
        getN(TP_F_TEMP, &start);
    }
    const bool registration = tp_table.registration[i] != 0;
    // The row becomes entry 0, the step a heating call runs.
    tp_table.temp[0] = tp_table.temp[i], tp_table.type[0] = tp_table.type[i], tp_table.time[0] = tp_table.time[i];
    tp_table.gas[0] = tp_table.gas[i], tp_table.after_sample[0] = tp_table.after_sample[i];
    tp_table.after_modifier[0] = tp_table.after_modifier[i], tp_table.registration[0] = tp_table.registration[i];
    // A recorded step is measured after the balance check on both channels.
    if (registration && !check_balance()) return;
    source_override measuring(measuring_source());
    if (!registration) {
        filter_reset();
        draw_signal_window();
        registration_phase = 1;
        heat_start = 1;
        message_show(msg_table[45]);
        // A hold step is given its own temperature, a ramp the temperature it starts from. row_fit
        // has already turned away HT_NONE, so the else branch means a ramp.
        if (tp_table.type[0] == HT_HOLD)
            fast_heat(0, HEAT_LAST, tp_table.temp[0]);
        else
            slow_heat(0, HEAT_LAST, start);
        message_hide();
    } else {
        // The program waits in sv_atom.dtk while atomizat.dtk holds this step alone.
        close_db_area(AREA_SCREEN);
        // Parking must succeed before anything is emptied: on failure the function returns ahead
        // of zap(), which would otherwise wipe the program out of atomizat.dtk.
        if (!park_program()) {
            open_program();
            return;
        }
        open_program();
        zap();
        append_blank();
        // Entry 0 holds the step copied above, so the file now consists of this one record. It is
        // closed next, ahead of the measurement.
        tp_write_record(0);
        close_program();
        run_settings keep;
        keep.save();
        measure_scratch_row(tp_table.time[0]);
        keep.restore();
        show_status_panel();
        select_area(AREA_SCREEN);
        // The program goes back into place before atomizat.dtk is opened; redraw_editor then reads
        // the full table and not the single step.
        unpark_program();
        open_db(PROGRAM_FILE);
        redraw_editor();
    }
    // The override ends before the filter is reset and the signal window drawn, so both happen
    // under the source that was set before the run.
    measuring.restore();
    filter_reset();
    draw_signal_window();
    // Entry 0 belongs to window row 1 and was overwritten with the step; reading the window again
    // gives that row its own values back.
    tp_display();
}

// Runs the program as it stands in atomizat.dtk, so nothing is parked. The records are searched
// only for the measuring time, before the file is closed.
void run_program() {
    if (!check_balance()) return;
    source_override measuring(measuring_source());
    run_settings keep;
    keep.save();
    // The fallback when no registration step gives a time, read before measure_scratch_row
    // replaces P_TIME. With P_TIME 5, a flagged step of 3 s gives 3, and one of 0 s leaves 5.
    int16_t seconds = param[P_TIME];
    int32_t n = rec_count();
    for (int32_t rec = 1; rec <= n; rec++) {
        go_to(rec);
        int16_t flag = 0, time = 0;
        getN(TP_F_REGISTRATION, &flag);
        if (!flag) continue;
        getN(TP_F_TIME, &time);
        if (time > 0) seconds = time;
        // The first flagged record ends the search even if its time was not used.
        break;
    }
    close_program();
    measure_scratch_row(seconds);
    keep.restore();
    show_status_panel();
    // Opening comes before redraw_editor, whose tp_display reads the records from the current
    // area.
    open_program();
    redraw_editor();
    measuring.restore();
    draw_signal_window();
    tp_display();
}

// ---------------------------------------------------------------------------
// The other keys
// ---------------------------------------------------------------------------

void archive_menu() {
    static const char* const items[2] = {"Сохранить текущую таблицу в архиве", "Загрузить данные из архива        "};
    static const char* const helps[2] = {"atom 1", "atom 2"};
    int16_t choice = 1;
    menu(15, 10, 2, &choice, items, helps, nullptr);
    if (choice == 1) {
        // The window's place is put back after saving, so the editor shows the same rows whatever
        // save_atomizat does with these two variables.
        int32_t first = window_first_rec;
        int16_t rows = window_rows;
        save_atomizat();
        window_first_rec = first;
        window_rows = rows;
    } else if (choice == 2) {
        load_atomizat();
        // The loaded table may be shorter than the old one, so the window returns to record 1
        // instead of standing past the end.
        window_first_rec = 1;
        tp_display();
    }
}

void clear_program() {
    short_sound();
    // Only the answer 2 goes on; any other result leaves the program as it is.
    if (message_box(msg_table[8], 2, button_list + 1) != 2) return;
    zap();
    window_first_rec = 1;
    // With no records left, tp_display sets window_rows to 0 and row 1 becomes the row where the
    // next key press appends.
    tp_cursor.row = 1;
    tp_display();
}

void print_and_redraw() {
    page_line = 0;
    tp_table_print();
    set_color(17);
    // The whole 80 by 25 screen is wiped, so the title line, the status panel and the editor all
    // have to be drawn again.
    clear_window(1, 1, 80, 25);
    show_title_line();
    show_status_panel();
    redraw_editor();
}

void insert_row() {
    // On the free row after the last record Ins does nothing; a record is created there by editing
    // a cell.
    if (!filled(tp_cursor.row)) return;
    go_to(record_of(tp_cursor.row));
    insert_blank();
    // The new record is written with the values of an empty row, so tp_row_empty can recognise it
    // when tidy_program trims the end. The window is then read afresh because the records behind
    // it have moved.
    tp_empty_row(tp_cursor.row - 1);
    tp_write_record(tp_cursor.row - 1);
    tp_display();
}

void delete_row() {
    if (!filled(tp_cursor.row)) return;
    short_sound();
    if (message_box(msg_table[2], 2, button_list + 1) != 2) return;
    go_to(record_of(tp_cursor.row));
    erase();
    tp_display();
    // tp_display has just recounted window_rows. Deleting row 5 of 5 leaves 4 rows and puts the
    // cursor on row 4; deleting the last remaining row puts it on row 1.
    if (tp_cursor.row > window_rows) tp_cursor.row = (int16_t)(window_rows > 0 ? window_rows : 1);
}

void edit_cycles() {
    set_color(14);
    edit_int(46, 3, &tube_cycles, 3, KEY_ENTER);
    // A negative count becomes 0 with a notice. The count belongs to the installed cuvette and is
    // saved with the system settings, not in the program file.
    if (tube_cycles < 0) {
        tube_cycles = 0;
        message_time(msg_table[17]);
    }
    show_cycles();
    write_system_cfg();
}

// Moves inside the window first and scrolls by one record once row 1 is reached; on record 1 it
// does nothing.
void cursor_up() {
    if (tp_cursor.row > 1) {
        tp_cursor.row--;
    } else if (window_first_rec > 1) {
        window_first_rec--;
        tp_display();
    }
}

void cursor_down() {
    // The row after the last record is as far down as the cursor goes, since a record can be
    // appended there but not beyond it.
    if (tp_cursor.row == window_rows + 1) {
        empty_notice();
        return;
    }
    if (tp_cursor.row < TP_ROWS) {
        tp_cursor.row++;
    } else {
        // Scrolling can uncover the append row: with 10 records and the cursor on row 10, the
        // window moves to record 2, 9 rows are filled and row 10 stands for record 11.
        window_first_rec++;
        tp_display();
    }
}

void page_up() {
    if (window_first_rec <= 1) return;
    window_first_rec -= TP_ROWS;
    // A short step back stops at record 1: from 4 the subtraction gives -6, which becomes 1.
    if (window_first_rec < 1) window_first_rec = 1;
    tp_display();
}

void page_down() {
    // A window that is not full already shows the end of the file. With exactly 10 records the
    // page does turn: the window starts at 11, window_rows is 0 and the cursor goes to row 1,
    // ready to append record 11.
    if (window_rows != TP_ROWS) {
        empty_notice();
        return;
    }
    window_first_rec += TP_ROWS;
    tp_display();
    if (tp_cursor.row > window_rows + 1) tp_cursor.row = (int16_t)(window_rows + 1);
}

// The program as it is kept: registration rows are hold rows without the
// after-dose flags, and the empty rows at its end go.
void tidy_program() {
    int32_t n = rec_count();
    for (int32_t rec = 1; rec <= n; rec++) {
        go_to(rec);
        // Entry 0 serves as scratch space here, which spoils window row 1; the editor calls this
        // on its way out, when the rows are no longer needed.
        tp_read_record(0);
        if (!tp_table.registration[0]) continue;
        if (tp_table.type[0] != HT_HOLD) putN(TP_F_TYPE, HT_HOLD);
        if (tp_table.after_sample[0]) putN(TP_F_AFTER_SAMPLE, 0);
        if (tp_table.after_modifier[0]) putN(TP_F_AFTER_MODIFIER, 0);
    }
    // Goes backwards so that erasing a record does not renumber those still to be visited, and
    // stops at the first row with content. If records 3, 5 and 6 of 6 are empty, 6 and 5 go and 3
    // stays between its neighbours.
    for (int32_t rec = n; rec >= 1; rec--) {
        go_to(rec);
        tp_read_record(0);
        if (!tp_row_empty(0)) break;
        erase();
    }
}

// A change of the program written to atomizat.dtk: one that cannot be
// written (a full disk) is shown in its box, and the screen goes on with the
// file as it was.
template <typename F>
void program_change(F change) {
    try {
        // The scope lives inside the try block, so it has already ended when the handler runs and
        // reopens or reads the file.
        db_error_scope scope;
        change();
    } catch (const db_error& e) {
        message_box(e.what(), 1, button_list);
        // A negative handle means the area was left closed by the failure, so the file is opened
        // again; otherwise selecting the area is enough. tp_display then replaces tp_table and
        // window_rows, which may hold a change that never reached the file.
        if (db_areas[AREA_SCREEN].data_handle < 0)
            open_program();
        else
            select_area(AREA_SCREEN);
        tp_display();
    }
}

// A left click: the key of a legend label, or the cursor moved to a cell.
uint16_t left_click(int x, int y) {
    const int cw = char_w, ch = char_h;
    // Pixels are compared strictly on both sides, so a click exactly on the border between two
    // rows belongs to neither. The column test below works alike: with char_w 8, column 1 takes x
    // from 41 to 119.
    auto row_at = [&](int r) { return (r - 1) * ch < y && y < r * ch; };
    uint16_t key = bar_click(legend, x, y);
    static const int bounds[COLUMNS + 1] = {5, 15, 23, 34, 41, 47, 53, 59};
    for (int r = 1; r <= TP_ROWS; r++) {
        if (!row_at(r + FIRST_ROW - 1)) continue;
        for (int c = 0; c < COLUMNS; c++)
            if (bounds[c] * cw < x && x < bounds[c + 1] * cw) tp_cursor = {(int16_t)r, (int16_t)(c + 1)};
    }
    // A click may land on the append row but not below it: with 4 rows filled, row 5 is kept,
    // while row 8 sends the cursor back to row 4. The notice is left out when the click was on a
    // key label.
    if (tp_cursor.row > window_rows + 1) {
        tp_cursor.row = (int16_t)(window_rows > 0 ? window_rows : 1);
        if (!key) empty_notice();
    }
    delay(150);
    return key;
}

}  // namespace

// ---------------------------------------------------------------------------
// The screen
// ---------------------------------------------------------------------------

void tp_table_display() {
    show_screen_title(14);
    table_frame();
    bar_draw(legend);
    show_cycles();
    set_color(2);
    out_text(8, 3, "Цикл атомизации установленной кюветы:");
    out_text(2, 5, "Шаг Температ.   Вид   Время наг-  Газ   Вып.  Вып.  Реги-");
    out_text(2, 6, "     град.С   нагрева  рева,сек   л/ч   при   для   стр. ");
    out_text(2, 7, "    [40-3070]  [П/Б]   [0-999]   [0-30] конц. модиф сигн.");
    line_double(1, 4, 59, 4);
    line_double(1, 8, 59, 8);
    // These columns are also the first seven entries of bounds in left_click; change both
    // together, or clicks will pick a cell other than the one under the pointer.
    for (int c : {5, 15, 23, 34, 41, 47, 53}) line_single(c, 4, c, 19);
}

// Needs the program open in the current area. With 13 records and window_first_rec 11 it fills 3
// rows and empties 7. It also moves the current record, so callers use go_to again before they
// write.
void tp_display() {
    int32_t n = rec_count();
    window_rows = 0;
    for (int i = 0; i < TP_ROWS; i++) {
        int32_t rec = window_first_rec + i;
        if (rec <= n) {
            go_to(rec);
            tp_read_record(i);
            window_rows++;
        } else {
            tp_empty_row(i);
        }
    }
    draw_rows();
}

void tp_table_edit() {
    tp_table_display();
    window_first_rec = 1;
    open_program();
    tp_display();
    if (param[P_DOSING] == 0 && klv_homed == 0) {
        message_show(msg_table[12]);
        // The three drives are homed in this order, and the first failure skips the rest.
        // klv_homed then stays 0, so the next entry to the screen tries again.
        bool homed = init_sm_U() && init_sm_FT() && init_sm_L();
        message_hide();
        if (!homed) {
            close_program();
            return;
        }
        klv_homed = 1;
    }
    tp_cursor = {1, 1};
    draw_rows();

    for (;;) {
        int16_t got = monitor_signal(monitor_count);
        // MONITOR_ALT is turned into 0, which the loop treats as no key.
        uint16_t key = got == MONITOR_ALT ? 0 : (uint16_t)got;
        if (mouse_flag == 1) {
            int x = 0, y = 0;
            int b = mouse_press(&x, &y);
            if (b == 1) {
                uint16_t k = left_click(x, y);
                if (k) key = k;
                // A click that only moves the cursor gives no key, and the loop then skips the
                // draw_rows at its end, so the rows are drawn here.
                draw_rows();
            } else if (b == 2) {
                delay(150);
                key = KEY_ESC;
            } else if (b == 4) {
                key = KEY_F1;
            }
        }
        if (!key) {
            // Without the two-channel readings the monitor does not wait.
            if (signal_source != SOURCE_TWO_CHANNELS) wait_input();
            continue;
        }
        bar_press(legend, key);
        switch (key) {
            case KEY_F1: help("atomiz"); break;
            case KEY_F2: archive_menu(); break;
            case KEY_F3: program_change(clear_program); break;
            case KEY_F4: print_and_redraw(); break;
            case KEY_F5: run_row(); break;
            case KEY_F6: run_program(); break;
            case KEY_INS: program_change(insert_row); break;
            case KEY_DEL: program_change(delete_row); break;
            case KEY_F9: edit_cycles(); break;
            case KEY_ESC:
                // Tidying needs the file still open. A write error in it is shown and caught by
                // program_change, so the screen closes all the same.
                program_change(tidy_program);
                close_program();
                return;
            case KEY_UP: cursor_up(); break;
            case KEY_DOWN: cursor_down(); break;
            case KEY_PGUP: page_up(); break;
            case KEY_PGDN: page_down(); break;
            // Left and right wrap around the seven columns, while up and down stop at the ends of
            // the program.
            case KEY_RIGHT: tp_cursor.col = (int16_t)(tp_cursor.col < COLUMNS ? tp_cursor.col + 1 : 1); break;
            case KEY_LEFT: tp_cursor.col = (int16_t)(tp_cursor.col > 1 ? tp_cursor.col - 1 : COLUMNS); break;
            // Every key without a case of its own ends up here and is passed on, so that it can
            // start a number edit or switch a flag.
            default: program_change([key] { edit_cell(key); }); break;
        }
        draw_rows();
    }
}

// ---------------------------------------------------------------------------
// The printout
// ---------------------------------------------------------------------------

void tp_table_print() {
    int16_t mode = 0;
    FILE* out = select_output(&mode);
    // Without an output stream nothing is printed. Otherwise close_report receives the stream at
    // the end, so it is not closed here.
    if (!out) return;
    print_line(mode, out, " ");
    print_atomizer_table(mode, out);
    close_report(out, "Таблица температурных режимов атомизатора");
}
