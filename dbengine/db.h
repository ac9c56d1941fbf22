// The record database engine: record files of fixed-length text records, twenty
// work areas, field access by type and a sorted key index.
//
// Every routine works on the current work area. Errors end the program with a
// message (close_all_db, graphics left, the message on the text screen, a
// non-zero exit code); the repair questions go through the hooks of db_ui.h.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    DB_AREAS = 20,          // work areas 0..19
    DB_MAX_KEYS = 10,       // key fields of one index
    DB_MAX_RECORDS = 99999, // the record count has five characters
};

// One work area. The handles are -1 when nothing is open.
struct db_area {
    int data_handle;
    int index_handle;
    int32_t current_record;  // record number, or with an index the 1-based index position
    int16_t record_length;
    int16_t bof_flag;
    int16_t eof_flag;
};
extern db_area db_areas[DB_AREAS];

// The key list of the index of the area selected or given an index last.
extern int16_t key_field[DB_MAX_KEYS];
extern int16_t key_count;
extern int16_t buffered_mode;

// ---- record files and work areas ----
void create_db(const char* path, int16_t n, const char* const* codes);
void check_db(const char* path, int16_t n, const char* const* codes);
void open_db(const char* path);
void close_db();
void close_db_area(int16_t a);
void close_all_db();
void select_area(int16_t a);
int16_t current_area();
int16_t free_area();

// ---- navigation, insertion and erasure ----
int32_t rec_count();
int32_t rec_length();
int16_t field_count();
int32_t phys_recno();
void go_top();
void go_bottom();
void go_to(int32_t n);
void skip(int32_t n);
int32_t recno();
int16_t bof();
int16_t eof();
int16_t index_open();
void append_blank();
void insert_blank();
void erase();
void zap();
void buffered_on();
void buffered_off();

// Erases in one pass every record for which test(ctx) returns non-zero. test is
// called once for each position in turn (key order while an index is open), with
// that position current, and may only read fields. The file and the index end as
// after erasing the same records one by one; afterwards the area stands as after
// go_top. Returns the number of records erased.
int32_t erase_where(int (*test)(void* ctx), void* ctx);

// ---- typed field access ----
void getN(int16_t f, int16_t* value);
void putN(int16_t f, int16_t value);
void getL(int16_t f, int32_t* value);
void putL(int16_t f, int32_t value);
void getF(int16_t f, float* value);
void putF(int16_t f, float value);
void getE(int16_t f, double* value);
void putE(int16_t f, double value);
// Text and date fields. getStr writes at most size bytes (the field, cut to
// size - 1 bytes, and a NUL); putStr takes at most size bytes from the buffer and
// fills the rest of the field with zero bytes, which read back as blanks.
void getStr(int16_t f, char* buffer, size_t size);
void putStr(int16_t f, const char* buffer, size_t size);
template <size_t N>
inline void getStr(int16_t f, char (&buffer)[N]) { getStr(f, buffer, N); }
template <size_t N>
inline void putStr(int16_t f, const char (&buffer)[N]) { putStr(f, buffer, N); }
template <size_t N>
inline void putStr(int16_t f, char (&buffer)[N]) { putStr(f, buffer, N); }

// ---- key index ----
void index(const char* path, int16_t count, const int16_t* keys);
// Opens an existing index as the current area's. An index whose header names no
// key (a file cut short, an empty one) is built again with the keys given here;
// without them that ends the program with a message. An index whose entries do
// not fit the table is built again with the keys of its header.
void open_index(const char* path, int16_t count = 0, const int16_t* keys = nullptr);
void close_index();
void append_index();
void reindex_record(int16_t f);
void remove_index_entry();
void renumber_index_down(int32_t r);
void renumber_index_up();
void insert_index_entry(int32_t p, int handle);
// 1 if record b sorts before the record numbered current_record, 0 if after, -1 if
// b is that record. header is 9n + 15.
int16_t compare_keys(int32_t header, int32_t b, int16_t count, const int16_t* keys);
// 1 if y is earlier than x, 2 if later, 0 if equal ("dd.mm.yyyy").
int16_t compare_dates(const char* x, const char* y);
void sort_index(int32_t lo, int32_t hi, int32_t header, int16_t count, const int16_t* keys);
