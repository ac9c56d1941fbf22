// The protocol in hand: its columns (the elements in order), their display
// formats and the units, which a protocol set keeps in its header record.
#pragma once

#include <cstdint>

constexpr int PROT_COLUMNS = 70;

// Element index of each column, -1 for a free entry.
extern int16_t prot_elem_list[PROT_COLUMNS];
// Columns in use.
extern int16_t prot_elem_count;
// Units code of the protocol (the position in the units menu less one).
extern int16_t prot_units;
// Display format of each column, width.decimals packed in a float (8.4, 8.6).
extern float prot_elem_format[PROT_COLUMNS];

// The protocol state as a new program has it.
void reset_protocol_state();
