// Number fields and field editors.
#include "fields.h"

#include <crypt.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "boxes.h"
#include "colors.h"
#include "help.h"
#include "keys.h"
#include "messages.h"
#include "screen.h"

// Shows numbers in fixed-width fields, edits them in place and keeps the service password. A
// number goes through its text function and fit_number to out_number, which draws blanks for a
// value not above its empty threshold. The number editors turn the value into text, let
// edit_string change it, read it back and draw the field again from the value kept. Both text
// editors loop on cursor_wait, which returns 0 when no key came, and put the caller's colours back
// at the end. The password is stored only as a crypt hash, and a check hashes the typed text again
// with the stored settings.
int16_t empty_int = -32767;
// Values must be above the threshold to be shown, so INT32_MIN and INT32_MIN + 1 both count as not
// set. In the same way -32768 and -32767 are blank in a 16-bit field.
int32_t empty_long = INT32_MIN + 1;
double empty_float = EMPTY_FLOAT_COMPILED;

namespace {
const int MAX_FIELD = 80;  // a field never exceeds a screen row

// Negative widths become 0 here, before they are cast to size_t for memset and memcpy, and the
// upper bound keeps the text within the MAX_FIELD + 1 buffers.
int clamp_width(int w) { return std::clamp(w, 0, MAX_FIELD); }
int wp_width(float wp) { return clamp_width((int)std::trunc(wp)); }

// Fits a right-aligned number into width characters. A number whose integer
// part does not fit fills the field with '*' rather than show wrong digits;
// decimals that do not fit are cut.
void fit_number(const char* full, int width, char* out) {
    int n = (int)strlen(full);
    if (n <= width) {
        memcpy(out, full, (size_t)n + 1);
        return;
    }
    // "1234.567" in 6 characters has an integer part of 4 and becomes "1234.5", cut and not
    // rounded; in 3 characters it becomes "***".
    const char* point = strchr(full, '.');
    int int_len = point ? (int)(point - full) : n;
    if (int_len <= width) {
        memcpy(out, full, (size_t)width);
    } else {
        memset(out, '*', (size_t)width);
    }
    out[width] = 0;
}

void blanks(char* out, int width) {
    memset(out, ' ', (size_t)width);
    out[width] = 0;
}

// The low byte of a key code is its character. Enter, Esc and Backspace have one too in BIOS
// codes, so the editors test the named keys first.
bool has_char(uint16_t key) { return (key & 0xFF) != 0; }

void field_help(const char* key) {
    mouse_hide_ptr();
    help(key);
    mouse_show_ptr();
}

// After an edit that changed nothing, a field shown as '*' (a value too wide for
// it) keeps its value rather than reading the stars as 0.
bool keep_value(edit_end end, const char* start_text) {
    return end.key == KEY_ESC || (!end.changed && strchr(start_text, '*'));
}

int32_t read_integer(const char* text, int32_t lo, int32_t hi) {
    // strtoll stops at the first character that is not part of a number, and blanks alone give 0.
    // Reading into 64 bits before clamping lets 40000 in a 16-bit field become 32767 instead of
    // wrapping.
    long long v = strtoll(text, nullptr, 10);
    return (int32_t)std::clamp<long long>(v, lo, hi);
}

// The date and time editors: fixed separators, digits only, overwrite.
edit_end edit_fixed(int col, int row, char* text, int width, char sep, const char* help_key, uint16_t first_key) {
    color_note colors;
    note_colors(&colors);
    if (!graph_mode) _setcursortype(_SOLIDCURSOR);
    set_color(6);
    char work[16];
    int have = (int)strnlen(text, (size_t)width);
    memcpy(work, text, (size_t)have);
    for (int i = have; i < width; i++) work[i] = ' ';
    work[width] = 0;
    // The separators are forced in whatever the text held, and remaining blanks become zeros. An
    // empty text of width 10 with '.' starts as "00.00.0000".
    work[2] = sep;
    work[5] = sep;
    for (int i = 0; i < width; i++)
        if (work[i] == ' ') work[i] = '0';
    int pos = 0;
    // The cursor steps over the separators at 2 and 5: next takes 1 to 3, prev takes 3 to 1, and
    // both stop at the ends.
    auto next = [&](int p) {
        p++;
        if (p == 2 || p == 5) p++;
        return std::min(p, width - 1);
    };
    auto prev = [&](int p) {
        p--;
        if (p == 2 || p == 5) p--;
        return std::max(p, 0);
    };
    uint8_t fc = (uint8_t)(first_key & 0xFF);
    // A digit that opened the field is already its first edit; another key only opens it.
    if (first_key != KEY_ENTER && fc >= '0' && fc <= '9') {
        work[0] = (char)fc;
        pos = 1;
    }
    out_text(col, row, work);
    edit_end end = {KEY_ESC, false};
    for (;;) {
        uint16_t key = cursor_wait(col + pos, row, 4, work[pos]);
        if (!key) continue;
        if (key == KEY_F1) {
            field_help(help_key);
        } else if (key == KEY_LEFT) {
            pos = prev(pos);
        } else if (key == KEY_RIGHT) {
            pos = next(pos);
        } else if (key == KEY_HOME) {
            pos = 0;
        } else if (key == KEY_END) {
            pos = width - 1;
        } else if (key == KEY_ENTER) {
            // The comparison is with the caller's text, so zeros filled in for blanks count as a
            // change even when nothing was typed.
            end = {key, strncmp(work, text, (size_t)width) != 0};
            memcpy(text, work, (size_t)width);
            text[width] = 0;
            break;
        } else if (key == KEY_ESC) {
            break;
        } else {
            char c = (char)(key & 0xFF);
            if (c >= '0' && c <= '9') {
                work[pos] = c;
                out_text(col, row, work);
                pos = next(pos);
            }
        }
    }
    restore_colors(&colors);
    if (!graph_mode) _setcursortype(_NOCURSOR);
    // After Esc the caller's text keeps its characters but is still padded to width, so the buffer
    // must hold width + 1 bytes either way.
    int n = (int)strnlen(text, (size_t)width);
    for (int i = n; i < width; i++) text[i] = ' ';
    text[width] = 0;
    out_text(col, row, text);
    return end;
}
}  // namespace

