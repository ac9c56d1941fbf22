// Printer output and output choice: reports line by line to the printer on LPT1
// (as characters with the print.cft codes, or as 8-dot bit images drawn with
// font_8x8), to a file or to the preview file; hard copies of screen areas.
#pragma once

#include <cstdint>
#include <cstdio>

extern int16_t print_mode;         // non-zero: text as characters (print.cft); 0: as graphics (print.cfg)
extern int16_t print_screen_bios;  // hard copies of the whole screen
extern int16_t dump_mag;           // dots per screen pixel in hard copies: 1, 2 or 4
extern int16_t page_lines;         // printed lines per sheet; 0 continuous paper
extern int16_t page_line;          // lines printed on the current sheet
extern int16_t printer_ok;         // 0 after the user gave up waiting: printer output is skipped
extern char graph_prefix[15];      // bit-image command of a text band
extern int16_t band_verticals;     // the last text band had box verticals

// The DOS printer stream: bytes written to it go to LPT1 as they stand.
FILE* printer_stream();

// Asks where the output goes: the printer stream, an open file, or 0 after Esc or
// a failure. *mode is 1 when text is printed as graphics, else 0.
FILE* select_output(int16_t* mode);
// What the last select_output chose.
enum output_kind_value : int16_t { OUTPUT_NONE = 0, OUTPUT_PRINTER = 1, OUTPUT_FILE = 2, OUTPUT_PREVIEW = 3 };
extern int16_t output_kind;
void print_line(int mode, FILE* stream, const char* text);
void print_line_graph(const char* text);
// print.cft / print.cfg: eight flags "%d ", then eight records of 14 bytes and a
// NUL. Reading gives 1, 0 when the file is missing, -1 when it is damaged (the
// entries are then blank and unmarked, as for a missing file).
int read_print_codes(const char* name, int flags[8], char recs[8][15]);
// Writes the file whole (the old one stays when that fails): 1 on success.
int write_print_codes(const char* name, const int flags[8], const char recs[8][15]);
void printer_init_text();
void printer_init_graph();
int printer_ready();
// Hard copy of the pixels x1..x2, y1..y2 (inclusive); a pixel prints black when
// its colour is one of the n colours.
void print_screen_area(int x1, int y1, int x2, int y2, const int16_t* colours, int n);
