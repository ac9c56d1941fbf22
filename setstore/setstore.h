// Saved sets as KORVAN5 and the archiver keep them in a directory: the three
// kinds with their directory tables, the files of a set named by its file
// number (id + 70), the records a method keeps under that number, and the rules
// by which both programs write, remove and clean them.
//
// A set is listed by its directory record. Whatever is written of a set goes
// under a number that no directory record names, and the record that names it
// is written last; removing goes the other way. So the files and records of a
// number without a directory record are what a stopped run left, and
// set_clean_orphans removes them.
#pragma once

#include <cstdint>
#include <string>

// Kinds, numbered as the archiver's menu numbers them.
enum set_kind_no : int { SET_METHOD = 1, SET_PROTOCOL = 2, SET_ATOMIZER = 3 };

// Set ids run from 1 to SET_ID_MAX, so that a file number fits in 16 bits.
constexpr int32_t FILE_NUMBER_OFFSET = 70;
constexpr int32_t SET_ID_MAX = 32767 - FILE_NUMBER_OFFSET;
inline bool valid_set_id(int32_t id) { return id >= 1 && id <= SET_ID_MAX; }

struct set_layout {
    int kind;
    const char* table;            // the directory table
    const char* ext;              // the extension word of the chooser ("tbl", "prt", "atm")
    const char* const* files;     // endings after the number of the files always there
    const char* const* optional;  // those kept only when they exist
    const char* const* keyed;     // per-key tables holding a record keyed by the number
};
// Kinds 1..3; an unknown number gives the methods.
const set_layout& set_layout_of(int kind);

// Field codes written short: runs of "count letter", the width after an A
// ("A40 L", "4N 2F 5N"). Fills up to max codes and the pointers to them;
// returns the field count.
int16_t layout_codes(const char* layout, char (*codes)[5], const char** ptrs, int max);
// The layout of the tables of sets: the three directory tables, uslov.dtk and
// param.dtk ("" for another name).
const char* set_table_layout(const char* table);
// The most fields of those tables (protoc.dtk).
constexpr int SET_TABLE_MAX_FIELDS = 146;
// Their fields by name. A directory record: the set's name and its id. A
// per-key record: the key, a file number.
enum set_dir_field : int16_t {
    SET_DIR_NAME = 1,  // A40
    SET_DIR_ID = 2,    // L
};
constexpr int16_t SET_KEY_FIELD = 1;  // N
// protoc.dtk's record also holds the header of its protocol.
enum protoc_field : int16_t {
    PROTOC_KIND = 3,      // N   1 flow of samples, 2 analysis of an object
    PROTOC_TEXT = 4,      // A29 the date (10 characters kept) or the object
    PROTOC_COUNT = 5,     // N   element columns
    PROTOC_UNITS = 6,     // N   units code
    PROTOC_FORMAT = 7,    // F   7..76 the display format of each column
    PROTOC_ELEMENT = 77,  // N   77..146 the element of each column
};
constexpr int PROTOC_COLUMNS = 70;

// A file of a directory: dir "" is the current one.
std::string set_path(const std::string& dir, const std::string& name);
// A set's file: the number in decimal, then the ending.
std::string set_file(const std::string& dir, int32_t number, const char* ending);

// The smallest id that no record of the directory table in the current work
// area uses (ids outside 1..SET_ID_MAX take no place); 0 when all are taken.
int32_t set_new_id();
// Goes to the first record of the current area whose id (field 2) is id and
// not blank; false when there is none.
bool set_find_id(int32_t id);
// Goes to the first record of the current area whose key (field 1) is key; a
// record whose key field is blank has no key, though it reads as 0. False at
// the end when there is none.
bool set_find_key(int32_t key);

// A table opened in the first free work area for the life of the guard, and
// closed again; the area current before is current afterwards.
struct set_free_area {
    int16_t caller, area;  // area -1: none was free
    set_free_area();
    ~set_free_area();
    set_free_area(const set_free_area&) = delete;
    set_free_area& operator=(const set_free_area&) = delete;
    // Opens the table there and makes the area current; false when none is free.
    bool open(const std::string& path);
};

// A file copied whole through copy_file: 1 copied, 0 the source could not be
// opened, -1 the target was not written (its box shown, the old target kept).
int set_copy(const char* from, const char* to);
// Removes everything a set of kind has under number in dir: its files, then
// its records in the per-key tables. What cannot be removed stays for the next
// clean-up. Engine errors inside a db_error_scope throw as usual.
void set_remove(const std::string& dir, int kind, int32_t number);

// For each kind whose directory table in dir is sound: removes the files and
// per-key records of numbers that no directory record names. A kind whose
// table is missing or damaged is left alone. Returns how many files and
// records went.
int set_clean_orphans(const std::string& dir);

// Test hooks, as the engine's: after `changes` more set-file changes (a copy
// put in place, a file removed), the next one throws set_test_crash (the run
// stops there, a staged copy left as a crash leaves it) or fails as on a full
// disk (that one change: the removals after it free the disk again).
struct set_test_crash {};
enum { SET_TEST_OFF = 0, SET_TEST_CRASH = 1, SET_TEST_FAIL = 2 };
void set_test_stop_after(long changes, int mode);
long set_test_changes();