uint16_t cursor_wait(int col, int row, int rows, char under) {
    if (!graph_mode) {
        gotoxy(col, row);
        return get_key();
    }
    mouse_hide_ptr();
    int left = cell_left(col), right = cell_right(col), bottom = cell_bottom(row);
    // The cursor is drawn as rows lines upward from the bottom of the cell; edit_string passes 2
    // while inserting and 4 while overwriting.
    for (int k = 0; k < rows; k++) line(left, bottom - k, right, bottom - k);
    mouse_show_ptr();
    uint16_t key = get_key_time(0.5f);
    // The character is drawn again before any key is returned, so no cursor stays behind when the
    // caller moves on. One call is one blink: cursor shown, then hidden.
    out_char(col, row, under);
    if (!key) key = get_key_time(0.5f);
    return key;
}

// Columns count from 1, so text[*col - 1] is under the cursor. True means the text changed and
// needs drawing; Backspace in column 1 returns false.
bool line_delete_key(uint16_t key, char* text, int width, int* col) {
    int c = *col;
    if (key == KEY_BACKSPACE) {
        if (c <= 1) return false;
        c = --*col;
    } else if (key != KEY_DEL) {
        return false;
    }
    // In "abcde" at column 3, Del gives "abde " and Backspace gives "acde " with the cursor in
    // column 2. The move needs a column from 1 to width, or its length would go wrong.
    memmove(text + c - 1, text + c, (size_t)(width - c));
    text[width - 1] = ' ';
    return true;
}

void line_put_char(char* text, int width, int col, char ch, bool insert) {
    // The tail moves right and the last character drops out: X inserted at column 2 of "abcde"
    // gives "aXbcd".
    if (insert) memmove(text + col, text + col - 1, (size_t)(width - col));
    text[col - 1] = ch;
}

void page_cursor::turn(int new_top) {
    // The lines being edited belong to the old *top, so they must be written back before it
    // changes and the new page is read.
    write_back();
    *top = new_top;
    reread();
}

void page_cursor::down() {
    if (line > *count) return;
    if (line < rows)
        line++;
    else
        turn(*top + 1);
}

