// Series statistics from grafic.dtk and the recalculation of the table.
#include "measure/statistics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "core/monitor.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_change.h"
#include "core/table_page.h"
#include "core/tables/grafic.h"
#include "db.h"
#include "measure/calibration.h"
#include "measure/processing.h"
#include "measure/run_graph.h"
#include "toolkit.h"

// Computes mean, SD and concentration from the measurements in grafic.dtk, for one row in a chart
// window or for the whole work table at once. The window works on a copy of the row's values and
// hands its outcome back through row_value, row_sko and the count in TEMPLATE_SLOT, from which
// row_statistics builds the row's record. Records are prepared in memory first and written inside
// change_tables, so that both tables change together. The recalculation bypasses the window and
// goes over all rows in passes. While this flag is set, the window's last value counts as not yet
// accepted and cannot be deleted.
bool series_statistics = false;

void reset_statistics() { series_statistics = false; }

// ---------------------------------------------------------------------------
// grafic.dtk
// ---------------------------------------------------------------------------

namespace {

// Names one stored measurement: the row it belongs to and its number within the row, from 0.
struct measurement_key {
    int16_t row_id, number;
};

// The test erase_where applies to each record; ctx must point to a measurement_key that outlives
// the call.
int is_measurement(void* ctx) {
    const measurement_key* m = (const measurement_key*)ctx;
    int16_t number = 0;
    getN(GRAFIC_NUMBER, &number);
    return grafic_row_id() == m->row_id && number == m->number;
}

}  // namespace

int16_t load_row_values(int16_t row_id, float* values, int cap) {
    grafic_table t;
    const int16_t f = grafic_value_field(param[P_PROCESSING]);
    int16_t n = 0;
    // Values are packed in file order, whatever numbers the records carry, and reading stops at
    // cap. A return equal to cap may therefore mean that more are stored.
    for (go_top(); !eof() && n < cap; skip(1)) {
        if (grafic_row_id() != row_id) continue;
        getF(f, &values[n]);
        n++;
    }
    return n;
}

int16_t count_row_runs(int16_t slot) {
    const int16_t row_id = row_id_of(slot);
    grafic_table t;
    int16_t n = 0;
    // The count stops at INT16_MAX instead of wrapping to a negative number.
    for (go_top(); !eof(); skip(1))
        if (grafic_row_id() == row_id && n < INT16_MAX) n++;
    return n;
}

void erase_measurement(int16_t row_id, int16_t number) {
    grafic_table t;
    measurement_key m = {row_id, number};
    erase_where(is_measurement, &m);
    // The later numbers close the gap, so a row's numbers stay consecutive: after number 1 of 0,
    // 1, 2, 3 is erased, 2 becomes 1 and 3 becomes 2. Since the erase and the renumbering are
    // separate steps, delete_result runs them inside one change.
    for (go_top(); !eof(); skip(1)) {
        if (grafic_row_id() != row_id) continue;
        int16_t k = 0;
        getN(GRAFIC_NUMBER, &k);
        if (k > number) putN(GRAFIC_NUMBER, (int16_t)(k - 1));
    }
}

