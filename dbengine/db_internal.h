// Inside the record engine: the open files shared by the work areas, the
// in-memory key indexes, the checked file layer and the fatal path.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "db.h"
#include "db_ui.h"

enum { DB_HEADER = 15, DB_DESC = 9, DB_INDEX_HEADER = 300, DB_INDEX_SLOTS = 100 };

// Where a file lives: a handle on its directory, taken when the file is opened,
// and its name there. Every later change of the file goes through the handle, so
// a change of the current directory does not move it to another file.
struct db_place {
    int dir = -1;
    std::string base;
};
// Takes the directory of a Linux path (relative to the current directory); false
// when it cannot be opened.
bool db_place_open(const std::string& path, db_place* p);
void db_place_close(db_place* p);
// Replaces the file at `at` whole with n bytes: a temporary file beside it is
// written, synced and renamed over it, and the directory synced, so a stop on the
// way leaves the old file. 0 when done, -1 when the temporary file cannot be made,
// -2 when a write or the rename failed.
int db_replace_bytes(const db_place& at, const char* data, size_t n);
// The temporary file's name beside a file of that name: a stop on the way leaves
// it, and the next opening removes it.
std::string db_temp_name(const std::string& base);

// The records of an open file as the file holds them, in blocks of whole
// records: block b (from 0) holds records b * per_block + 1 .. (b + 1) * per_block.
// Every change of the file through the checked file layer keeps it in step (the
// bytes written go into the blocks they fall in; a failed write or a change of
// size drops the blocks concerned), so a read from it gives what the file holds.
struct db_cache_slot {
    int32_t block = -1;    // the block held, -1 when free
    bool used = false;     // read since the clock hand last passed
    std::vector<char> bytes;
};
struct db_block_cache {
    int32_t per_block = 0;            // records a block, 0 until the first read
    std::vector<int32_t> slot_of;     // by block: its slot, or -1
    std::vector<db_cache_slot> slots;
    size_t hand = 0;                  // the clock hand: the next slot to reuse
    int32_t last_block = -1;          // the block read last (read-ahead of a walk)
};

// One open record file, shared by every area that holds it (same device and inode):
// what one area writes the others read. The descriptors are fixed while it is open;
// the count is written through to the header at every change.
struct db_shared {
    int fd = -1;
    dev_t dev = 0;
    ino_t ino = 0;
    std::string name;   // as the caller gave it (messages)
    std::string path;   // the Linux path it was opened by
    db_place place;
    int refs = 0;
    int32_t n = 0;
    int32_t L = 0;
    int32_t count = 0;
    std::vector<db_field_desc> fields;
    std::vector<char> desc_bytes;     // the 9n descriptor bytes as they stand
    bool dirty = false;               // written since the last sync
    db_block_cache cache;
    int64_t header_size() const { return DB_HEADER + (int64_t)DB_DESC * n; }
    int64_t record_pos(int32_t r) const { return header_size() + (int64_t)(r - 1) * L; }
};

// Record numbers in key order. Blank records come first and move to the end once
// dated, so both ends take insertions cheaply.
using db_entries = std::deque<int32_t>;

// The key index of one area, held in memory and written to its file in blocks.
struct db_index {
    int fd = -1;
    std::string name;
    std::string path;
    db_place place;
    int16_t keys[DB_MAX_KEYS] = {};
    int16_t nkeys = 0;
    db_entries entries;
    int32_t dirty_from = -1;          // first 0-based slot not yet on disk, -1 none
    bool size_dirty = false;
};

struct db_area_state {
    db_shared* file = nullptr;
    db_index* idx = nullptr;
};
extern db_area_state db_state[DB_AREAS];
extern int16_t db_current;

// ---- what the user is shown ----
void db_ui_log_add(char kind, const char* text);

// ---- fatal errors ----
[[noreturn]] void db_fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// ---- the checked file layer ----
// Every change of a file goes through here: writes, size changes, syncs, renames.
// A failed one is reported to the caller (false); the test hooks can stop the run
// before the next change or make it fail.
bool db_io_write(int fd, const void* buf, size_t n, int64_t off);
bool db_io_truncate(int fd, int64_t len);
bool db_io_sync(int fd);
// Both names in the directory dir.
bool db_io_rename(int dir, const char* from, const char* to);
bool db_io_sync_dir(int dir);
// Takes back a change that failed: the first head_n bytes of the file become
// head again and the file is cut back to len bytes. Past the test hooks, as
// neither needs room on the disk; false when it could not be done (the size
// check of the next opening then sees the rest).
bool db_io_take_back(int fd, int64_t len, const char* head, size_t head_n);
// Reads up to n bytes; what lies past the end of the file reads as zero bytes.
// false on a read error.
bool db_io_read(int fd, void* buf, size_t n, int64_t off);
int64_t db_io_size(int fd);   // -1 when it cannot be had

