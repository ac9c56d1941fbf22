// The stored results database and its browser.
//
// baza.dtk (core/tables/baza_table.h): the browser runs in the stored results'
// area with baza.ind open, so every position counts in date order.
#include "records/baza.h"

#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "core/tables/baza_table.h"
#include "db.h"
#include "records/input.h"
#include "records/samples.h"
#include "records/viewer.h"
#include "toolkit.h"

// The range holds dates as DD.MM.YYYY text, ten characters and a terminator. The two default
// values also stand for "no bound set": open_range, show_range_labels and set_srok compare the
// text with them, so a change here must be matched in OPEN_START and OPEN_END.
char srok_start[11] = "00.00.0000";
char srok_end[11] = "31.12.9999";
// Position in date order of the first record not before srok_start, 0 when there is none.
// Scrolling up and stepping back a page stop here; the end of the range is checked separately, as
// records are read.
int32_t srok_first_rec = 0;
baza_row baza_page[BAZA_ROWS];
// Position of the record in the top row of the page, counted from 1. Page row r shows record
// baza_first_rec + r - 1, so with 20 here the third row is record 22.
int32_t baza_first_rec = 1;
// Rows of baza_page that hold a record; the slots after them are blank. A count below BAZA_ROWS
// tells the scrolling keys that the range ends on this page.
int16_t baza_rows = 0;
baza_hook_table baza_hooks = {nullptr, nullptr, nullptr, nullptr};

namespace {

const char* const OPEN_START = "00.00.0000";
const char* const OPEN_END = "31.12.9999";
const char* const NO_DATA = "Нет данных для просмотра";

// The browser's cursor: page row 1..15, column 1..8; the cell drawn last.
int16_t cur_row = 1, cur_col = 1, drawn_row = 0, drawn_col = 0;

bool open_range() { return strcmp(srok_start, OPEN_START) == 0 && strcmp(srok_end, OPEN_END) == 0; }

void close_baza() { close_db_area(AREA_RESULTS); }

void no_data_box() { message_box(NO_DATA, 1, button_list); }

// A position past the last record means that nothing is dated srok_start or later: with 40 records
// an answer of 41 leaves srok_first_rec at 0. A nonzero result does not yet mean that the record
// lies before srok_end; read_baza_page finds that out.
void range_search() {
    srok_first_rec = 0;
    int32_t p = baza_first_not_before(srok_start);
    if (p <= rec_count()) srok_first_rec = p;
}

void empty_slot(baza_row* r) {
    memset(r->date, ' ', 10);
    r->date[10] = 0;
    memset(r->code, ' ', 10);
    r->code[10] = 0;
    r->element = 0;
    r->value = 0.0f;
    r->conc = 0.0f;
    r->units = 0;
    r->dilution = 1.0f;
    r->mark = 0;
}

// ---------------------------------------------------------------------------
// Saving
// ---------------------------------------------------------------------------

// The record at hand in the stored results' area gets the row's values.
void write_result(const char* code, float value, float conc, float dilution, int16_t mark) {
    // The stored results' area must be current and stand on the record to fill, either a fresh
    // blank one or the one found by find_today. Date, element and units come from the global
    // state, the rest from the arguments. The code is copied at the full size of the field, so its
    // buffer must be at least as long.
    baza_row r;
    memcpy(r.date, today, sizeof r.date);
    r.element = param[P_ELEMENT];
    memcpy(r.code, code, sizeof r.code);
    r.value = value;
    r.conc = conc;
    r.units = param[P_UNITS];
    r.dilution = dilution;
    r.mark = mark;
    baza_put(r);
}

// The first stored result of today with this element and code: its position,
// 0 when there is none.
int32_t find_today(const char* code) {
    int32_t n = rec_count();
    char d[11], c[11];
    // Date order lets the search start at today's first record and stop at the first other date.
    // The codes are compared over ten characters, which is why save_baza pads a short code with
    // blanks before it calls this.
    for (int32_t p = baza_first_not_before(today); p <= n; p++) {
        go_to(p);
        baza_read_date(d);
        if (compare_dates(d, today) != 0) break;
        int16_t element = 0;
        getN(BAZA_ELEMENT, &element);
        getStr(BAZA_CODE, c, sizeof c);
        if (element == param[P_ELEMENT] && memcmp(c, code, 10) == 0) return p;
    }
    return 0;
}

// The duplicate question: 1 overwrite, 2 skip, 3 stop the save.
int ask_duplicate(const char* code, const char* date) {
    char text[67];
    // The template is filled by position, one byte per character: the code goes to 16..25, the
    // element label to 39..40 and the date to 45..54. Changing the wording moves these gaps, and
    // the length of 66 with them.
    memcpy(text, "Данные с шифром            по элементу    на             уже есть!", 66);
    text[66] = 0;
    memcpy(text + 16, code, 10);
    memcpy(text + 39, label_of(element_table, 71, param[P_ELEMENT]), 2);
    memcpy(text + 45, date, 10);
    static const char* const buttons[3] = {"Перезаписать       ", "Не записывать      ", "Прервать сохранение"};
    return message_box(text, 3, buttons);
}

}  // namespace