namespace {

// The results of a table row after its statistics: the count, value and SD
// given, the concentration its record holds, or, when the value is not the one
// the record holds, the concentration of the new value (in concentration mode,
// for an analysed row or one without a type, with a positive count).
db_record row_results(int16_t slot, int16_t count, float value, float sd) {
    select_area(AREA_WORK_TABLE);
    // Slots count from the page's first record: with page_first_rec 27, slot 3 is record 30. The
    // slot must therefore be a row of the page.
    go_to(page_first_rec + slot);
    db_record rec;
    rec.read();
    float stored = 0.0f, conc = 0.0f;
    rec.getF(TABL_VALUE, &stored);
    rec.getF(TABL_CONC, &conc);
    // The comparison is exact on purpose: an unchanged mean keeps the concentration on record, and
    // any other mean asks for a new one.
    if (value != stored && count > 0 && param[P_QUANTITY] == 1 &&
        (row_type[slot] == SOL_NONE || row_type[slot] == SOL_SAMPLE)) {
        const float c = calc_concentration(value);
        // If no concentration comes out, the record keeps its old one.
        if (c > -9.5f) conc = below_limit_store(BELOW_MAIN_SCREEN, c);
    }
    rec.putN(TABL_COUNT, count);
    rec.putF(TABL_CONC, conc);
    rec.putF(TABL_VALUE, value);
    rec.putF(TABL_SKO, sd);
    return rec;
}

// The results written into the row's record (the work table's area) in one
// write (unless it holds them already), and the slot's count and
// concentration from them.
void store_row_results(int16_t slot, const db_record& rec, bool write) {
    select_area(AREA_WORK_TABLE);
    go_to(page_first_rec + slot);
    // Without the write only the slot's arrays are brought in line with the record. The value and
    // SD arrays are not touched here; the window sets them when it closes.
    if (write) write_record(rec);
    rec.getN(TABL_COUNT, &row_count[slot]);
    rec.getF(TABL_CONC, &row_conc[slot]);
}

}  // namespace

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

