// Protocol building: the choice of elements, units and kind, the
// recalculation rules, the dry- and air-sample dialogs, and the four builders.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <type_traits>
#include <utility>

#include "core/settings.h"
#include "core/state.h"
#include "core/tables/areas.h"
#include "core/tables/baza_table.h"
#include "core/tables/prot_table.h"
#include "core/tables/sample_tables.h"
#include "db.h"
#include "records/baza.h"
#include "records/protocol.h"
#include "setstore.h"
#include "toolkit.h"

// Turns the marked results of a date range into a fresh prot.dtk. select_prot_elements comes
// first: it fills the shared element list, count and units that the builders read. A builder then
// walks the results in area 2, takes flask volumes, masses or air conditions from a sample table
// in area 4 through a dialog, recalculates each result and writes it to its row in area 3. A
// repeated result, a limit that cannot be coded or Esc ends the build with 0, and no protocol
// screen opens.
const char* const units_menu[5] = {"мкг/л", "мг/л ", "  %  ", "мг/кг", "мг/m3"};

// The flags outlive one choice, so the grid opens with the elements chosen last time; the column
// list is made from them at Enter.
int16_t prot_elem_flag[PROT_ELEMENTS];
char prot_code[11] = "          ";
int32_t viewed_protocol_id = 0;

namespace {

// ---------------------------------------------------------------------------
// The element grid
// ---------------------------------------------------------------------------

int grid_col = 1, grid_row = 1;

// Elements run down the columns, seven to a column: column 1 row 1 is 0, column 4 row 6 is 26,
// column 10 row 7 is 69.
int16_t grid_element(int col, int row) { return (int16_t)((col - 1) * 7 + row - 1); }

void draw_grid_cell(int col, int row) {
    bool cursor = col == grid_col && row == grid_row;
    int16_t e = grid_element(col, row);
    // The corner of the cell's frame: column 2, row 3 gives 12 and 9. Neighbouring cells share
    // their border lines.
    int c1 = (col - 1) * 7 + 5, r1 = (row - 1) * 2 + 5;
    mouse_hide_ptr();
    set_color(cursor ? 13 : 12);
    // The inside of the cell, the grid lines left standing.
    clear_window(c1 + 1, r1 + 1, c1 + 6, r1 + 1);
    if (cursor) frame_single(c1, r1, c1 + 7, r1 + 2);
    // The disc of a chosen element is filled before its symbol is written, so that the symbol
    // stays readable on top of it.
    if (prot_elem_flag[e] && graph_mode) {
        set_color(cursor ? 12 : 13);
        int r = (int)std::lround(1.8 * textheight("A"));
        int cx = cell_cx((col - 1) * 7 + 8) + char_w / 2, cy = cell_cy((row - 1) * 2 + 6);
        fillellipse(cx, cy, r, r);
    }
    set_color(cursor ? 13 : 12);
    out_text((col - 1) * 7 + 8, (row - 1) * 2 + 6, element_table[e]);
    if (!cursor) {
        // The frame of a cell left: the grid lines again.
        set_color(12);
        line_single(c1, r1, c1 + 7, r1);
        line_single(c1, r1 + 2, c1 + 7, r1 + 2);
        line_single(c1, r1, c1, r1 + 2);
        line_single(c1 + 7, r1, c1 + 7, r1 + 2);
    }
    mouse_show_ptr();
}

const bar_label grid_labels[] = {{3, 22, "F1-помощь             ", KEY_F1},
                                  {3, 23, "Space-выбрать элемент ", KEY_SPACE},
                                  {3, 24, "ENTER-окончание выбора", KEY_ENTER},
                                  {3, 25, "Esc-выход             ", KEY_ESC}};
const key_bar grid_keys = make_bar(grid_labels, click_rule::cells, key_label_slot, 2, 22, 79, 25);

void draw_grid() {
    mouse_hide_ptr();
    bar_draw(grid_keys);
    set_color(12);
    clear_window(5, 5, 75, 19);
    window_shadow(5, 5, 75, 19);
    for (int i = 0; i <= 10; i++) line_single(5 + 7 * i, 5, 5 + 7 * i, 19);
    for (int j = 0; j <= 7; j++) line_single(5, 5 + 2 * j, 75, 5 + 2 * j);
    mouse_show_ptr();
    for (int c = 1; c <= 10; c++)
        for (int r = 1; r <= 7; r++) draw_grid_cell(c, r);
}

// The grid's own key loop: 1 after Enter with a choice, 0 after Esc.
int grid_loop() {
    for (;;) {
        uint16_t key = 0;
        if (bios_key_ready()) key = bios_key_read();
        if (!key && mouse_flag == 1) {
            int x = 0, y = 0;
            int b = mouse_press(&x, &y);
            int col = x / char_w + 1, row = y / char_h + 1;
            if (b == 1) {
                key = bar_click_cell(grid_keys, col, row);
                for (int i = 1; i <= 10 && !key; i++) {
                    for (int j = 1; j <= 7; j++) {
                        if (col < 7 * (i - 1) + 6 || col > 7 * (i - 1) + 10 || row != 2 * (j - 1) + 6) continue;
                        if (i == grid_col && j == grid_row) {
                            key = KEY_SPACE;
                        } else {
                            int oc = grid_col, orow = grid_row;
                            grid_col = i, grid_row = j;
                            draw_grid_cell(oc, orow);
                            draw_grid_cell(i, j);
                        }
                    }
                }
                delay(150);
            }
            if (b == 2) key = KEY_ESC;
            if (b == 4) key = KEY_F1;
        }
        if (!key) {
            wait_input();
            continue;
        }
        bar_press(grid_keys, key);
        int oc = grid_col, orow = grid_row;
        switch (key) {
            case KEY_F1: help("v_elem"); break;
            case KEY_SPACE: {
                int16_t e = grid_element(grid_col, grid_row);
                prot_elem_flag[e] = (int16_t)!prot_elem_flag[e];
                draw_grid_cell(grid_col, grid_row);
                break;
            }
            case KEY_UP: grid_row = grid_row > 1 ? grid_row - 1 : 7; break;
            case KEY_DOWN: grid_row = grid_row < 7 ? grid_row + 1 : 1; break;
            case KEY_LEFT: grid_col = grid_col > 1 ? grid_col - 1 : 10; break;
            case KEY_RIGHT: grid_col = grid_col < 10 ? grid_col + 1 : 1; break;
            case KEY_ESC: return 0;
            case KEY_ENTER: {
                int n = 0;
                for (int16_t e = 0; e < PROT_ELEMENTS; e++)
                    if (prot_elem_flag[e]) prot_elem_list[n++] = e;
                if (n == 0) {
                    message_box("Нет выбраных элементов", 1, button_list);
                    break;
                }
                prot_elem_count = (int16_t)n;
                return 1;
            }
            default: break;
        }
        if (oc != grid_col || orow != grid_row) {
            draw_grid_cell(oc, orow);
            draw_grid_cell(grid_col, grid_row);
        }
    }
}

}  // namespace