void save_baza() {
    area_guard back;
    // Two areas are in use from here on: the loop walks the work table, while the search and the
    // writing need the stored results' area. Each pass that reaches the search must switch back
    // before eof and skip run again, or they would walk the results instead.
    open_baza();
    select_area(AREA_WORK_TABLE);
    go_top();
    const char* notice = "Проверка и запись информации.";
    message_show(notice);
    for (; !eof(); skip(1)) {
        int16_t type = 0, mark = 0;
        getN(TABL_TYPE, &type);
        getN(TABL_DONE, &mark);
        // Unmarked rows are passed over, and so are rows of types other than sample and average.
        if (mark == 0 || (type != SOL_SAMPLE && type != SOL_AVERAGE)) continue;
        char code[11];
        float conc = 0, value = 0, dilution = 0;
        getStr(TABL_CODE, code, sizeof code);
        // Blanks up to ten characters make the code comparable in find_today and fill its gap in
        // the duplicate question.
        for (size_t i = strlen(code); i < 10; i++) code[i] = ' ';
        code[10] = 0;
        getF(TABL_CONC, &conc);
        getF(TABL_VALUE, &value);
        getF(TABL_DILUTION, &dilution);
        // A dilution that is zero, negative or almost zero is stored as 1, that is, undiluted.
        if (dilution <= 0.00001f) dilution = 1.0f;
        select_area(AREA_RESULTS);
        int32_t at = find_today(code);
        if (at == 0) {
            // A full database ends the whole save, not just this row; rows written before it stay
            // stored. Overwriting a duplicate needs no new record, so it still works at the limit.
            if (rec_count() >= DB_MAX_RECORDS) {
                // The record count has five digits: nothing more fits.
                message_hide();
                message_box("База данных заполнена! Удалите старые результаты.", 1, button_list);
                close_baza();
                return;
            }
            append_blank();
            write_result(code, value, conc, dilution, mark);
        } else {
            char date[11];
            go_to(at);
            baza_read_date(date);
            // The notice is taken down before the question and put up again after it. Stopping the
            // save therefore leaves with no notice to hide, and the rows saved so far remain.
            message_hide();
            int answer = ask_duplicate(code, date);
            if (answer == 3) {
                close_baza();
                return;
            }
            message_show(notice);
            // An overwritten record keeps its date, since find_today matches today's records and
            // write_result stores today again. Its place in the date order does not change.
            if (answer == 1) {
                go_to(at);
                write_result(code, value, conc, dilution, mark);
            }
        }
        select_area(AREA_WORK_TABLE);
    }
    message_hide();
    close_baza();
}

// ---------------------------------------------------------------------------
// The page
// ---------------------------------------------------------------------------

void read_baza_page() {
    // Fills the page from baza_first_rec on; the stored results' area must be current. The start
    // of the range is not checked here, so callers keep baza_first_rec at or after srok_first_rec.
    // Afterwards the database stands past the last row read, not on the cursor's record.
    baza_rows = 0;
    bool ended = false;
    if (baza_first_rec < 1) baza_first_rec = 1;
    if (baza_first_rec <= rec_count())
        go_to(baza_first_rec);
    else
        ended = true;
    for (int i = 0; i < BAZA_ROWS; i++) {
        baza_row* r = &baza_page[i];
        if (!ended && eof()) ended = true;
        if (!ended) {
            char d[11];
            baza_read_date(d);
            // The records come in date order, so the first one after srok_end closes the page.
            // From then on the ended flag blanks the remaining slots, which removes what an
            // earlier page left in them.
            if (compare_dates(d, srok_end) == 1) ended = true;
        }
        if (ended) {
            empty_slot(r);
            continue;
        }
        *r = baza_read();
        baza_rows++;
        skip(1);
    }
}

