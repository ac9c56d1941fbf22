// The work table's row editing on the main screen: the cell editors of the ten
// columns, rows inserted, deleted and copied from the row above (the stored
// measurements of grafic.dtk follow their rows), and a row accepted as done by
// hand. Rows are given as the cursor's screen row 1..13 of the page.
#pragma once

#include <cstdint>

#include "core/table_page.h"

// Each operation that changes rows reads the page again and returns what the
// main screen is to draw again (the rows); the cells it edits it draws itself.

// Edits the cell (row, col) with key as the editor's first key; on the line
// after the last record a default row is appended first.
screen_change edit_cell(int16_t row, int16_t col, uint16_t key);
// Ins: a default row inserted at the row (a row holding a record).
screen_change insert_row(int16_t row);
// Del: the row deleted after the question; *row is the cursor row afterwards.
screen_change delete_row(int16_t* row);
// Shift-F2: a copy of the row above inserted at the row, without its code and
// results.
screen_change copy_row_above(int16_t row);
// Shift-F5: the row accepted as done with its typed value.
void accept_row(int16_t row);
