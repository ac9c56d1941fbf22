// Context help: the help window, the help file and its index, the topic editor.
#include "help.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "boxes.h"
#include "colors.h"
#include "fields.h"
#include "files.h"
#include "keybar.h"
#include "keys.h"
#include "messages.h"
#include "screen.h"

namespace {

const char* const DAT_NAME = "help.dat";
const char* const IND_NAME = "help.ind";
const char* const STANDARD_TEXT = "    Помощь по данному пункту не предусмотрена    ";

// The six key bytes: the caller's text up to its NUL, NUL-padded.
void key_bytes(const char* key, char out[6]) {
    memset(out, 0, 6);
    for (int i = 0; key && i < 6 && key[i]; i++) out[i] = key[i];
}

bool is_header(const char* rec) { return rec[0] == '<' && rec[7] == '>'; }

void close_record(char* rec) {
    rec[49] = '!';
    rec[50] = '\r';
    rec[51] = '\n';
}

void blank_record(char* rec) {
    memset(rec, ' ', HELP_TEXT);
    close_record(rec);
}

void header_record(char* rec, const char key[6]) {
    blank_record(rec);
    rec[0] = '<';
    memcpy(rec + 1, key, 6);
    rec[7] = '>';
}

long file_size(FILE* f) {
    if (fseek(f, 0, SEEK_END) != 0) return -1;
    return ftell(f);
}

bool read_record(FILE* f, long offset, char* rec) {
    if (offset < 0 || fseek(f, offset, SEEK_SET) != 0) return false;
    return fread(rec, 1, HELP_RECORD, f) == (size_t)HELP_RECORD;
}

// Whether record number - 1 of help.dat is the header of key.
bool topic_at(FILE* dat, long number, const char key[6]) {
    char rec[HELP_RECORD];
    if (number < 1 || number > LONG_MAX / HELP_RECORD || !read_record(dat, (number - 1) * HELP_RECORD, rec))
        return false;
    return is_header(rec) && memcmp(rec + 1, key, 6) == 0;
}

long index_lookup(const char key[6]) { return key_index_lookup(IND_NAME, key, nullptr); }

// The header record number of key found by reading help.dat itself; 0 if none.
long scan_topic(FILE* dat, const char key[6]) {
    if (fseek(dat, 0, SEEK_SET) != 0) return 0;
    char rec[HELP_RECORD];
    for (long number = 1; fread(rec, 1, HELP_RECORD, dat) == (size_t)HELP_RECORD; number++)
        if (is_header(rec) && memcmp(rec + 1, key, 6) == 0) return number;
    return 0;
}

// Appends the header of key and the standard text; the header's record number,
// or 0 when the file could not take them (it is then left as it was).
long append_topic(FILE* dat, const char key[6]) {
    long size = file_size(dat);
    if (size < 0 || size % HELP_RECORD != 0) return 0;  // records would not line up
    char recs[2 * HELP_RECORD];
    header_record(recs, key);
    memcpy(recs + HELP_RECORD, STANDARD_TEXT, HELP_TEXT);
    close_record(recs + HELP_RECORD);
    bool ok = fseek(dat, size, SEEK_SET) == 0 && fwrite(recs, 1, sizeof recs, dat) == sizeof recs;
    if (fflush(dat) != 0) ok = false;
    if (!ok) {
        clearerr(dat);
        if (ftruncate(fileno(dat), size) != 0) {
        }
        return 0;
    }
    return size / HELP_RECORD + 1;
}

void error_box(const char* text) { message_box(text, 1, button_list); }

// Draws the first 49 bytes of a buffer row at its window row.
void draw_row(int i, const char* rec) {
    char text[HELP_TEXT + 1];
    memcpy(text, rec, HELP_TEXT);
    text[HELP_TEXT] = 0;
    out_text(15, 6 + i, text);
}

// The window's labels and the editor's, in the slot of the title.
int label_slot() { return 1; }
const bar_label window_labels[] = {{32, 5, " Окно помощи ", 0},
                                   {17, 20, "Esc-выход", KEY_ESC},
                                   {30, 20, "PgUp-пред.лист", KEY_PGUP},
                                   {48, 20, "PgDn-след.лист", KEY_PGDN, 48, 62}};
const key_bar window_keys = make_bar(window_labels, click_rule::inside, label_slot);
const bar_label editor_labels[] = {{24, 5, " Редактирование окна помощи ", 0},
                                   {17, 20, "Esc-выход", KEY_ESC},
                                   {30, 20, "F3-встав.строку", KEY_F3},
                                   {48, 20, "F4-удал.строку", KEY_F4}};
const key_bar editor_keys = make_bar(editor_labels, click_rule::inside, label_slot);

void draw_labels() {
    bar_draw(window_keys);
    set_color(0);
}

// A page of the window: the topic's records from top, or (file null) the standard
// text of a topic that could not be added.
void show_page(FILE* dat, long base, int top, int* count, help_line* page) {
    mouse_hide_ptr();
    set_color(0);
    clear_window(14, 6, 63, 19);
    if (dat) {
        help_read_page(dat, base, top, count, page);
    } else {
        *count = 0;
        if (top == 0) {
            memcpy(page[0], STANDARD_TEXT, HELP_TEXT);
            draw_row(0, page[0]);
            *count = 1;
        }
    }
    mouse_show_ptr();
}

// The key a left click gives: the labels of the help window, by their cells
// in the text mode.
uint16_t label_click(int x, int y) {
    key_bar keys = window_keys;
    if (!graph_mode) keys.rule = click_rule::cells;
    return bar_click(keys, x, y);
}

// The window loop until Esc. *dat may be reopened (after the editor).
void window_loop(FILE** dat, long base) {
    help_line page[HELP_ROWS];
    int top = 0, count = 0;
    bool from_file = *dat != nullptr;
    show_page(*dat, base, top, &count, page);
    for (;;) {
        uint16_t key = bios_key_ready() ? bios_key_read() : 0;
        int mx, my;
        int b = mouse_press(&mx, &my);
        if (b == 1) {
            uint16_t k = label_click(mx, my);
            if (k) key = k;
        } else if (b == 2) {
            key = KEY_ESC;
        }
        if (key == KEY_ESC) return;
        switch (key) {
            case KEY_PGDN:
                bar_press(window_keys, key);
                set_color(0);
                if (count == HELP_ROWS) {
                    top += HELP_ROWS;
                    show_page(*dat, base, top, &count, page);
                }
                break;
            case KEY_PGUP:
                bar_press(window_keys, key);
                set_color(0);
                if (top != 0) {
                    top = std::max(0, top - HELP_ROWS);
                    show_page(*dat, base, top, &count, page);
                }
                break;
            case KEY_F2:
                if (!from_file) break;  // nothing in the file to edit
                mouse_hide_ptr();
                if (*dat) fclose(*dat);
                *dat = nullptr;
                help_edit(base, &top);
                if (!graph_mode) _setcursortype(_NOCURSOR);
                *dat = dos_fopen(DAT_NAME, "r+b");
                // Records may have moved: the next call rebuilds the index.
                dos_remove(IND_NAME);
                set_color(0);
                clear_window(15, 5, 62, 5);
                clear_window(15, 20, 62, 20);
                line_single(14, 5, 63, 5);
                line_single(14, 20, 63, 20);
                draw_labels();
                mouse_show_ptr();
                if (!*dat) {
                    error_box("Не могу открыть файл помощи HELP.DAT!");
                    return;
                }
                show_page(*dat, base, top, &count, page);
                break;
            default:
                break;
        }
        if (key == 0 && b == 0) wait_input();
    }
}

// Moves the bytes from `from` to the end of the file so that they start at `to`,
// in blocks; a failed read or write is reported once and the move goes on.
void move_tail(FILE* f, long from, long to, long size) {
    static char block[65536];
    bool read_failed = false, write_failed = false;
    long n_total = size - from;
    if (n_total <= 0 || from == to) return;
    auto move_block = [&](long start, long n) {
        size_t got = 0;
        if (fseek(f, start, SEEK_SET) == 0) got = fread(block, 1, (size_t)n, f);
        if (got != (size_t)n) {
            read_failed = true;
            clearerr(f);
            memset(block + got, ' ', (size_t)n - got);
        }
        if (fseek(f, start + (to - from), SEEK_SET) != 0 || fwrite(block, 1, (size_t)n, f) != (size_t)n) {
            write_failed = true;
            clearerr(f);
        }
    };
    if (to > from) {
        // Down: from the end backwards, so nothing is overwritten before it moved.
        for (long end = size; end > from;) {
            long n = std::min<long>((long)sizeof block, end - from);
            move_block(end - n, n);
            end -= n;
        }
    } else {
        for (long start = from; start < size;) {
            long n = std::min<long>((long)sizeof block, size - start);
            move_block(start, n);
            start += n;
        }
    }
    if (fflush(f) != 0) write_failed = true;
    if (read_failed) message_time("Сбой чтения");
    if (write_failed) message_time("Сбой записи");
}

// A blank record at offset; the records from there on move one down.
void insert_record(FILE* f, long offset) {
    long size = file_size(f);
    if (size < 0) return;
    if (offset > size) offset = size;
    move_tail(f, offset, offset + HELP_RECORD, size);
    char rec[HELP_RECORD];
    blank_record(rec);
    if (fseek(f, offset, SEEK_SET) != 0 || fwrite(rec, 1, HELP_RECORD, f) != (size_t)HELP_RECORD ||
        fflush(f) != 0) {
        clearerr(f);
        message_time("Сбой записи");
    }
}

// Removes the record at offset; the records after it move one up.
void delete_record(FILE* f, long offset) {
    long size = file_size(f);
    if (size < offset + HELP_RECORD) return;
    move_tail(f, offset + HELP_RECORD, offset, size);
    if (fflush(f) != 0 || ftruncate(fileno(f), size - HELP_RECORD) != 0) message_time("Сбой записи");
}

// The key wait of the editor with its cursor at screen cell (col, row).
uint16_t editor_wait(int col, int row, bool insert, char under) {
    if (!graph_mode) {
        _setcursortype(insert ? _SOLIDCURSOR : _NORMALCURSOR);
        gotoxy(col, row);
        return get_key();
    }
    mouse_hide_ptr();
    set_color(0);
    int left = cell_left(col), right = cell_right(col), bottom = cell_bottom(row);
    for (int k = 0; k < (insert ? 2 : 4); k++) line(left, bottom - k, right, bottom - k);
    mouse_show_ptr();
    uint16_t key = get_key_time(0.5f);
    mouse_hide_ptr();
    out_char(col, row, under ? under : ' ');
    mouse_show_ptr();
    if (!key) key = get_key_time(0.5f);
    return key;
}

}  // namespace