namespace {

// Both tables are indexed by the cursor's column, 1..8, and entry 0 is unused. The first gives the
// screen column where a cell's text starts, the second how many blanks wipe the cell.
const int cell_col[9] = {0, 4, 18, 24, 37, 50, 59, 66, 73};
const int blank_width[9] = {0, 10, 2, 10, 5, 6, 5, 5, 1};

// One cell of page row `row` (1..15); `slot` is its colour slot (2, or 3 for the
// cursor).
void show_cell(int row, int col, int slot) {
    const baza_row& r = baza_page[row - 1];
    int y = row + 5;
    set_color(slot);
    // A row without a record is wiped with blanks, so text from a fuller page does not stay on the
    // screen.
    if (row > baza_rows) {
        char b[11];
        memset(b, ' ', 10);
        b[blank_width[col]] = 0;
        out_text(cell_col[col], y, b);
        return;
    }
    switch (col) {
        case 1: out_text(4, y, r.date); break;
        case 2: out_text(18, y, label_of(element_table, 71, r.element)); break;
        case 3: out_text(24, y, r.code); break;
        case 4: out_float(37, y, r.value, 5.3f); break;
        case 5:
            // A concentration of -4000 or less is a code for a result below the limit, not a
            // number to show as it is. It gets its own colour, except under the cursor, where slot
            // 3 must stay so that the cursor can be seen.
            if (r.conc <= -4000.0f) {
                char text[16];
                below_limit_text(r.conc, text, sizeof text);
                if (slot == 2) set_color(24);
                out_text(50, y, text);
            } else {
                out_float(50, y, r.conc, 6.4f);
            }
            break;
        case 6: out_text(59, y, label_of(units_labels, 2, r.units)); break;
        case 7:
            if (r.dilution == 1.0f)
                out_text(66, y, " б/р ");
            else
                out_float(66, y, r.dilution, 5.3f);
            break;
        case 8: out_text(73, y, done_labels[r.mark == 1 ? 1 : 0]); break;
        default: break;
    }
}

void show_range_labels() {
    set_color(17);
    // An open bound is shown as ten blanks, which also wipe the date drawn there before.
    out_text(6, 1, strcmp(srok_start, OPEN_START) == 0 ? "          " : srok_start);
    out_text(6, 2, strcmp(srok_end, OPEN_END) == 0 ? "          " : srok_end);
}

void draw_cursor() {
    // Nothing is drawn while the cursor stays on its cell. As cur_col is 1..8, setting drawn_col
    // to 0 makes this test fail and forces a redraw.
    if (cur_row == drawn_row && cur_col == drawn_col) return;
    mouse_hide_ptr();
    // The old cell goes back to the normal colour before the new one is highlighted. With
    // drawn_col at 0 there is no old cell to restore, as after a full page has been drawn.
    if (drawn_col != 0 && drawn_row >= 1 && drawn_row <= BAZA_ROWS) show_cell(drawn_row, drawn_col, 2);
    show_cell(cur_row, cur_col, 3);
    drawn_row = cur_row;
    drawn_col = cur_col;
    mouse_show_ptr();
}

}  // namespace

void show_baza_page() {
    mouse_hide_ptr();
    for (int row = 1; row <= BAZA_ROWS; row++)
        for (int col = 1; col <= 8; col++) show_cell(row, col, 2);
    // Every cell was just drawn in the normal colour, so no highlighted cell is left; the next
    // draw_cursor must put the cursor back.
    drawn_col = 0;
    mouse_show_ptr();
}

namespace {

// A click takes the cells across each column of labels, Shift+F1 none.
const bar_label key_labels[] = {
    {3, 22, "F1-помощь        ", KEY_F1, 1, 20},
    {3, 23, "F2-удалить строку", KEY_F2, 1, 20},
    {3, 24, "F3-удалить период", KEY_F3, 1, 20},
    {3, 25, "F4-удалить все   ", KEY_F4, 1, 20},
    {21, 22, "F5-временые рамки       ", KEY_F5, 22, 44},
    {21, 23, "F6-сформировать протокол", KEY_F6, 22, 44},
    {21, 24, "F7-просмотреть протокол ", KEY_F7, 22, 44},
    {21, 25, "Esc-выход               ", KEY_ESC, 22, 44},
    {46, 22, "F8-информация по сухим пробам  ", KEY_F8, 46, 77},
    {46, 23, "F9-информация по пробам воздуха", KEY_F9, 46, 77},
    {46, 24, "F10-информация по шифрам проб  ", KEY_F10, 46, 77},
    {46, 25, "Shift+F1-распечатать информацию", KEY_SHIFT_F1, NO_CLICK},
};
const key_bar keys = make_bar(key_labels, click_rule::cells, key_label_slot);

}  // namespace

void show_baza_screen() {
    mouse_hide_ptr();
    set_color(17);
    clear_window(1, 1, 80, 25);
    out_text(2, 1, "c: ");
    out_text(2, 2, "по:");
    show_range_labels();
    show_screen_title(15);
    set_color(23);
    out_text(18, 2, "(Внимание! Не забывайте удалять старую информацию из базы.)");
    bar_draw(keys);
    set_color(2);
    fill_box(3, 3, 76, 21);
    out_text(4, 4, "Дата измер. Элемент Шифр пробы Оптич.плотн. Концентр. Ед.изм. Разб. Отм.");
    line_single(3, 5, 76, 5);
    static const int verticals[7] = {15, 23, 34, 47, 57, 65, 71};
    for (int c : verticals) line_single(c, 3, c, 21);
    set_color(11);
    frame_double(3, 3, 76, 21);
    mouse_show_ptr();
    show_baza_page();
}

// ---------------------------------------------------------------------------
// The range dialog
// ---------------------------------------------------------------------------

