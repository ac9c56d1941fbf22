// Named sets: work saved under a name the analyst types. Three directory
// tables list them (metodika.dtk methods, atom_tbl.dtk atomizer programs,
// protoc.dtk protocols), one record a set: the name (A40) and the id (L).
// Every file of a set is named from its file number M = id + 70, never from
// the name: M.tbl, M.grf, M.nav, M.voz, M.shi, M.atz, M.atm, M.prt and the
// calibration point files Mmnk.dtk, Mdob.dtk, Moxv.dtk; a method also keeps
// its param.dtk and uslov.dtk records under the key M.
#pragma once

#include <cstdint>

#include "db.h"
#include "records/records.h"
#include "setstore.h"

// Lines of the chooser's page, and the width of a name.
constexpr int NAME_LINES = 15;
constexpr int NAME_WIDTH = 40;

// The chooser's result cleared, as a new program has it.
void reset_named_sets();

// The file number at the start of a set's file name ("71.tbl" gives 71); 0
// when the name starts with none.
int32_t set_file_number(const char* name);

// The page of the chooser: up to 15 names from record window_first_rec of the
// current area; window_rows counts them, the lines after them are blank.
void read_name_page(char names[NAME_LINES][NAME_WIDTH + 1]);
void show_name_page(char names[NAME_LINES][NAME_WIDTH + 1]);

// Methods: the work table with its measurements, sample tables, parameters,
// spectral conditions, calibration points and atomizer program (tabl.dtk is
// open again in the work table's area afterwards, and that area current).
void save_metodika();
void load_metodika();

// What a protocol set keeps in its directory record besides its name.
struct protoc_header {
    int16_t kind;      // 1 flow of samples, 2 analysis of an object
    const char* text;  // the date (10 characters kept) or the object (29)
    int16_t count;     // element columns
};

// The work of one kind saved into the directory entry of id: a method from
// the work tables, its element's calibration points, its per-key records and
// atomizat.dtk (tabl.dtk closed meanwhile by the caller); an atomizer program
// from atomizat.dtk (closed meanwhile); a protocol from prot.dtk, with its
// header. Everything is written under a fresh id first, the entry takes that
// id in one record write, and then the entry's earlier set goes; a point file
// of the earlier set that the current element lacks is carried over. false
// after a failure, whose box has been shown: nothing of the new set stays and
// the entry keeps its earlier set.
bool save_set(int kind, int32_t id, const protoc_header* header = nullptr);
// The set of the entry of id copied back over the work tables (a method's
// tables, its records and its element's points; atomizat.dtk; prot.dtk), the
// tables closed by the caller. Every file of the set is opened as a table
// first: when one is missing or damaged, a box names it and nothing changes.
// false then. The copies change together with a method's words and conditions
// in its element's records and the element in system.cfg: wherever a run
// stops, and after a write that fails (its box shown, the words as they were),
// the next start finds the work as it was or the whole set loaded.
bool load_set(int kind, int32_t id);
// The entry of id first, then its set's files and records.
void delete_set(int kind, int32_t id);
// Whether a set's file opens as the work table it is copied over would: its
// ending (".tbl", "mnk.dtk", ".prt", ...) names the table; a protocol is
// taken as either kind of prot.dtk unless prot_kind (1 or 2) says which.
db_probe_result probe_set_file(const char* path, const char* ending, int16_t prot_kind = 0);