bool page_cursor::key(uint16_t k, char* text) {
    switch (k) {
        case KEY_RIGHT: col = col < cols ? col + 1 : 1; return true;
        case KEY_LEFT: col = col > 1 ? col - 1 : cols; return true;
        case KEY_HOME: col = 1; return true;
        case KEY_END: col = cols; return true;
        case KEY_DOWN: down(); return true;
        case KEY_UP:
            if (line > 1)
                line--;
            else if (*top > 0)
                turn(*top - 1);
            return true;
        case KEY_PGDN:
            if (*count == rows) {
                turn(*top + rows - 1);
                if (line > *count) line = std::max(*count, 1);
            }
            return true;
        case KEY_PGUP:
            if (*top > 0) turn(std::max(0, *top - (rows - 1)));
            return true;
        case KEY_INS: insert = !insert; return true;
        case KEY_DEL:
        case KEY_BACKSPACE:
            if (line_delete_key(k, text, text_width, &col)) redraw_line();
            return true;
        default: return false;
    }
}

uint8_t kb_translate(uint8_t ch) {
    static const char typed[] = "@#$^&*QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>?qwertyuiop[]asdfghjkl;'zxcvbnm,./";
    static const char entered[] = "\":/,.?ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁйцукенгшщзхъфывапролджэячсмитьбюё";
#ifndef __clang__  // clang builds (the fuzz targets) keep UTF-8 texts: two bytes a letter
    // The two rows are matched by position, so a character added to one needs its partner at the
    // same place in the other.
    static_assert(sizeof typed == sizeof entered, "layout rows differ in length");
#endif
    const char* p = strchr(typed, (char)ch);
    // Characters outside the typed row, such as digits, pass unchanged. strchr finds the
    // terminator when asked for 0, hence the separate test.
    if (!p || ch == 0) return ch;
    return (uint8_t)entered[p - typed];
}

const char* int_text(int16_t value, int width) {
    // The result lives until the next call of this function, so a caller that keeps it must copy
    // it first, as edit_integer does with long_text.
    static char buf[MAX_FIELD + 1];
    char full[MAX_FIELD + 16];
    width = clamp_width(width);
    // The format pads to width but never cuts, so longer numbers are left to fit_number: 32767 in
    // width 3 becomes "***".
    snprintf(full, sizeof full, "%*d", width, value);
    fit_number(full, width, buf);
    return buf;
}

const char* long_text(int32_t value, int width) {
    static char buf[MAX_FIELD + 1];
    char full[MAX_FIELD + 16];
    width = clamp_width(width);
    snprintf(full, sizeof full, "%*ld", width, (long)value);
    fit_number(full, width, buf);
    return buf;
}

// wp holds the width before the point and the decimals after it. %g writes six significant digits,
// which hides the inexact float: 10.2f still gives "%10.2lf". It also drops trailing zeros, so
// 12.10 means one decimal, not ten.
const char* float_text(double value, float wp) {
    static char buf[MAX_FIELD + 1];
    char fmt[48], full[512];
    // 8.3 gives "%8.3lf": width 8, 3 decimals.
    snprintf(fmt, sizeof fmt, "%%%glf", (double)wp);
    // The largest double has 309 digits before the point, hence the large buffer; snprintf bounds
    // the rest.
    snprintf(full, sizeof full, fmt, value);
    fit_number(full, wp_width(wp), buf);
    return buf;
}

int32_t round_long(float x) {
    // A value past the 32 bits (a damaged file's number) saturates; none is 0.
    if (std::isnan(x)) return 0;
    float f = std::floor(x);
    // Fractions above 0.499 go up, negative numbers included: 2.5 gives 3 and -2.5 gives -2.
    float r = x - f > 0.499 ? std::ceil(x) : f;
    // The float 2147483648 is exact while INT32_MAX has no float of its own, so the upper test is
    // >=. The lower bound fits in 32 bits and needs only <.
    if (r >= 2147483648.0f) return INT32_MAX;
    if (r < -2147483648.0f) return INT32_MIN;
    return (int32_t)r;
}

float round_float(float x) {
    float f = std::floor(x);
    // Rounds up earlier than round_long does: 1.45 gives 2 here and 1 there.
    return x - f > 0.4 ? std::ceil(x) : f;
}

int32_t round_long2(float x) { return round_long(x); }

