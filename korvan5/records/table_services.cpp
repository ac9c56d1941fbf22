// Work-table services: the sample information window and the average rows.
#include "records/table_services.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "core/state.h"
#include "core/table_change.h"
#include "core/table_page.h"
#include "db.h"
#include "measure/calibration.h"
#include "measure/row_runs.h"
#include "pc.h"
#include "records/input.h"
#include "toolkit.h"

namespace {

// Edits the code and dilution of a table row in a small window, and builds average rows from
// marked records. sko_dialog leads, by code or by range, to add_average_row, which reads the
// records twice: first for the mean, then for the spread, clearing the marks as it goes.
// counted_row decides in both passes which records belong. The table has to be the current work
// area while records are read and written.
constexpr int CODE_WIDTH = 10;

// A box of colour slot 9 over (c1, r1)-(c2, r2) with a single frame and a
// shadow; the screen behind (c1, r1)-(save_c2, save_r2) and the colours in
// force are kept for close_box.
struct box {
    // The saved area reaches past (c2, r2) to take in the shadow; restoring less would leave the
    // shadow on the screen.
    int c1, r1, save_c2, save_r2;
    saved_window behind;
    color_note colors;
};

// Leaves the pointer hidden: the caller draws the contents first and then calls mouse_show_ptr.
void open_box(box& b, int c1, int r1, int c2, int r2, int save_c2, int save_r2) {
    b.c1 = c1, b.r1 = r1, b.save_c2 = save_c2, b.save_r2 = save_r2;
    note_colors(&b.colors);
    mouse_hide_ptr();
    ::open_box(9, c1, r1, c2, r2, save_c2, save_r2, &b.behind);
}

void close_box(box& b) {
    mouse_hide_ptr();
    restore_window(b.c1, b.r1, b.save_c2, b.save_r2, &b.behind);
    restore_colors(&b.colors);
    mouse_show_ptr();
}

void show_dilution(int row, float dilution) {
    if (dilution == 1.0f)
        out_text(21, row, " б/р ");
    else
        out_float(21, row, dilution, 5.3f);
}

// The dilution field of the window; true when the window closes, false when
// the analyst goes back to the code. Esc leaves the sample undiluted (1),
// whatever the field showed.
bool edit_dilution(int row, float* dilution) {
    for (;;) {
        const uint16_t key = edit_float(21, row, dilution, 5.3f, KEY_ENTER, {.up_down_exit = true}).key;
        if (!(*dilution > 0.00001f)) {
            message_time(msg_table[32]);
            if (key != KEY_ESC) continue;
            *dilution = 1.0f;
            return true;
        }
        if (key == KEY_ESC) *dilution = 1.0f;
        show_dilution(row, *dilution);
        if (key == KEY_ENTER || key == KEY_ESC) return true;
        if (key == KEY_UP) return false;
    }
}

// The concentration of an average row's mean, encoded when it is below the
// limit; NO_VALUE outside concentration mode or when it cannot be computed.
float average_concentration(float mean) {
    if (param[P_QUANTITY] != 1) return NO_VALUE_F;
    return below_limit_store(BELOW_AVERAGE_ROW, calc_concentration(mean));
}

// Whether the record in hand is a marked analysed row of the code or range.
bool counted_row(const char* code, int32_t from, int32_t to, int32_t rec) {
    int16_t mark = 0, type = 0;
    getN(TABL_DONE, &mark);
    getN(TABL_TYPE, &type);
    if (mark != 1 || type != SOL_SAMPLE) return false;
    if (!code) return rec >= from && rec <= to;
    char row_code[CODE_WIDTH + 1] = {};
    getStr(TABL_CODE, row_code);
    return compare_shifr(code, row_code) == 0;
}

// The range dialog: true with an accepted range, false after Esc.
bool range_dialog(int32_t* from, int32_t* to) {
    static const char button[] = "Произвести подсчет";
    box b;
    open_box(b, 20, 10, 41, 14, 44, 16);
    out_text(21, 11, "Со строки No");
    out_text(21, 12, "По строку No");
    int32_t value[2] = {NO_VALUE, NO_VALUE};
    int item = 0;  // 0 from, 1 to, 2 the button
    auto draw = [&](int i) {
        set_color(i == item ? 10 : 9);
        if (i < 2)
            out_long(37, 11 + i, value[i], 4);
        else
            button_out(22, 13, button);
    };
    for (int i = 0; i < 3; i++) draw(i);
    mouse_show_ptr();
    int result = 0;  // 1 an accepted range, -1 Esc
    while (!result) {
        loop_input in = poll_input();
        uint16_t key = in.key;
        if (in.button == 1) {
            int old = item;
            if ((in.row == 11 || in.row == 12) && in.col >= 37 && in.col <= 40) item = in.row - 11;
            if (in.row == 13 && in.col >= 22 && in.col <= 40) {
                // The first click on the button only selects it; a click while it is selected
                // counts as Enter.
                if (item == 2) key = KEY_ENTER;
                item = 2;
            }
            if (old != item) {
                draw(old);
                draw(item);
            }
            delay(150);
        }
        if (in.button == 2) key = KEY_ESC;
        if (!key) continue;
        mouse_hide_ptr();
        if (key == KEY_UP || key == KEY_DOWN) {
            int old = item;
            // Adding 2 modulo 3 steps back without going negative: Up from item 0 gives 2, the
            // button.
            item = (item + (key == KEY_DOWN ? 1 : 2)) % 3;
            draw(old);
            draw(item);
        } else if (key == KEY_ESC) {
            result = -1;
        } else if (item < 2) {
            set_color(10);
            edit_long(37, 11 + item, &value[item], 4, key);
            draw(item);
        } else if (key == KEY_ENTER) {
            set_color(10);
            button_press(22, 13, button);
            // The range must span at least two existing records: with 20 records, 3 to 20 passes
            // and 3 to 3 does not. A refusal leaves the dialog open.
            if (value[0] >= 1 && value[0] < value[1] && value[1] <= rec_count())
                result = 1;
            else
                message_box(msg_table[17], 1, button_list);
        }
        mouse_show_ptr();
    }
    close_box(b);
    *from = value[0];
    *to = value[1];
    // Both ends are written after Esc as well, so the caller may use them only on true.
    return result == 1;
}

}  // namespace