long key_index_lookup(const char* name, const char key[6], void (*decode)(char* bytes, int n)) {
    FILE* f = dos_fopen(name, "rb");
    if (!f) return -1;
    long found = 0;
    for (;;) {
        char k[6];
        if (fread(k, 1, 6, f) != 6) break;
        if (decode) decode(k, 6);
        // The rest of the entry: " %7d" and its line end.
        char rest[32];
        int n = 0, c;
        while ((c = fgetc(f)) != EOF && c != '\n')
            if (n < (int)sizeof rest - 1) rest[n++] = (char)c;
        rest[n] = 0;
        char* end = nullptr;
        long number = strtol(rest, &end, 10);
        if (end == rest) break;  // a damaged entry ends the index
        if (memcmp(k, key, 6) == 0) {
            found = number > 0 ? number : 0;  // a number below 1 is a damaged entry
            break;
        }
        if (c == EOF) break;
    }
    fclose(f);
    return found;
}

void help_make_index() {
    FILE* ind = dos_fopen(IND_NAME, "w+b");
    if (!ind) return;
    FILE* dat = dos_fopen(DAT_NAME, "rb");
    if (dat) {
        char rec[HELP_RECORD];
        for (long number = 1; fread(rec, 1, HELP_RECORD, dat) == (size_t)HELP_RECORD; number++) {
            if (!is_header(rec)) continue;
            fwrite(rec + 1, 1, 6, ind);
            fprintf(ind, " %7ld\r\n", number);
        }
        fclose(dat);
    }
    fclose(ind);
}

