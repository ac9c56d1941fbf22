// The main work-table screen: the key loop over the work table with its cursor,
// the three key bars, the mouse zones and the dispatch of every function key.
#pragma once

#include <cstdint>

// The key word monitor_signal gives for a tap of Alt.
constexpr uint16_t KEY_ALT_TAP = 0xE890;

// What a key does on the work table.
enum main_action {
    ACT_NONE,
    // Main functions.
    ACT_HELP, ACT_ATOMIZER, ACT_SPECTRAL, ACT_KLV, ACT_RUN_ROW, ACT_RUN_TABLE, ACT_STATISTICS, ACT_GRAPH,
    ACT_SKO, ACT_ELEMENT,
    // Alt functions.
    ACT_METHODS, ACT_SAMPLES, ACT_CLEAR, ACT_PRINT, ACT_TUNING, ACT_DATABASE, ACT_DATE,
    // Shift functions.
    ACT_LINES, ACT_COPY_ROW, ACT_ZERO, ACT_BLANK_ROW, ACT_ACCEPT_ROW, ACT_LINK_RESET,
    // Either bar.
    ACT_MODES, ACT_END, ACT_DELETE, ACT_INSERT, ACT_LEFT, ACT_RIGHT, ACT_UP, ACT_DOWN, ACT_PGUP, ACT_PGDN,
    // Any other key: the cell editor.
    ACT_EDIT,
};
main_action classify_key(uint16_t key, int16_t bar);

// A left click at pixel (x, y): the key it gives (0 none), the table cell it
// chose (row 1..13, column 1..10; 0 none) or a switch of the key bar.
struct mouse_hit {
    uint16_t key;
    int16_t row, col;
    bool bar_switch;
};
mouse_hit mouse_hit_test(int x, int y, int16_t bar);

void show_keybar();
// The Shift key bar of the idle work table.
void show_shift_bar();
void main_loop();
// The main screen as the main loop starts it: the main key bar, the cursor on
// the first cell, the key bars drawn by this screen (tests call it too).
void reset_main_screen();
// A change of the element: the old element's records are saved and, when the
// element differs, the new one's are loaded.
void change_element(int16_t element);

// The cursor of the work table (row 1..13, column 1..10).
struct table_cursor {
    int16_t row, col;
    int16_t drawn_row, drawn_col;  // the cell drawn as the cursor; col 0 forces a redraw
};
extern table_cursor cursor;
