// KORVAN5's start and end, the title screen, and the free-space check.
#pragma once

#include <cstdint>

constexpr int LOGO_ROWS = 81;
extern const uint16_t logo_rows[LOGO_ROWS][4];

// The title screen ends after this many BIOS ticks (about 10 s) at the latest.
constexpr uint32_t TITLE_TICKS = 180;
// Time between two passes of the title's colours.
constexpr unsigned TITLE_PASS_MS = 100;

int korvan5_main(int argc, char** argv);
// The end of the run, after the analyst's end or a close of the window or a
// signal: system.cfg and the element's records written, the graph buffer
// freed, the exit routine with code 0 (1 when system.cfg could not be written).
[[noreturn]] void end_of_run();
// Every module's state as a new program has it: each module's reset routine
// (the test fixtures start from here).
void reset_korvan5();
void title_screen();
void draw_logo(int16_t col, int16_t row, int16_t n);
// The first argument: 3 without an instrument, 2 COM2, 1 COM1.
void read_command_line(int argc, char** argv);