// A number's text, or blanks over the field's width when there is none (the
// value is not set).
static void out_number(int col, int row, const char* text, int width) {
    char b[MAX_FIELD + 1];
    if (text) {
        out_text(col, row, text);
    } else {
        // Blanks over the whole width wipe the digits of an earlier value.
        blanks(b, width);
        out_text(col, row, b);
    }
}

void out_int(int col, int row, int16_t value, int width) {
    width = clamp_width(width);
    out_number(col, row, value > empty_int ? int_text(value, width) : nullptr, width);
}

void out_long(int col, int row, int32_t value, int width) {
    width = clamp_width(width);
    out_number(col, row, value > empty_long ? long_text(value, width) : nullptr, width);
}

void out_double(int col, int row, double value, float wp, double empty) {
    // A NaN fails the comparison as well and is shown as blanks.
    out_number(col, row, value > empty ? float_text(value, wp) : nullptr, wp_width(wp));
}

void out_float(int col, int row, float value, float wp, double empty) { out_double(col, row, value, wp, empty); }

// With KEY_ENTER as first_key the present text is edited; another key starts from an empty field
// and, if it has a character, enters it. text needs width + 1 bytes and comes back padded with
// blanks, except after Esc, which leaves it alone.
edit_end edit_string(int col, int row, char* text, int width, uint16_t first_key, edit_options options) {
    width = std::clamp(width, 1, MAX_FIELD);
    color_note colors;
    note_colors(&colors);
    if (!graph_mode) _setcursortype(_SOLIDCURSOR);
    set_color(6);
    // While touched is false, the first character typed replaces the whole text; once a cursor or
    // edit key has been used, typing changes it in place.
    bool insert = false, touched = false;
    int pos = 0;
    char work[MAX_FIELD + 1], orig[MAX_FIELD + 1];
    int have = (int)strnlen(text, (size_t)width);
    memcpy(orig, text, (size_t)have);
    // Padded to the full width so that the final memcmp does not take missing trailing blanks for
    // a change.
    for (int i = have; i < width; i++) orig[i] = ' ';
    orig[width] = 0;
    if (first_key != KEY_ENTER) {
        blanks(work, width);
        if (has_char(first_key)) {
            uint8_t c = (uint8_t)(first_key & 0xFF);
            work[0] = (char)(kb_mode == 2 ? kb_translate(c) : c);
            if (width > 1) pos = 1;
        }
        touched = true;
    } else {
        memcpy(work, orig, (size_t)width + 1);
    }
    out_text(col, row, work);
    edit_end end = {KEY_ESC, false};
    for (;;) {
        uint16_t key = cursor_wait(col + pos, row, insert ? 2 : 4, work[pos]);
        if (!key) continue;
        if (key == KEY_F1) {
            field_help("   Get");
        } else if (key == KEY_LEFT) {
            pos = std::max(pos - 1, 0);
            touched = true;
        } else if (key == KEY_RIGHT) {
            pos = std::min(pos + 1, width - 1);
            touched = true;
        } else if (key == KEY_HOME) {
            pos = 0;
            touched = true;
        } else if (key == KEY_END) {
            pos = width - 1;
            touched = true;
        } else if (key == KEY_INS) {
            insert = !insert;
            if (!graph_mode) _setcursortype(insert ? _UNDERLINECURSOR : _SOLIDCURSOR);
            touched = true;
        } else if (key == KEY_DEL) {
            memmove(work + pos, work + pos + 1, (size_t)(width - pos - 1));
            work[width - 1] = ' ';
            out_text(col, row, work);
            touched = true;
        } else if (key == KEY_BACKSPACE) {
            touched = true;
            if (pos > 0) {
                // Only the characters up to the end of the field move; the terminator stays at
                // work[width].
                memmove(work + pos - 1, work + pos, (size_t)(width - pos));
                work[width - 1] = ' ';
                out_text(col, row, work);
                pos--;
            }
        } else if (key == KEY_ENTER || ((key == KEY_UP || key == KEY_DOWN) && options.up_down_exit)) {
            // end.key tells the caller which key closed the field. Up and Down do so only with
            // up_down_exit and are otherwise ignored, having no character.
            end = {key, memcmp(work, orig, (size_t)width) != 0};
            memcpy(text, work, (size_t)width);
            text[width] = 0;
            break;
        } else if (key == KEY_ESC) {
            break;
        } else if (has_char(key)) {
            if (!touched) blanks(work, width);
            touched = true;
            uint8_t c = (uint8_t)(key & 0xFF);
            if (kb_mode == 2) c = kb_translate(c);
            // In insert mode the last character of the field is pushed out.
            if (insert) memmove(work + pos + 1, work + pos, (size_t)(width - pos - 1));
            work[pos] = (char)c;
            out_text(col, row, work);
            // The cursor stays on the last cell, so further typing overwrites that cell.
            pos = std::min(pos + 1, width - 1);
        }
    }
    restore_colors(&colors);
    if (!graph_mode) _setcursortype(_NOCURSOR);
    // Drawn from text in the caller's colours, so Esc takes the abandoned edit off the screen.
    out_text(col, row, text);
    return end;
}