// Relies on entered being blank-filled to the code width. The entered 12 with its blanks meets
// 12/1 at index 2, blank against '/', and matches; against 123 it is blank against '3' and gives
// 1. A row code that ends early differs at its NUL, so the walk stops there.
int compare_shifr(const char* entered, const char* row) {
    size_t i = 0;
    for (; entered[i]; i++)
        if (entered[i] != row[i]) return row[i] == '/' ? 0 : 1;
    return row[i] == 0 ? 0 : 2;
}

void row_sample_info(int slot, uint16_t key) {
    const int top = slot + 6;
    box b;
    open_box(b, 7, top, 30, top + 3, 32, top + 5);
    out_text(9, top, " Информация по пробе ");
    out_text(8, top + 1, "Шифр пробы:");
    out_text(20, top + 1, row_shifr[slot]);
    out_text(8, top + 2, "Разбавление:");
    show_dilution(top + 2, row_dilution[slot]);
    mouse_show_ptr();
    uint16_t first = key;
    for (;;) {
        const uint16_t ended = edit_string(20, top + 1, row_shifr[slot], CODE_WIDTH, first, {.up_down_exit = true}).key;
        if (ended != KEY_UP && ended != KEY_DOWN) break;
        if (edit_dilution(top + 2, &row_dilution[slot])) break;
        first = KEY_ENTER;
    }
    close_box(b);
}

bool add_average_row(const char* code, int32_t from, int32_t to) {
    // First pass: the mean of the counted values.
    int32_t n = 0;
    double sum = 0;
    int32_t rec = 1;
    for (go_top(); !eof(); skip(1), rec++) {
        if (!counted_row(code, from, to, rec)) continue;
        float v = 0;
        getF(TABL_VALUE, &v);
        if (v < 0) continue;
        sum += v;
        n++;
    }
    if (n == 0) {
        message_box(msg_table[33], 1, button_list);
        return false;
    }
    const double mean = sum / n;
    const float conc = average_concentration((float)mean);
    // The marks cleared, the measurements of the later rows moved on and the
    // average row in place: all of it, or, after a stop or a failed write,
    // nothing.
    return change_tables([&](db_group& group) {
        group.join(TABL_FILE);
        // Second pass: the spread, the marks cleared, the last row and dilution.
        double squares = 0;
        int32_t last = 0;
        float dilution = 1.0f;
        int32_t r = 1;
        for (go_top(); !eof(); skip(1), r++) {
            if (!counted_row(code, from, to, r)) continue;
            float v = 0;
            getF(TABL_VALUE, &v);
            if (v >= 0) {
                squares += (v - mean) * (v - mean);
                if (code) getF(TABL_DILUTION, &dilution);
            }
            putN(TABL_DONE, 0);
            last = r;
        }
        const double sd = n > 1 ? std::sqrt(squares / (n - 1)) : 0.0;
        char name[CODE_WIDTH + 1];
        if (code) {
            snprintf(name, sizeof name, "%-10.10s", code);
        } else {
            char range[40];
            snprintf(range, sizeof range, "Ср.%ld-%ld", (long)from, (long)to);
            snprintf(name, sizeof name, "%-10.10s", range);
        }
        tabl_row row;
        memcpy(row.code, name, sizeof row.code);
        row.type = SOL_AVERAGE;
        row.count = NO_VALUE;
        row.conc = conc;
        row.value = (float)mean;
        row.sko = (float)sd;
        row.done = 1;
        row.standard = 0;
        row.dilution = dilution;
        row.cup = row.dose = row.doses = NO_VALUE;
        insert_tabl_record(group, (code ? last : to) + 1, tabl_record(row));
    });
}

void sko_by_shifr(char* code) {
    // Blanks replace the slash and what follows, keeping the ten-character width compare_shifr
    // needs: 12/1 becomes 12 and eight blanks.
    if (char* slash = (char*)memchr(code, '/', CODE_WIDTH)) memset(slash, ' ', (size_t)(code + CODE_WIDTH - slash));
    code[CODE_WIDTH] = 0;
    box b;
    open_box(b, 20, 10, 44, 12, 46, 14);
    out_text(21, 11, "Шифр пробы: ");
    out_text(33, 11, code);
    mouse_show_ptr();
    edit_string(33, 11, code, CODE_WIDTH, KEY_ENTER);
    close_box(b);
    add_average_row(code, 0, 0);
}

void sko_dialog(const char* code) {
    static const char* const items[2] = {"по шифру пробы   ", "в диапазоне строк"};
    static const char* const keys[2] = {"sko_sh", "sko_st"};
    int16_t choice = 1;
    menu(15, 10, 2, &choice, items, keys, " Подсчет СКО ");
    if (choice == 1) {
        // sko_by_shifr changes its argument, so it gets a blank-filled copy.
        char c[CODE_WIDTH + 1];
        snprintf(c, sizeof c, "%-10.10s", code);
        sko_by_shifr(c);
    } else if (choice == 2) {
        int32_t from = 0, to = 0;
        if (range_dialog(&from, &to)) add_average_row(nullptr, from, to);
    }
}