// Test hooks: after `changes` more file changes, the next one throws
// db_test_crash (the run stops there, as at a crash) or fails as on a full disk.
struct db_test_crash {};
enum { DB_TEST_OFF = 0, DB_TEST_CRASH = 1, DB_TEST_FAIL = 2 };
void db_test_stop_after(long changes, int mode);
long db_test_changes();   // changes made since the last db_test_stop_after
bool db_test_crashed();   // a stop was thrown since the last db_test_stop_after
// Drops every open file without writing anything (a process that died), and puts
// the engine back to its start state.
void db_reset_for_tests();

// ---- inside the engine ----
db_area& db_cur();
db_shared* db_cur_file();          // nullptr when the current area holds no file
const char* db_letter_name(char c);
// Parses the header and descriptors read from fd; false with a reason when damaged.
bool db_parse_header(int fd, int64_t size, db_shared* s);
// What a table of `size` bytes whose header gives count records of L bytes
// after hs header bytes needs: nothing, a silent cut of an append that never
// got its count, or the size question, with the count the repair gives it.
// count_from_size: a count of 0 is taken from the size (the start-up check).
enum { DB_SIZE_SOUND, DB_SIZE_QUIET_CUT, DB_SIZE_ASK };
struct db_size_plan {
    int action;
    int32_t count;
};
db_size_plan db_plan_size(int32_t count, int64_t size, int64_t hs, int32_t L, bool count_from_size);
void db_format_header(char out[DB_HEADER], int32_t count, int32_t L, int32_t n);
bool db_code_width(const char* code, char* letter, int32_t* width);
// The bytes of record r (1-based) from offset off, n bytes; r outside 1..count
// reads zero bytes.
void db_read_record_bytes(db_shared* s, int32_t r, int32_t off, int32_t n, char* out);
void db_write_record_bytes(db_shared* s, int32_t r, int32_t off, int32_t n, const char* in);
// The table of the current area when a record of this layout fits it; ends
// with a message naming who otherwise.
db_shared* db_record_target(const char* who, const std::vector<db_field_desc>& fields);
// Rewrites the table through a temporary file beside it, which is synced and
// renamed over it; the areas that hold it then hold the new file. The records are
// those not marked in drop (drop[r] for r = 1..count), or with insert_before > 0
// all of them and one blank record before old record insert_before, or with
// keep_bytes >= 0 the first keep_bytes bytes of them and then zero bytes; the
// header gets new_count.
void db_rewrite(db_shared* s, int32_t new_count, const std::vector<uint8_t>* drop,
                int32_t insert_before, int64_t keep_bytes);
void db_cache_drop(db_shared* s);

// Key order of two records of s by the given keys, then by record number:
// negative, 0 or positive.
int db_key_compare(db_shared* s, const int16_t* keys, int16_t nkeys, int32_t a, int32_t b);
bool db_index_flush(db_index* x);   // false when a write failed
// The entry at position p (1-based) of record r, just erased from the table, goes;
// the entries above r come down by one; the file is written from the first entry
// that changed in the same pass. False when a write failed.
bool db_index_erase(db_index* x, int32_t p, int32_t r);
void db_index_free(db_index* x);
// The record numbers of s in the key order of the keys, built from the records.
db_entries db_sorted_entries(db_shared* s, const int16_t* keys, int16_t nkeys);

// After the records of s changed through the current area, every other area that
// holds s follows: map[r] is the new number of old record r (1..old_count, 0 when
// it was erased), or null when no record changed its number (an append, a field
// write). Each area stays on its record, or on the one that followed an erased
// one; an open index of such an area is put in order again. f is the field
// written, 0 for a change of the records.
void db_follow_others(db_shared* s, const std::vector<int32_t>* map, int32_t old_count, int16_t f);
int16_t db_parse_int16(const char* p, size_t n);
int32_t db_parse_int32(const char* p, size_t n);
double db_parse_real(const char* p, size_t n);

// ---- tables changed together (db_group.cpp) ----
// Before open_db and check_db open a table at `at`: the renames of an intent file
// a stop left in that directory are finished, and the table's copy goes unless a
// live group works on it.
void db_group_recover(const db_place& at);
// The open table that a live group holds for the file dev/ino (the table's own
// file, which the group's copy stands in for), or null.
db_shared* db_group_alias(dev_t dev, ino_t ino);
void db_group_reset();
// For the group: s reads its file at s->place again (the areas holding it
// follow); the group's hold on s ends.
void db_reopen_shared(db_shared* s);
void db_release_shared(db_shared* s);
// The open table of the file dev/ino, or null.
db_shared* db_find_shared(dev_t dev, ino_t ino);