edit_end edit_date(int col, int row, char* text, uint16_t first_key) {
    // text must hold 11 bytes, ten characters and the terminator.
    return edit_fixed(col, row, text, 10, '.', "getDat", first_key);
}

edit_end edit_time(int col, int row, char* text, uint16_t first_key) {
    return edit_fixed(col, row, text, 8, ':', "getTim", first_key);
}

namespace {
// The one integer editor: the field shows *value (blank at or below the empty
// threshold), the text typed is read within [lo, hi], and the field is drawn
// again from the value kept.
edit_end edit_integer(int col, int row, int32_t* value, int width, uint16_t first_key, edit_options options,
                      int32_t empty, int32_t lo, int32_t hi) {
    width = std::clamp(width, 1, MAX_FIELD);
    char buf[MAX_FIELD + 1];
    if (*value > empty)
        snprintf(buf, sizeof buf, "%s", long_text(*value, width));
    else
        blanks(buf, width);
    char start[MAX_FIELD + 1];
    // edit_string overwrites buf, so the opening text is kept for keep_value to look for stars.
    memcpy(start, buf, sizeof start);
    const edit_end end = edit_string(col, row, buf, width, first_key, options);
    if (!keep_value(end, start)) *value = read_integer(buf, lo, hi);
    // Drawing from the value shows what was really stored: "007" typed in width 5 comes back as "
    // 7", and a number out of range as its limit.
    clear_window(col, row, col + width - 1, row);
    out_number(col, row, *value > empty ? long_text(*value, width) : nullptr, width);
    return end;
}
}  // namespace

edit_end edit_int(int col, int row, int16_t* value, int width, uint16_t first_key, edit_options options) {
    int32_t v = *value;
    // The 16-bit limits passed here make the cast back to int16_t lossless.
    const edit_end end = edit_integer(col, row, &v, width, first_key, options, empty_int, INT16_MIN, INT16_MAX);
    *value = (int16_t)v;
    return end;
}

edit_end edit_long(int col, int row, int32_t* value, int width, uint16_t first_key, edit_options options) {
    return edit_integer(col, row, value, width, first_key, options, empty_long, INT32_MIN, INT32_MAX);
}

edit_end edit_double(int col, int row, double* value, float wp, uint16_t first_key, edit_options options) {
    // edit_string works on at least one character, so the blanks prepared for it must be as wide.
    int width = std::max(wp_width(wp), 1);
    char buf[MAX_FIELD + 1];
    if (*value > empty_float)
        snprintf(buf, sizeof buf, "%s", float_text(*value, wp));
    else
        blanks(buf, width);
    char start[MAX_FIELD + 1];
    memcpy(start, buf, sizeof start);
    const edit_end end = edit_string(col, row, buf, width, first_key, options);
    // Enter without an edit reads the shown text back as well, so 1.23456 in an 8.3 field becomes
    // 1.235.
    if (!keep_value(end, start)) *value = atof(buf);
    clear_window(col, row, col + width - 1, row);
    out_double(col, row, *value, wp);
    return end;
}

