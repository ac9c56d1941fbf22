// The page of a short list window (the atomizer program, light filters,
// calibration points, the name chooser): the first record shown and the rows
// read. The caller of the name chooser puts its save (1) or load (2) mode into
// window_first_rec.
#pragma once

#include <cstdint>

extern int32_t window_first_rec;  // first record of the page, from 1
extern int16_t window_rows;       // rows read into the page

// The page as a new program has it (tests).
void reset_list_window();