int16_t select_prot_elements() {
    // The value -1 marks a column without an element; Enter overwrites only the first
    // prot_elem_count entries.
    for (int16_t& e : prot_elem_list) e = -1;
    grid_col = 1, grid_row = 1;
    draw_grid();
    if (grid_loop() == 0) return 0;
    static const char* const help_units[5] = {"edin  ", "edin  ", "edin  ", "edin  ", "edin  "};
    int16_t units = 1;
    menu(30, 7, 5, &units, units_menu, help_units, "Единицы изм.");
    // The menu counts from 1, and a result outside its items cancels. One less is the
    // prot_units_value number, so the menu texts must keep the order of that enum.
    if (units < 1 || units > 5) return 0;
    prot_units = (int16_t)(units - 1);
    static const char* const kinds[2] = {"Протокол потока проб   ", "Анализ содержания пробы"};
    static const char* const help_kinds[2] = {"potok ", "analiz"};
    int16_t kind = 1;
    menu(26, 7, 2, &kind, kinds, help_kinds, "");
    return kind == 1 || kind == 2 ? kind : 0;
}

int16_t elem_column(int16_t element) {
    // The count is held within 0 to PROT_ELEMENTS so that the search stays inside the list. With
    // the list 11, 29, element 29 is column 2 and element 26 gives 0.
    int n = prot_elem_count < 0 ? 0 : prot_elem_count > PROT_ELEMENTS ? PROT_ELEMENTS : prot_elem_count;
    for (int i = 0; i < n; i++)
        if (prot_elem_list[i] == element) return (int16_t)(i + 1);
    return 0;
}

// ---------------------------------------------------------------------------
// Recalculation
// ---------------------------------------------------------------------------

