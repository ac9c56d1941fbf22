// Light-filter correction.

#include "setup/light_filter.h"

#include "core/filter.h"
#include "core/link.h"
#include "core/monitor.h"
#include "core/password.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "core/tables/korr.h"
#include "db.h"
#include "measure/multiple.h"
#include "measure/series.h"
#include "setup/modes.h"
#include "toolkit.h"


namespace {

// Runs a scrolling ten-row table over the records of korr.dtk and sets k_absorb on the way out.
// korr_view holds the visible page and the cursor, while window_first_rec and window_rows tie its
// rows to records; korr_display reloads the page after scrolling, inserting or deleting.
// filter_loop turns keys and clicks into edits, moves and measurements, and an edited cell goes to
// its record at once. The record calls work on the current work area, so code that selects another
// one must bring korr.dtk back before the next of them.
constexpr int PAGE = 10;
constexpr int FIRST_ROW = 7;  // screen row of window row 1
constexpr int K_COL = 39, K_ROW = 3;

// What the screen shows and where its cursor stands.
struct korr_view {
    float density[PAGE], coef[PAGE];
    float kept;    // K: the coefficient kept when no mean is taken
    int row = 1;   // 0 the K field, 1..10 the window rows
    int col = 1;   // 1 density, 2 coefficient
    // The first window row without a record, PAGE + 1 when the page is full.
    int first_empty() const { return window_rows < PAGE ? window_rows + 1 : PAGE + 1; }
    bool on_record() const { return row >= 1 && row <= window_rows; }
    // Meaningful only while on_record() holds: with window_first_rec 4, row 3 is record 6, but row
    // 0 would give 3, a record above the page.
    int32_t record() const { return window_first_rec + row - 1; }
};

const bar_label legend_labels[] = {
    {1, 20, "F1-помощь          ", KEY_F1},  {1, 21, "Ins-вставить строку", KEY_INS},
    {1, 22, "Del-удалить строку ", KEY_DEL}, {1, 23, "F4-установить ноль ", KEY_F4},
    {1, 24, "F5-измерение       ", KEY_F5},  {1, 25, "F6-очистить таблицу", KEY_F6},
    {22, 20, "Tab-режимы", KEY_TAB},         {22, 21, "Esc-выход ", KEY_ESC},
};
const key_bar legend = key_area_bar(legend_labels, click_rule::cells);

void korr_legend() { bar_draw(legend); }

void korr_table_display() {
    table_frame();
    set_color(SLOT_TEXT);
    out_text(3, 3, "Корректировочный коэффициент: ..... ");
    out_text(6, 5, "No  Оптич.плот.светофильтра  Корр.коэфф.");
    frame_single(4, 4, 46, 17);
    line_single(4, 6, 46, 6);
    line_single(9, 4, 9, 17);
    line_single(33, 4, 33, 17);
    set_color(SLOT_HIGHLIGHT);
    out_text(16, 18, "Среднее значение:");
    korr_legend();
}

void show_kept(const korr_view& v) {
    set_color(v.row == 0 ? SLOT_SELECTED : SLOT_HIGHLIGHT);
    out_float(K_COL, K_ROW, v.kept, 8.6f);
}

void show_row(const korr_view& v, int r) {
    int y = FIRST_ROW + r - 1;
    set_color(SLOT_TEXT);
    out_int(6, y, (int16_t)(window_first_rec + r - 1), 2);
    set_color(v.row == r && v.col == 1 ? SLOT_SELECTED : SLOT_TEXT);
    out_float(17, y, v.density[r - 1], 5.3f);
    set_color(v.row == r && v.col == 2 ? SLOT_SELECTED : SLOT_TEXT);
    out_float(37, y, v.coef[r - 1], 8.6f);
}

void show_rows(const korr_view& v) {
    mouse_hide_ptr();
    show_kept(v);
    for (int r = 1; r <= PAGE; r++) show_row(v, r);
    mouse_show_ptr();
}

// Loads the page from window_first_rec and shows it.
void korr_display(korr_view& v) {
    // Counted up again as records are read, so on a short page it stops below PAGE and the
    // remaining rows keep NO_VALUE_F.
    window_rows = 0;
    int32_t n = rec_count();
    for (int i = 0; i < PAGE; i++) {
        v.density[i] = v.coef[i] = NO_VALUE_F;
        int32_t r = window_first_rec + i;
        if (r > n) continue;
        go_to(r);
        getF(KORR_DENSITY, &v.density[i]);
        getF(KORR_COEF, &v.coef[i]);
        window_rows++;
    }
    show_rows(v);
}

void show_mean() {
    set_color(SLOT_HIGHLIGHT);
    out_float(37, 18, korr_average(), 8.6f);
}

// A new empty record at the end, for the first empty row.
void append_filter() {
    append_blank();
    putF(KORR_DENSITY, NO_VALUE_F);
    putF(KORR_COEF, NO_VALUE_F);
}

// The words of the method a filter is measured with: optical density, timed
// recording without the furnace, manual dosing, the graph, the mean.
void measurement_settings() {
    param[P_QUANTITY] = 0;
    param[P_ATOMIZER] = 1;
    param[P_DOSING] = 1;
    param[P_GRAPH] = 1;
    // Processing 3 is kept because measure_filter picks measure_multiple by it; every other value
    // becomes 2 and leads to measure_series.
    if (param[P_PROCESSING] != 3) param[P_PROCESSING] = 2;
}

// Measures the filter of the cursor row into its coefficient.
void measure_filter(korr_view& v) {
    if (!check_balance()) return;
    if (v.row == v.first_empty()) {
        append_filter();
        window_rows++;
    }
    if (v.row == 0 || !v.on_record() || v.density[v.row - 1] == NO_VALUE_F) {
        message_box("Не задано значение оптической плотности!", 1, button_list);
        korr_display(v);
        return;
    }
    float nominal = v.density[v.row - 1];
    int32_t record = v.record();
    int16_t measured = 0;
    {
        // The measurement works in the work table's areas; korr.dtk's is current again after it.
        area_guard back;
        measurement_settings();
        show_status_panel();
        source_override measuring(measuring_source());
        screen_context = CTX_LIGHT_FILTER;
        show_screen_title(2);
        fill_empty_row(SCRATCH_SLOT);
        row_type[SCRATCH_SLOT] = SOL_SAMPLE;
        row_count[SCRATCH_SLOT] = 1;
        continue_count = 0;
        measured = param[P_PROCESSING] == 3 ? measure_multiple(SCRATCH_SLOT) : measure_series(SCRATCH_SLOT);
    }
    filter_reset();
    show_screen_title(8);
    draw_signal_window();
    show_status_panel();
    korr_table_display();
    // Only a measurement that gave a density counts; a failed or cancelled one
    // leaves the coefficient as it was.
    float density = row_value[SCRATCH_SLOT];
    if (measured && density > 0.0f) {
        go_to(record);
        // A nominal density of 0.50 measured as 0.40 gives 1.25. korr_table_edit holds k_absorb at
        // 1 meanwhile, so an earlier correction does not enter the result.
        putF(KORR_COEF, nominal / density);
    }
    korr_display(v);
    show_mean();
}

void edit_cell(korr_view& v, uint16_t key) {
    if (v.row == 0) {
        edit_float(K_COL, K_ROW, &v.kept, 8.6f, key);
        return;
    }
    // Typing on the first empty row creates its record first. Raising window_rows by hand makes
    // on_record() true without a reload, as the page arrays already hold NO_VALUE_F for that row.
    if (v.row == v.first_empty()) {
        append_filter();
        window_rows++;
    }
    if (!v.on_record()) return;
    float* value = v.col == 1 ? &v.density[v.row - 1] : &v.coef[v.row - 1];
    int y = FIRST_ROW + v.row - 1;
    if (v.col == 1)
        edit_float(17, y, value, 5.3f, key);
    else
        edit_float(37, y, value, 8.6f, key);
    // The negated test turns zero, negative numbers and NaN alike into NO_VALUE_F, which
    // korr_average leaves out.
    if (!(*value > 0.0f)) *value = NO_VALUE_F;
    // putF writes to the current record, and show_mean moves that by walking the whole table, so
    // the position is set again before the write.
    go_to(v.record());
    putF(v.col == 1 ? KORR_DENSITY : KORR_COEF, *value);
    if (v.col == 2) show_mean();
}

void cursor_up(korr_view& v) {
    if (v.row > 1) {
        v.row--;
    } else if (v.row == 1) {
        // On row 1 the page scrolls by one record under a cursor that stays put; only from the
        // first record does Up reach the K field, which has a single column.
        if (window_first_rec > 1) {
            window_first_rec--;
            korr_display(v);
        } else {
            v.row = 0;
            v.col = 1;
        }
    }
}

void cursor_down(korr_view& v) {
    if (v.row != 0 && !v.on_record()) {
        message_time(msg_table[1]);
        return;
    }
    if (v.row < PAGE) {
        v.row++;
        return;
    }
    // The cursor stays on row 10 while the page moves. With 10 records the page then starts at
    // record 2, holds nine rows, and row 10 is the first empty one.
    window_first_rec++;
    korr_display(v);
}

void insert_filter(korr_view& v) {
    if (!v.on_record()) return;
    go_to(v.record());
    insert_blank();
    putF(KORR_DENSITY, NO_VALUE_F);
    putF(KORR_COEF, NO_VALUE_F);
    korr_display(v);
}

void delete_filter(korr_view& v) {
    if (!v.on_record()) return;
    short_sound();
    if (message_box("Удалить строку?", 2, button_list + 1) != 2) return;
    go_to(v.record());
    erase();
    korr_display(v);
    // The page may now be shorter than the cursor row. The cursor goes back to the last record
    // shown, or to row 1 when none is left, which is then the first empty row.
    if (v.row > window_rows) v.row = window_rows;
    if (v.row < 1) v.row = 1;
    show_rows(v);
    show_mean();
}

void clear_filters(korr_view& v) {
    short_sound();
    if (message_box("Очистить таблицу?", 2, button_list + 1) != 2) return;
    zap();
    window_first_rec = 1;
    v.row = 1;
    korr_display(v);
    show_mean();
}

void modes_panel() {
    show_modes_bar();
    int16_t context = screen_context;
    // The leave step of set_modes tests this value first: it then skips the recalculation question
    // and, with it, the selection of the work table, so that step does not move the current area
    // off korr.dtk.
    screen_context = CTX_LIGHT_FILTER;
    set_modes();
    screen_context = context;
    korr_legend();
}

// A left click: the key of a legend label, or the cursor moved to a cell.
uint16_t left_click(korr_view& v, int x, int y) {
    int col = x / char_w + 1, row = y / char_h + 1;
    uint16_t key = bar_click_cell(legend, col, row);
    if (col > 51) key = KEY_TAB;
    if (row >= FIRST_ROW && row < FIRST_ROW + PAGE && col >= 9 && col <= 46) {
        v.row = row - FIRST_ROW + 1;
        v.col = col <= 32 ? 1 : 2;
    }
    delay(100);
    // Records are added without gaps, so a click further down is pulled back: with 3 records a
    // click on row 8 lands on row 4.
    if (v.row > v.first_empty()) {
        v.row = v.first_empty();
        if (key == 0) message_time(msg_table[1]);
    }
    return key;
}

// Esc: k_absorb becomes the mean of the coefficients or K.
void leave(const korr_view& v) {
    float mean = korr_average();
    // K is the result unless a mean exists and is accepted; with no coefficient in the table the
    // question is not asked.
    k_absorb = v.kept;
    if (mean != NO_VALUE_F &&
        message_box("Установить значение коэффициента равным среднему?", 2, button_list + 1) == 2)
        k_absorb = mean;
}

// The screen's keys until Esc.
void filter_loop(korr_view& v) {
    for (;;) {
        uint16_t key = (uint16_t)monitor_signal(monitor_count);
        if (key == (uint16_t)MONITOR_ALT) key = 0;
        int x = 0, y = 0;
        int row = v.row, col = v.col;
        // The mouse is read only when no key came, so a click cannot replace a key of the same
        // pass.
        switch (key ? 0 : mouse_press(&x, &y)) {
            case 1: key = left_click(v, x, y); break;
            case 2: key = KEY_ESC; break;
            case 4: key = KEY_F1; break;
            default: break;
        }
        if (key == KEY_ESC) break;
        mouse_hide_ptr();
        switch (key) {
            case 0: break;
            case KEY_F1: help("korrek"); break;
            case KEY_INS: insert_filter(v); break;
            case KEY_DEL: delete_filter(v); break;
            case KEY_F4: set_null(); break;
            case KEY_F5: measure_filter(v); break;
            case KEY_F6: clear_filters(v); break;
            case KEY_TAB: modes_panel(); break;
            case KEY_LEFT:
            case KEY_RIGHT:
                if (v.row != 0) v.col = 3 - v.col;
                break;
            case KEY_UP: cursor_up(v); break;
            case KEY_DOWN: cursor_down(v); break;
            default: edit_cell(v, key); break;
        }
        // A click on a cell gives no key, so the cursor is also compared with its place at the
        // start of the pass; without that it would move unseen.
        if (key != 0 || v.row != row || v.col != col) show_rows(v);
        mouse_show_ptr();
    }
}

}  // namespace

