// The atomizer temperature program screen " РЕЖИМЫ АТОМИЗАТОРА ": the ten-row
// editor of atomizat.dtk with its cell rules, one step or the whole program run
// from it, and the printed program.
#pragma once

#include <cstdint>

// What the screen calls of the records screens (null: the item does nothing,
// the preview is only deleted).
struct tp_screen_hook_table {
    void (*save_program)();                     // the program saved as a named atomizer program
    void (*load_program)();                     // a named atomizer program loaded over it
    void (*view_text)(const char* path, const char* title);  // a text file in the viewer
};
extern tp_screen_hook_table tp_screen_hooks;

// The editor; returns when the analyst leaves it with Esc (or the automaton
// could not be homed at its entry). Work area 2 holds atomizat.dtk meanwhile;
// area 1 is current again afterwards.
void tp_table_edit();
// The screen's fixed parts.
void tp_table_display();
// Reads the window's records into tp_table (empty rows past the end of the
// file), counts window_rows and draws the ten rows.
void tp_display();
// Prints the program in the current work area (atomizat.dtk open there).
void tp_table_print();

// The editor's cursor: row 1..10 of the window, column 1..7.
struct tp_cursor_t {
    int16_t row, col;
};
extern tp_cursor_t tp_cursor;

// The screen as a new program has it (tests).
void reset_tp_screen();
