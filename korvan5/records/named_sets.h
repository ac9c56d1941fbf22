// Named sets: work saved under a name the analyst types. Three directory
// tables list them (metodika.dtk methods, atom_tbl.dtk atomizer programs,
// protoc.dtk protocols), one record a set: the name (A40) and the id (L).
// Every file of a set is named from its file number M = id + 70, never from
// the name: M.tbl, M.grf, M.nav, M.voz, M.shi, M.atz, M.atm, M.prt and the
// calibration point files Mmnk.dtk, Mdob.dtk, Moxv.dtk; a method also keeps
// its param.dtk and uslov.dtk records under the key M.
#pragma once

#include <cstdint>

#include "records/records.h"

// Set ids run from 1 to SET_ID_MAX, so that a file number fits in 16 bits.
constexpr int32_t FILE_NUMBER_OFFSET = 70;
constexpr int32_t SET_ID_MAX = 32767 - FILE_NUMBER_OFFSET;
// Lines of the chooser's page, and the width of a name.
constexpr int NAME_LINES = 15;
constexpr int NAME_WIDTH = 40;

// The chooser's result cleared, as a new program has it.
void reset_named_sets();

// Whether an id read from a directory table is one a set can have.
inline bool valid_set_id(int32_t id) { return id >= 1 && id <= SET_ID_MAX; }
// The smallest id that no record of the directory table in the current work
// area uses (records with ids outside the range are passed over); 0 when
// every id is taken.
int32_t new_set_id();
// The file number at the start of a set's file name ("71.tbl" gives 71); 0
// when the name starts with none.
int32_t set_file_number(const char* name);

// The page of the chooser: up to 15 names from record window_first_rec of the
// current area; window_rows counts them, the lines after them are blank.
void read_name_page(char names[NAME_LINES][NAME_WIDTH + 1]);
void show_name_page(char names[NAME_LINES][NAME_WIDTH + 1]);

// Methods: the work table with its measurements, sample tables, parameters,
// spectral conditions, calibration points and atomizer program (work area 1
// holds tabl.dtk and is current again afterwards).
void save_metodika();
void load_metodika();
// The current element's calibration point files copied to those of key m, or
// those of key m back to the current element's, each only when its source
// exists. Saving first removes the set's own point files, so that none stays
// from an earlier save.
void save_grad_tables(int16_t m);
void load_grad_tables(int16_t m);
