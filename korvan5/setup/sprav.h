// The reference book of spectral lines: per element a section of text about its
// other lines, kept in sprav.dat of the start directory (78-byte records, every
// byte of 32 and above stored through a fixed substitution) with the index
// sprav.ind; the viewer of a section and its editor.
#pragma once

#include <cstdint>
#include <string>

constexpr int SPRAV_RECORD = 78;
constexpr int SPRAV_PAGE = 19;

// The stored byte of a text byte, and back; bytes below 32 stay as they are.
uint8_t sprav_code(uint8_t c);
uint8_t sprav_plain(uint8_t c);
void sprav_encode(char* buf, int n);
void sprav_decode(char* buf, int n);

// The book as sprav.dat holds it: the records as text, and bytes after the last
// whole record (a damaged file), which are kept as they stand.
struct sprav_book {
    std::string text;  // SPRAV_RECORD bytes a record
    std::string tail;
    bool dirty = false;  // changed since it was read or last written
    long records() const { return (long)(text.size() / SPRAV_RECORD); }
    const char* record(long i) const { return text.data() + i * SPRAV_RECORD; }
    char* record(long i) { return text.data() + i * SPRAV_RECORD; }
};

// The section key of an element: "3", its symbol, three blanks.
void sprav_key(int16_t element, char key[6]);
// false when sprav.dat cannot be read.
bool sprav_load(sprav_book* book);
// Writes the book whole through a temporary file; false when that failed (the
// old file stays).
bool sprav_save(const sprav_book& book);
// Rebuilds sprav.ind from sprav.dat: per section its key (stored through the
// substitution), " %7d" with its first text record (0-based), CR LF.
void sprav_index();
// The first text record of the section of key in the index: 0 when the index
// has no such entry, -1 when it cannot be read.
long sprav_index_lookup(const char key[6]);
// The first text record of the section of key in the book, -1 when it has none.
long sprav_find_section(const sprav_book& book, const char key[6]);
// Appends a section: its header and the three heading lines. Returns its first
// text record.
long sprav_append_section(sprav_book* book, const char key[6]);
// A blank record put in at record at (the records from there on move one on),
// and the record at taken out.
void sprav_insert_blank(sprav_book* book, long at);
void sprav_erase(sprav_book* book, long at);

// Shift-F1 on the work table: the section of the current element.
void alt_lines();
// The viewer of the section of key (appended when missing), in the current
// directory.
void sprav_view(const char key[6], const char* title);
// The editor of the section whose text starts at record start, from page
// position pos; returns the page position at which it ended.
int sprav_edit(sprav_book* book, long start, int pos);
