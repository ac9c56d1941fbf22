// Colour slots and colour schemes.
#pragma once

#include <cstdint>

// g[0..42] colours, g[43..60] fill patterns (graphics); t[0..41] text colours.
struct color_table_t {
    int16_t g[61];
    int16_t t[42];
};
extern color_table_t color_table;

// The slot last put in force by set_color / set_text_color; the cell shadow
// records it with every cell written.
extern int16_t color_slot;

void set_color(int slot);
void set_text_color(int slot);
void load_colors();
void save_colors();
void set_mono_colors();

// The colours in force, noted before a box draws and put back after it.
struct color_note {
    int fill_pattern, fill_color, color;
    int text_attr;
    int slot;
};
void note_colors(color_note* n);
void restore_colors(const color_note* n);
