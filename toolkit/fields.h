// Number fields and field editors.
#pragma once

#include <cstdint>
#include <functional>

// The thresholds at or below which a number field shows blank.
extern int16_t empty_int;
extern int32_t empty_long;
extern double empty_float;
// The real threshold as compiled, before the work table lowers empty_float.
constexpr double EMPTY_FLOAT_COMPILED = -9999999999.0;

// How an edit ended: its key (Enter, Esc, or Up or Down when the options let
// them end it) and whether the text changed (never after Esc).
struct edit_end {
    uint16_t key;
    bool changed;
};
// What an edit allows besides Enter and Esc: up_down_exit, Up and Down end it
// like Enter.
struct edit_options {
    bool up_down_exit = false;
};

// Waits for a key with the field cursor at (col, row): in graphics a blinking
// bar over the bottom `rows` pixel rows of the cell (half a second on, half a
// second off) in the current colour, in text mode the hardware cursor. 0 when
// no key came.
uint16_t cursor_wait(int col, int row, int rows, char under);

// The in-place editing of a fixed-width line in the record editors (col is
// 1-based). Del takes out the character at col, Backspace the one before it
// (col moves left); the rest closes up and the last column becomes blank.
// True when the line changed; false for other keys and Backspace at column 1.
bool line_delete_key(uint16_t key, char* text, int width, int* col);
// A character put at col; in insert mode the rest moves one column right and
// the last character falls off.
void line_put_char(char* text, int width, int col, char ch, bool insert);

// The cursor of the record page editors (the help topic editor, the reference
// book's section editor): a page of up to `rows` lines out of the records of a
// section, *top its first record there and *count the lines it holds; the
// cursor on line 1..*count + 1 (the line after the last) and column 1..cols of
// lines of text_width characters.
struct page_cursor {
    int rows, cols, text_width;
    int* top;
    int* count;
    // Writes the page back; reads and shows the page from *top (setting *count);
    // draws the cursor line again.
    std::function<void()> write_back, reread, redraw_line;
    int line = 1, col = 1;
    bool insert = false;

    // The next line; from the last line of a full page the page moves on one record.
    void down();
    // Left, Right, Home, End, Up, Down, PgUp, PgDn, Ins, and Del and Backspace on
    // the cursor line's text; false for any other key.
    bool key(uint16_t k, char* text);

private:
    void turn(int new_top);
};

void out_int(int col, int row, int16_t value, int width);
void out_long(int col, int row, int32_t value, int width);
// A real value at or below `empty` shows blank.
void out_float(int col, int row, float value, float wp, double empty = empty_float);
void out_double(int col, int row, double value, float wp, double empty = empty_float);
edit_end edit_int(int col, int row, int16_t* value, int width, uint16_t first_key, edit_options options = {});
edit_end edit_long(int col, int row, int32_t* value, int width, uint16_t first_key, edit_options options = {});
edit_end edit_float(int col, int row, float* value, float wp, uint16_t first_key, edit_options options = {});
edit_end edit_double(int col, int row, double* value, float wp, uint16_t first_key, edit_options options = {});
edit_end edit_string(int col, int row, char* text, int width, uint16_t first_key, edit_options options = {});
edit_end edit_date(int col, int row, char* text, uint16_t first_key);
edit_end edit_time(int col, int row, char* text, uint16_t first_key);

// How the password box ended: Enter or Esc, and whether the entry was right.
struct password_answer {
    uint16_t key;
    bool right;
};
// The password box. The entry is checked against the service password's stored
// verifier (service.pwd in the current directory). Without a stored password it
// says so and answers Esc.
password_answer input_password();

const char* int_text(int16_t value, int width);
const char* long_text(int32_t value, int width);
const char* float_text(double value, float wp);
int32_t round_long(float x);
float round_float(float x);
int32_t round_long2(float x);

// The Cyrillic layout of kb_mode 2: the character entered for a typed one.
uint8_t kb_translate(uint8_t ch);

// The service password: a salted yescrypt hash, one line in service.pwd of the
// current directory (the data directory). 1 on success / match, 0 otherwise.
int service_password_set(const char* plain);
int service_password_is_set();
int service_password_check(const char* typed);
// Asks the new password twice on /dev/tty without echo and stores it.
int set_service_password_from_terminal();
