// DISPLAY: the three boxes of the screen and the values in them.
#include "display.h"

#include "edit_fun.h"
#include "ovenmon.h"
#include "pc.h"

namespace ovenmon {

namespace {

// The program table, 44 characters a line: N, temperature, kind, time, gas, registration.
const char* const tp_lines[16] = {
    "╔═╤═════════╤═══════╤═════════╤══════╤═════╗",
    "║ │Температ.│  Вид  │Время на-│ Газ  │Реги-║",
    "║N│ град.С  │нагрева│грева, с.│ л/ч  │стра-║",
    "║ │[40-3070]│ [Б/П] │ [0-99]  │[0-30]│ ция ║",
    "╟─┼─────────┼───────┼─────────┼──────┼─────╢",
    "║0│         │       │         │      │     ║",
    "║1│         │       │         │      │     ║",
    "║2│         │       │         │      │     ║",
    "║3│         │       │         │      │     ║",
    "║4│         │       │         │      │     ║",
    "║5│         │       │         │      │     ║",
    "║6│         │       │         │      │     ║",
    "║7│         │       │         │      │     ║",
    "║8│         │       │         │      │     ║",
    "║9│         │       │         │      │     ║",
    "╚═╧═════════╧═══════╧═════════╧══════╧═════╝",
};

// The figures are placeholders that param_display overwrites; the 0x prefixes stay, as only the
// four digits after them are rewritten.
const char* const param_lines[7] = {
    "╔═══════════════╗",
    "║Время        99║",
    "║Температ   3070║",
    "║Мощность 0xFFFF║",
    "║Угол     0xFFFF║",
    "║Пропуск      07║",
    "╚═══════════════╝",
};

const char* const signal_lines[5] = {
    "╔═══╤══════════════════════════════════════════════════╤════╤═════╤═════╗",
    "║ Р │                                                  │080%│Мощн.│Время║",
    "╟───┼──────────────────────────────────────────────────┼────┼─────┼─────╢",
    "║ С │                                                  │100%│0x0FF│  00 ║",
    "╚═══╧══════════════════════════════════════════════════╧════╧═════╧═════╝",
};

constexpr int BAR_COL = 9;      // first column of both bar fields
constexpr int BAR_WIDTH = 50;
constexpr int WORK_ROW = 21;
constexpr int COMP_ROW = 23;

// Writes relative to the current window, so window_s must run first; the extra column and row it
// leaves let the last corner be written without scrolling the box.
void draw_lines(const char* const* lines, int n) {
    textattr(border_color);
    for (int i = 0; i < n; i++) {
        gotoxy(1, i + 1);
        cputs(lines[i]);
    }
}

// Goes back to the full-screen window so that col and row are absolute. The text attribute is left
// alone, so callers can set it once for several fields.
void at(int col, int row) {
    window(1, 1, 80, 25);
    gotoxy(col, row);
}

// One signal bar: the share of full scale (4095) in bar_color, the rest blank.
void bar(int row, uint16_t value) {
    // Widened to long before multiplying. 2048 gives 102400 / 4095 = 25 cells; a value below 82
    // gives none.
    long n = static_cast<long>(value) * BAR_WIDTH / 4095;
    if (n > BAR_WIDTH) n = BAR_WIDTH;  // a code above full scale fills the field
    at(BAR_COL, row);
    textattr(bar_color);
    for (long i = 0; i < n; i++) putch(' ');
    textattr(window_color);
    // Blanking the rest of the field wipes the tail of a longer bar drawn earlier.
    for (long i = n; i < BAR_WIDTH; i++) putch(' ');
}

}  // namespace

char kind_letter(uint16_t type) { return type == 0 ? 'Б' : 'П'; }

// Clears the whole screen, so it must run before the parameter and signal boxes are drawn.
void tp_table_display() {
    window(1, 1, 80, 25);
    textattr(bg_color);
    clrscr();
    window_s(4, 2, 47, 17, border_color, shadow_color);
    draw_lines(tp_lines, 16);
}

void tp_display(const uint16_t* temps, const uint16_t* types, const uint16_t* times, const uint16_t* gases,
                const uint16_t* marks) {
    for (int r = 0; r < TP_ROWS; r++) {
        // The box starts at row 2 and has five heading lines, so step 0 lands on row 7.
        int row = r + 7;
        textattr(window_color);
        at(10, row);
        cprintf("%4d", temps[r]);
        at(20, row);
        putch(kind_letter(types[r]));
        at(28, row);
        cprintf("%4d", times[r]);
        at(36, row);
        cprintf("%4d", gases[r]);
        at(44, row);
        // Only a mark of exactly 1 shows the tick; other values write a blank, which erases an
        // earlier tick.
        putch(marks[r] == 1 ? '√' : ' ');
    }
}

void param_table_display() {
    window(1, 1, 80, 25);
    window_s(55, 2, 72, 8, border_color, shadow_color);
    draw_lines(param_lines, 7);
}

void param_display(uint16_t time, uint16_t temperature, uint16_t power, uint16_t angle, uint16_t period) {
    textattr(window_color);
    at(69, 3);
    cprintf("%02d", time);
    at(67, 4);
    cprintf("%4d", temperature);
    at(67, 5);
    cprintf("%04x", power);
    at(67, 6);
    cprintf("%04x", angle);
    at(69, 7);
    cprintf("%02d", period);
}

void signal_table_display() {
    window(1, 1, 80, 25);
    window_s(4, 20, 76, 24, border_color, shadow_color);
    draw_lines(signal_lines, 5);
}

void signal_display(uint16_t working, uint16_t comparison, int seconds) {
    bar(WORK_ROW, working);
    bar(COMP_ROW, comparison);
    textattr(window_color);
    at(60, WORK_ROW);
    // Truncated, not rounded: 4095 gives 100, 4094 gives 99. The % sign after the three digits
    // belongs to the frame.
    cprintf("%3ld", static_cast<long>(working) * 100 / 4095);
    at(60, COMP_ROW);
    cprintf("%3ld", static_cast<long>(comparison) * 100 / 4095);
    at(73, COMP_ROW);
    cprintf("%2d", seconds);
}

void power_display(uint16_t power) {
    textattr(window_color);
    at(67, COMP_ROW);
    // The frame already holds 0x in columns 65 and 66, so only the digits are written.
    cprintf("%03x", power);
}

}  // namespace ovenmon
