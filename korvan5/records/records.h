// The entry header of the records screens: what the set-up screens (the
// temperature program screen) and the protocol screens call of them.
#pragma once

#include "records/template.h"
#include "records/viewer.h"
#include <cstdint>
#include <cstdio>

// ---------------------------------------------------------------------------
// Named sets (records/named_sets.cpp)
// ---------------------------------------------------------------------------

// The name chooser over the directory table open in the current work area.
// The caller puts the mode into window_first_rec: 2 load, anything else save.
// ext is the extension word of the set kind ("tbl", "atm", "prt"). Result: the
// chosen set's file name "M.ext" (M its file number), or "" after Esc; the
// text stays until the next call.
const char* select_name(const char* ext);

// Atomizer programs: "atomizat.dtk", which the program screen keeps open in
// its area (AREA_SCREEN), saved as or loaded from a set of "atom_tbl.dtk" (the
// chooser opens it in the front area). Afterwards that area is current with
// "atomizat.dtk" open again.
void save_atomizat();
void load_atomizat();

// Protocols: "prot.dtk" saved as a set of "protoc.dtk", whose record gets the
// header: kind 1 (flow of samples) or 2 (analysis of an object), its header
// text (the date, or the object), the column count, and prot_units,
// prot_elem_format and prot_elem_list (records/protocol_state.h). The current
// work area is kept.
void save_protoc(int16_t kind, const char* text, int16_t count);
// Chooses a protocol set and copies it over "prot.dtk": its id, 0 after Esc.
int32_t load_protoc();

// ---------------------------------------------------------------------------
// Reports (records/result_table.cpp)
// ---------------------------------------------------------------------------

// The temperature program of the table open in the current work area
// ("atomizat.dtk"), printed from its title line to the blank line after its
// box, through print_line with mode and stream as select_output gave them.
void print_atomizer_table(int mode, FILE* stream);