edit_end edit_float(int col, int row, float* value, float wp, uint16_t first_key, edit_options options) {
    double v = *value;
    int width = std::max(wp_width(wp), 1);
    char buf[MAX_FIELD + 1];
    if (*value > empty_float)
        snprintf(buf, sizeof buf, "%s", float_text(*value, wp));
    else
        blanks(buf, width);
    char start[MAX_FIELD + 1];
    memcpy(start, buf, sizeof start);
    const edit_end end = edit_string(col, row, buf, width, first_key, options);
    // After Esc the value is not rewritten, so it keeps the digits the field does not show.
    if (!keep_value(end, start)) {
        v = atof(buf);
        *value = (float)v;
    }
    clear_window(col, row, col + width - 1, row);
    out_float(col, row, *value, wp);
    return end;
}

// ---------------------------------------------------------------------------
// The service password
// ---------------------------------------------------------------------------

namespace {
const char* PWD_FILE = "service.pwd";

// The method and cost of the hashes stored, "$y$j9T$": a verifier names its
// own, and one with a higher cost would make a check take hours or gigabytes.
// The cost is fixed here, not the library's default, so that a library of
// another default still reads the passwords set before.
constexpr unsigned long PWD_COST = 5;

const std::string& stored_settings() {
    static std::string settings;
    if (settings.empty()) {
        char salt[CRYPT_GENSALT_OUTPUT_SIZE];
        if (crypt_gensalt_rn("$y$", PWD_COST, nullptr, 0, salt, (int)sizeof salt)) {
            // salt + 3 lies past "$y$", so the next '$' ends the cost part; the random salt after
            // it is dropped. If generation fails, settings stays empty and the next call tries
            // again.
            const char* end = strchr(salt + 3, '$');
            if (end) settings.assign(salt, (size_t)(end - salt + 1));
        }
    }
    return settings;
}

// The verifier of service.pwd; a file without one, or with one made another
// way than service_password_set makes it, holds none.
bool read_verifier(std::string* out) {
    FILE* f = dos_fopen(PWD_FILE, "r");
    if (!f) return false;
    char line[512];
    bool ok = fgets(line, sizeof line, f) != nullptr;
    fclose(f);
    if (!ok) return false;
    line[strcspn(line, "\r\n")] = 0;
    const std::string& settings = stored_settings();
    // Tested before the line reaches crypt_rn, which would take its cost from it. Empty settings
    // must be refused separately, because an empty prefix matches any line.
    if (settings.empty() || strncmp(line, settings.c_str(), settings.size()) != 0) return false;
    *out = line;
    return true;
}

bool same_text(const char* a, const char* b) {
    size_t na = strlen(a), nb = strlen(b);
    unsigned diff = na != nb;
    size_t n = std::min(na, nb);
    // The differences are gathered over the common length without an early exit, so the time taken
    // does not tell where the hashes part.
    for (size_t i = 0; i < n; i++) diff |= (unsigned)(a[i] ^ b[i]);
    return diff == 0;
}
}  // namespace

int service_password_is_set() {
    std::string v;
    return read_verifier(&v) ? 1 : 0;
}

int service_password_check(const char* typed) {
    std::string verifier;
    if (!read_verifier(&verifier)) return 0;
    // crypt_data is tens of kilobytes, too large to put on the stack lightly, and must start
    // zeroed.
    crypt_data* data = (crypt_data*)calloc(1, sizeof(crypt_data));
    if (!data) return 0;
    // The verifier serves as the setting, so the right password reproduces it character for
    // character.
    const char* h = crypt_rn(typed, verifier.c_str(), data, (int)sizeof(crypt_data));
    int ok = h && h[0] == '$' && same_text(h, verifier.c_str());
    // h points into data, so the comparison has to come before the wipe. Unlike a memset ahead of
    // free, explicit_bzero is not optimised away.
    explicit_bzero(data, sizeof(crypt_data));
    free(data);
    return ok;
}

int service_password_set(const char* plain) {
    if (!plain || !plain[0]) return 0;
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    // With no random bytes passed in, the library draws its own, so setting the same password
    // twice stores different lines.
    if (!crypt_gensalt_rn("$y$", PWD_COST, nullptr, 0, salt, (int)sizeof salt)) return 0;
    crypt_data* data = (crypt_data*)calloc(1, sizeof(crypt_data));
    if (!data) return 0;
    const char* h = crypt_rn(plain, salt, data, (int)sizeof(crypt_data));
    int ok = 0;
    if (h && h[0] == '$') {
        std::string target = dos_path(PWD_FILE);
        // Copied out of data before that is wiped; read_verifier strips the line feed again.
        std::string line = std::string(h) + "\n";
        // Mode 0600 leaves the hash readable by the file's owner only.
        ok = pc_replace_file(target.c_str(), line.data(), line.size(), 0600) ? 1 : 0;
    }
    explicit_bzero(data, sizeof(crypt_data));
    free(data);
    return ok;
}

