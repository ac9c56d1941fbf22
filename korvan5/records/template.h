// The protocol templates forma.dat (flow of samples) and forma1.dat (one
// object): up to 23 lines of 80 characters of free text around the results
// table, with the markers '^' (a date), '~' (the object of analysis) and '@'
// (the place of the table); and their full-screen editor.
#pragma once

#include <cstdint>

constexpr int TEMPLATE_LINES = 23;
constexpr int TEMPLATE_WIDTH = 80;

// The file of kind 1 ("forma.dat") or 2 ("forma1.dat").
const char* template_file(int kind);
// Reads a template into lines[23][81] as the editor shows it: blank-filled,
// control characters as blanks, a longer line going on in the next line.
// False when the file cannot be read (the lines are then blank).
bool load_template(const char* path, char (*lines)[TEMPLATE_WIDTH + 1]);
// Writes the lines trimmed (trailing blanks and blank lines at the end left
// out), each ended by CR LF, in place of the file, whole or not at all.
bool save_template(const char* path, char (*lines)[TEMPLATE_WIDTH + 1]);

void forma_edit(int kind);
// Waits up to seconds x 18.2 ticks for a key (its key word) or a mouse button
// (1 left, 2 right, 3 middle); 0 when the time ran out.
uint16_t wait_key_time(float seconds);
