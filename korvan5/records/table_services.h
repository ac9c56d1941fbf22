// Work-table services: the window of a row's sample code and dilution, and the
// average rows (type 6) that sum up marked analysed rows of one sample code or
// of a range of records by their mean, its standard deviation and, in
// concentration mode, the concentration of the mean.
#pragma once

#include <cstdint>

// The window for the code and dilution of tabl_rows slot (0..12) of the
// page; key is the code editor's first key. Edits row_shifr and row_dilution
// of the slot in memory; the caller writes the row back.
void row_sample_info(int slot, uint16_t key);

// 0 when a row's code matches the entered code: the two are equal over the
// entered code and end together, or the row's code has '/' where they first
// differ (the entered 12 matches 12, 12/1 and 12/2, not 123); 1 or 2 when not.
int compare_shifr(const char* entered, const char* row);

// The menu of the two computations for the cursor row's code; tabl.dtk is
// open in the current work area. The caller reads the page again afterwards.
void sko_dialog(const char* code);
// The computation by sample code: the code (10 characters and a NUL) is cut at
// its first '/' and may be edited before it runs.
void sko_by_shifr(char* code);

// The average row itself: over the marked analysed rows that match code, or,
// when code is null, over the records from..to. The marks of those rows are
// cleared and the average row goes in after the last of them (after record
// `to`), the stored measurements of the later rows moving with their rows.
// False, after its box, when no value was counted.
bool add_average_row(const char* code, int32_t from, int32_t to);
