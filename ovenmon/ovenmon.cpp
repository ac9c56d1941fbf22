// OVENMON: the furnace heating monitor. One screen: the ten-step temperature
// program edited in place, F5 runs the step under the cursor, F6 the whole
// program, Esc ends the program and leaves the screen as it is.
#include "ovenmon.h"

#include "common.h"
#include "display.h"
#include "edit_fun.h"
#include "heat_fun.h"
#include "pc.h"

namespace ovenmon {

uint8_t bg_color = 0x1E;
uint8_t window_color = 0x70;
uint8_t border_color = 0x74;
uint8_t shadow_color = 0x00;
uint8_t select_color = 0x1B;
uint8_t e_window_color = 0x4E;
uint8_t e_border_color = 0x4F;
uint8_t e_shadow_color = 0x88;
uint8_t h_window_color = 0x30;
uint8_t h_border_color = 0x3F;
uint8_t h_shadow_color = 0x88;
uint8_t bar_color = 0xA8;
uint16_t message_wait = 1000;

namespace {

constexpr int SCAN_UP = 0x48, SCAN_DOWN = 0x50, SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D;
constexpr int SCAN_F5 = 0x3F, SCAN_F6 = 0x40;
constexpr int ESC_CH = 27, ENTER_CH = 13;

// Columns (within the table box's text window) of the edit fields and marks.
constexpr int TEMP_X = 6, KIND_X = 17, TIME_X = 24, GAS_X = 32, MARK_X = 41;

// How a cell was left: a plain key, or an extended key's scan code.
struct cell_exit {
    int key;
    bool extended;
};

// A value above high becomes over_high (high itself for the temperature and the
// gas, 1 for the time), one below low becomes low.
cell_exit edit_number(uint16_t& value, int x, int y, uint16_t low, uint16_t high, uint16_t over_high) {
    gotoxy(x, y);
    int key = decimal_edit(value);
    if (value > high) value = over_high;
    if (value < low) value = low;
    textattr(window_color);
    gotoxy(x, y);
    cprintf("%5d", value);
    return {key, key != ENTER_CH && key != ESC_CH};
}

// A one-character cell: the blank toggles its 0/1 value.
cell_exit edit_toggle(uint16_t& value, int x, int y, char (*shown)(uint16_t)) {
    textattr(select_color);
    gotoxy(x, y);
    putch(shown(value));
    gotoxy(x, y);
    int key = getch();
    if (key == ' ') value = value ? 0 : 1;
    textattr(window_color);
    gotoxy(x, y);
    putch(shown(value));
    if (key == 0) return {getch(), true};
    return {key, false};
}

char mark_char(uint16_t mark) { return mark == 1 ? '√' : ' '; }

}  // namespace

void tp_start_values(uint16_t* temps, uint16_t* types, uint16_t* times, uint16_t* gases, uint16_t* marks) {
    for (int r = 0; r < TP_ROWS; r++) temps[r] = types[r] = times[r] = gases[r] = marks[r] = 0;
    types[1] = 1;
    marks[5] = 1;
}

void edit_program(uint16_t* temps, uint16_t* types, uint16_t* times, uint16_t* gases, uint16_t* marks) {
    int col = 0, row = 0;
    for (;;) {
        window(4, 2, 48, 18);
        int y = row + 6;
        cell_exit e{};
        switch (col) {
            case 0: e = edit_number(temps[row], TEMP_X, y, 40, 3070, 3070); break;
            case 1: e = edit_toggle(types[row], KIND_X, y, kind_letter); break;
            case 2: e = edit_number(times[row], TIME_X, y, 0, 99, 1); break;
            case 3: e = edit_number(gases[row], GAS_X, y, 0, 30, 30); break;
            default: e = edit_toggle(marks[row], MARK_X, y, mark_char); break;
        }
        if (!e.extended) {
            if (e.key == ESC_CH) return;
            continue;
        }
        switch (e.key) {
            case SCAN_LEFT: col = col == 0 ? 4 : col - 1; break;
            case SCAN_RIGHT: col = col == 4 ? 0 : col + 1; break;
            case SCAN_UP: row = row == 0 ? 9 : row - 1; break;
            case SCAN_DOWN: row = row == 9 ? 0 : row + 1; break;
            case SCAN_F5:
                _setcursortype(_NOCURSOR);
                run_row(row == 0 ? 40 : temps[row - 1], temps[row], types[row], times[row], gases[row]);
                _setcursortype(_NORMALCURSOR);
                break;
            case SCAN_F6:
                _setcursortype(_NOCURSOR);
                run_table(temps, times, gases, types);
                _setcursortype(_NORMALCURSOR);
                break;
            default: break;
        }
    }
}

}  // namespace ovenmon

#ifndef OVENMON_NO_MAIN
int main() {
    using namespace ovenmon;
    pc_init("OVENMON", PC_DISPLAY_TERMINAL);
    pc_keep_screen_at_exit(true);
    init_rs();
    if (read_atomiz() != 0) pc_exit(0);
    uint16_t temps[TP_ROWS], types[TP_ROWS], times[TP_ROWS], gases[TP_ROWS], marks[TP_ROWS];
    tp_start_values(temps, types, times, gases, marks);
    tp_table_display();
    tp_display(temps, types, times, gases, marks);
    param_table_display();
    signal_table_display();
    edit_program(temps, types, times, gases, marks);
    pc_exit(0);
}
#endif