void help_read_page(FILE* file, long base, int top, int* count, help_line* buffer) {
    set_color(0);
    *count = 0;
    int i = 0;
    for (; i < HELP_ROWS; i++) {
        if (!read_record(file, base + (long)(top + i) * HELP_RECORD, buffer[i]) || is_header(buffer[i])) break;
        buffer[i][HELP_TEXT] = 0;
        draw_row(i, buffer[i]);
        (*count)++;
    }
    clearerr(file);
    for (; i < HELP_ROWS; i++) {
        memset(buffer[i], ' ', HELP_TEXT);
        buffer[i][HELP_TEXT] = 0;
        draw_row(i, buffer[i]);
    }
}

int help_write_page(FILE* file, long base, int top, int count, help_line* buffer) {
    for (int i = 0; i < count; i++) {
        close_record(buffer[i]);
        if (fseek(file, base + (long)(top + i) * HELP_RECORD, SEEK_SET) != 0 ||
            fwrite(buffer[i], 1, HELP_RECORD, file) != (size_t)HELP_RECORD) {
            clearerr(file);
            return 0;
        }
    }
    if (fflush(file) != 0) {
        clearerr(file);
        return 0;
    }
    return 1;
}

void help_edit(long base, int* top) {
    mouse_hide_ptr();
    bar_draw(editor_keys);
    mouse_show_ptr();
    FILE* f = dos_fopen(DAT_NAME, "r+b");
    if (!f) {
        message_time("Сбой чтения");
        return;
    }
    help_line page[HELP_ROWS];
    int count = 0;
    help_read_page(f, base, *top, &count, page);
    auto write_back = [&] {
        if (!help_write_page(f, base, *top, count, page)) message_time("Сбой записи");
    };
    auto reread = [&] {
        mouse_hide_ptr();
        help_read_page(f, base, *top, &count, page);
        mouse_show_ptr();
    };
    page_cursor cursor{HELP_ROWS, 48, HELP_TEXT, top, &count, write_back, reread, nullptr};
    int& line = cursor.line;
    int& col = cursor.col;
    bool& insert = cursor.insert;
    cursor.redraw_line = [&] {
        mouse_hide_ptr();
        set_color(0);
        draw_row(line - 1, page[line - 1]);
        mouse_show_ptr();
    };
    auto record_at = [&](int l) { return base + (long)(*top + l - 1) * HELP_RECORD; };

    for (;;) {
        uint16_t key = bios_key_ready() ? bios_key_read() : 0;
        if (!key) key = editor_wait(col + 14, line + 5, insert, page[line - 1][col - 1]);
        if (!key) continue;
        if (key == KEY_ESC) break;
        char* text = page[line - 1];
        uint8_t ch = (uint8_t)(key & 0xFF);
        if (cursor.key(key, text)) continue;
        switch (key) {
            case KEY_F3:
                if (line <= count) {
                    bar_press(editor_keys, key);
                    write_back();
                    insert_record(f, record_at(line));
                    reread();
                }
                break;
            case KEY_F4:
                if (line <= count && message_box("Удалить строку?", 2, button_list + 1) == 2) {
                    bar_press(editor_keys, key);
                    write_back();
                    delete_record(f, record_at(line));
                    reread();
                }
                break;
            default:
                // Printable characters only: Enter, Tab and control keys (a left
                // click gives Enter) put nothing into the text.
                if (ch < 0x20) break;
                set_color(0);
                if (line == count + 1) {
                    // Past the end of the topic: a new record for this line.
                    write_back();
                    insert_record(f, record_at(line));
                    reread();
                    text = page[line - 1];
                }
                line_put_char(text, HELP_TEXT, col, (char)ch, insert);
                mouse_hide_ptr();
                set_color(0);
                out_char(col + 14, line + 5, (char)ch);
                mouse_show_ptr();
                if (++col > 48) {
                    col = 1;
                    cursor.down();
                }
                break;
        }
    }
    bar_press(editor_keys, KEY_ESC);
    write_back();
    fclose(f);
}