namespace {

// A click takes the labels' cells and the one after them.
const bar_label legend_labels[] = {
    {1, 20, "Esc-выход           ", KEY_ESC, 1, 21}, {1, 21, "F2-распечатать      ", KEY_F2, 1, 21},
    {1, 22, "F3-изменить масштаб ", KEY_F3, 1, 21},  {1, 23, "F4-удалить результат", KEY_F4, 1, 21},
    {1, 24, "F5-вызвать график   ", KEY_F5, 1, 21},
};
const key_bar legend = key_area_bar(legend_labels, click_rule::cell_columns);
// Each bar has a pitch of three columns from column 8, so the thirteenth covers columns 44 to 46,
// just short of the axis arrow at 47.
constexpr int BARS = 13;

// The state of one open window. The index k is the count less one and never falls below 0, since
// the last remaining value cannot be deleted.
struct chart {
    int16_t k;        // index of the last value
    int16_t first;    // first bar shown
    bool from_low;    // the value axis starts at the smallest value
    float mean, sd;   // sd NO_VALUE for 2 values or fewer
    float top, base;  // the value axis
};

// Pixel row of a value on the axis, kept inside the chart.
int value_row(const chart& c, float v) {
    float span = c.top - c.base;
    // The axis is 10 character heights long. With base 0.1 and top 0.5, a value of 0.3 stands 5
    // heights up, at 11.5, the middle of row 12. An axis without length puts everything on the
    // base line instead of dividing by zero.
    float h = span > 0.0f ? (float)round_long((v - c.base) * 10.0f * (float)char_h / span) : 0.0f;
    float y = (float)char_h * 16.5f - h;
    // A value below the base may reach one row under the axis and no further.
    y = std::clamp(y, (float)char_h * 6.5f, (float)char_h * 17.5f);
    return (int)y;
}

// The value written upwards inside its bar, glyph by glyph from 4 pixels
// above the bottom: light inside the bar, in the bar's colour above it.
void bar_label(int x1, int x2, int bottom, int top, float value) {
    const char* text = float_text(value, 5.3f);
    // Centres the 8 pixel glyph: a bar from 60 to 76 is 17 wide, and (17 - 8) / 2 = 4 puts it at
    // 64.
    const int gx = x1 + (x2 - x1 + 1 - 8) / 2;
    int y0 = bottom - 4;
    for (const char* p = text; *p; p++, y0 -= 8) {
        const uint8_t* glyph = &font_8x8[(uint8_t)*p * 8];
        for (int j = 0; j < 8; j++) {
            // Byte j of the glyph goes j pixels up and its bits run to the right, highest first,
            // so the text reads from bottom to top.
            int y = y0 - j;
            for (int r = 0; r < 8; r++) {
                if (!(glyph[j] & (0x80 >> r))) continue;
                // The colour is chosen per pixel, so a digit crossing the bar's top changes
                // halfway. For a bar hanging below the base line top is greater than bottom, and
                // the whole label takes the bar's colour.
                putpixel(gx + r, y, y >= top ? color_table.g[1] : color_table.g[42]);
            }
        }
    }
}

void draw_chart(chart& c, const float* values, int16_t slot) {
    set_color(2);
    clear_window(2, 3, 47, 18);
    bar_draw(legend);

    const int n = c.k + 1;
    float hi = -1000.0f, lo = 10000.0f;
    for (int i = 0; i < n; i++) {
        hi = std::max(hi, values[i]);
        lo = std::min(lo, values[i]);
    }
    // Computed again at each drawing, so mean and SD follow a deletion before Esc hands them over.
    mean_and_sd(values, n, &c.mean, &c.sd);
    set_color(14);
    out_text(12, 3, "СРЕДНЕЕ ЗНАЧЕНИЕ:");
    out_float(30, 3, c.mean, 5.3f);
    if (n > 2) {
        out_text(12, 4, "ЗНАЧЕНИЕ CKO:");
        out_float(30, 4, c.sd, 5.3f);
    }
    set_color(24);
    out_text(15, 5, "ШИФР ПРОБЫ:");
    out_text(27, 5, sample_code(slot));

    // The axis has room for the SD lines as well as the bars. With two values or fewer the SD is
    // the negative no-value mark, which puts mean + sd below hi and mean - sd above lo, so the
    // values alone set both ends.
    c.top = std::max(hi, c.mean + c.sd);
    // With nothing above zero the axis would have no height over base 0, so it gets a top of 1.
    if (c.top <= 0.0f) c.top = 1.0f;
    float low = std::min(lo, c.mean - c.sd);
    c.base = c.from_low ? low : 0.0f;
    set_color(2);
    for (int i = 0; i < 6; i++) {
        int row = 7 + 2 * i;
        // Six labels in equal steps: top 0.5 and base 0.1 give 0.50, 0.42, 0.34, 0.26, 0.18 and
        // 0.10. None is shown below zero.
        out_float(2, row, std::max(0.0f, c.top - (c.top - c.base) / 5.0f * (float)i), 5.3f);
        if (i < 5) out_text(7, row, "-");
    }
    if (param[P_METHOD] != 0)
        out_text(9, 6, "уровень эмиссии");
    else
        out_text(9, 6, param[P_PROCESSING] == 1 ? "Бc" : "Б");
    out_char(7, 6, 0x1E);
    out_char(47, 17, 0x10);
    line_single(7, 6, 7, 18);
    line_single(7, 17, 47, 17);

    // Only the visible bars are drawn, but the numbers under them are those of the whole row: with
    // first 7 they start at 8.
    for (int i = c.first; i <= c.k && i < c.first + BARS; i++) {
        const int pos = i - c.first;
        const int x1 = (pos * 3 + 7) * char_w + char_w / 2, x2 = (pos * 3 + 9) * char_w + char_w / 2;
        const int bottom = (int)(char_h * 16.5f), top = value_row(c, values[i]);
        if (graph_mode) {
            mouse_hide_ptr();
            setfillstyle(SOLID_FILL, color_table.g[42]);
            // The ends are put in order because a value under the base has its top below the
            // bottom line.
            bar(x1, std::min(top, bottom), x2, std::max(top, bottom));
            bar_label(x1, x2, bottom, top, values[i]);
            mouse_show_ptr();
        }
        set_color(2);
        out_int(pos * 3 + 8, 18, (int16_t)(i + 1), 2);
    }

    if (!graph_mode) return;
    mouse_hide_ptr();
    const int xa = (int)(char_w * 6.5f), xb = (int)(char_w * 46.5f);
    set_color(14);
    setlinestyle(DASHED_LINE, 0, NORM_WIDTH);
    int y = value_row(c, c.mean);
    line(xa, y, xb, y);
    // This also leaves out the lines when the SD is the no-value mark.
    if (c.sd > 0.001f) {
        set_color(11);
        setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
        for (float v : {c.mean + c.sd, c.mean - c.sd}) {
            y = value_row(c, v);
            line(xa, y, xb, y);
        }
    }
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    mouse_show_ptr();
}

uint16_t window_key() {
    int b, x, y;
    uint16_t key = monitor_key(&b, &x, &y);
    if (b == 1) {
        uint16_t k = bar_click(legend, x, y);
        if (k) key = k;
    }
    if (b == 2) key = KEY_ESC;
    return key;
}

// F4: the number of the result to delete, asked in a box; 0 after Esc.
int16_t ask_result_number() {
    saved_window rec;
    open_box(9, 10, 10, 38, 12, 40, 14, &rec);
    out_text(11, 11, "Введите номер измерения:");
    int16_t n = 1;
    const edit_end end = edit_int(36, 11, &n, 2, KEY_ENTER);
    restore_window(10, 10, 40, 14, &rec);
    // Three outcomes share the result: 0 is Esc, -1 stands for an entered number below 1, so that
    // a typed 0 gets the error message and is not taken for Esc.
    return end.key == KEY_ESC ? 0 : (n < 1 ? -1 : n);
}

void delete_result(chart& c, float* values, int16_t slot) {
    if (message_box("Удалить результат?", 2, button_list + 1) != 2) return;
    int16_t n = ask_result_number();
    if (n == 0) return;
    if (n == c.k + 1 && series_statistics) {
        message_time("Этот результат еще не принят!");
        return;
    }
    if (n < 1 || n > c.k + 1) {
        message_time("Неправильно задано значение!");
        return;
    }
    // At least one value always remains, so the mean below never runs over nothing.
    if (c.k == 0) {
        message_time("Это единственное значение!");
        return;
    }
    // Opened from the table, the row's count, mean and SD change with the
    // measurement, so that the table never counts one that is gone.
    float left[STATISTICS_MAX];
    int m = 0;
    for (int i = 0; i <= c.k; i++)
        if (i != n - 1) left[m++] = values[i];
    // A running series has not put its results into the table yet, and a slot past the table's
    // rows has no record there; in both cases only grafic.dtk changes.
    const bool table_row = !series_statistics && slot < TABLE_ROWS;
    std::optional<db_record> results;
    if (table_row) {
        float mean = 0.0f, sd = 0.0f;
        mean_and_sd(left, m, &mean, &sd);
        results = row_results(slot, (int16_t)m, mean, sd);
    }
    const int16_t row_id = row_id_of(slot);
    const bool done = change_tables([&](db_group& group) {
        group.join(GRAFIC_FILE);
        erase_measurement(row_id, (int16_t)(n - 1));
        if (results) {
            group.join(TABL_FILE);
            store_row_results(slot, *results, true);
        }
    });
    // After a failed change the values and the bars stay as they were, since the list in memory is
    // shortened only once the tables have taken the change.
    if (!done) return;
    for (int i = 0; i < m; i++) values[i] = left[i];
    c.k--;
    // Moves the view back when its last place has become empty: with first 1 and k going from 13
    // to 12, first + 12 = 13 passes k and first becomes 0.
    if (c.first > 0 && c.first + BARS - 1 > c.k) c.first = (int16_t)std::max(0, c.k - (BARS - 1));
}

// F5: the stored graph of one of the row's measurements.
void view_graph(const chart& c, int16_t slot) {
    int16_t old_count = row_count[slot];
    const int16_t time = param[P_TIME];
    const float blank = blank_value;
    // The viewer runs with the row's count as the window has it, deletions included; the former
    // count returns afterwards.
    row_count[slot] = (int16_t)(c.k + 1);
    {
        redraw_scope hidden(REDRAW_HIDDEN);
        show_run_graph(slot);
    }
    row_count[slot] = old_count;
    // The last measurement's curve again, its time and blank as they were.
    load_grafic(row_id_of(slot), c.k);
    param[P_TIME] = time;
    blank_value = blank;
}

}  // namespace

