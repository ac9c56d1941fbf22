// The protocol screens over prot.dtk (flow of samples and analysis of one
// sample), their decimals dialog, and the printouts through the templates.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "core/state.h"
#include "core/tables/areas.h"
#include "core/tables/sample_tables.h"
#include "core/tables/set_dirs.h"
#include "db.h"
#include "records/baza.h"
#include "records/input.h"
#include "records/protocol.h"
#include "records/records.h"
#include "records/template.h"
#include "toolkit.h"

namespace {

constexpr int PAGE = 15;

// One loaded record. cell[j] holds protocol column st.offset + j + 1, not column j + 1, so a
// sideways scroll has to reload the page. load_page fills text to 19 characters for kind 1 and to
// 10 for kind 2.
struct prot_slot {
    int16_t number;  // kind 1: field 75
    char text[20];   // kind 1: field 74; kind 2: the date
    float cell[7];
};

// Cursor rows: 0 is the header line, 1 to rows are loaded records, and rows + 1 is the empty line
// where typing appends a record, reachable only while the page is not full. Cursor columns: 0 is
// the sample number (kind 1 only), 1 the text or date, 2 and up the values. A drawn_row of -1
// makes draw_cursor paint the cursor again even if it has not moved.
struct screen_state {
    int kind = 1;
    char header[61];
    int32_t first = 1;   // record of page row 1
    int16_t rows = 0;    // rows loaded
    int offset = 0;      // protocol columns scrolled off to the left
    int row = 1, col = 1;
    int drawn_row = -1, drawn_col = -1;
    prot_slot page[PAGE];
};

screen_state st;

// The 19-character text of kind 1 leaves room for six value columns, the 10-character date of kind
// 2 for seven. last_screen_col has to stay one above this number, because the values begin at
// screen column 2.
int shown_max() { return st.kind == 1 ? 6 : 7; }
int last_screen_col() { return st.kind == 1 ? 7 : 8; }
int count() { return prot_elem_count < 0 ? 0 : prot_elem_count > PROT_ELEMENTS ? PROT_ELEMENTS : prot_elem_count; }
// With 15 columns and an offset of 9, kind 1 shows 15 - 9 = 6; with 4 columns and no offset it
// shows 4. An offset beyond the last column gives 0, so the loops over the shown columns do
// nothing.
int shown() {
    int n = count() - st.offset;
    return n < 0 ? 0 : n > shown_max() ? shown_max() : n;
}
// Field of the cell of protocol column c (1-based).
int16_t cell_field(int c) { return prot_cell_field(st.kind, c); }
// Screen column of value column s (2..).
int value_x(int s) { return st.kind == 1 ? 9 * s + 9 : 9 * s; }

// c is 1-based. For 8.4 the width is 8 and the remainder in float is slightly under 0.4, so lround
// is needed to get 4 decimals; a plain cast would give 3. A width outside 1 to 24, as from an
// entry of zero, falls back to the default for the units.
float column_format(int c) {
    float f = prot_elem_format[c - 1];
    int w = (int)f, d = (int)std::lround((f - w) * 10.0f);
    if (w < 1 || w > 24 || d < 0 || d > 9) return prot_units == PU_PERCENT ? 8.6f : 8.4f;
    return f;
}

// The buffer needs width + 1 bytes, since the terminator goes to text[width]. Longer text is cut
// there, and strnlen keeps the scan inside the width when no terminator is found.
void pad(char* text, int width) {
    size_t n = strnlen(text, (size_t)width);
    for (int i = (int)n; i < width; i++) text[i] = ' ';
    text[width] = 0;
}

// With the columns a click gives each key in.
const bar_label key_labels[] = {
    {2, 24, "F1-помощь", KEY_F1, 2, 10},           {2, 25, "F2-печать", KEY_F2, 2, 10},
    {13, 24, "F3-вставить строку", KEY_F3, 13, 30}, {13, 25, "F4-удалить строку ", KEY_F4, 13, 30},
    {33, 24, "F5-округлить", KEY_F5, 34, 44},      {33, 25, "F6-сохранить", KEY_F6, 34, 44},
    {47, 24, "F7-форма протокола", KEY_F7, 47, 64}, {47, 25, "Esc-выход         ", KEY_ESC, 47, 64},
};
const key_bar keys = make_bar(key_labels, click_rule::cells, key_label_slot);

void show_symbols() {
    set_color(2);
    // Blanks go to all the places, not just to the shown ones, so a symbol from a wider set of
    // columns cannot stay on the screen.
    for (int j = 0; j < shown_max(); j++) out_text((st.kind == 1 ? 30 : 20) + 9 * j, 6, "  ");
    for (int j = 0; j < shown(); j++) {
        int16_t e = prot_elem_list[st.offset + j];
        // A free entry is -1, so the index is checked before element_table is read; such a column
        // gets a blank heading but keeps its values.
        out_text((st.kind == 1 ? 30 : 20) + 9 * j, 6, e >= 0 && e < PROT_ELEMENTS ? element_table[e] : "  ");
    }
}

void show_header(int slot) {
    set_color(slot);
    if (st.kind == 1) {
        char h[11];
        memcpy(h, st.header, 10);
        h[10] = 0;
        out_text(44, 2, h);
    } else {
        out_text(20, 2, st.header);
    }
}

// Paints the fixed parts and wipes the grid without reading records, so callers follow it with
// load_page. It may therefore run before the table is open, as it does in run_screen.
void show_screen() {
    mouse_hide_ptr();
    set_color(17);
    clear_window(1, 1, 80, 25);
    set_color(2);
    fill_box(1, 3, 80, 23);
    set_color(11);
    frame_double(1, 3, 80, 23);
    bar_draw(keys);
    set_color(17);
    if (st.kind == 1)
        out_text(20, 2, "ПРОТОКОЛ ПОТОКА ПРОБ НА");
    else
        out_text(4, 2, "ОБЬЕКТ АНАЛИЗА:");
    show_header(17);
    set_color(2);
    int units = prot_units < 0 || prot_units > 4 ? 0 : prot_units;
    if (st.kind == 1) {
        out_text(2, 4, "Ном.      Обьект              Содержание элемента в пробе,");
        out_text(2, 5, "п/п       анализа");
        out_text(61, 4, units_menu[units]);
        line_single(1, 7, 80, 7);
        line_single(26, 5, 80, 5);
        line_single(6, 3, 6, 23);
        line_single(26, 3, 26, 23);
        for (int c : {35, 44, 53, 62, 71}) line_single(c, 5, c, 23);
    } else {
        out_text(2, 4, "Ном.   Дата               Содержание элемента в пробе,");
        out_text(2, 5, "п/п  измерения");
        out_text(57, 4, units_menu[units]);
        line_single(1, 7, 80, 7);
        line_single(17, 5, 80, 5);
        line_single(6, 3, 6, 23);
        line_single(17, 3, 17, 23);
        for (int c : {26, 35, 44, 53, 62, 71}) line_single(c, 5, c, 23);
    }
    show_symbols();
    mouse_show_ptr();
}

void show_cell(int row, int col, bool cursor) {
    if (row == 0) {
        show_header(cursor ? 18 : 17);
        return;
    }
    const prot_slot& p = st.page[row - 1];
    int y = row + 7;
    set_color(cursor ? 3 : 2);
    if (row > st.rows) {
        // The empty line after the last row.
        if (col == 0) out_text(2, y, "   ");
        if (col == 1) out_text(7, y, st.kind == 1 ? "                   " : "          ");
        if (col >= 2) out_text(value_x(col), y, "        ");
        return;
    }
    // Kind 2 has no branch for column 0: its number is only the record's position, which load_page
    // writes and the cursor cannot reach.
    if (st.kind == 1 && col == 0) {
        out_int(2, y, p.number, 3);
    } else if (col == 1) {
        out_text(7, y, p.text);
    } else if (col >= 2 && col - 2 < shown()) {
        char text[16];
        float v = p.cell[col - 2];
        prot_cell_text(v, column_format(st.offset + col - 1), text);
        // A negative value marks a result below the limit and gets its own colour. The OVER_LIMIT
        // mark keeps the normal one, and under the cursor the highlight wins.
        if (v < 0.0f && v != OVER_LIMIT && !cursor) set_color(24);
        out_text(value_x(col), y, text);
    }
}

// Rereads the visible records from st.first and paints them. It has to run after a change of
// st.first, st.offset, a column format or the order of records, because st.page is the only source
// show_cell draws from. Clearing goes cell by cell so that the vertical rules survive.
void load_page() {
    mouse_hide_ptr();
    set_color(2);
    if (st.kind == 1) {
        clear_window(2, 8, 4, 22);
        clear_window(7, 8, 25, 22);
        for (int j = 0; j < 6; j++) clear_window(27 + 9 * j, 8, 34 + 9 * j, 22);
    } else {
        clear_window(2, 8, 4, 22);
        clear_window(7, 8, 16, 22);
        for (int j = 0; j < 7; j++) clear_window(18 + 9 * j, 8, 25 + 9 * j, 22);
    }
    st.rows = 0;
    select_area(AREA_FRONT);
    int32_t n = rec_count();
    for (int i = 0; i < PAGE; i++) {
        prot_slot& p = st.page[i];
        // The slot is reset before the test for the end of the table, so the one just past the
        // last record is blank as well. edit_cell works in that slot when the user types on the
        // empty line.
        p.number = NO_VALUE;
        memset(p.text, ' ', 19);
        p.text[st.kind == 1 ? 19 : 10] = 0;
        for (float& c : p.cell) c = 0.0f;
        int32_t rec = st.first + i;
        if (rec > n) break;
        go_to(rec);
        if (st.kind == 1) {
            getN(PROT_NUMBER, &p.number);
            getStr(PROT_TEXT, p.text, sizeof p.text);
            pad(p.text, 19);
        } else {
            // Kind 2 keeps no number of its own, so inserting or deleting a record renumbers the
            // ones after it.
            p.number = (int16_t)rec;
            getStr(PROT_DATE, p.text, sizeof p.text);
            pad(p.text, 10);
        }
        for (int j = 0; j < shown(); j++) getF(cell_field(st.offset + j + 1), &p.cell[j]);
        st.rows++;
    }
    for (int i = 0; i < st.rows; i++) {
        int y = i + 8;
        set_color(2);
        out_int(2, y, st.page[i].number, 3);
        for (int c = 1; c <= 1 + shown(); c++) show_cell(i + 1, c, false);
    }
    // The rows were just painted without a highlight, so the remembered cursor position no longer
    // matches the screen.
    st.drawn_row = -1;
    mouse_show_ptr();
}

void draw_cursor() {
    if (st.row == st.drawn_row && st.col == st.drawn_col) return;
    mouse_hide_ptr();
    // The old cell is repainted plain before the new one is highlighted. After load_page or
    // edit_cell there is no remembered cell, and only the highlight is drawn.
    if (st.drawn_row >= 0) show_cell(st.drawn_row, st.drawn_col, false);
    show_cell(st.row, st.col, true);
    st.drawn_row = st.row, st.drawn_col = st.col;
    mouse_show_ptr();
}

// Does not check the range: the callers make sure that the offset stays at 0 or above and that a
// column is left to bring in. The symbols and the cells both depend on the offset, so both are
// redrawn.
void scroll(int by) {
    st.offset += by;
    mouse_hide_ptr();
    show_symbols();
    mouse_show_ptr();
    load_page();
}

void empty_notice() { message_time(msg_table[1]); }

void to_first_value() {
    st.row = 1;
    st.col = 2;
}

// The decimals dialog over the cursor's value column.
void decimals_dialog() {
    // Screen column 2 is the first shown protocol column: with an offset of 3 it is column 3 + 2 -
    // 1 = 4. The header, the number and the text have no format, so the dialog does not open
    // there.
    int c = st.offset + st.col - 1;
    if (st.row == 0 || st.col < 2 || c > count()) return;
    saved_window rec;
    open_box(SLOT_MENU, 19, 9, 49, 11, 51, 13, &rec);
    out_text(20, 10, "Знаков после запятой (1-6):");
    int16_t d = prot_units == PU_PERCENT ? 6 : 4;
    const uint16_t how = edit_int(48, 10, &d, 1, KEY_ENTER).key;
    restore_window(19, 9, 51, 13, &rec);
    if (how == KEY_ESC) return;
    if (d < 1 || d > 6) {
        message_time(msg_table[17]);
        return;
    }
    char text[16];
    // The new format is built as text with the old width: 8.4 with 3 entered becomes "8.3", then
    // 8.3. This changes how the column is shown and printed; the values in the table stay as they
    // are.
    snprintf(text, sizeof text, "%d.%d", (int)column_format(c), d);
    prot_elem_format[c - 1] = (float)atof(text);
    load_page();
}

void edit_cell(uint16_t key) {
    select_area(AREA_FRONT);
    // The empty line is reachable only when the page ends at the last record, so the appended
    // record is number st.first + st.row - 1, the one go_to selects below. It is added before the
    // editor starts and stays in the table whatever the user then does.
    if (st.row > st.rows && st.row > 0) {
        append_blank();
        if (st.kind == 1) putN(PROT_NUMBER, NO_VALUE);
        st.rows++;
    }
    int y = st.row + 7;
    // The put calls write to the current record, so it has to be selected before any field is
    // edited. The header belongs to no record and is kept only in st.header until the protocol is
    // saved.
    if (st.row > 0) go_to(st.first + st.row - 1);
    prot_slot* p = st.row > 0 ? &st.page[st.row - 1] : nullptr;
    set_color(3);
    if (st.row == 0) {
        if (st.kind == 1) {
            char date[11];
            memcpy(date, st.header, 10);
            date[10] = 0;
            edit_date(44, 2, date, key);
            memcpy(st.header, date, 10);
        } else {
            edit_string(20, 2, st.header, 60, key);
            pad(st.header, 60);
        }
    } else if (st.kind == 1 && st.col == 0) {
        edit_int(2, y, &p->number, 3, key);
        // Zero and negative numbers are stored as NO_VALUE, the same mark a new row gets.
        if (p->number < 1) p->number = NO_VALUE;
        putN(PROT_NUMBER, p->number);
    } else if (st.col == 1) {
        if (st.kind == 1) {
            edit_string(7, y, p->text, 19, key);
            pad(p->text, 19);
            putStr(PROT_TEXT, p->text, 20);
        } else {
            edit_date(7, y, p->text, key);
            putStr(PROT_DATE, p->text, 11);
        }
    } else if (st.col >= 2 && st.col - 2 < shown()) {
        float before = p->cell[st.col - 2];
        float v = before;
        edit_float(value_x(st.col), y, &v, column_format(st.offset + st.col - 1), key);
        // Zero means an empty cell here, so an entered 0 counts as no entry and the earlier value
        // is written back.
        if (v == 0.0f) v = before;
        p->cell[st.col - 2] = v;
        putF(cell_field(st.offset + st.col - 1), v);
    }
    st.drawn_row = -1;
}

// A left click: a key, or the cursor moved.
uint16_t click(int col, int row) {
    // The key bar is asked first, and its key is returned for the caller to act on. A click that
    // only moves the cursor, or hits nothing, returns 0.
    if (uint16_t key = bar_click_cell(keys, col, row)) return key;
    if (row == 2) {
        bool on = st.kind == 1 ? col >= 44 && col <= 53 : col >= 20 && col <= 79;
        if (on) st.row = 0, st.col = 1;
        return 0;
    }
    if (row < 8 || row > 22) return 0;
    int c = -1;
    if (st.kind == 1 && col >= 2 && col <= 4) c = 0;
    if (st.kind == 1 && col >= 7 && col <= 26) c = 1;
    if (st.kind == 2 && col >= 7 && col <= 16) c = 1;
    for (int j = 0; j < shown_max(); j++) {
        int lo = (st.kind == 1 ? 27 : 18) + 9 * j;
        // Each value cell is 8 characters wide with a rule after it. In kind 1 a click at column
        // 38 falls in 36 to 43, so j = 1 and the cursor goes to screen column 3. Rules and unused
        // columns leave c at -1, and the cursor stays put.
        if (col >= lo && col <= lo + 7 && j < shown()) c = j + 2;
    }
    if (c < 0) return 0;
    st.col = c;
    st.row = row - 7;
    // A click anywhere below the records lands on the empty line, so the cursor never skips lines
    // that have no record.
    if (st.row > st.rows + 1) st.row = st.rows + 1;
    delay(150);
    return 0;
}

// One key; false on Esc.
bool screen_key(uint16_t key) {
    bar_press(keys, key);
    // False on the header and on the empty line, where there is no record for F3 or F4 to act on.
    bool on_row = st.row >= 1 && st.row <= st.rows;
    switch (key) {
        case KEY_F1: help(st.kind == 1 ? "prot01" : "prot02"); return true;
        case KEY_F2:
            if (st.kind == 1)
                print_prot_potok(st.header);
            else
                print_prot_analiz(st.header);
            show_screen();
            load_page();
            return true;
        case KEY_F3:
            if (!on_row) return true;
            select_area(AREA_FRONT);
            go_to(st.first + st.row - 1);
            insert_blank();
            if (st.kind == 1) putN(PROT_NUMBER, NO_VALUE);
            load_page();
            return true;
        case KEY_F4:
            if (!on_row) return true;
            short_sound();
            // Only answer 2 goes on to delete; any other answer leaves the record alone.
            if (message_box(msg_table[2], 2, button_list + 1) != 2) return true;
            select_area(AREA_FRONT);
            go_to(st.first + st.row - 1);
            erase();
            load_page();
            if (st.row > st.rows + 1) st.row = st.rows + 1;
            return true;
        case KEY_F5: decimals_dialog(); return true;
        case KEY_F6:
            if (st.kind == 1) {
                close_db_area(AREA_FRONT);
                save_protoc(1, st.header, prot_elem_count);
                select_area(AREA_FRONT);
                open_db(PROT_FILE);
            } else {
                save_protoc(2, st.header, prot_elem_count);
            }
            show_screen();
            load_page();
            return true;
        case KEY_F7:
            forma_edit(st.kind);
            show_screen();
            load_page();
            return true;
        case KEY_ESC: return false;
        case KEY_LEFT:
            // From the first value column, or from the header (always on
            // column 1), a scrolled screen scrolls back one column; the
            // cursor stays on the first value column or on the header.
            if (st.offset > 0 && (st.col == 2 || st.row == 0)) {
                scroll(-1);
            } else if (st.row != 0 && st.col > (st.kind == 1 ? 0 : 1)) {
                st.col--;
            }
            return true;
        case KEY_RIGHT:
            if (st.row == 0) return true;
            if (st.col + 1 > last_screen_col()) {
                // At the right edge the cursor stays and the columns move under it. With 15
                // columns kind 1 scrolls until the offset is 9, when 9 + 6 reaches the last one.
                if (st.offset + shown() < count()) scroll(1);
            } else if (st.col + 1 < 2 || st.offset + st.col <= count()) {
                st.col++;
            }
            return true;
        case KEY_UP:
            if (st.row >= 2) {
                st.row--;
            } else if (st.first == 1) {
                st.row = 0, st.col = 1;
            } else {
                st.first--;
                load_page();
            }
            return true;
        case KEY_DOWN:
            if (st.row == 0) {
                to_first_value();
            } else if (st.row < st.rows) {
                st.row++;
            } else if (st.row == st.rows && st.rows == PAGE) {
                // A full page moves on by one record even if none follows. With exactly 15
                // records, st.first becomes 2, 14 rows are loaded and the cursor, still on row 15,
                // is on the empty line.
                st.first++;
                load_page();
            } else if (st.row == st.rows) {
                st.row++;
            } else {
                empty_notice();
            }
            return true;
        case KEY_PGUP:
            if (st.row == 0) to_first_value();
            if (st.first > 1) {
                st.first -= PAGE;
                if (st.first < 1) st.first = 1;
                load_page();
            }
            return true;
        case KEY_PGDN:
            if (st.row == 0) to_first_value();
            // A page that is not full already shows the end of the table. After a full one the
            // next may be empty: rows is then 0 and the cursor is brought back to row 1, the empty
            // line.
            if (st.rows == PAGE) {
                st.first += PAGE;
                load_page();
                if (st.row > st.rows + 1) st.row = st.rows + 1;
            } else {
                empty_notice();
            }
            return true;
        // Any key without a meaning above starts an edit of the cell under the cursor and is
        // passed on to the editor.
        default: edit_cell(key); return true;
    }
}

// The header of a saved protocol: its text, columns, units, formats and
// elements, each checked before it is used.
void load_saved_header() {
    table_scope t("protoc.dtk");
    for (go_top(); !eof(); skip(1)) {
        int32_t id = 0;
        getL(SET_DIR_ID, &id);
        // Only the low 16 bits of the ids are compared, here and in view_saved_protocol. If no
        // record matches, the header text and columns stay as run_screen found or set them.
        if ((int16_t)id != (int16_t)viewed_protocol_id) continue;
        const protoc_row h = protoc_read();
        memset(st.header, ' ', 60);
        memcpy(st.header, h.text, st.kind == 1 ? 10 : 29);
        st.header[60] = 0;
        prot_elem_count = h.count < 0 ? 0 : h.count > PROT_ELEMENTS ? PROT_ELEMENTS : h.count;
        prot_units = h.units < 0 || h.units > 4 ? 0 : h.units;
        for (int i = 0; i < prot_elem_count; i++) {
            const float f = h.format[i];
            const int16_t e = h.element[i];
            int w = (int)f, d = (int)std::lround((f - w) * 10.0f);
            // The same check as in column_format, so a damaged record cannot bring in an unusable
            // width. The replacement is 8.4 whatever the units are.
            prot_elem_format[i] = w >= 1 && w <= 24 && d >= 0 && d <= 9 ? f : 8.4f;
            prot_elem_list[i] = e >= 0 && e < PROT_ELEMENTS ? e : -1;
        }
        break;
    }
}

void run_screen(int kind) {
    // A fresh state drops the offset, the cursor and the page of the previous run, which could
    // have been of the other kind.
    st = screen_state();
    st.kind = kind;
    memset(st.header, ' ', 60);
    st.header[60] = 0;
    if (kind == 1)
        memcpy(st.header, today, 10);
    else
        memcpy(st.header, prot_code, 10);
    // These defaults are set before the saved header is read, so a saved protocol then overrides
    // them for its own columns.
    for (float& f : prot_elem_format) f = prot_units == PU_PERCENT ? 8.6f : 8.4f;
    if (viewed_protocol_id > 0) {
        load_saved_header();
    } else if (kind == 2) {
        select_area(AREA_FRONT);
        open_db(SHIFR_FILE);
        for (go_top(); !eof(); skip(1)) {
            char c[11];
            read_sample_code(c);
            // Until a match is found the header keeps the sample code itself, so an object missing
            // from the table is still identified.
            if (memcmp(c, prot_code, 10) != 0) continue;
            // A name can run over three records: the matching one and up to two after it whose
            // code is blank. Each gives 19 characters, 57 in all, which fits the 60 of the header.
            // A record with a code of its own belongs to the next sample and ends the name.
            for (int line = 0; line < 3 && !eof(); line++) {
                if (line > 0) {
                    read_sample_code(c);
                    if (strcmp(c, "          ") != 0) break;
                }
                char name[20];
                getStr(SHIFR_NAME, name, sizeof name);
                pad(name, 19);
                memcpy(st.header + 19 * line, name, 19);
                skip(1);
            }
            break;
        }
        close_db();
        select_area(AREA_RESULTS);
    }
    show_screen();
    select_area(AREA_FRONT);
    open_db(PROT_FILE);
    st.first = 1;
    load_page();
    st.row = 1, st.col = 1;
    if (mouse_flag) mouse_show_ptr();
    run_list_loop(click, screen_key, draw_cursor);
    close_db_area(AREA_FRONT);
    select_area(AREA_RESULTS);
}

// ---------------------------------------------------------------------------
// Printouts
// ---------------------------------------------------------------------------

struct printout {
    FILE* out;
    int16_t mode;
    std::string line;
    void put(const std::string& text) { print_line(mode, out, text.c_str()); }
};

// A part of the template: up to the first '@' (the heading), or the rest after
// it (the footer). '^' is the date, '~' the object where the printout has one.
void template_part(printout& p, const std::string& text, bool heading, const char* date, const char* object) {
    size_t at = text.find('@');
    // Without an '@' the whole template is the heading and the footer is empty. For "A ^\n@B" the
    // heading is one line, "A " and the date, and the footer is "B".
    size_t from = heading ? 0 : (at == std::string::npos ? text.size() : at + 1);
    size_t to = heading ? (at == std::string::npos ? text.size() : at) : text.size();
    std::string line;
    for (size_t i = from; i < to; i++) {
        char c = text[i];
        if (c == '\r') continue;
        if (c == '\n') {
            p.put(line);
            line.clear();
        } else if (c == '^') {
            line += date;
        } else if (c == '~' && object) {
            line += object;
        } else {
            line += c;
        }
    }
    // A last line without a line break is still printed; an empty remainder adds no blank line.
    if (!line.empty()) p.put(line);
}

std::string repeat(const char* s, int n) {
    std::string r;
    for (int i = 0; i < n; i++) r += s;
    return r;
}

// Prints all the columns and records of the table, whatever part is scrolled into view on the
// screen. AREA_FRONT must already hold the protocol table. Without a template file a short
// built-in heading is used and there is no footer.
void print_protocol(int kind, const char* header) {
    std::string text;
    bool have_template = false;
    if (FILE* t = dos_fopen(template_file(kind), "rb")) {
        char b[4096];
        size_t n;
        while ((n = fread(b, 1, sizeof b, t)) > 0) text.append(b, n);
        fclose(t);
        have_template = true;
    }
    printout p;
    p.out = select_output(&p.mode);
    if (!p.out) return;
    page_line = 0;
    char h[64];
    snprintf(h, sizeof h, "%s", header);
    if (kind == 1) h[10] = 0;
    const char* date = kind == 1 ? h : srok_end;
    const char* object = kind == 2 ? h : nullptr;
    if (have_template) {
        template_part(p, text, true, date, object);
    } else if (kind == 1) {
        p.put("  ");
        p.put("                  ПРОТОКОЛ");
        p.put(std::string("          анализа проб на ") + h);
    } else {
        p.put("  ");
        p.put(std::string("Наименование обьекта анализа ") + h);
    }
    int n = count();
    // The box is never narrower than four value columns. With 6 columns e is 2 and each border
    // line gets two more sections; with 2 columns e is 0 and the loops up to 4 fill the rest with
    // blank cells.
    int e = n > 4 ? n - 4 : 0;
    int units = prot_units < 0 || prot_units > 4 ? 0 : prot_units;
    const char* left = kind == 1 ? "───────────────────" : "──────────";
    p.put(std::string("┌─────┬") + left + "┬───────────────────────────────────" + repeat("─────────", e) + "┐");
    p.put(std::string(kind == 1 ? "│Номер│       Шифр        │" : "│Номер│   Дата   │") + " Содержание элемента в пробе, " +
          units_menu[units] + repeat("         ", e) + "│");
    p.put(std::string(kind == 1 ? "│ п/п │       пробы       " : "│ п/п │измерения ") + "├────────┬────────┬────────┬────────" +
          repeat("┬────────", e) + "┤");
    std::string symbols = kind == 1 ? "│     │                   │" : "│     │          │";
    for (int i = 0; i < n; i++) {
        int16_t el = prot_elem_list[i];
        symbols += std::string("   ") + (el >= 0 && el < PROT_ELEMENTS ? element_table[el] : "  ") + "   │";
    }
    for (int i = n; i < 4; i++) symbols += "        │";
    p.put(symbols);
    p.put(std::string("├─────┼") + left + "┼────────┼────────┼────────┼────────" + repeat("┼────────", e) + "┤");
    select_area(AREA_FRONT);
    int32_t records = rec_count();
    int number = 0;
    for (int32_t r = 1; r <= records; r++) {
        go_to(r);
        std::string line;
        std::string cells;
        bool any = false;
        for (int i = 1; i <= n; i++) {
            float v = 0.0f;
            getF(cell_field(i), &v);
            if (v != 0.0f) any = true;
            char t[32];
            prot_cell_text(v, column_format(i), t);
            cells += std::string(t) + "│";
        }
        for (int i = n; i < 4; i++) cells += "        │";
        char b[64];
        if (kind == 1) {
            char row_text[20];
            getStr(PROT_TEXT, row_text, sizeof row_text);
            pad(row_text, 19);
            if (any)
                snprintf(b, sizeof b, "│ %3d │", ++number);
            else
                snprintf(b, sizeof b, "│     │");
            line = std::string(b) + row_text + "│";
        } else {
            char d[11];
            getStr(PROT_DATE, d, sizeof d);
            pad(d, 10);
            snprintf(b, sizeof b, "│ %3d │%s│", (int)r, d);
            line = b;
        }
        p.put(line + cells);
    }
    p.put(std::string("└─────┴") + left + "┴────────┴────────┴────────┴────────" + repeat("┴────────", e) + "┘");
    if (have_template) template_part(p, text, false, date, object);
    close_report(p.out, "Протокол анализа проб");
}

}  // namespace