void help(const char* key) {
    char k[6];
    key_bytes(key, k);
    std::string here = dos_getcwd();
    change_dir(start_dir);
    color_note colors;
    note_colors(&colors);
    textsettingstype ts;
    gettextsettings(&ts);
    saved_window rec;
    save_window(13, 5, 67, 22, &rec);
    if (!graph_mode) _setcursortype(_NOCURSOR);

    mouse_hide_ptr();
    set_color(0);
    clear_window(13, 5, 64, 20);
    window_shadow(13, 5, 64, 20);
    frame_single(13, 5, 64, 20);
    draw_labels();
    mouse_show_ptr();

    if (!file_exists(IND_NAME)) {
        FILE* f = dos_fopen(IND_NAME, "w+b");
        if (f) fclose(f);
        help_make_index();
    }
    if (!file_exists(DAT_NAME)) {
        FILE* f = dos_fopen(DAT_NAME, "w+b");
        if (f) fclose(f);
    }

    FILE* dat = nullptr;
    long number = index_lookup(k);
    if (number < 0) {
        error_box("Не могу открыть файл помощи HELP.IND!");
    } else if (!(dat = dos_fopen(DAT_NAME, "r+b"))) {
        error_box("Не могу открыть файл помощи HELP.DAT!");
    } else {
        if (number > 0 && !topic_at(dat, number, k)) number = 0;  // a stale index
        bool ok = true;
        if (number == 0) {
            // Not in the index: the topic may still be in help.dat; else it is
            // added once. One that cannot be added is shown with the standard
            // text without being saved.
            number = scan_topic(dat, k);
            if (number == 0) number = append_topic(dat, k);
            fclose(dat);
            help_make_index();
            dat = dos_fopen(DAT_NAME, "r+b");
            if (!dat) {
                error_box("Не могу открыть файл помощи HELP.DAT!");
                ok = false;
            } else if (number == 0) {
                fclose(dat);
                dat = nullptr;
            }
        }
        if (ok) {
            mouse_show_ptr();
            window_loop(&dat, number * HELP_RECORD);
            if (dat) fclose(dat);
            mouse_hide_ptr();
            bar_press(window_keys, KEY_ESC);
        }
    }

    restore_colors(&colors);
    settextstyle(ts.font, ts.direction, ts.charsize);
    settextjustify(ts.horiz, ts.vert);
    restore_window(13, 5, 67, 22, &rec);
    if (dos_chdir(here.c_str()) != 0) {
    }
}