void statistics_window(int16_t* k, float* values, int16_t slot) {
    chart c{};
    c.k = std::clamp(*k, (int16_t)0, (int16_t)(STATISTICS_MAX - 1));
    // Opens on the newest bars: with 20 values k is 19 and first is 7, showing numbers 8 to 20.
    c.first = (int16_t)std::max(0, c.k - (BARS - 1));
    c.from_low = false;
    bool redraw = true;
    for (;;) {
        if (redraw) draw_chart(c, values, slot);
        redraw = true;
        uint16_t key = window_key();
        bar_press(legend, key);
        switch (key) {
            case KEY_ESC:
                // Only Esc hands over the outcome. The count goes to TEMPLATE_SLOT, not to the
                // row's own slot, and row_statistics picks it up from there.
                row_value[slot] = c.mean;
                row_sko[slot] = c.sd;
                row_count[TEMPLATE_SLOT] = (int16_t)(c.k + 1);
                *k = c.k;
                return;
            case KEY_F2:
                print_work_area();
                redraw = false;
                break;
            case KEY_F3:
                if (c.k == 0)
                    message_time("Проведено только одно измерение!");
                else if (c.sd < 0.001f)
                    message_time("СКО равно нулю!");
                else
                    c.from_low = !c.from_low;
                break;
            case KEY_F4: delete_result(c, values, slot); break;
            case KEY_F5: view_graph(c, slot); break;
            case KEY_LEFT:
                if (c.first > 0) c.first--;
                break;
            case KEY_RIGHT:
                // Scrolling stops once the last value stands in the thirteenth place.
                if (c.first + 12 < c.k) c.first++;
                break;
            default: redraw = false; break;
        }
        *k = c.k;
    }
}

