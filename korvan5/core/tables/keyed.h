// Tables of one record a key in field 1 (param.dtk and uslov.dtk by element
// index or method number, grafic.dtk by row id): a record written whole, so
// that a stop leaves the old record or the new one, never a mix, nor a new
// record without its key.
#pragma once

#include <cstdint>

#include "db.h"

// Moves to the first record of the current area whose key is key (a blank key
// field holds none); eof when there is none.
void find_key(int32_t key);
// After a look-up of the current area: the record found as it stands, or at
// eof (none found) a new one with key in field 1.
db_record found_or_new(int16_t key);
// Writes the record over the one found, or appends it when the look-up found none.
void store_found(const db_record& rec);
