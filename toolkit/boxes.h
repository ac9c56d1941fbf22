// Boxes: saving and restoring a cell rectangle, shadows, frames and lines.
#pragma once

#include <cstdint>

// What a box keeps of the screen beneath it. In graphics: four image strips
// (or a screen-save file when memory runs out); in text mode: the covered cells.
// Both keep the cell shadow of the rectangle.
struct saved_window {
    int kind;                 // 0 empty, 1 image strips, 2 screen-save file, 3 text cells
    void* strip[4];
    char* file_name;          // screen-save file: its full path
    int file_number;
    uint8_t* cells;           // text mode: gettext copy
    uint8_t* shadow;          // cell shadow of the clipped cell rectangle
    int sc1, sr1, sc2, sr2;   // that rectangle
};

void save_window(int c1, int r1, int c2, int r2, saved_window* rec);
void restore_window(int c1, int r1, int c2, int r2, saved_window* rec);
void save_screen_file(int x1, int y1, int x2, int y2, saved_window* rec);
void restore_screen_file(int x1, int y1, int x2, int y2, saved_window* rec);
void save_screen_px(int x1, int y1, int x2, int y2, saved_window* rec);
void restore_screen_px(int x1, int y1, int x2, int y2, saved_window* rec);

// A box in a colour slot over (c1, r1)-(c2, r2), with its shadow and a single
// frame, and a prompt at (c1 + 1, r1 + 1); the cells (c1, r1)-(c2 + 2, r2 + 2)
// beneath it are kept in rec for restore_window.
void prompt_box(int slot, int c1, int r1, int c2, int r2, const char* prompt, saved_window* rec);

void window_shadow(int c1, int r1, int c2, int r2);
// A dialog box over (c1, r1)-(c2, r2): the screen behind (c1, r1)-(save_c2,
// save_r2) kept in *rec, the box cleared in colour slot `slot` with a single
// frame and its shadow. The caller restores the same rectangle when it closes.
void open_box(int slot, int c1, int r1, int c2, int r2, int save_c2, int save_r2, saved_window* rec);
void clear_window(int c1, int r1, int c2, int r2);
void fill_box(int c1, int r1, int c2, int r2);
void rect_box(int c1, int r1, int c2, int r2);
void frame_double(int c1, int r1, int c2, int r2);
void frame_single(int c1, int r1, int c2, int r2);
void line_single(int c1, int r1, int c2, int r2);
void line_double(int c1, int r1, int c2, int r2);
void line_text(int c1, int r1, int c2, int r2, uint8_t mid, uint8_t first, uint8_t last);

// Tests: how many more image strips can be had before memory "runs out"
// (negative: no limit), to reach the screen-save file.
extern int box_strip_budget;