float korr_average() {
    double sum = 0.0;
    int n = 0;
    // Walks the current work area to its end and leaves the position there, so callers must go_to
    // a record before they read or write one.
    for (go_top(); !eof(); skip(1)) {
        float c = NO_VALUE_F;
        getF(KORR_COEF, &c);
        // Blank coefficients enter neither the sum nor the count: 1.2, none and 1.0 give 1.1.
        if (c == NO_VALUE_F) continue;
        sum += c;
        n++;
    }
    return n ? (float)(sum / n) : NO_VALUE_F;
}

void korr_table_edit() {
    korr_view v;
    mouse_hide_ptr();
    korr_table_display();
    // A factor of 0 would wipe out every density, so it counts as "no correction" before it is
    // taken into the K field.
    if (k_absorb == 0.0f) k_absorb = 1.0f;
    v.kept = k_absorb;
    k_absorb = 1.0f;
    // Only K can be drawn yet: the page arrays of v have no values until korr_display fills them.
    show_kept(v);
    mouse_show_ptr();
    if (!service_password_given()) {
        // k_absorb was already set to 1 for the screen, so a refused password has to put the old
        // factor back.
        k_absorb = v.kept;
        return;
    }
    // Must come before measurement_settings, which overwrites words of the method; load_param at
    // the end brings the saved ones back.
    save_param(param[P_ELEMENT]);
    measurement_settings();
    show_status_panel();

    {
        table_scope filters(KORR_FILE);
        window_first_rec = 1;
        korr_display(v);
        show_mean();
        filter_loop(v);
        // Has to run inside this scope, as it takes the mean from korr.dtk while the table is
        // open.
        leave(v);
    }
    load_param(param[P_ELEMENT]);
    show_status_panel();
}