int set_srok() {
    // Returns 1 when the range is accepted and 0 on Esc. The dates are edited directly in
    // srok_start and srok_end, so the copies taken here are what Esc puts back.
    char old_start[11], old_end[11];
    memcpy(old_start, srok_start, 11);
    memcpy(old_end, srok_end, 11);
    // An open bound is replaced with today, which gives the editor a real date to start from.
    // Accepting at once with both bounds open therefore sets a range of one day, today.
    if (strcmp(srok_start, OPEN_START) == 0) memcpy(srok_start, today, 11);
    if (strcmp(srok_end, OPEN_END) == 0) memcpy(srok_end, today, 11);
    set_color(7);
    saved_window rec;
    // The saved area is three columns and two lines larger than the frame, leaving room for its
    // shadow; the restore at the end must use the same corners.
    save_window(31, 10, 52, 16, &rec);
    clear_window(31, 10, 49, 14);
    frame_double(31, 10, 49, 14);
    window_shadow(31, 10, 49, 14);
    out_text(33, 12, "с");
    out_text(33, 13, "по");
    int item = 1;
    auto draw_items = [&]() {
        mouse_hide_ptr();
        set_color(item == 1 ? 8 : 7);
        if (button_3D) setfillstyle(SOLID_FILL, getcolor());
        button_out(32, 11, "Установить рамки");
        set_color(item == 2 ? 8 : 7);
        out_text(36, 12, srok_start);
        set_color(item == 3 ? 8 : 7);
        out_text(36, 13, srok_end);
        mouse_show_ptr();
    };
    draw_items();
    int result = -1;
    while (result < 0) {
        uint16_t key = 0;
        if (bios_key_ready()) key = bios_key_read();
        int x = 0, y = 0;
        int b = mouse_press(&x, &y);
        if (b == 2) key = KEY_ESC, delay(150);
        if (b == 4) key = KEY_F1;
        if (b == 1) {
            // Pixels become character cells counted from 1: with cells 8 pixels wide, x = 252
            // gives 252 / 8 + 1 = 32, the first column of the button.
            int col = x / char_w + 1, row = y / char_h + 1;
            if (in_help_zone(x, y)) {
                key = KEY_F1;
            } else if (row == 11 && col >= 32 && col <= 48) {
                if (item == 1)
                    key = KEY_ENTER;
                else
                    item = 1, draw_items();
            } else if ((row == 12 || row == 13) && col >= 36 && col <= 45) {
                item = row - 10;
                draw_items();
            }
        }
        if (key == 0) {
            wait_input();
            continue;
        }
        if (key == KEY_F1) {
            help("  srok");
        } else if (key == KEY_ESC) {
            memcpy(srok_start, old_start, 11);
            memcpy(srok_end, old_end, 11);
            result = 0;
        } else if (key == KEY_UP) {
            item = item == 1 ? 3 : item - 1;
            draw_items();
        } else if (key == KEY_DOWN) {
            item = item == 3 ? 1 : item + 1;
            draw_items();
        } else if (item == 1) {
            if (key == KEY_ENTER) {
                set_color(8);
                button_press(32, 11, "Установить рамки");
                // A start later than the end is refused and the dialog stays open. Equal dates
                // pass and give a range of one day.
                if (compare_dates(srok_start, srok_end) == 1)
                    message_box("Начальная дата больше конечной!", 1, button_list);
                else
                    result = 1;
            }
        } else {
            set_color(8);
            // On a date, a key not handled above is handed to the editor as its first key, so
            // typing a digit starts the edit without pressing Enter.
            edit_date(36, item == 2 ? 12 : 13, item == 2 ? srok_start : srok_end, key);
            draw_items();
        }
    }
    restore_window(31, 10, 52, 16, &rec);
    return result;
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

void print_baza() {
    int16_t mode = 0;
    FILE* out = select_output(&mode);
    if (!out) return;
    page_line = 0;
    print_line(mode, out, " ");
    print_line(mode, out, "                      ТАБЛИЦА СОХРАНЕННЫХ ДАННЫХ ");
    print_line(mode, out, "┌───────────┬───────┬──────────┬────────────┬─────────┬───────┬─────┬────┐");
    print_line(mode, out, "│Дата измер.│Элемент│Шифр пробы│Оптич.плотн.│Концентр.│Ед.изм.│Разб.│Отм.│");
    print_line(mode, out, "├───────────┼───────┼──────────┼────────────┼─────────┼───────┼─────┼────┤");
    int32_t n = rec_count();
    // With no record in the range the loop starts past the last one and the table prints with its
    // headings alone. Otherwise it stops at the first date after srok_end, relying on the date
    // order. It moves the database position, so the browser reads its page again after printing.
    for (int32_t p = srok_first_rec > 0 ? srok_first_rec : n + 1; p <= n; p++) {
        go_to(p);
        char date[11];
        baza_read_date(date);
        if (compare_dates(date, srok_end) == 1) break;
        if (compare_dates(date, srok_start) == 2) continue;
        const baza_row b = baza_read();
        const char* code = b.code;
        const int16_t element = b.element, units = b.units, mark = b.mark;
        const float value = b.value, conc = b.conc, dilution = b.dilution;
        char line[256], part[64];
        snprintf(line, sizeof line, "│ %s│   %s  │%s", date, label_of(element_table, 71, element), code);
        // A value of -9.5 or less is not a measurement, and its cell is printed blank at the same
        // width.
        if (value > -9.5f)
            snprintf(part, sizeof part, "│   %6.3f   ", (double)value);
        else
            snprintf(part, sizeof part, "│            ");
        strncat(line, part, sizeof line - strlen(line) - 1);
        // Three cases: above -9.5 the number is printed; from there down to, but not including,
        // -4000 the cell is blank; at -4000 and below it is a limit, recovered by adding
        // BELOW_LIMIT_OFFSET.
        if (conc > -9.5f) {
            snprintf(part, sizeof part, "│ %7.4f ", (double)conc);
        } else if (conc > -4000.0f) {
            snprintf(part, sizeof part, "│         ");
        } else {
            char below[32];
            snprintf(below, sizeof below, "<%6.4f", (double)(conc + BELOW_LIMIT_OFFSET));
            // Seven characters are what the column holds: a limit of 0.05 gives "<0.0500" and
            // fits, while 12.5 gives "<12.5000" and is cut to "<12.500".
            below[7] = 0;
            snprintf(part, sizeof part, "│ %s ", below);
        }
        strncat(line, part, sizeof line - strlen(line) - 1);
        snprintf(part, sizeof part, "│ %s ", label_of(units_labels, 2, units));
        strncat(line, part, sizeof line - strlen(line) - 1);
        if (dilution == 1.0f)
            snprintf(part, sizeof part, "│ б/р ");
        else
            snprintf(part, sizeof part, "│%5.3f", (double)dilution);
        strncat(line, part, sizeof line - strlen(line) - 1);
        snprintf(part, sizeof part, "│  %s │", done_labels[mark == 1 ? 1 : 0]);
        strncat(line, part, sizeof line - strlen(line) - 1);
        print_line(mode, out, line);
    }
    print_line(mode, out, "└───────────┴───────┴──────────┴────────────┴─────────┴───────┴─────┴────┘");
    print_line(mode, out, " ");
    close_report(out, "Таблица сохраненных данных");
}

// ---------------------------------------------------------------------------
// The browser
// ---------------------------------------------------------------------------

namespace {

// The record of the cursor row is current.
void go_cursor_record() { go_to(baza_first_rec + cur_row - 1); }

// The page row under the cursor (a record: the keys that need one say so).
const baza_row& cursor_row() { return baza_page[cur_row - 1]; }

void limit_cursor() {
    // After a shorter page is loaded the cursor moves up to the last record: row 9 with 4 rows
    // loaded becomes row 4. An empty page leaves it on row 1, so cur_row stays a valid index into
    // the page.
    if (cur_row > baza_rows) cur_row = baza_rows > 0 ? baza_rows : 1;
    drawn_col = 0;
}

// A new selection after the range changed; false when nothing is left to show
// (the browser then ends with "Нет данных для просмотра").
bool select_again(bool with_notice) {
    if (with_notice) message_show("Выборка данных");
    range_search();
    if (with_notice) message_hide();
    // False comes from two cases: no record is dated srok_start or later, or, below, the first
    // such record already lies after srok_end and the page stays empty.
    if (srok_first_rec == 0) return false;
    baza_first_rec = srok_first_rec;
    read_baza_page();
    return baza_rows > 0;
}

// What a key's routine did: nothing (refused, answered no, the cursor moved
// on the page), its work (the steps of its row follow), or the end of the
// browser, after "Нет данных для просмотра" when nothing is left to show.
enum class key_result { none, done, end, empty };

// The steps after a routine's work, done in this order.
enum after_step : uint8_t {
    AFTER_BACK = 1,     // back from another screen: the stored results' area current
    AFTER_READ = 2,     // the page read again
    AFTER_SCREEN = 4,   // the whole screen drawn
    AFTER_PAGE = 8,     // the page drawn
    AFTER_RANGE = 16,   // the range labels drawn
    AFTER_LIMIT = 32,   // the cursor within the rows loaded
    AFTER_CURSOR = 64,  // the cursor drawn anew
};
// Another screen was shown over the browser.
constexpr uint8_t AFTER_AWAY = AFTER_BACK | AFTER_READ | AFTER_SCREEN | AFTER_LIMIT;
// The page moved.
constexpr uint8_t AFTER_SCROLL = AFTER_READ | AFTER_PAGE;

// The order matters: the area must be current before the page is read, the page must be read
// before it is drawn, and the cursor can be limited only when baza_rows is up to date.
void finish(uint8_t after) {
    if (after & AFTER_BACK) select_area(AREA_RESULTS);
    if (after & AFTER_READ) read_baza_page();
    if (after & AFTER_SCREEN) show_baza_screen();
    if (after & AFTER_PAGE) show_baza_page();
    if (after & AFTER_RANGE) show_range_labels();
    if (after & AFTER_LIMIT) limit_cursor();
    if (after & AFTER_CURSOR) drawn_col = 0;
}

// The keys.

key_result delete_row(uint16_t) {
    warning_sound();
    // In these two-button questions answer 2 is the consent; any other answer leaves the data
    // alone.
    if (message_box(msg_table[2], 2, button_list + 1) != 2) return key_result::none;
    go_cursor_record();
    erase();
    read_baza_page();
    // Example with 15 rows a page: record 30 was alone on its page and is erased. The new first
    // record is 30 - 15 + 1 = 16, so records 16..29 are shown. The step back stops at
    // srok_first_rec.
    if (baza_rows == 0 && baza_first_rec > 1 && baza_first_rec > srok_first_rec) {
        // The last record of a later page went: the page before it.
        baza_first_rec =
            baza_first_rec - BAZA_ROWS + 1 > srok_first_rec ? baza_first_rec - BAZA_ROWS + 1 : srok_first_rec;
        if (baza_first_rec < 1) baza_first_rec = 1;
        read_baza_page();
    }
    return baza_rows == 0 ? key_result::empty : key_result::done;
}

key_result delete_period(uint16_t) {
    // The dialog sets the range of the browser itself. If the deletion is then declined, the new
    // range stays and is simply shown.
    if (set_srok() != 1) return key_result::none;
    if (message_box("Удалить данные за период?", 2, button_list + 1) == 2) {
        message_show("Удаление данных!");
        struct period {
            const char *from, *to;
        } p = {srok_start, srok_end};
        // The test gets the bounds through the context pointer, as a function without captures
        // cannot reach p. Both bounds are inclusive: a date is kept if it is earlier than the
        // first (2) or later than the last (1).
        erase_where(
            [](void* ctx) {
                period* q = (period*)ctx;
                char d[11];
                baza_read_date(d);
                return compare_dates(d, q->from) != 2 && compare_dates(d, q->to) != 1 ? 1 : 0;
            },
            &p);
        message_hide();
        message_time("Задайте новый период для просмотра.");
        // The period just erased has nothing left to show, so a new one is needed. Esc here gives
        // empty, which ends the browser.
        if (set_srok() != 1) return key_result::empty;
    }
    show_range_labels();
    return select_again(false) ? key_result::done : key_result::empty;
}

key_result delete_all(uint16_t) {
    warning_sound();
    if (message_box(msg_table[8], 2, button_list + 1) != 2) return key_result::none;
    // Clears the whole table, whatever range is set. The box is shown here, so the result is end
    // rather than empty; with empty, baza_key would show it a second time.
    zap();
    no_data_box();
    return key_result::end;
}

key_result new_range(uint16_t) {
    if (set_srok() != 1) return key_result::none;
    return select_again(true) ? key_result::done : key_result::empty;
}

// A screen of the caller's (null: none).
key_result hooked(void (*hook)()) {
    // Without a hook the result is none, so the steps that redraw the screen are skipped.
    if (!hook) return key_result::none;
    hook();
    return key_result::done;
}

// A screen of the sample tables or the printout; the page keeps its first row.
key_result keeping_page(void (*screen)()) {
    // The first row is put back after the screen returns, so that the page read by the following
    // steps starts where it did before.
    int32_t first = baza_first_rec;
    screen();
    baza_first_rec = first;
    return key_result::done;
}

key_result show_help(uint16_t) {
    help("sayBaz");
    return key_result::none;
}

// The columns wrap round.
key_result column_left(uint16_t) {
    cur_col = (int16_t)(cur_col > 1 ? cur_col - 1 : 8);
    return key_result::none;
}

key_result column_right(uint16_t) {
    cur_col = (int16_t)(cur_col < 8 ? cur_col + 1 : 1);
    return key_result::none;
}

key_result row_up(uint16_t) {
    // Inside the page only the cursor moves, and draw_cursor does the rest. From the top row the
    // page moves up by one record, but not past srok_first_rec.
    if (cur_row > 1) {
        cur_row--;
        return key_result::none;
    }
    if (baza_first_rec <= srok_first_rec) return key_result::none;
    baza_first_rec--;
    return key_result::done;
}

key_result row_down(uint16_t) {
    if (cur_row < baza_rows) {
        cur_row++;
        return key_result::none;
    }
    // Only a full page can scroll. If its last row was also the last record, the next page has 14
    // rows out of 15, and AFTER_LIMIT brings the cursor from row 15 to row 14; a further key then
    // does nothing.
    if (baza_rows != BAZA_ROWS) return key_result::none;
    baza_first_rec++;
    return key_result::done;
}

key_result page_up(uint16_t) {
    if (baza_first_rec <= srok_first_rec) return key_result::none;
    // A page step is one row less than the page, so one row stays in view. With srok_first_rec at
    // 10, a page starting at 20 would go to 6 and is held at 10.
    baza_first_rec -= BAZA_ROWS - 1;
    if (baza_first_rec < srok_first_rec) baza_first_rec = srok_first_rec;
    return key_result::done;
}

key_result page_down(uint16_t) {
    if (baza_rows != BAZA_ROWS) return key_result::none;
    // The last row of the old page becomes the first of the new one: from 1 to 15 with 15 rows.
    baza_first_rec += BAZA_ROWS - 1;
    return key_result::done;
}

// The cells: any other key edits the cell under the cursor.

// The cursor's record takes a cell's new value.
key_result store(int16_t field, float v) {
    // Reading the page left the database past its rows, so the cursor's record must be made
    // current before a write. The overloads choose the field call by the type of the value; the
    // page in memory is not changed and has to be read again.
    go_cursor_record();
    putF(field, v);
    return key_result::done;
}

key_result store(int16_t field, int16_t n) {
    go_cursor_record();
    putN(field, n);
    return key_result::done;
}

key_result store(int16_t field, const char* text) {
    go_cursor_record();
    putStr(field, text, 11);
    return key_result::done;
}

key_result date_cell(uint16_t key) {
    const baza_row& r = cursor_row();
    int y = cur_row + 5;
    // Declining the change draws the old date again and reopens the editor. The loop ends when the
    // date comes back unchanged or the change is accepted.
    for (;;) {
        char date[11];
        memcpy(date, r.date, 11);
        edit_date(4, y, date, key);
        if (strcmp(date, r.date) == 0) return key_result::none;
        if (message_box("Вы хотите изменить дату измерения?", 2, button_list + 1) == 2) {
            message_show("Переиндексация базы");
            go_cursor_record();
            putStr(BAZA_DATE, date, 11);
            // A new date moves the record within the date order, so positions found earlier no
            // longer hold. The range is searched again and the page starts from its first record;
            // if the only record left the range, the browser ends.
            bool left = select_again(false);
            message_hide();
            return left ? key_result::done : key_result::empty;
        }
        set_color(3);
        out_text(4, y, r.date);
    }
}

key_result element_cell(uint16_t) {
    if (!baza_hooks.pick_element) return key_result::none;
    bool picked = false;
    int16_t e = baza_hooks.pick_element(&picked);
    // The picker may leave another area current, and both the write and the page reading need this
    // one. The result is done even on Esc, because the picker's screen has to be drawn over.
    select_area(AREA_RESULTS);
    // Esc keeps the stored element.
    if (picked) {
        go_cursor_record();
        putN(BAZA_ELEMENT, e);
    }
    return key_result::done;
}

key_result code_cell(uint16_t key) {
    char code[11];
    memcpy(code, cursor_row().code, 11);
    edit_string(24, cur_row + 5, code, 10, key);
    return store(BAZA_CODE, code);
}

key_result value_cell(uint16_t key) {
    const float value = cursor_row().value;
    // An empty value is opened as 0 instead of its code. If it is still 0 afterwards the empty
    // code is stored again, whereas a measured value changed to 0 is stored as 0.
    float v = value < empty_float ? 0.0f : value;
    bool was_empty = value < empty_float;
    edit_float(37, cur_row + 5, &v, 5.3f, key);
    if (was_empty && v == 0.0f) v = NO_VALUE_F;
    return store(BAZA_VALUE, v);
}

key_result conc_cell(uint16_t key) {
    const float conc = cursor_row().conc;
    // Concentrations of -10 or less are codes, and a result of 0 from the editor brings the old
    // code back. For an ordinary number, say 2.5 changed to 0, the empty code NO_VALUE_F is
    // stored.
    float kept = conc <= -10.0f ? conc : 0.0f;
    bool had_code = conc <= -10.0f;
    float v = conc;
    edit_float(50, cur_row + 5, &v, 6.4f, key);
    if (v == 0.0f) v = had_code ? kept : NO_VALUE_F;
    return store(BAZA_CONC, v);
}

key_result units_cell(uint16_t) {
    return store(BAZA_UNITS, (int16_t)(cursor_row().units == 0 ? 1 : 0));
}

key_result dilution_cell(uint16_t key) {
    float v = cursor_row().dilution;
    // The editor reopens until the dilution is above the same threshold that save_baza uses. The
    // colour is set again because the edit must continue in the cursor's colour after the message.
    for (;;) {
        edit_float(66, cur_row + 5, &v, 5.3f, key);
        if (v > 0.00001f) break;
        message_box("Величина должна быть больше нуля!", 1, button_list);
        set_color(3);
    }
    return store(BAZA_DILUTION, v);
}

key_result mark_cell(uint16_t) {
    // A mark of 1 becomes 0, and every other value becomes 1, in line with show_cell, which treats
    // just 1 as marked.
    return store(BAZA_MARK, (int16_t)(cursor_row().mark == 1 ? 0 : 1));
}

// A key, its routine, and what follows its work; on_record: it does nothing
// unless the cursor's row holds a record.
struct baza_action {
    // The key is 0 in the cell table, where the entry is chosen by column instead. The steps in
    // after run only when the routine returns done.
    uint16_t key;
    key_result (*run)(uint16_t key);
    uint8_t after;
    bool on_record;
};

// The steps leave out what a routine has already done: deleting a row and choosing a range read
// the page themselves, so they have no AFTER_READ. Moving up needs no AFTER_LIMIT, since the page
// scrolls from row 1 or stays full enough for the cursor.
const baza_action key_actions[] = {
    {KEY_F1, show_help, 0, false},
    {KEY_F2, delete_row, AFTER_PAGE | AFTER_LIMIT, true},
    {KEY_F3, delete_period, AFTER_PAGE | AFTER_LIMIT, false},
    {KEY_F4, delete_all, 0, false},
    {KEY_F5, new_range, AFTER_PAGE | AFTER_RANGE | AFTER_LIMIT, false},
    {KEY_F6, [](uint16_t) { return hooked(baza_hooks.build_protocol); }, AFTER_AWAY, false},
    {KEY_F7, [](uint16_t) { return hooked(baza_hooks.view_protocol); }, AFTER_AWAY, false},
    {KEY_F8, [](uint16_t) { return keeping_page(edit_navecka); }, AFTER_AWAY, false},
    {KEY_F9, [](uint16_t) { return keeping_page(edit_vozd); }, AFTER_AWAY, false},
    {KEY_F10, [](uint16_t) { return keeping_page(edit_shifr); }, AFTER_AWAY, false},
    {KEY_SHIFT_F1, [](uint16_t) { return keeping_page(print_baza); }, AFTER_AWAY, false},
    {KEY_LEFT, column_left, 0, false},
    {KEY_RIGHT, column_right, 0, false},
    {KEY_UP, row_up, AFTER_SCROLL, false},
    {KEY_DOWN, row_down, AFTER_SCROLL | AFTER_LIMIT, false},
    {KEY_PGUP, page_up, AFTER_SCROLL, false},
    {KEY_PGDN, page_down, AFTER_SCROLL | AFTER_LIMIT, false},
    {KEY_ESC, [](uint16_t) { return key_result::end; }, 0, false},
};

// By the cursor's column, 1..8; a cell is edited in the cursor's colour.
const baza_action cell_actions[8] = {
    {0, date_cell, AFTER_PAGE | AFTER_LIMIT, true},
    {0, element_cell, AFTER_READ | AFTER_SCREEN, true},
    {0, code_cell, AFTER_READ | AFTER_CURSOR, true},
    {0, value_cell, AFTER_READ | AFTER_CURSOR, true},
    {0, conc_cell, AFTER_READ | AFTER_CURSOR, true},
    {0, units_cell, AFTER_READ | AFTER_CURSOR, true},
    {0, dilution_cell, AFTER_READ | AFTER_CURSOR, true},
    {0, mark_cell, AFTER_READ | AFTER_CURSOR, true},
};

// A left click: the key it gives, or the cursor moved.
uint16_t baza_click(int col, int row) {
    if (uint16_t key = bar_click_cell(keys, col, row)) return key;
    if (row >= 6 && row <= 20) {
        static const int lo[8] = {4, 16, 24, 35, 48, 58, 66, 72};
        static const int hi[8] = {14, 22, 33, 46, 56, 64, 70, 75};
        int c = 0;
        for (int i = 0; i < 8; i++)
            if (col >= lo[i] && col <= hi[i]) c = i + 1;
        if (c == 0) return 0;
        cur_col = (int16_t)c;
        cur_row = (int16_t)(row - 5);
        // A click below the last record goes to that record with a notice, so the cursor does not
        // rest on an empty row.
        if (cur_row > baza_rows) {
            cur_row = baza_rows > 0 ? baza_rows : 1;
            message_time(msg_table[1]);
        }
    }
    return 0;
}

// One key of the browser: its row's routine, then the row's steps; false when
// the browser ends.
bool baza_key(uint16_t key) {
    bar_press(keys, key);
    const baza_action* a = nullptr;
    for (const baza_action& k : key_actions)
        if (k.key == key) a = &k;
    const bool cell = a == nullptr;
    if (cell) a = &cell_actions[cur_col - 1];
    // This check comes before the routine because those marked on_record read the cursor's row and
    // go to its record without checking again. The browser stays open.
    if (a->on_record && cur_row > baza_rows) return true;
    if (cell) set_color(3);
    switch (a->run(key)) {
        case key_result::none: return true;
        // The area is closed here on both ways out, before any message, so view_baza has nothing
        // to close after its loop.
        case key_result::end: close_baza(); return false;
        case key_result::empty:
            close_baza();
            no_data_box();
            return false;
        case key_result::done: break;
    }
    finish(a->after);
    return true;
}

}  // namespace

screen_change view_baza() {
    area_guard back;
    open_baza();
    if (rec_count() == 0) {
        close_baza();
        no_data_box();
        return CHANGED_NOTHING;
    }
    for (;;) {
        // The range set earlier is tried first. If it holds nothing it is opened fully and tried
        // once more; if that also fails, open_range is true and the browser ends, so the loop
        // cannot go on forever.
        if (select_again(true)) break;
        if (open_range()) {
            close_baza();
            no_data_box();
            return CHANGED_NOTHING;
        }
        memcpy(srok_start, OPEN_START, 11);
        memcpy(srok_end, OPEN_END, 11);
        message_time("В установленных рамках данных нет!");
    }
    redraw_scope hidden(REDRAW_HIDDEN);
    show_baza_screen();
    if (baza_hooks.clear_protocol_choice) baza_hooks.clear_protocol_choice();
    // The range and its page are already loaded, so the first row holds a record. A zero drawn_col
    // makes the first draw_cursor show the cursor.
    cur_row = 1, cur_col = 1, drawn_col = 0;
    run_list_loop(baza_click, baza_key, draw_cursor);
    return CHANGED_ALL;
}

void reset_baza() {
    memcpy(srok_start, OPEN_START, 11);
    memcpy(srok_end, OPEN_END, 11);
    srok_first_rec = 0;
    baza_first_rec = 1;
    baza_rows = 0;
    for (baza_row& r : baza_page) empty_slot(&r);
    // The hooks are cleared as well, so the caller has to set them again after a reset; until then
    // their keys and the element cell do nothing.
    baza_hooks = {nullptr, nullptr, nullptr, nullptr};
    cur_row = cur_col = 1;
    drawn_row = drawn_col = 0;
}
