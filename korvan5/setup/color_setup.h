// The colour set-up: every graphics entry of color_table changed through a
// menu tree while a sample of the screen part concerned shows the result. The
// colours of the entry are written to color.cfg; on leaving the changes are
// kept (color.cfg written again) or the entry's colours are read back from it.
#pragma once

#include <cstdint>

#include "core/table_page.h"

// A member of an edited item that the item does not edit.
constexpr int16_t COLOR_NOT_EDITED = -10;

// One edited item: the color_table graphics entries of its colour, fill colour
// and fill pattern (COLOR_NOT_EDITED for a member it does not edit).
struct color_item {
    int16_t color, fill, pattern;
};

// A sample of a screen part: what draws it, and the cells it covers when it
// saves the screen beneath it (c1 0: it saves nothing).
struct color_sample {
    void (*draw)();
    int c1, r1, c2, r2;
};

// Set by every change the set-up makes, cleared at its entry.
extern int16_t color_changed;
void reset_color_setup();

// The whole set-up; after an edited entry it returns that the caller is to draw
// its whole screen again.
screen_change color_setup_menu();
// Kind 2: the menu of the normal and the selected colours, each edited until Esc
// there; kind 1: the first item edited once. True when an entry was edited.
bool color_edit_pair(color_item first, color_item second, const color_sample& sample, int kind);
void color_keys_legend();
// Waits for one key and applies it to the item: 0 after a change or F1 (the
// sample is to be drawn again), otherwise the key.
uint16_t color_edit_keys(int16_t color, int16_t fill, int16_t pattern);
// What a key does to the item, without the screen: true when an entry changed.
bool color_apply_key(uint16_t key, color_item item);
