// The sample information tables and their one editor, driven by a table of
// each table's screen, fields and zones.
// Their records are core/tables/sample_tables.h's.
#include "records/samples.h"

#include <cstring>

#include "core/settings.h"
#include "core/state.h"
#include "core/tables/areas.h"
#include "core/tables/sample_tables.h"
#include "db.h"
#include "records/input.h"
#include "toolkit.h"

// Runs one editor over three sample tables, steered by whichever description ed points to.
// run_editor sets ed, draws the fixed screen, opens the table and lets the list loop pass keys and
// clicks to editor_key and click. load_page copies up to fifteen records into sample_page, the
// page is painted from that copy, and edit_cell changes both the copy and the record. Page row r
// is record sample_first_rec + r - 1, so a change of the page start or of the record order has to
// be followed by reload.
sample_row sample_page[SAMPLE_ROWS];
int32_t sample_first_rec = 1;
// Page rows that hold records, 0 to 15. The cursor may also stand on row sample_rows + 1, the
// empty line where typing adds a record.
int16_t sample_rows = 0;

namespace {

enum column_kind { COL_CODE, COL_NAME, COL_INT, COL_FLOAT };

// The order of the columns is their order on the screen and the numbering of cur_col, which starts
// at 1.
struct column {
    column_kind kind;
    // For COL_INT this number is also the index into sample_row::ints, so it has to stay below 8.
    int16_t field;
    int screen_col;
    int width;      // characters of a text or an integer
    float wp;       // format of a float
    int clear_lo, clear_hi;  // cells cleared before the page is drawn
    int click_lo, click_hi;  // cells a click selects the column in
};

// The three descriptions below fill this by position, so a member added or moved here has to be
// added or moved in each of them.
struct editor {
    const char* table;
    const char* title;
    int title_col;
    const char* help_key;
    bar_label keys[5];  // with the columns a click gives the key in
    int box[4];
    // A null pointer ends the heading early, as in the tables with one heading line.
    const char* heading[3];
    int heading_col, heading_row;
    int rule_row, rule_c1, rule_c2;
    int verticals[6];
    int vertical_count;
    int vertical_r2;
    int first_row;  // screen row of page row 1
    int fields;     // fields of the record (the used mark is the last one)
    column cols[7];
    int col_count;
};

// The fifteen page rows take screen rows 6 to 20, just above the bottom frame on row 21. A change
// of first_row or of the box must keep that fit.
const editor navecka = {
    NAVECKA_FILE,
    "ИНФОРМАЦИЯ ПО СУХИМ ПРОБАМ",
    25,
    "naveck",
    {{18, 22, "F1-помощь        ", KEY_F1, 18, 36},
     {18, 23, "F2-удалить строку", KEY_F2, 18, 36},
     {38, 22, "F3-вставить строку", KEY_F3, 38, 55},
     {38, 23, "F4-удалить все    ", KEY_F4, 38, 55},
     {31, 24, "Esc-выход", KEY_ESC, 31, 40}},
    {17, 3, 56, 21},
    {"Шифр пробы Обьем колбы, мл Навеска, г:", nullptr, nullptr},
    18, 4,
    5, 17, 56,
    {28, 44},
    2, 21,
    6,
    NAVECKA_FIELDS,
    {{COL_CODE, NAVECKA_CODE, 18, 10, 0, 19, 27, 18, 27},
     {COL_INT, NAVECKA_VOLUME, 34, 4, 0, 29, 43, 29, 43},
     {COL_FLOAT, NAVECKA_MASS, 48, 0, 6.4f, 45, 55, 45, 55}},
    3,
};

// Three heading lines on rows 4 to 6 push the rule to row 7 and the page to rows 8 to 22, inside a
// frame that ends on row 23.
const editor vozd = {
    VOZD_FILE,
    "ИНФОРМАЦИЯ ПО ПРОБАМ ВОЗДУХА",
    25,
    "vozdux",
    {{2, 24, "F1-помощь        ", KEY_F1, 2, 23},
     {2, 25, "F2-удалить строку", KEY_F2, 2, 23},
     {21, 24, "F3-вставить строку", KEY_F3, 21, 39},
     {21, 25, "F4-удалить все    ", KEY_F4, 21, 39},
     {41, 24, "Esc-выход", KEY_ESC, 41, 51}},
    {1, 3, 80, 23},
    {"Шифр пробы  Обьем   Обьем   Атм.давлен. в Темп.возду- Атм.давлен.в Темп.возду-",
     "           прокач. получен. начале отбора ха в начале конце отбора ха в конце ",
     "           возд.,л раст.,мл   мм рт.ст.   отбора,град   мм рт.ст.  отбора,град"},
    2, 4,
    7, 1, 80,
    {12, 20, 29, 43, 55, 68},
    6, 23,
    8,
    VOZD_FIELDS,
    {{COL_CODE, VOZD_CODE, 2, 10, 0, 2, 11, 2, 11},
     {COL_INT, VOZD_AIR_VOLUME, 15, 4, 0, 13, 19, 13, 19},
     {COL_INT, VOZD_SOLUTION_VOLUME, 23, 3, 0, 21, 28, 21, 28},
     {COL_INT, VOZD_PRESSURE_START, 34, 3, 0, 30, 42, 30, 42},
     {COL_INT, VOZD_TEMP_START, 47, 3, 0, 44, 54, 44, 54},
     {COL_INT, VOZD_PRESSURE_END, 60, 3, 0, 56, 67, 56, 67},
     {COL_INT, VOZD_TEMP_END, 73, 3, 0, 69, 78, 69, 79}},
    7,
};

// edit_cell compares ed with the address of this object to choose its edit options, so a copy of
// it would not behave the same.
const editor shifr = {
    SHIFR_FILE,
    "ИНФОРМАЦИЯ ПО ШИФРАМ ПРОБ",
    21,
    "shifrp",
    {{18, 22, "F1-помощь         ", KEY_F1, 18, 36},
     {18, 23, "F2-удалить строку ", KEY_F2, 18, 36},
     {18, 24, "F3-вставить строку", KEY_F3, 18, 36},
     {18, 25, "F4-удалить все    ", KEY_F4, 18, 36},
     {38, 22, "Esc-выход", KEY_ESC, 38, 47}},
    {17, 3, 48, 21},
    {"Шифр пробы Наименование пробы ", nullptr, nullptr},
    18, 4,
    5, 17, 48,
    {28},
    1, 21,
    6,
    SHIFR_FIELDS,
    {{COL_CODE, SHIFR_CODE, 18, 10, 0, 19, 27, 18, 27}, {COL_NAME, SHIFR_NAME, 29, 19, 0, 29, 47, 29, 47}},
    2,
};

// Null except while run_editor runs; the drawing, loading and key functions use it without a
// check.
const editor* ed = nullptr;

// Built anew on each call because the labels belong to the table being edited.
key_bar key_labels() { return make_bar(ed->keys, click_rule::cells, key_label_slot); }

// The drawn pair is the cell now shown in the cursor's colour. A drawn_col of 0 means there is
// none and makes draw_cursor paint.
int16_t cur_row = 1, cur_col = 1, drawn_row = 0, drawn_col = 0;

// The buffer needs width + 1 characters, the last for the NUL.
void blank_text(char* text, int width) {
    memset(text, ' ', (size_t)width);
    text[width] = 0;
}

// Sets all the columns of all the tables, so nothing from a table edited earlier stays in the
// shared page.
void empty_row(sample_row* r) {
    blank_text(r->code, 10);
    blank_text(r->name, 19);
    for (int16_t& v : r->ints) v = NO_VALUE;
    r->mass = NO_VALUE_F;
}

// Cuts or pads the field to exactly width characters, so that it covers its whole cell when drawn:
// AB in a code of 10 becomes AB and eight spaces. The buffer needs width + 1 characters.
void read_text(int16_t field, char* text, int width) {
    char b[32];
    getStr(field, b, sizeof b);
    size_t n = strlen(b);
    if (n > (size_t)width) n = (size_t)width;
    memcpy(text, b, n);
    for (int i = (int)n; i < width; i++) text[i] = ' ';
    text[width] = 0;
}

// The empty values of a new record: blank texts, NO_VALUE numbers, used mark 0.
void write_empty_record() {
    char blanks[20];
    blank_text(blanks, 19);
    for (int i = 0; i < ed->col_count; i++) {
        const column& c = ed->cols[i];
        switch (c.kind) {
            case COL_CODE: putStr(c.field, blanks, 11); break;
            case COL_NAME: putStr(c.field, blanks, 20); break;
            case COL_INT: putN(c.field, NO_VALUE); break;
            case COL_FLOAT: putF(c.field, NO_VALUE_F); break;
        }
    }
    // Fields are numbered from 1, so the field count is also the number of the last field, the
    // mark.
    if (ed->fields > ed->col_count) putN((int16_t)ed->fields, 0);
}

// Row and col count from 1, and the value comes from sample_page, not from the record. Slot 2 is
// the table's colour and slot 3 the cursor's.
void show_cell(int row, int col, int slot) {
    const column& c = ed->cols[col - 1];
    const sample_row& r = sample_page[row - 1];
    int y = ed->first_row + row - 1;
    set_color(slot);
    switch (c.kind) {
        case COL_CODE: out_text(c.screen_col, y, r.code); break;
        case COL_NAME: out_text(c.screen_col, y, r.name); break;
        case COL_INT: out_int(c.screen_col, y, r.ints[c.field], c.width); break;
        case COL_FLOAT: out_float(c.screen_col, y, r.mass, c.wp); break;
    }
}

void draw_page() {
    mouse_hide_ptr();
    set_color(2);
    // Only the cells between the vertical lines are cleared, so the lines drawn by draw_screen
    // survive each repaint.
    for (int i = 0; i < ed->col_count; i++)
        clear_window(ed->cols[i].clear_lo, ed->first_row, ed->cols[i].clear_hi, ed->first_row + SAMPLE_ROWS - 1);
    for (int row = 1; row <= SAMPLE_ROWS; row++)
        for (int col = 1; col <= ed->col_count; col++) show_cell(row, col, 2);
    // The repaint has wiped the cursor's colour. Without this reset draw_cursor would see an
    // unmoved cursor and return without showing it.
    drawn_col = 0;
    mouse_show_ptr();
}

// Fills the page from sample_first_rec and blanks the rows past the end of the table: with 20
// records and a start of 16, sample_rows becomes 5 and rows 6 to 15 are empty. The current record
// is left after the last one read, so callers that change a record go to it first.
void load_page() {
    sample_rows = 0;
    if (sample_first_rec < 1) sample_first_rec = 1;
    // Tested before go_to, because paging down from a full last page puts the start just past the
    // last record.
    bool ended = sample_first_rec > rec_count();
    if (!ended) go_to(sample_first_rec);
    for (int i = 0; i < SAMPLE_ROWS; i++) {
        sample_row* r = &sample_page[i];
        empty_row(r);
        if (ended || eof()) {
            ended = true;
            continue;
        }
        for (int k = 0; k < ed->col_count; k++) {
            const column& c = ed->cols[k];
            switch (c.kind) {
                case COL_CODE: read_text(c.field, r->code, 10); break;
                case COL_NAME: read_text(c.field, r->name, 19); break;
                case COL_INT: getN(c.field, &r->ints[c.field]); break;
                case COL_FLOAT: getF(c.field, &r->mass); break;
            }
        }
        sample_rows++;
        skip(1);
    }
}

void reload() {
    load_page();
    draw_page();
}

void draw_screen() {
    mouse_hide_ptr();
    set_color(17);
    clear_window(1, 1, 80, 25);
    set_color(18);
    out_text(ed->title_col, 1, ed->title);
    set_color(23);
    out_text(10, 2, "(Внимание! Не забывайте удалять старую информацию из базы.)");
    bar_draw(key_labels());
    set_color(2);
    fill_box(ed->box[0], ed->box[1], ed->box[2], ed->box[3]);
    for (int i = 0; i < 3 && ed->heading[i]; i++) out_text(ed->heading_col, ed->heading_row + i, ed->heading[i]);
    line_single(ed->rule_c1, ed->rule_row, ed->rule_c2, ed->rule_row);
    for (int i = 0; i < ed->vertical_count; i++)
        line_single(ed->verticals[i], ed->box[1], ed->verticals[i], ed->vertical_r2);
    // The frame is drawn after the rule and the verticals because their ends lie on its cells and
    // would otherwise cut into it.
    set_color(11);
    frame_double(ed->box[0], ed->box[1], ed->box[2], ed->box[3]);
    mouse_show_ptr();
}

void draw_cursor() {
    if (cur_row == drawn_row && cur_col == drawn_col) return;
    mouse_hide_ptr();
    // The old cell goes back to the table's colour first, so that one cell at a time is
    // highlighted.
    if (drawn_col != 0) show_cell(drawn_row, drawn_col, 2);
    show_cell(cur_row, cur_col, 3);
    drawn_row = cur_row;
    drawn_col = cur_col;
    mouse_show_ptr();
}

void page_empty_notice() { message_time(msg_table[1]); }

// Lets the cursor go one line past the last record and no further. On row 15 the page moves
// instead: with exactly 15 records the start becomes 2, sample_rows 14, and the cursor, still on
// row 15, is on the empty line.
void move_down() {
    if (cur_row > sample_rows) {
        page_empty_notice();
        return;
    }
    if (cur_row < SAMPLE_ROWS) {
        cur_row++;
        return;
    }
    sample_first_rec++;
    reload();
}

void edit_cell(uint16_t key) {
    if (cur_row > sample_rows) {
        // Typing on the empty line after the last record adds a record.
        append_blank();
        write_empty_record();
        sample_rows++;
        empty_row(&sample_page[cur_row - 1]);
    }
    // Needed for old and new records alike, since load_page has left another record current. For a
    // new one, three records and the cursor on row 4 give record 4, the one just appended.
    go_to(sample_first_rec + cur_row - 1);
    const column& c = ed->cols[cur_col - 1];
    sample_row& r = sample_page[cur_row - 1];
    int y = ed->first_row + cur_row - 1;
    // In the table of codes and names Up and Down end an edit too.
    const edit_options options = {.up_down_exit = ed == &shifr};
    set_color(3);
    switch (c.kind) {
        case COL_CODE:
            edit_string(c.screen_col, y, r.code, 10, key, options);
            putStr(c.field, r.code, 11);
            break;
        case COL_NAME:
            edit_string(c.screen_col, y, r.name, 19, key, options);
            putStr(c.field, r.name, 20);
            break;
        case COL_INT:
            edit_int(c.screen_col, y, &r.ints[c.field], c.width, key, options);
            putN(c.field, r.ints[c.field]);
            break;
        case COL_FLOAT:
            edit_float(c.screen_col, y, &r.mass, c.wp, key, options);
            putF(c.field, r.mass);
            break;
    }
    // The edited cell in the cursor's colour, with its field's format; drawn
    // back in the table's colour when the cursor leaves it.
    show_cell(cur_row, cur_col, 3);
    // The cell is already in the cursor's colour; noting it here lets draw_cursor restore it when
    // the cursor moves on.
    drawn_row = cur_row;
    drawn_col = cur_col;
    // A long name runs over several lines, so after a name the cursor goes to the name cell below,
    // scrolling the page if needed.
    if (c.kind == COL_NAME) move_down();
}

// A left click: the key of a label, or the cursor put on a cell.
uint16_t click(int col, int row) {
    if (uint16_t key = bar_click_cell(key_labels(), col, row)) return key;
    if (row < ed->first_row || row >= ed->first_row + SAMPLE_ROWS) return 0;
    for (int i = 0; i < ed->col_count; i++) {
        if (col < ed->cols[i].click_lo || col > ed->cols[i].click_hi) continue;
        cur_col = (int16_t)(i + 1);
        cur_row = (int16_t)(row - ed->first_row + 1);
        // A click below the records goes to the last record, not to the empty line: with 4 records
        // a click on row 9 selects row 4.
        if (cur_row > sample_rows) {
            cur_row = sample_rows > 0 ? sample_rows : 1;
            page_empty_notice();
        }
    }
    return 0;
}

// One key; false on Esc.
bool editor_key(uint16_t key) {
    bar_press(key_labels(), key);
    switch (key) {
        case KEY_F1: help(ed->help_key); break;
        case KEY_F2:
            if (cur_row > sample_rows) break;
            warning_sound();
            // Only the second button goes on with the deletion; any other answer leaves the
            // record.
            if (message_box(msg_table[2], 2, button_list + 1) != 2) break;
            go_to(sample_first_rec + cur_row - 1);
            erase();
            reload();
            // The page may now have fewer records, so the cursor is drawn back to the last one, or
            // to row 1 when none is left.
            if (cur_row > sample_rows) cur_row = sample_rows > 0 ? sample_rows : 1;
            break;
        case KEY_F3:
            if (cur_row > sample_rows) break;
            go_to(sample_first_rec + cur_row - 1);
            insert_blank();
            // Writes to the current record, so it relies on insert_blank leaving the new record
            // current.
            write_empty_record();
            reload();
            break;
        case KEY_F4:
            warning_sound();
            if (message_box(msg_table[8], 2, button_list + 1) != 2) break;
            zap();
            cur_row = 1;
            // The old start would lie past the end of the emptied table.
            sample_first_rec = 1;
            reload();
            break;
        case KEY_LEFT: cur_col = (int16_t)(cur_col > 1 ? cur_col - 1 : ed->col_count); break;
        case KEY_RIGHT: cur_col = (int16_t)(cur_col < ed->col_count ? cur_col + 1 : 1); break;
        case KEY_UP:
            if (cur_row > 1) {
                cur_row--;
            } else if (sample_first_rec > 1) {
                // At the top row the page moves by one record and the cursor stays on row 1.
                sample_first_rec--;
                reload();
            }
            break;
        case KEY_DOWN: move_down(); break;
        case KEY_PGUP:
            if (sample_first_rec > 1) {
                sample_first_rec -= SAMPLE_ROWS;
                // A start of 10 would give -5, so the first page is shown from record 1.
                if (sample_first_rec < 1) sample_first_rec = 1;
                reload();
            }
            break;
        case KEY_PGDN:
            // Only a full page can have records after it. With exactly 15 records the next page is
            // empty and the cursor goes to row 1, ready to add record 16.
            if (sample_rows == SAMPLE_ROWS) {
                sample_first_rec += SAMPLE_ROWS;
                reload();
                if (cur_row > sample_rows + 1) cur_row = (int16_t)(sample_rows + 1);
            } else {
                page_empty_notice();
            }
            break;
        case KEY_ESC: return false;
        // Any other key opens the cell and is handed to its editor as the first key, so a typed
        // character is not lost.
        default: edit_cell(key); break;
    }
    return true;
}

void run_editor(const editor& e) {
    ed = &e;
    draw_screen();
    sample_first_rec = 1;
    {
        // The inner block keeps the table open just for the loop, and the table is released before
        // ed is cleared.
        table_scope table(e.table, AREA_FRONT);
        reload();
        cur_row = 1, cur_col = 1, drawn_col = 0;
        run_list_loop(click, editor_key, draw_cursor);
    }
    ed = nullptr;
}

}  // namespace

void edit_navecka() { run_editor(navecka); }
void edit_vozd() { run_editor(vozd); }
void edit_shifr() { run_editor(shifr); }

// Not to be called while an editor runs, since it clears ed.
void reset_samples() {
    for (sample_row& r : sample_page) empty_row(&r);
    sample_first_rec = 1;
    sample_rows = 0;
    cur_row = cur_col = 1;
    drawn_row = drawn_col = 0;
    ed = nullptr;
}
