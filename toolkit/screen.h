// Screen start-up and text cells: the 80 x 25 grid in text mode and in graphics.
#pragma once

#include <cstdint>

#include "pc.h"

extern int16_t graph_mode;     // 0 until init_graph succeeded, then 1
extern int16_t char_w, char_h; // cell size in pixels
extern int16_t button_3D;      // raised key labels in graphics
extern int16_t kb_mode;        // 0 library font, 1 own font Latin, 2 own font Cyrillic
extern int16_t digits_small;   // out_text draws digits in the small stroked font
extern uint8_t font_8x8[2048]; // glyph c at c * 8, byte j = column j, bit 7 = top row
extern char today[11];         // "dd.mm.yyyy"
extern char start_dir[4096];   // the current directory at init_screen

void init_screen();
void init_graph();
// The cell size of the graphics mode in force: the screen as 80 x 25 cells.
void set_cell_size();
// Cells of another height while it lives (the text viewer's rows of the font's
// height); the height before comes back at its end.
class cell_height_scope {
public:
    explicit cell_height_scope(int16_t height) : was_(char_h) { char_h = height; }
    ~cell_height_scope() { char_h = was_; }
    cell_height_scope(const cell_height_scope&) = delete;
    cell_height_scope& operator=(const cell_height_scope&) = delete;

private:
    int16_t was_;
};
[[noreturn]] void exit_program();
// The same end with an exit code other than 0 (a fatal end).
[[noreturn]] void exit_program_code(int code);

void out_text(int col, int row, const char* text);
void out_char(int col, int row, char ch);
void out_text_px(int x, int y, const char* text);
void set_today();
void put_char_video(int col, int row, uint8_t ch);
void put_pixel_CGA(int x, int y, int on);

// Pixel geometry of a cell.
inline int cell_left(int col) { return (col - 1) * char_w; }
inline int cell_top(int row) { return (row - 1) * char_h; }
inline int cell_right(int col) { return col * char_w - 1; }
inline int cell_bottom(int row) { return row * char_h - 1; }
inline int cell_cx(int col) { return (int)((col - 1) * char_w + char_w / 2.0); }
inline int cell_cy(int row) { return (int)((row - 1) * char_h + char_h / 2.0); }

// Fatal end before or after graphics: leaves graphics, shows the message on the
// text screen and on stderr, ends with code.
[[noreturn]] void fatal_exit(const char* text, int code);