float prot_recalc(float x, int16_t u, float d, int16_t p, float v, float m, double k, bool* unencodable) {
    *unencodable = false;
    // This range holds codes, not concentrations. A missing value or 0 becomes an empty cell, and
    // another code such as OVER_LIMIT passes unchanged, without dilution or conversion.
    if (x >= -4000.0f && x <= 0.0f) return x == NO_VALUE_F || x == 0.0f ? 0.0f : x;
    bool below = x < -4000.0f;
    // A below-limit result is stored as its limit minus 5000: -4999.5 is a limit of 0.5. It is
    // unpacked so that the limit is diluted and converted like a measured value.
    double value = below ? (double)x + BELOW_LIMIT_OFFSET : x;
    value *= d;
    if (p <= PU_MG_KG) {
        // Unit 0 is micrograms per litre and the others count in milligrams, so a factor of 1000
        // is needed only when exactly one side is 0: 0.25 mg/l becomes 250 for a protocol in
        // micrograms.
        if (u == p || (u != 0 && p != 0)) {
            // the same unit, or mg/l into a mg-based unit
        } else if (u != 0) {
            value *= 1000.0;
        } else {
            value /= 1000.0;
        }
        // Here value is in mg/l, v in ml and m in g. For 2 mg/l, a 50 ml flask and 0.5 g this
        // gives 2 * 50 / 5000 = 0.02 percent, and the next line gives 200 mg/kg. The mass must not
        // be 0.
        if (p == PU_PERCENT) value = value * v / ((double)m * 10000.0);
        if (p == PU_MG_KG) value = value * v / m;
    } else {
        // The concentration is brought to grams per litre before the coefficient: 2 mg/l with k =
        // 100 gives 0.002 * 100 = 0.2 mg/m3.
        value = (u == 1 ? value / 1000.0 : value / 1000000.0) * k;
    }
    if (below) {
        // A limit of 5000 or more in these units has no code below -4000.
        if (value >= BELOW_LIMIT_OFFSET) {
            *unencodable = true;
            return 0.0f;
        }
        // Packed again as a below-limit code: a limit of 0.5 at dilution 10 is 5 and is stored as
        // -4995.
        return (float)(value - BELOW_LIMIT_OFFSET);
    }
    // Both bounds are the same concentration, 10000 mg/l being 10000000 in micrograms per litre. A
    // value equal to the bound is still shown.
    double limit = p == PU_UG_L ? 10000000.0 : 10000.0;
    if (value > limit) return OVER_LIMIT;
    return (float)value;
}

double air_coefficient(int va, int vs, int p1, int p2, int t1, int t2) {
    // The means of the start and end readings are used. For 100 l of air, 10 ml of solution, 760
    // mm and 20 degrees at both ends, the reduced volume is about 92.9 and the coefficient about
    // 107.7.
    double reduced = va * 0.358 * ((p1 + p2) / 2.0) / ((t1 + t2) / 2.0 + 273.0);
    return 1000.0 * vs / reduced;
}

