// Data directories with saved sets, made through the record engine, for the
// tests of the programs that save, copy and load them; and readers that tell
// whether two directories hold the same set.
//
// The builders open their tables in work areas 18 and 19 and close them again;
// they leave the current directory and the current area as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace korvan_test {

// Kinds of saved sets, numbered as the archiver's menu numbers them.
enum set_kind_no { METHOD_SET = 1, PROTOCOL_SET = 2, ATOMIZER_SET = 3 };

// The directory table of a kind.
const char* set_table(int kind);

// Creates dir (and its parent) when missing and the fourteen work tables in it
// that are missing, empty, as a first start of KORVAN5 leaves them.
void make_work_db(const std::string& dir);

// Adds a set named name (CP866, at most 40 bytes) with this id to the work
// database in dir: its directory record and its files, named by id + 70, with
// contents that depend on seed. A method also gets its param.dtk and uslov.dtk
// records keyed id + 70 (after a record of another key, so that a copy must pick
// it out), its .atz and the least-squares calibration points (mnk.dtk);
// with_optional false leaves out those two files.
void add_method(const std::string& dir, int32_t id, const char* name, int seed, bool with_optional = true);
void add_protocol(const std::string& dir, int32_t id, const char* name, int seed);
void add_atomizer_program(const std::string& dir, int32_t id, const char* name, int seed);

// The ids make_sets_db gives its sets.
constexpr int32_t SAMPLE_METHOD_ID = 3, SAMPLE_PROTOCOL_ID = 2, SAMPLE_ATOMIZER_ID = 5;
// Names of the sample sets (CP866).
extern const char* const sample_set_names[3];
// A new work database in dir with one set of each kind: the method "Свинец в
// воде" (id 3, files 73.*), the protocol "Протокол партии 12" (id 2, 72.prt)
// and the atomizer program "Графит, 4 стадии" (id 5, 75.atm).
void make_sets_db(const std::string& dir);

// The records of a record file as their bytes, one string a record; empty when
// the file cannot be read.
std::vector<std::string> table_records(const std::string& path);

// The id of the set named name (its first bytes, blank-padded to 40) in the
// kind's directory table of dir; 0 when there is none.
int32_t set_id(const std::string& dir, int kind, const char* name);

// Everything that makes up the set with this id in dir, keyed by what it is:
// "record" its directory record without the id, each file of the set by the
// part of its name after the number (".tbl", "mnk.dtk", ...), and for a method
// "param.dtk" and "uslov.dtk" with the bytes of each record keyed id + 70
// without the key. Two sets hold the same data when these maps are equal.
std::map<std::string, std::string> set_contents(const std::string& dir, int kind, int32_t id);

// Where a run of an operation is broken: at a change of a record file (the
// engine's hooks) or of a set file (a copy put in place, a removal), 0-based,
// as a crash (the run stops there) or as a full disk (that change fails).
struct break_point {
    bool engine;
    long change;
    bool crash;
};
std::string describe(const break_point& b);
// Runs op once on a fresh setup to count its changes, then once more on a
// fresh setup for every change, stopped there and failing there, with check
// called after each broken run (the hooks off, a stopped run's engine state
// dropped as a dead process drops it). Returns the number of broken runs.
int at_every_change(const std::function<void()>& setup, const std::function<void()>& op,
                    const std::function<void(const break_point&)>& check);

// The files of dir that carry a set's number of a kind whose directory table
// names no such id, and the per-key records keyed by such a number: what a
// stopped run left and the clean-up must take. Empty when there is none.
std::vector<std::string> leftovers(const std::string& dir);

}  // namespace korvan_test