bool row_statistics(int16_t slot) {
    // One buffer serves all calls, so this must not be entered again while its window is open.
    static float values[STATISTICS_MAX];
    int16_t n = load_row_values(row_id_of(slot), values, STATISTICS_MAX);
    if (n == 0) {
        message_time("По этой строке измерения не проводились!");
        return false;
    }
    int16_t k = (int16_t)(n - 1);
    statistics_window(&k, values, slot);
    work_frame();
    // The row takes the count the window left, a count below 1 being none.
    const int16_t count = row_count[TEMPLATE_SLOT] >= 1 ? row_count[TEMPLATE_SLOT] : NO_VALUE;
    db_record results = row_results(slot, count, row_value[slot], row_sko[slot]);
    // row_results left the area on the row's record, so this reads the same record for the
    // comparison.
    db_record stored;   // the record as it is: row_results stands on it
    stored.read();
    // Equal bytes mean that nothing changed: the write is spared and only the slot's arrays are
    // refreshed.
    if (std::memcmp(stored.data(), results.data(), (size_t)results.size()) == 0) {
        store_row_results(slot, results, false);
    } else if (!change_tables([&](db_group& group) {
                   group.join(TABL_FILE);
                   store_row_results(slot, results, true);
               })) {
        // The arrays may already hold the new results when the write fails; reading the page again
        // brings them back to what is stored. The function still returns true, which only says
        // that the window was shown.
        read_table_page();
    }
    return true;
}

// ---------------------------------------------------------------------------
// The recalculation
// ---------------------------------------------------------------------------

