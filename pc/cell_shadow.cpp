// The cell shadow: for each of the 80 x 25 cells the character and colour slot the
// toolkit last wrote there, so a graphics screen can be read back as text. It is
// blanked (slot 0) at every graphics start: graphics.cpp calls pc_cell_shadow_reset,
// and every access also notices a start it was not told of.
#include <cstring>

#include "core.h"

namespace {

constexpr int COLS = 80;
constexpr int ROWS = 25;

uint8_t g_shadow[COLS * ROWS * 2];
bool g_seen_graphics = false;

bool inside(int col, int row) { return col >= 1 && row >= 1 && col <= COLS && row <= ROWS; }

uint8_t* at(int col, int row) { return &g_shadow[((row - 1) * COLS + (col - 1)) * 2]; }

void blank() {
    for (int i = 0; i < COLS * ROWS; i++) {
        g_shadow[i * 2] = ' ';
        g_shadow[i * 2 + 1] = 0;
    }
}

void check_graphics_start() {
    bool active = pc_gfx_active();
    if (active && !g_seen_graphics) blank();
    g_seen_graphics = active;
}

}  // namespace

void pc_cell_shadow_reset() {
    blank();
    g_seen_graphics = pc_gfx_active();
}

void cell_shadow_put(int col, int row, uint8_t ch, uint8_t slot) {
    check_graphics_start();
    if (!inside(col, row)) return;
    uint8_t* p = at(col, row);
    p[0] = ch;
    p[1] = slot;
}

void cell_shadow_clear(int c1, int r1, int c2, int r2, uint8_t slot) {
    check_graphics_start();
    for (int r = r1; r <= r2; r++)
        for (int c = c1; c <= c2; c++)
            if (inside(c, r)) {
                uint8_t* p = at(c, r);
                p[0] = ' ';
                p[1] = slot;
            }
}

uint8_t cell_shadow_char(int col, int row) {
    check_graphics_start();
    return inside(col, row) ? at(col, row)[0] : ' ';
}

uint8_t cell_shadow_slot(int col, int row) {
    check_graphics_start();
    return inside(col, row) ? at(col, row)[1] : 0;
}

// The rectangle is kept whole, 2 bytes a cell row by row; cells off the screen
// read as blanks of slot 0 and are not written back.
void cell_shadow_get(int c1, int r1, int c2, int r2, uint8_t* dest) {
    check_graphics_start();
    for (int r = r1; r <= r2; r++)
        for (int c = c1; c <= c2; c++) {
            if (inside(c, r)) {
                memcpy(dest, at(c, r), 2);
            } else {
                dest[0] = ' ';
                dest[1] = 0;
            }
            dest += 2;
        }
}

void cell_shadow_set(int c1, int r1, int c2, int r2, const uint8_t* src) {
    check_graphics_start();
    for (int r = r1; r <= r2; r++)
        for (int c = c1; c <= c2; c++) {
            if (inside(c, r)) memcpy(at(c, r), src, 2);
            src += 2;
        }
}
