// The text screen (80 x 25 cells of CP866 byte and attribute, as at B800:0000) and
// the console library's text functions on it.
//
// A text window (1-based screen coordinates, default the whole screen) holds the
// cursor, which is kept relative to it. Output: '\n' moves one line down without a
// carriage return, '\r' goes to the window's first column, '\b' moves left without
// erasing, '\a' beeps; every other byte is written in the current attribute, the
// cursor wrapping at the window's right edge and the window scrolling up at its
// bottom (the new line blank in the current attribute). gettext, puttext and
// put_cell take screen coordinates and ignore the window.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core.h"

namespace {

constexpr int COLS = 80;
constexpr int ROWS = 25;
constexpr uint8_t NORMAL_ATTR = 0x07;

uint8_t g_cells[COLS * ROWS * 2];
int g_left = 1, g_top = 1, g_right = COLS, g_bottom = ROWS;
int g_x = 1, g_y = 1;   // window-relative
uint8_t g_attr = NORMAL_ATTR;
int g_cursor_type = _NORMALCURSOR;

uint8_t* cell(int col, int row) { return &g_cells[((row - 1) * COLS + (col - 1)) * 2]; }

void blank_row_part(int row, int c1, int c2) {
    for (int c = c1; c <= c2; c++) {
        uint8_t* p = cell(c, row);
        p[0] = ' ';
        p[1] = g_attr;
    }
}

void scroll_window_up() {
    int bytes = (g_right - g_left + 1) * 2;
    for (int r = g_top; r < g_bottom; r++) memmove(cell(g_left, r), cell(g_left, r + 1), size_t(bytes));
    blank_row_part(g_bottom, g_left, g_right);
}

void line_feed() {
    if (g_y < g_bottom - g_top + 1)
        g_y++;
    else
        scroll_window_up();
}

void write_char(uint8_t ch) {
    switch (ch) {
        case '\a':
            pc_beep();
            return;
        case '\b':
            if (g_x > 1) g_x--;
            return;
        case '\n':
            line_feed();
            return;
        case '\r':
            g_x = 1;
            return;
        default:
            break;
    }
    uint8_t* p = cell(g_left + g_x - 1, g_top + g_y - 1);
    p[0] = ch;
    p[1] = g_attr;
    if (++g_x > g_right - g_left + 1) {
        g_x = 1;
        line_feed();
    }
}

void write_bytes(const char* s, size_t n) {
    for (size_t i = 0; i < n; i++) write_char(uint8_t(s[i]));
    pc_mark_dirty();
    pc_present_if_due();
}

bool valid_rect(int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= COLS && bottom <= ROWS && left <= right && top <= bottom;
}

}  // namespace

void pc_console_reset() {
    g_left = g_top = 1;
    g_right = COLS;
    g_bottom = ROWS;
    g_x = g_y = 1;
    g_attr = NORMAL_ATTR;
    g_cursor_type = _NORMALCURSOR;
    for (int i = 0; i < COLS * ROWS; i++) {
        g_cells[i * 2] = ' ';
        g_cells[i * 2 + 1] = NORMAL_ATTR;
    }
    pc_mark_dirty();
}

const uint8_t* pc_text_cells() { return g_cells; }

void pc_text_cursor(int* col, int* row, int* type) {
    *col = g_left + g_x - 1;
    *row = g_top + g_y - 1;
    *type = g_cursor_type;
}

uint8_t* text_screen_memory() { return g_cells; }

void text_screen_touched() { pc_mark_dirty(); }

void window(int left, int top, int right, int bottom) {
    if (!valid_rect(left, top, right, bottom)) return;   // the library ignores a bad window
    g_left = left, g_top = top, g_right = right, g_bottom = bottom;
    g_x = g_y = 1;
    pc_mark_dirty();
}

void clrscr() {
    for (int r = g_top; r <= g_bottom; r++) blank_row_part(r, g_left, g_right);
    g_x = g_y = 1;
    pc_mark_dirty();
}

void clreol() {
    blank_row_part(g_top + g_y - 1, g_left + g_x - 1, g_right);
    pc_mark_dirty();
}

void gotoxy(int x, int y) {
    if (x < 1 || y < 1 || x > g_right - g_left + 1 || y > g_bottom - g_top + 1) return;
    g_x = x, g_y = y;
    pc_mark_dirty();
}

int wherex() { return g_x; }
int wherey() { return g_y; }

void textattr(int attr) { g_attr = uint8_t(attr); }

// Keeps the background and the blink bit; a colour with 0x80 (BLINK) sets blink.
void textcolor(int color) { g_attr = uint8_t((g_attr & 0xF0) | (color & 0x0F) | (color & 0x80)); }

// Keeps the foreground and the blink bit.
void textbackground(int color) { g_attr = uint8_t((g_attr & 0x8F) | ((color & 0x07) << 4)); }

int gettextattr() { return g_attr; }

int putch(int ch) {
    char c = char(ch);
    write_bytes(&c, 1);
    return ch & 0xFF;
}

int cputs(const char* s) {
    size_t n = strlen(s);
    write_bytes(s, n);
    return n ? uint8_t(s[n - 1]) : 0;
}

int cprintf(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return n;
    if (size_t(n) < sizeof buf) {
        write_bytes(buf, size_t(n));
        return n;
    }
    std::string big(size_t(n) + 1, '\0');
    va_start(ap, fmt);
    vsnprintf(big.data(), big.size(), fmt, ap);
    va_end(ap);
    write_bytes(big.data(), size_t(n));
    return n;
}

int gettext(int left, int top, int right, int bottom, void* dest) {
    if (!valid_rect(left, top, right, bottom)) return 0;
    uint8_t* d = static_cast<uint8_t*>(dest);
    size_t bytes = size_t(right - left + 1) * 2;
    for (int r = top; r <= bottom; r++, d += bytes) memcpy(d, cell(left, r), bytes);
    return 1;
}

int puttext(int left, int top, int right, int bottom, const void* src) {
    if (!valid_rect(left, top, right, bottom)) return 0;
    const uint8_t* s = static_cast<const uint8_t*>(src);
    size_t bytes = size_t(right - left + 1) * 2;
    for (int r = top; r <= bottom; r++, s += bytes) memcpy(cell(left, r), s, bytes);
    pc_mark_dirty();
    return 1;
}

void put_cell(int col, int row, uint8_t ch, uint8_t attr) {
    if (col < 1 || row < 1 || col > COLS || row > ROWS) return;
    uint8_t* p = cell(col, row);
    p[0] = ch;
    p[1] = attr;
    pc_mark_dirty();
}

void _setcursortype(int type) {
    if (type < _NOCURSOR || type > _UNDERLINECURSOR) return;
    g_cursor_type = type;
    pc_mark_dirty();
}

void gettextinfo(text_info* ti) {
    ti->winleft = g_left;
    ti->wintop = g_top;
    ti->winright = g_right;
    ti->winbottom = g_bottom;
    ti->attribute = g_attr;
    ti->normattr = NORMAL_ATTR;
    ti->screenwidth = COLS;
    ti->screenheight = ROWS;
    ti->curx = g_x;
    ti->cury = g_y;
}
