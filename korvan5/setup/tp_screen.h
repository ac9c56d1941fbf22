// The atomizer temperature program screen " РЕЖИМЫ АТОМИЗАТОРА ": the ten-row
// editor of atomizat.dtk with its cell rules, one step or the whole program run
// from it, and the printed program.
#pragma once

#include <cstdint>

// The editor; returns when the analyst leaves it with Esc (or the automaton
// could not be homed at its entry). The screen's work area holds atomizat.dtk
// meanwhile; the work table's area is current again afterwards.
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