void prot_cell_text(float value, float format, char* out) {
    if (value == 0.0f) {
        strcpy(out, "        ");
    } else if (value == OVER_LIMIT) {
        strcpy(out, " >10г/л ");
    } else if (value < 0.0f) {
        char t[48];
        // Results below the limit are stored shifted down by BELOW_LIMIT_OFFSET; adding it back
        // gives the limit. A sum of 0.05 prints as "<  0.050", exactly the 8 characters of a cell,
        // and anything longer is cut to that.
        snprintf(t, sizeof t, "<%7.3f", (double)(value + BELOW_LIMIT_OFFSET));
        t[8] = 0;
        strcpy(out, t);
    } else {
        snprintf(out, 32, "%s", float_text(value, format));
    }
}

void edit_prot_potok() { run_screen(1); }
void edit_prot_analiz() { run_screen(2); }
void print_prot_potok(const char* date) { print_protocol(1, date); }
void print_prot_analiz(const char* object) { print_protocol(2, object); }

void view_saved_protocol() {
    int32_t id = load_protoc();
    if (id == 0) return;
    int16_t kind = 0;
    {
        // The block ends this scope before the screen starts, because load_saved_header opens the
        // same table again.
        table_scope t("protoc.dtk");
        for (go_top(); !eof(); skip(1)) {
            int32_t v = 0;
            getL(SET_DIR_ID, &v);
            if ((int16_t)v == (int16_t)id) {
                getN(PROTOC_KIND, &kind);
                break;
            }
        }
    }
    if (kind != 1 && kind != 2) {
        message_time("Нет данных для просмотра");
        return;
    }
    // While this is set, run_screen takes the header and columns from the saved set. It must go
    // back to 0 afterwards, or the next ordinary protocol would open with the saved header.
    viewed_protocol_id = id;
    if (kind == 1)
        edit_prot_potok();
    else
        edit_prot_analiz();
    viewed_protocol_id = 0;
}