namespace {

// ---------------------------------------------------------------------------
// Shared steps of the builders
// ---------------------------------------------------------------------------

void pad(char* text, int width) {
    // The buffer must hold width + 1 characters. Padding makes equal codes equal byte for byte,
    // which the maps and the memcmp of the builders rely on.
    size_t n = strnlen(text, (size_t)width);
    for (int i = (int)n; i < width; i++) text[i] = ' ';
    text[width] = 0;
}

// One stored result of the range, read from the current record of the stored
// results' area.
struct result {
    // Date and code are blank-padded to ten characters, and column is the 1-based protocol column,
    // from which the field numbers are worked out.
    char date[11];
    char code[11];
    int16_t element;
    float conc;
    int16_t units;
    float dilution;
    int16_t column;
};

// The results of the range that take part, in date order.
template <typename F>
void walk_results(F each) {
    select_area(AREA_RESULTS);
    int32_t n = rec_count();
    for (int32_t p = srok_first_rec > 0 ? srok_first_rec : n + 1; p <= n; p++) {
        go_to(p);
        const baza_row b = baza_read();
        if (compare_dates(b.date, srok_end) == 1) break;
        if (b.mark != 1 || b.element < 0 || b.element >= PROT_ELEMENTS) continue;
        result r;
        r.column = elem_column(b.element);
        if (r.column == 0) continue;
        memcpy(r.date, b.date, sizeof r.date);
        memcpy(r.code, b.code, sizeof r.code);
        r.element = b.element;
        r.conc = b.conc;
        r.units = b.units;
        r.dilution = b.dilution;
        if (!each(r)) return;
        select_area(AREA_RESULTS);
    }
}

// "Данные с шифром <code> по элементу <el> [на <date>] <tail>"
void refuse(const char* code, int16_t element, const char* date, const char* tail) {
    char text[96];
    if (date)
        snprintf(text, sizeof text, "Данные с шифром            по элементу    на             %s", tail);
    else
        snprintf(text, sizeof text, "Данные с шифром            по элементу    %s", tail);
    // The code, symbol and date are laid over blanks at fixed offsets, 16, 39 and 45, which count
    // one byte per character. The code and date must be padded to ten characters, since exactly
    // ten bytes are copied.
    memcpy(text + 16, code, 10);
    memcpy(text + 39, element_table[element], 2);
    if (date) memcpy(text + 45, date, 10);
    message_hide();
    message_box(text, 1, button_list);
}

// The date is named only for an analysis protocol, where a repeat means two results on one day.
void refuse_duplicate(const result& r, bool dated) { refuse(r.code, r.element, dated ? r.date : nullptr, "повторяются!"); }

void refuse_limit(const result& r) { refuse(r.code, r.element, nullptr, "предел не выразить!"); }

// Ends a build early: its tables closed, the stored results' area current.
int16_t end_build() {
    message_hide();
    close_db_area(AREA_FRONT);
    close_db_area(AREA_AUX);
    select_area(AREA_RESULTS);
    return 0;
}

// The codes of a sample table in the auxiliary area, by record number, for
// look-ups.
std::map<std::string, int32_t> code_map() {
    std::map<std::string, int32_t> m;
    int32_t n = rec_count();
    for (int32_t r = 1; r <= n; r++) {
        go_to(r);
        char c[11];
        read_sample_code(c);
        m.emplace(c, r);
    }
    return m;
}

// A new record for a code in the sample table of the auxiliary area
// (navecka.dtk or vozd.dtk, up to its mark field last_field): zeros, and the
// mark when given.
int32_t append_code(const char* code, int16_t last_field, int16_t mark_field, int16_t mark) {
    append_blank();
    putStr(SAMPLE_CODE, code, 11);
    for (int16_t f = SAMPLE_CODE + 1; f <= last_field; f++) {
        if (f == NAVECKA_MASS && last_field == NAVECKA_MARK)
            putF(f, 0.0f);
        else
            putN(f, 0);
    }
    if (mark_field) putN(mark_field, mark);
    return recno();
}

// The check and mark step: every code of the range marked in the sample table
// (field mark_field), a missing code appended; two results of one code and one
// element refuse the build. False when refused.
bool check_and_mark(const char* table, int16_t last_field, int16_t mark_field) {
    message_show(msg_table[42]);
    select_area(AREA_AUX);
    open_db(table);
    for (go_top(); !eof(); skip(1)) putN(mark_field, 0);
    std::map<std::pair<std::string, int16_t>, int> count;
    walk_results([&](const result& r) {
        count[{r.code, r.element}]++;
        return true;
    });
    bool ok = true;
    walk_results([&](const result& r) {
        if (count[{r.code, r.element}] > 1) {
            refuse_duplicate(r, false);
            ok = false;
            return false;
        }
        return true;
    });
    if (!ok) {
        end_build();
        return false;
    }
    select_area(AREA_AUX);
    std::map<std::string, int32_t> codes = code_map();
    walk_results([&](const result& r) {
        select_area(AREA_AUX);
        auto it = codes.find(r.code);
        if (it != codes.end()) {
            go_to(it->second);
            putN(mark_field, 1);
        } else {
            codes[r.code] = append_code(r.code, last_field, mark_field, 1);
        }
        return true;
    });
    close_db_area(AREA_AUX);
    select_area(AREA_RESULTS);
    message_hide();
    return true;
}

}  // namespace

