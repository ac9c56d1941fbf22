// The directory tables of the named sets (metodika.dtk, atom_tbl.dtk,
// protoc.dtk), whose layouts and fields the set store keeps for both programs
// (setstore.h), and the header of a protocol that protoc.dtk's record holds.
#pragma once

#include <cstdint>

#include "db.h"
#include "setstore.h"

struct protoc_row {
    int16_t kind;   // 1 flow of samples, 2 analysis of an object
    char text[30];  // the date (10 characters kept) or the object (29)
    int16_t count;  // element columns
    int16_t units;
    float format[PROTOC_COLUMNS];
    int16_t element[PROTOC_COLUMNS];
};
// The header of the current record of protoc.dtk, read whole.
protoc_row protoc_read();
// The header into a record of protoc.dtk (its name and id stay).
void protoc_put(db_record& rec, const protoc_row& row);