int16_t recalc_results() {
    const int16_t processing = param[P_PROCESSING];
    // Mode 3 is calculated as mode 2. The setting is changed only for the run, so each return has
    // to put the saved one back.
    if (param[P_PROCESSING] == 3) param[P_PROCESSING] = 2;
    switch (param[P_PROCESSING]) {
        case 0: blank_value = blank_peak; break;
        case 1: blank_value = blank_area; break;
        default: blank_value = blank_mean; break;
    }
    // The work table's area must be current at the call; its record count is the highest row id
    // accepted below.
    const int32_t n = rec_count();
    if (n <= 0) {
        param[P_PROCESSING] = processing;
        return 0;
    }
    // Indexed directly by row id from 1, hence n + 1 places; the zeros are the starting sums.
    double* sums = (double*)calloc((size_t)n + 1, sizeof(double));
    double* squares = (double*)calloc((size_t)n + 1, sizeof(double));
    int32_t* counts = (int32_t*)calloc((size_t)n + 1, sizeof(int32_t));
    if (!sums || !squares || !counts) {
        message_box(msg_table[18], 1, button_list);
        exit_program();
    }
    saved_window rec;
    open_box(7, 21, 5, 52, 7, 55, 9, &rec);
    out_text(22, 6, "Пересчет результатов измерений");

    const int16_t f = grafic_value_field(param[P_PROCESSING]);
    {
        grafic_table t;
        // Measurements whose row does not exist are deleted for good. It must come first, since
        // the passes below use the id as an index: with n = 5, ids 0 and 7 would fall outside the
        // rows.
        erase_where([](void* ctx) -> int {
            int16_t id = grafic_row_id();
            return id < 1 || id > *(const int32_t*)ctx;
        }, (void*)&n);
        for (go_top(); !eof(); skip(1)) {
            float v = 0.0f;
            getF(f, &v);
            int16_t id = grafic_row_id();
            sums[id] += v;
            counts[id]++;
        }
        for (go_top(); !eof(); skip(1)) {
            float v = 0.0f;
            getF(f, &v);
            int16_t id = grafic_row_id();
            // The mean needs the complete sums, so the deviations take a second pass. counts[id]
            // is at least 1 here because the first pass counted this same record.
            double d = v - sums[id] / counts[id];
            squares[id] += d * d;
        }
    }

    // The question stands before an analysed row with a concentration until a
    // "Да " brought a concentration; the later rows then follow without it.
    bool recompute = false;
    for (int32_t r = 1; r <= n; r++) {
        // The block above has closed grafic.dtk, so the move applies to the work table. Record r
        // takes the sums of id r.
        go_to(r);
        if (counts[r] == 0) {
            // A row without measurements loses only its count; its value, SD and concentration
            // stay in the record.
            putN(TABL_COUNT, NO_VALUE);
            continue;
        }
        float mean = (float)(sums[r] / counts[r]);
        // Sample SD, from three values on: 0.10, 0.20 and 0.30 have mean 0.20 and squares of 0.02,
        // and the root of 0.02 / 2 is 0.10.
        float sd = counts[r] < 3 ? NO_VALUE_F : (float)std::sqrt(squares[r] / (counts[r] - 1));
        putN(TABL_COUNT, (int16_t)std::min<int32_t>(counts[r], INT16_MAX));
        putF(TABL_VALUE, mean);
        putF(TABL_SKO, sd);
        if (param[P_QUANTITY] != 1) continue;
        int16_t type = 0;
        float conc = 0.0f;
        getN(TABL_TYPE, &type);
        getF(TABL_CONC, &conc);
        // Only rows that already have a concentration are recalculated; none is added to a row
        // that had none.
        if (type != SOL_SAMPLE || conc <= NO_VALUE_F) continue;
        if (!recompute && message_box("Пересчитать концентрацию?", 2, button_list + 1) != 2) continue;
        const float c = calc_concentration(mean);
        // A row that yields no concentration keeps its old one and sets the flag back, so the
        // question returns at the next such row. Answering no also leaves the question standing
        // for the next.
        recompute = c != NO_VALUE_F;
        if (recompute) putF(TABL_CONC, below_limit_store(BELOW_RECALC, c));
    }

    restore_window(21, 5, 55, 9, &rec);
    free(sums);
    free(squares);
    free(counts);
    param[P_PROCESSING] = processing;
    return processing;
}
