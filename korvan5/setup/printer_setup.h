// The printer set-up: with text printed as characters the print.cft screen (the
// print modes sent before a printout and the command of a printer driver), with
// text printed as graphics the print.cfg screen (the bit-image density).
#pragma once

// print.cft: entry 1 initialisation, 2 draft, 3 quality, 4 condensed, 5-7 the
// type faces, 8 the driver's command. print.cfg: the eight densities.
constexpr int PRINT_ENTRIES = 8;

// The print.cft screen, or the print.cfg screen when print_mode is 0.
void printer_text_setup();
void printer_graph_setup();

// The entries a missing file gives.
void print_cft_defaults(int flags[PRINT_ENTRIES], char codes[PRINT_ENTRIES][15]);
void print_cfg_defaults(int flags[PRINT_ENTRIES], char codes[PRINT_ENTRIES][15]);
// Space on entry (0-based) with the rules of choice: draft and quality exclude
// each other and at most one type face is marked (print.cft); at most one
// density is marked (print.cfg).
void print_cft_toggle(int flags[PRINT_ENTRIES], int entry);
void print_cfg_toggle(int flags[PRINT_ENTRIES], int entry);
