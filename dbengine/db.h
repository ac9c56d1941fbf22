// The record database engine: record files of fixed-length text records, twenty
// work areas, field access by type and a sorted key index.
//
// Every routine works on the current work area. Errors end the program with a
// message (close_all_db, graphics left, the message on the text screen, a
// non-zero exit code), or inside a db_error_scope throw it (below); the repair
// questions go through the hooks of db_ui.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

enum {
    DB_AREAS = 20,          // work areas 0..19
    DB_MAX_KEYS = 10,       // key fields of one index
    DB_MAX_RECORDS = 99999, // the record count has five characters
};

// The layout of one field of a table: its code, its type letter (N L F E D A),
// its width and its offset inside the record.
struct db_field_desc {
    char code[4];
    char letter;
    int32_t width;
    int32_t offset;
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

// ---- probing a table ----
// What probe_db found. Sound: open_db takes the file without a question (an
// append cut short before its count, which open_db cuts off silently, counts
// as sound) and its fields are the expected ones.
enum db_probe_result : int16_t {
    DB_SOUND = 0,
    DB_MISSING = 1,          // there is no such file
    DB_UNREADABLE = 2,       // it cannot be opened, read or its size had
    DB_DAMAGED_HEADER = 3,   // its header and descriptors describe no table
    DB_SIZE_DIFFERS = 4,     // its size disagrees with its header
    DB_LAYOUT_DIFFERS = 5,   // a sound table, but not with the fields codes[0..n-1]
};
// Looks at a record file as open_db would, against the expected field codes,
// without repairing, asking, writing or ending the program; no area is touched.
db_probe_result probe_db(const char* path, int16_t n, const char* const* codes);

// ---- whole records ----
// A record composed in memory, laid out as a record of the table that was open
// in the current area when it was made. Its put routines write exactly the bytes
// that putN, putL, putF, putE and putStr write into the file, its get routines
// read them as getN... do, and both check the field number and type with the
// same messages; nothing touches the file until write_record or append_record.
class db_record {
public:
    // A record of blanks (what append_blank adds) for the current area's table;
    // ends the program when the area holds no file.
    db_record();
    // All blanks again, for the next record of the same table.
    void clear();
    // The current record of the current area (same table), as it stands in the file.
    void read();

    void getN(int16_t f, int16_t* value) const;
    void getL(int16_t f, int32_t* value) const;
    void getF(int16_t f, float* value) const;
    void getE(int16_t f, double* value) const;
    void getStr(int16_t f, char* buffer, size_t size) const;
    void putN(int16_t f, int16_t value);
    void putL(int16_t f, int32_t value);
    void putF(int16_t f, float value);
    void putE(int16_t f, double value);
    void putStr(int16_t f, const char* buffer, size_t size);
    template <size_t N>
    void putStr(int16_t f, const char (&buffer)[N]) { putStr(f, buffer, N); }
    template <size_t N>
    void putStr(int16_t f, char (&buffer)[N]) { putStr(f, buffer, N); }
    // Whether field f holds only blanks and zero bytes: no value was ever written
    // there (a number field reads 0 then, which the caller may need to tell apart).
    bool blank(int16_t f) const;

    const char* data() const { return bytes_.data(); }
    int32_t size() const { return (int32_t)bytes_.size(); }

private:
    template <typename... V>
    const db_field_desc& field(const char* who, int16_t f, const char* letters, const char* value_fmt, V... v) const;
    friend void write_record(const db_record& rec);
    friend void append_record(const db_record& rec);
    int16_t area_;
    std::vector<db_field_desc> fields_;
    std::vector<char> bytes_;
};
// Writes the record over the current record of the current area in one write,
// so that the file holds the old record or the new one, never a mix; an open
// index follows its keys, as after a field write.
void write_record(const db_record& rec);
// Appends the record at the end of the current area's table and makes it
// current, as append_blank does: its bytes in one write first, then the count.
// A stop between the two leaves the surplus that the next opening cuts off
// without a question, so the table is as before.
void append_record(const db_record& rec);

// ---- tables changed together ----
// A change that spans several tables of one directory (a work table and the
// measurements keyed by its record numbers) reaches the disk whole: wherever a
// run stops, and after a write that fails, either every table of the group holds
// what it held before the group began or every one what it held at commit().
//
//     db_group g;
//     g.join("tabl.dtk");     // each table before its first change
//     g.join("grafic.dtk");
//     ...                     // the usual routines, in any work areas
//     g.commit();
//
// join opens the table as open_db does, in no area, and holds it open until the
// group ends. From then on every area that holds it or opens it works on a copy
// beside it (<name>.grp); the table itself stays as it was. commit() syncs the
// copies, writes a small intent file (db_group.int) naming the tables, renames
// each copy over its table and removes the intent. A group that ends without
// commit() (an error thrown inside a db_error_scope, a return) removes its
// copies, and the areas holding its tables read them as they were (a current
// record past the end becomes the last). The next open_db or check_db of any
// table in that directory finishes the renames of an intent file that a stop left
// behind, and otherwise removes that table's copy. A group made while another
// lives is part of it: only the outermost one commits or takes back. An index open
// on a table of the group is written in place as before. Outside a group every
// routine behaves as without one.
//
// A file of the directory can also be replaced whole in the group: put_file and
// put_bytes write its new bytes into its copy at once, and the commit renames
// that copy over it like the others. The file need not exist, nor be a record
// table (a settings file). An area that holds it reads the new file once the
// group is committed; until then nothing may change it through an area, and it
// is neither joined nor put twice.
class db_group {
public:
    db_group();
    ~db_group();
    db_group(const db_group&) = delete;
    db_group& operator=(const db_group&) = delete;
    void join(const char* path);
    // path takes the bytes of the file source, or the n bytes at data.
    void put_file(const char* path, const char* source);
    void put_bytes(const char* path, const char* data, size_t n);
    void commit();
};
// What stopped groups left in a directory: the renames of an intent file
// finished, then every copy of a table or file removed. For the start of a
// program, before it works on the directory; nothing while a group lives there.
void db_group_clean(const char* dir);

// ---- errors that do not end the program ----
// What an engine error inside a db_error_scope throws: the message that would
// have ended the program (CP866), for the caller's box.
class db_error : public std::exception {
public:
    explicit db_error(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};
// While one of these lives, an engine fatal error (a write, size change, sync or
// rename that fails, a full disk, a damaged file, a missing one) throws db_error
// instead of ending the program. The engine stays consistent: areas whose file
// is still sound stay open where they stood, the others are closed; counts in
// memory are the files' counts; a record write that failed leaves no surplus
// behind the counted records and nothing cached that the file does not hold.
// The caller shows the message, removes what it wrote, and goes on. Scopes nest;
// outside all of them errors end the program as before. The questions are still
// asked: "Нет" to the size question of open_db throws its message, "Нет" to a
// question of check_db (which only the start-up calls) still ends the program.
class db_error_scope {
public:
    db_error_scope();
    ~db_error_scope();
    db_error_scope(const db_error_scope&) = delete;
    db_error_scope& operator=(const db_error_scope&) = delete;
};
