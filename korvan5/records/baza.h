// The stored results: baza.dtk, one record per sample code, element and day of
// measurement, kept in date order by its key index baza.ind; saving the marked
// rows of the work table into it, and the browser "Выборка данных" over the
// records of a date range.
#pragma once

#include <cstdint>

#include "core/table_page.h"
#include "core/tables/baza_table.h"

// The selection range, "%02d.%02d.%04d" dates; the open range is
// "00.00.0000" .. "31.12.9999". Kept for the whole run.
extern char srok_start[11], srok_end[11];
// Position in date order of the first record not earlier than srok_start, 0 none.
extern int32_t srok_first_rec;

constexpr int BAZA_ROWS = 15;

// The browser's page, a buffer of its own (the work table's page is left alone).
extern baza_row baza_page[BAZA_ROWS];
extern int32_t baza_first_rec;  // position of page row 1, from 1
extern int16_t baza_rows;       // rows loaded, 0..15

// The marked rows of type 1 or 6 of the work table (open in its area) into
// baza.dtk.
void save_baza();
// The browser (tabl.dtk closed meanwhile by the caller); the main screen stays
// hidden behind it. Returns what the caller is to draw again: everything once
// the browser was shown.
screen_change view_baza();
void read_baza_page();
void show_baza_screen();
void show_baza_page();
// The range dialog: 1 when a range was accepted, 0 after Esc (range unchanged).
int set_srok();
// The records of the range to the output chosen.
void print_baza();

// What the browser calls of other screens, given by the caller (null: that key
// or column does nothing).
struct baza_hook_table {
    int16_t (*pick_element)(bool* picked);  // the element chooser; *picked false after Esc
    void (*build_protocol)();   // F6: choose elements, build and show a protocol
    void (*view_protocol)();    // F7: choose a saved protocol and show it
    void (*clear_protocol_choice)();  // at each start: no protocol element chosen
};
extern baza_hook_table baza_hooks;

void reset_baza();