int set_service_password_from_terminal() {
    int fd = pc_tty_open();
    if (fd < 0) {
        fprintf(stderr, "%s\n", cp866_to_utf8("Нет терминала для ввода пароля!").c_str());
        return 0;
    }
    std::string a, b;
    int ok = 0;
    if (pc_tty_read_hidden(fd, "Новый служебный пароль: ", &a) && pc_tty_read_hidden(fd, "Повторите пароль: ", &b)) {
        // The program's entry is CP866 and cut after its last non-blank.
        std::string pa = utf8_to_cp866(a), pb = utf8_to_cp866(b);
        while (!pa.empty() && pa.back() == ' ') pa.pop_back();
        while (!pb.empty() && pb.back() == ' ') pb.pop_back();
        // Compared after conversion and trimming, in the form that gets hashed. The limit of 40 is
        // the entry length in input_password; a longer password could not be typed there.
        if (pa != pb)
            pc_tty_say(fd, "Пароли не совпадают!");
        else if (pa.empty())
            pc_tty_say(fd, "Пустой пароль не допускается!");
        else if (pa.size() > 40)
            pc_tty_say(fd, "Пароль длиннее 40 символов!");
        else if (!service_password_set(pa.c_str()))
            pc_tty_say(fd, "Не могу записать файл SERVICE.PWD!");
        else {
            pc_tty_say(fd, "Служебный пароль установлен.");
            ok = 1;
        }
        explicit_bzero(pa.data(), pa.size());
        explicit_bzero(pb.data(), pb.size());
    }
    explicit_bzero(a.data(), a.size());
    explicit_bzero(b.data(), b.size());
    pc_tty_close(fd);
    return ok;
}

password_answer input_password() {
    if (!service_password_is_set()) {
        message_box("Служебный пароль не установлен!", 1, button_list);
        return {KEY_ESC, false};
    }
    color_note colors;
    note_colors(&colors);
    saved_window rec;
    // Four columns and one row more than the box, which leaves room for its shadow; restore_window
    // must be given the same rectangle.
    save_window(18, 10, 63, 14, &rec);
    if (!graph_mode) _setcursortype(_SOLIDCURSOR);
    set_color(7);
    clear_window(18, 10, 59, 13);
    window_shadow(18, 10, 59, 13);
    frame_single(18, 10, 59, 13);
    out_text(25, 11, "Введите пароль:");
    set_color(8);
    char entry[41];
    blanks(entry, 40);
    out_text(19, 12, entry);
    int pos = 0;
    password_answer answer = {KEY_ESC, false};
    // Typed characters appear as stars, but a blank looks like an empty cell.
    auto shown = [&](int p) { return entry[p] == ' ' ? ' ' : '*'; };
    for (;;) {
        uint16_t key = cursor_wait(19 + pos, 12, 4, shown(pos));
        if (!key) continue;
        if (key == KEY_LEFT) {
            pos = std::max(pos - 1, 0);
        } else if (key == KEY_RIGHT) {
            pos = std::min(pos + 1, 39);
        } else if (key == KEY_ENTER) {
            // Trailing blanks are cut as when the password was set, or the fill of the entry would
            // be hashed with it.
            int n = 40;
            while (n > 0 && entry[n - 1] == ' ') n--;
            entry[n] = 0;
            // One attempt per call: Enter closes the box whether or not the password matched, and
            // the key tells a wrong password from Esc.
            answer = {key, service_password_check(entry) != 0};
            break;
        } else if (key == KEY_ESC) {
            break;
        } else if (has_char(key)) {
            entry[pos] = (char)(key & 0xFF);
            out_char(19 + pos, 12, shown(pos));
            pos = std::min(pos + 1, 39);
        }
    }
    explicit_bzero(entry, sizeof entry);
    restore_window(18, 10, 63, 14, &rec);
    restore_colors(&colors);
    if (!graph_mode) _setcursortype(_NOCURSOR);
    return answer;
}
