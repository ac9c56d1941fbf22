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

// The 25 colour slots by their use (the number is the slot).
enum color_slot_name : int {
    SLOT_HELP = 0,              // help window, body
    SLOT_HELP_TITLE = 1,        // help window, title and key hints
    SLOT_TEXT = 2,              // area 1 normal: ordinary screen text
    SLOT_SELECTED = 3,          // area 1 selected (cursors)
    SLOT_RAISED_LABEL = 4,      // raised key labels, text-mode box shadow
    SLOT_GRAPH_LINE1 = 5,       // first graph line (working signal)
    SLOT_EDIT = 6,              // field being edited
    SLOT_MESSAGE = 7,           // message window
    SLOT_MESSAGE_SELECTED = 8,  // message window selected
    SLOT_MENU = 9,              // pop-up menu item
    SLOT_MENU_BAR = 10,         // pop-up menu item under the bar
    SLOT_FRAME = 11,            // frame of the work part
    SLOT_TABLE1 = 12,           // table output 1, normal
    SLOT_TABLE1_SELECTED = 13,  // table output 1, selected
    SLOT_HIGHLIGHT = 14,        // area 1 highlighted
    SLOT_AREA2 = 15,            // area 2 normal
    SLOT_AREA2_SELECTED = 16,   // area 2 selected
    SLOT_AREA3 = 17,            // area 3 normal (screen background, key bars)
    SLOT_AREA3_SELECTED = 18,   // area 3 selected
    SLOT_GRAPH_LINE2 = 19,      // second graph line (comparison signal)
    SLOT_TABLE2 = 20,           // table output 2, normal
    SLOT_TABLE2_SELECTED = 21,  // table output 2, selected
    SLOT_AREA2_HIGHLIGHT = 22,  // area 2 highlighted
    SLOT_AREA3_HIGHLIGHT = 23,  // area 3 highlighted
    SLOT_GRAPH_LINE3 = 24,      // third graph line (below-limit values)
};

void set_color(int slot);
void set_text_color(int slot);
void load_colors();
// False (after its box) when the scheme could not be written.
bool save_colors();
void set_mono_colors();

// The colours in force, noted before a box draws and put back after it.
struct color_note {
    int fill_pattern, fill_color, color;
    int text_attr;
    int slot;
};
void note_colors(color_note* n);
void restore_colors(const color_note* n);
