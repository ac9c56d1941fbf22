// Context help: the help window for a six-character topic key, over help.dat
// (52-byte records) and its index help.ind in the start directory, with the
// hidden F2 editor of a topic's text.
#pragma once

#include <cstdio>

// help.dat records: 49 text bytes, '!', CR, LF. A header record is '<', the six
// key bytes, '>', blanks, then "!\r\n".
enum { HELP_RECORD = 52, HELP_TEXT = 49, HELP_ROWS = 14 };

// One buffer row of the help window: a whole record (the text, then room for
// "!\r\n", or the NUL that ends the text while it is drawn).
typedef char help_line[HELP_RECORD];

// Shows the topic of key (its first six bytes, NUL-padded); a topic that is not
// in help.dat is added with the standard text. Returns when the user leaves.
void help(const char* key);
// A key index of help.ind's form, "key6 %7d\r\n" a line: the number of key's
// entry, 0 when it has none (or a damaged entry ends it first), -1 when the file
// cannot be opened. decode, when given, undoes the stored form of the key bytes.
long key_index_lookup(const char* name, const char key[6], void (*decode)(char* bytes, int n));
// Rebuilds help.ind from help.dat: "key6 %7d\r\n" per header record.
void help_make_index();
// Edits the topic whose text starts at byte base of help.dat; *top is the first
// text line shown and is updated.
void help_edit(long base, int* top);
// Reads and shows up to 14 text records from base + top * 52; *count is the
// number shown. The rows after them are blank in the buffer and on the screen.
void help_read_page(FILE* file, long base, int top, int* count, help_line* buffer);
// Writes count rows of the buffer back at base + top * 52, each closed with
// "!\r\n"; 1 when all were written, 0 after a failed write.
int help_write_page(FILE* file, long base, int top, int count, help_line* buffer);
