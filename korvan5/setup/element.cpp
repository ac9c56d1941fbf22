// The element chooser: a grid of 10 columns by 7 rows, the symbols running
// down the columns in the order of element_table.
#include <cstdint>

#include "core/settings.h"
#include "core/table_page.h"
#include "pc.h"
#include "setup/setup.h"
#include "toolkit.h"

namespace {

// Draws a framed grid of element symbols and runs a loop over keyboard and mouse until one is
// taken or Esc comes. The cursor (k, r) counts columns and rows from 1, and small helpers turn it
// into screen cells and into an index of element_table, so drawing, clicks and the result share
// one geometry. The choice is only returned: param[P_ELEMENT] is read here for the Esc result, not
// written.
constexpr int GRID_COLS = 10, GRID_ROWS = 7;

int cell_c1(int k) { return (k - 1) * 7 + 5; }
int cell_r1(int r) { return (r - 1) * 2 + 5; }
// Column 2, row 3 gives 1 * 7 + 2 = 9; the last cell (10, 7) gives 69, so element_table needs at
// least 70 entries.
int16_t element_of(int k, int r) { return (int16_t)((k - 1) * GRID_ROWS + r - 1); }

void draw_symbol(int k, int r) { out_text(cell_c1(k) + 3, cell_r1(r) + 1, element_table[element_of(k, r)]); }

// The cell filled and framed in a colour slot, its symbol drawn again.
void draw_cell(int k, int r, int slot) {
    set_color(slot);
    fill_box(cell_c1(k), cell_r1(r), cell_c1(k) + 7, cell_r1(r) + 2);
    frame_single(cell_c1(k), cell_r1(r), cell_c1(k) + 7, cell_r1(r) + 2);
    draw_symbol(k, r);
}

void draw_grid() {
    set_color(12);
    clear_window(5, 5, 75, 19);
    window_shadow(5, 5, 75, 19);
    for (int c = 5; c <= 75; c += 7) line_single(c, 5, c, 19);
    for (int r = 5; r <= 19; r += 2) line_single(5, r, 75, r);
    for (int k = 1; k <= GRID_COLS; k++)
        for (int r = 1; r <= GRID_ROWS; r++) draw_symbol(k, r);
}

// The grid cell whose symbol zone holds the screen cell; false when none.
bool grid_cell_at(int col, int row, int* k, int* r) {
    for (int kk = 1; kk <= GRID_COLS; kk++) {
        // The bounds are strict, so a click on a frame line hits no cell: column 2 starts at 12
        // and takes 13..18.
        if (col <= cell_c1(kk) || col >= cell_c1(kk) + 7) continue;
        for (int rr = 1; rr <= GRID_ROWS; rr++) {
            if (row != cell_r1(rr) + 1) continue;
            *k = kk, *r = rr;
            return true;
        }
    }
    return false;
}

// A click on cell (59, 24) takes the element chosen.
const bar_label enter_zone[] = {{59, 24, nullptr, KEY_ENTER, 59, 59}};
const key_bar enter_bar = make_bar(enter_zone, click_rule::cells);

}  // namespace

int16_t select_element() { return choose_element(nullptr); }

int16_t choose_element(bool* picked) {
    int16_t entry = param[P_ELEMENT];
    if (picked) *picked = false;
    draw_grid();
    int k = 1, r = 1;
    draw_cell(k, r, 13);
    for (;;) {
        uint16_t key = bios_key_ready() ? bios_key_read() : 0;
        int nk = k, nr = r;
        int x = 0, y = 0;
        int b = mouse_flag == 1 ? mouse_press(&x, &y) : 0;
        if (b == 1) {
            int col, row, ck, cr;
            mouse_cell(x, y, &col, &row);
            if (grid_cell_at(col, row, &ck, &cr)) {
                // A click on the cell already under the cursor takes it, as Enter does; elsewhere
                // in the grid it only moves the cursor.
                if (ck == k && cr == r)
                    key = KEY_ENTER;
                else
                    nk = ck, nr = cr;
            }
            if (bar_click_cell(enter_bar, col, row)) key = KEY_ENTER;
            delay(150);
        } else if (b == 2) {
            key = KEY_ESC;
        }
        switch (key) {
            case KEY_UP: nr = r > 1 ? r - 1 : GRID_ROWS; break;
            case KEY_DOWN: nr = r < GRID_ROWS ? r + 1 : 1; break;
            case KEY_LEFT: nk = k > 1 ? k - 1 : GRID_COLS; break;
            case KEY_RIGHT: nk = k < GRID_COLS ? k + 1 : 1; break;
            case KEY_ENTER:
                if (picked) *picked = true;
                return element_of(k, r);
            // picked stays false here, which is how a caller tells Esc from choosing the element
            // already set.
            case KEY_ESC: return entry;
            default: break;
        }
        if (nk != k || nr != r) {
            // Neighbouring cells share a border, so the old cell is repainted first; the other
            // order would paint over part of the new cell's frame.
            draw_cell(k, r, 12);
            k = nk, r = nr;
            draw_cell(k, r, 13);
        } else if (key == 0 && b == 0) {
            wait_input();
        }
    }
}
