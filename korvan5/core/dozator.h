// The dose correction table's file, dozator.dat in the data directory: the 22
// entries of doz_table (core/drives.h), each written "%f " with no line end.
#pragma once

#include <cstdint>

// Reads dozator.dat into doz_table. A missing file leaves the table as it is,
// a short one the entries it does not reach; a file with something other than
// a number is reported and read up to it. Entry 0 is 0 afterwards.
void read_dozator();
// Writes doz_table (entry 0 as 0) to dozator.dat, whole or not at all; a file
// that cannot be made or written is reported. 1 when written.
int16_t write_dozator();
// The entries a text gives, as read_dozator takes them: the number of entries
// taken from the start of the text, and whether it ended before 22 at
// something other than a number.
struct dozator_read {
    int entries;
    bool damaged;
};
dozator_read parse_dozator(const char* text, float* table);
