// The row runs of the work table: one row (F5, with the repeat-or-continue
// menu), the whole table (F6, with or without a question per row) and a blank
// inserted and measured at the cursor (Shift-F4); and what they share with the
// row editing: rows inserted into tabl.dtk with the stored measurements of
// grafic.dtk moved along with their rows.
#pragma once

#include <cstdint>

#include "core/table_page.h"

// A record for row r of tabl.dtk (the work table's area) holding the row of slot:
// inserted there with the measurements renumbered when the table holds r
// records, else appended. Row r of tabl.dtk deleted with its measurements, the
// later rows' moving back one row. Each in one change of both tables (all of it
// or nothing, core/table_change.h); false after a failed write's box.
bool open_table_row(int32_t r, int16_t slot);
bool delete_table_row(int32_t r);
// Alt-F3: the stored measurements and the rows of the work table all erased,
// in one change of both tables; the work table's area is current afterwards.
bool clear_work_tables();
// A slot on the line after the last record becomes a record of its own: the
// default row appended (nothing happens on a slot that holds a record).
void append_on_empty_line(int16_t slot);

// Each run ends with the work table idle again and returns what the main
// screen is to draw again (its title and key bar, and after a measurement the
// table and the live signal window).

// F5: measures the row on screen row `row` (1..13) of the page.
screen_change run_row(int16_t row);
// F6: measures every row not done from the first; *row and *col are the main
// screen's cursor, left on the row where the run stopped (after the last
// record when it ran to the end).
screen_change run_table(int16_t* row, int16_t* col);
// Shift-F4: a blank (zero solution) row inserted at screen row `row` and
// measured.
screen_change run_blank_row(int16_t row);