namespace {

// ---------------------------------------------------------------------------
// The dialogs
// ---------------------------------------------------------------------------

// The box of a sample's dialog: the message colours, a double frame, its
// shadow, "Проба" and the code; the screen behind it and its shadow kept.
void open_sample_box(int c1, int r1, int c2, int r2, const char* code, saved_window* rec) {
    save_window(c1, r1, c2 + 2, r2 + 2, rec);
    set_color(SLOT_MESSAGE);
    clear_window(c1, r1, c2, r2);
    frame_double(c1, r1, c2, r2);
    window_shadow(c1, r1, c2, r2);
    out_text(34, 5, "Проба");
    out_text(40, 5, code);
}

// Flask volume and mass of one code; the record of the code is current in the
// auxiliary area (navecka.dtk) and gets them on acceptance. False on Esc.
bool dry_dialog(const char* code, int16_t* volume, float* mass, bool volume_shown) {
    saved_window rec;
    open_sample_box(19, 4, 60, 9, code, &rec);
    out_text(20, 6, "Введите значение параметров для расчета:");
    out_text(25, 7, "Навеска, г:");
    out_text(25, 8, "Обьем колбы, мл:");
    if (volume_shown) out_int(42, 8, *volume, 4);
    // Up goes back from the volume to the mass.
    const edit_options up_down = {.up_down_exit = true};
    bool accepted = false;
    int field = 1;
    for (;;) {
        set_color(7);
        if (field == 1) {
            if (edit_float(40, 7, mass, 6.4f, KEY_ENTER, up_down).key == KEY_ESC) break;
            if (*mass <= 0.0f) {
                message_box(msg_table[43], 1, button_list);
                continue;
            }
            field = 2;
            continue;
        }
        const uint16_t ended = edit_int(42, 8, volume, 4, KEY_ENTER, up_down).key;
        if (ended == KEY_ESC) break;
        if (ended == KEY_UP) {
            field = 1;
            continue;
        }
        if (*volume < 1) {
            message_box(msg_table[17], 1, button_list);
            continue;
        }
        accepted = true;
        break;
    }
    if (accepted) {
        set_color(7);
        out_int(42, 8, *volume, 4);
    }
    restore_window(19, 4, 62, 11, &rec);
    if (!accepted) return false;
    putStr(NAVECKA_CODE, code, 11);
    putN(NAVECKA_VOLUME, *volume);
    putF(NAVECKA_MASS, *mass);
    return true;
}

struct air_values {
    int16_t v[6];  // air volume, solution volume, p1, t1, p2, t2 (fields VOZD_AIR_VOLUME..VOZD_TEMP_END)
};

// A sampling value, typed or stored: below 1 (a temperature of 0 among them) it
// is not given.
int16_t air_value(int16_t v) { return v < 1 ? NO_VALUE : v; }

// The sampling conditions of one code; false on Esc. The caller writes them
// into the code's record (write_air).
bool air_dialog(const char* code, air_values* a, const char* refusal) {
    saved_window rec;
    open_sample_box(17, 4, 62, 14, code, &rec);
    static const char* const lines[7] = {
        "  Введите значение параметров для расчета:  ", "Обьем прокачанного воздуха, л: .........    ",
        "Обьем полученного раствора, мл: ........    ", "Атм.давление в начале отбора, мм рт.ст.:    ",
        "Темп.воздуха в начале отбора, град. ...:    ", "Атм.давление в конце отбора, мм рт.ст.:     ",
        "Темп.воздуха в конце отбора, град. ...:     "};
    for (int i = 0; i < 7; i++) out_text(18, 6 + i, lines[i]);
    static const int cols[6] = {58, 59, 59, 59, 59, 59};
    static const int widths[6] = {4, 3, 3, 3, 3, 3};
    int item = 7;
    auto draw = [&]() {
        mouse_hide_ptr();
        for (int i = 0; i < 6; i++) {
            set_color(item == i + 1 ? 8 : 7);
            out_int(cols[i], 7 + i, a->v[i], widths[i]);
        }
        set_color(item == 7 ? 8 : 7);
        button_out(30, 13, "Принять данные");
        mouse_show_ptr();
    };
    draw();
    bool accepted = false;
    for (;;) {
        uint16_t key = 0;
        if (bios_key_ready()) key = bios_key_read();
        if (!key && mouse_flag == 1) {
            int x = 0, y = 0;
            int b = mouse_press(&x, &y);
            int col = x / char_w + 1, row = y / char_h + 1;
            if (b == 1 && row == 13 && col >= 30 && col <= 43) {
                if (item == 7)
                    key = KEY_ENTER;
                else
                    item = 7, draw();
            } else if (b == 1 && row >= 7 && row <= 12 && col >= 59 && col <= 62) {
                item = row - 6;
                draw();
            } else if (b == 2) {
                key = KEY_ESC;
            }
            if (b) delay(100);
        }
        if (!key) {
            wait_input();
            continue;
        }
        if (key == KEY_ESC) break;
        if (key == KEY_DOWN) {
            item = item == 7 ? 1 : item + 1;
        } else if (key == KEY_UP) {
            item = item == 1 ? 7 : item - 1;
        } else if (item == 7) {
            if (key != KEY_ENTER) continue;
            bool given = true;
            for (int i = 0; i < 4; i++) given = given && a->v[i] != NO_VALUE;
            if (!given) {
                message_box(refusal, 1, button_list);
            } else {
                if (a->v[4] == NO_VALUE) a->v[4] = a->v[2];
                if (a->v[5] == NO_VALUE) a->v[5] = a->v[3];
                accepted = true;
                break;
            }
        } else {
            int i = item - 1;
            int16_t before = a->v[i];
            int16_t v = before == NO_VALUE ? 0 : before;
            set_color(8);
            const edit_end end = edit_int(cols[i], 6 + item, &v, widths[i], key);
            a->v[i] = end.key == KEY_ESC ? before : air_value(v);
        }
        draw();
    }
    restore_window(17, 4, 64, 16, &rec);
    return accepted;
}

// The conditions of a vozd.dtk record (the auxiliary area, current); values
// below 1 are not given.
air_values read_air() {
    air_values a;
    for (int i = 0; i < 6; i++) {
        int16_t v = 0;
        getN((int16_t)(VOZD_AIR_VOLUME + i), &v);
        a.v[i] = air_value(v);
    }
    return a;
}

// Accepted conditions into their fields of the current vozd.dtk record.
void write_air(const air_values& a) {
    for (int i = 0; i < 6; i++) putN((int16_t)(VOZD_AIR_VOLUME + i), a.v[i]);
}

// air_coefficient takes both pressures and then both temperatures, so the indices go 2, 4, 3, 5.
double coefficient_of(const air_values& a) { return air_coefficient(a.v[0], a.v[1], a.v[2], a.v[4], a.v[3], a.v[5]); }

// The code prompt of the analysis protocols; the typed code is in prot_code.
void ask_code() {
    saved_window rec;
    open_box(SLOT_MESSAGE, 20, 10, 51, 12, 53, 15, &rec);
    out_text(21, 11, "Введите шифр пробы:");
    memset(prot_code, ' ', 10);
    prot_code[10] = 0;
    edit_string(41, 11, prot_code, 10, KEY_ENTER);
    // Padded again after editing, because build_analysis compares all ten characters.
    pad(prot_code, 10);
    restore_window(20, 10, 53, 15, &rec);
}

// Row text of a code row: the code and nine blanks.
void code_text(const char* code, char* text) {
    memcpy(text, code, 10);
    memset(text + 10, ' ', 9);
    text[19] = 0;
}

// The names step: row texts and numbers, and continuation rows for the further
// lines of a name in shifr.dtk.
void name_rows() {
    select_area(AREA_AUX);
    open_db(SHIFR_FILE);
    int32_t names = rec_count();
    std::map<std::string, int32_t> first;
    for (int32_t r = names; r >= 1; r--) {
        go_to(r);
        char c[11];
        read_sample_code(c);
        first[c] = r;  // walked backwards: the first record of a code wins
    }
    select_area(AREA_FRONT);
    int16_t number = 0;
    for (int32_t row = 1; row <= rec_count(); row++) {
        select_area(AREA_FRONT);
        go_to(row);
        char code[11], text[20];
        getStr(PROT_CODE, code, sizeof code);
        pad(code, 10);
        code_text(code, text);
        putStr(PROT_TEXT, text, 20);
        putN(PROT_NUMBER, ++number);
        auto it = first.find(code);
        if (it == first.end() || std::string(code) == "          ") continue;
        select_area(AREA_AUX);
        go_to(it->second);
        char name[20];
        getStr(SHIFR_NAME, name, sizeof name);
        pad(name, 19);
        select_area(AREA_FRONT);
        go_to(row);
        putStr(PROT_TEXT, name, 20);
        for (int32_t s = it->second + 1; s <= names; s++) {
            select_area(AREA_AUX);
            go_to(s);
            char c[11];
            read_sample_code(c);
            if (std::string(c) != "          ") break;
            getStr(SHIFR_NAME, name, sizeof name);
            pad(name, 19);
            select_area(AREA_FRONT);
            if (row < rec_count()) {
                go_to(row + 1);
                insert_blank();
            } else {
                append_blank();
            }
            row++;
            putStr(PROT_TEXT, name, 20);
            putN(PROT_NUMBER, NO_VALUE);
        }
    }
    close_db_area(AREA_AUX);
}

// A result's value in the protocol's units (volume v, mass m, coefficient k);
// false after its box when its limit has no code in them.
bool recalc(const result& r, int16_t v, float m, double k, float* value) {
    bool unencodable = false;
    *value = prot_recalc(r.conc, r.units, r.dilution, prot_units, v, m, k, &unencodable);
    if (unencodable) refuse_limit(r);
    return !unencodable;
}

// The cells of a new row of a kind: the value in column k, 0 in the others.
void put_cells(db_record& row, int kind, int16_t k, float value) {
    for (int16_t i = 1; i <= prot_elem_count; i++) row.putF(prot_cell_field(kind, i), i == k ? value : 0.0f);
}

// The rows a build of a kind adds to prot.dtk (the front area), numbered from 1
// in the order they are added, each under its key (a code or a date). Each is
// composed in memory and appended whole, in one write, once the build is over
// (write_all), or when more than HELD_ROWS are held, the oldest first; a later
// cell of a row already in the file is written there.
class new_rows {
public:
    explicit new_rows(int kind) : kind_(kind) {}
    // The cell step of a result: the row of its key found, a second result for
    // the cell refused (its box, dated: with the date), the cell put. value(row,
    // &v) gives the cell's value with the row found (0: none yet) and false when
    // the build ends; a new row is begun by begin(row) and then takes its cells.
    template <typename V, typename B>
    bool put_cell(const char* key, const result& r, bool dated, V value, B begin) {
        auto found = by_key_.find(key);
        const int32_t row = found != by_key_.end() ? found->second : 0;
        const int16_t field = prot_cell_field(kind_, r.column);
        if (row && get<float>(row, field) != 0.0f) {
            refuse_duplicate(r, dated);
            return false;
        }
        float v = 0.0f;
        if (!value(row, &v)) return false;
        if (row) {
            putF(row, field, v);
            return true;
        }
        db_record nr = blank();
        begin(nr);
        put_cells(nr, kind_, r.column, v);
        by_key_[key] = add(nr);
        return true;
    }
    // A blank row of prot.dtk; the front area current.
    db_record blank() const {
        select_area(AREA_FRONT);
        return db_record();
    }
    int32_t add(const db_record& row) {
        if (held_.size() == HELD_ROWS) write_oldest();
        held_.push_back(row);
        return written_ + (int32_t)held_.size();
    }
    // Field f of a row: a real (float) or a number (int16_t).
    template <typename T>
    T get(int32_t row, int16_t f) {
        T v = 0;
        const db_record* r = held(row);
        if constexpr (std::is_same_v<T, float>)
            r ? r->getF(f, &v) : ::getF(f, &v);
        else
            r ? r->getN(f, &v) : ::getN(f, &v);
        return v;
    }
    void putF(int32_t row, int16_t f, float v) {
        if (db_record* r = held(row))
            r->putF(f, v);
        else
            ::putF(f, v);
    }
    // Appends the rows still held; the front area current.
    void write_all() {
        while (!held_.empty()) write_oldest();
        select_area(AREA_FRONT);
    }

private:
    static constexpr size_t HELD_ROWS = 4096;
    int kind_;
    std::map<std::string, int32_t> by_key_;
    // The row when it is held; else, it being in the file, it is made current.
    db_record* held(int32_t row) {
        if (row > written_) return &held_[(size_t)(row - written_ - 1)];
        select_area(AREA_FRONT);
        go_to(row);
        return nullptr;
    }
    void write_oldest() {
        select_area(AREA_FRONT);
        append_record(held_.front());
        held_.pop_front();
        written_++;
    }
    std::deque<db_record> held_;
    int32_t written_ = 0;
};

// The values of a new code of a flow of dry or air samples, asked with its
// record of the sample table (the auxiliary area; appended when it has none) and
// the air conditions written back; false after Esc.
bool ask_sample(const char* code, bool air, std::map<std::string, int32_t>& sample_codes, int16_t* v, float* m,
                double* k) {
    select_area(AREA_AUX);
    auto s = sample_codes.find(code);
    if (s != sample_codes.end())
        go_to(s->second);
    else
        sample_codes[code] = append_code(code, air ? (int16_t)VOZD_MARK : (int16_t)NAVECKA_MARK, 0, 0);
    message_hide();
    bool ok;
    if (air) {
        air_values a = read_air();
        ok = air_dialog(code, &a, msg_table[17]);
        if (ok) write_air(a);
        *k = coefficient_of(a);
    } else {
        getN(NAVECKA_VOLUME, v);
        getF(NAVECKA_MASS, m);
        ok = dry_dialog(code, v, m, true);
    }
    if (ok) message_show(msg_table[40]);
    return ok;
}

// The flow-of-samples builders share everything but the per-code values.
int16_t build_flow(bool air) {
    bool dry = prot_units == PU_PERCENT || prot_units == PU_MG_KG;
    if (air) {
        if (!check_and_mark(VOZD_FILE, VOZD_MARK, VOZD_MARK)) return 0;
    } else if (dry) {
        if (!check_and_mark(NAVECKA_FILE, NAVECKA_MARK, NAVECKA_MARK)) return 0;
    }
    select_area(AREA_FRONT);
    create_prot(1);
    message_show(msg_table[40]);
    if (dry || air) {
        select_area(AREA_AUX);
        open_db(air ? VOZD_FILE : NAVECKA_FILE);
    }
    std::map<std::string, int32_t> sample_codes;
    if (dry || air) sample_codes = code_map();
    new_rows added(1);
    bool ended = false;
    walk_results([&](const result& r) {
        int16_t v = 0;
        float m = 0.0f;
        double k = 0.0;
        // A row of the code takes its sample's values; a new code asks for them.
        auto value = [&](int32_t row, float* out) {
            if (row) {
                if (dry) {
                    v = added.get<int16_t>(row, PROT_VOLUME);
                    m = added.get<float>(row, PROT_MASS);
                }
                if (air) k = added.get<float>(row, PROT_MASS);
            } else if ((dry || air) && !ask_sample(r.code, air, sample_codes, &v, &m, &k)) {
                return false;
            }
            if (dry && m == 0.0f) {
                message_hide();
                message_box(msg_table[41], 1, button_list);
                return false;
            }
            return recalc(r, v, m, k, out);
        };
        auto begin = [&](db_record& nr) {
            nr.putStr(PROT_CODE, r.code, 11);
            if (dry) {
                nr.putN(PROT_VOLUME, v);
                nr.putF(PROT_MASS, m);
            }
            if (air) nr.putF(PROT_MASS, (float)k);
        };
        if (added.put_cell(r.code, r, false, value, begin)) return true;
        ended = true;
        return false;
    });
    // A build that ends early leaves the rows made so far.
    added.write_all();
    if (ended) return end_build();
    close_db_area(AREA_AUX);
    name_rows();
    message_hide();
    close_db_area(AREA_AUX);
    close_db_area(AREA_FRONT);
    select_area(AREA_RESULTS);
    return 1;
}

int16_t build_analysis(bool air) {
    ask_code();
    bool dry = prot_units == PU_PERCENT || prot_units == PU_MG_KG;
    int16_t v = 0;
    float m = 0.0f;
    double k = 0.0;
    if (dry || air) {
        select_area(AREA_AUX);
        open_db(air ? VOZD_FILE : NAVECKA_FILE);
        std::map<std::string, int32_t> codes = code_map();
        auto s = codes.find(prot_code);
        bool ok;
        if (air) {
            air_values a = {{NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE, NO_VALUE}};
            if (s != codes.end()) {
                go_to(s->second);
                a = read_air();
            }
            ok = air_dialog(prot_code, &a, "Неправильно введены значения!");
            if (ok) {
                // A code without a record gets its own first, so that no other
                // sample's conditions are written over.
                if (s == codes.end())
                    append_code(prot_code, VOZD_MARK, 0, 0);
                else
                    go_to(s->second);
                write_air(a);
            }
            k = coefficient_of(a);
        } else {
            if (s != codes.end())
                go_to(s->second);
            else
                append_code(prot_code, NAVECKA_MARK, 0, 0);
            getN(NAVECKA_VOLUME, &v);
            getF(NAVECKA_MASS, &m);
            ok = dry_dialog(prot_code, &v, &m, false);
        }
        if (!ok) return end_build();
        close_db_area(AREA_AUX);
    }
    select_area(AREA_FRONT);
    create_prot(2);
    message_show(msg_table[40]);
    new_rows added(2);
    bool ended = false;
    walk_results([&](const result& r) {
        if (memcmp(r.code, prot_code, 10) != 0) return true;
        // The value first: a limit that cannot be expressed refuses the result
        // before a second one of its day does.
        float value = 0.0f;
        auto known = [&value](int32_t, float* out) {
            *out = value;
            return true;
        };
        auto begin = [&](db_record& nr) { nr.putStr(PROT_DATE, r.date, 11); };
        if (recalc(r, v, m, k, &value) && added.put_cell(r.date, r, true, known, begin)) return true;
        ended = true;
        return false;
    });
    added.write_all();
    if (ended) return end_build();
    message_hide();
    close_db_area(AREA_FRONT);
    select_area(AREA_RESULTS);
    return 1;
}

}  // namespace

int16_t make_prot_potok() {
    // The units decide the method: mg/m3 needs air volumes and goes to the air builder, so callers
    // need not tell the two apart.
    if (prot_units == PU_MG_M3) return make_prot_potok_vozd();
    return build_flow(false);
}

int16_t make_prot_potok_vozd() { return build_flow(true); }

int16_t make_prot_analiz() {
    if (prot_units == PU_MG_M3) return make_prot_analiz_vozd();
    return build_analysis(false);
}

int16_t make_prot_analiz_vozd() { return build_analysis(true); }

void clear_protocol_choice() {
    for (int16_t& f : prot_elem_flag) f = 0;
}

void build_and_show_protocol() {
    int16_t kind = select_prot_elements();
    if (kind == 1 && make_prot_potok()) edit_prot_potok();
    if (kind == 2 && make_prot_analiz()) edit_prot_analiz();
    select_area(AREA_RESULTS);
}

// Puts back the state of a fresh start, with the grid cursor on the first element.
void reset_protocol() {
    clear_protocol_choice();
    memcpy(prot_code, "          ", 11);
    viewed_protocol_id = 0;
    grid_col = grid_row = 1;
}
