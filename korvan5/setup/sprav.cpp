// The reference book of spectral lines: sprav.dat and its index, the viewer of
// an element's section and the section editor.
//
// The book is read whole and every change is written whole through a temporary
// file, so an insert or a delete either reaches the file complete or leaves it
// as it was: a failed write never leaves records doubled or lost.
#include "setup/sprav.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/settings.h"
#include "toolkit.h"

namespace {

// Both names carry no path and so refer to the current directory; alt_lines() changes to the
// program's directory before it opens the viewer.
const char* const DAT_NAME = "sprav.dat";
const char* const IND_NAME = "sprav.ind";

// The substitution: an affine map of 32..255 onto itself (97 is its own
// inverse modulo 224).
struct substitution {
    uint8_t code[256], plain[256];
    substitution() {
        // Codes below 32 stand for themselves in both tables. The second loop then overwrites
        // 32..255: a space (32) becomes 32 + 45 = 77, and plain[77] is set to 32 in the same step,
        // so the two tables cannot disagree.
        for (int c = 0; c < 256; c++) code[c] = plain[c] = (uint8_t)c;
        for (int c = 32; c < 256; c++) {
            int s = 32 + ((c - 32) * 97 + 45) % 224;
            code[c] = (uint8_t)s;
            plain[s] = (uint8_t)c;
        }
    }
};
const substitution subst;

const char* const headings[3] = {
    "  Длина     Рекомендуемая    Относительная     Относительная                  ",
    " волны,нм   ширина щели,мм  чувствительность  интенсивность,%                 ",
    " ──────────────────────────────────────────────────────────────               ",
};

// A header record carries '<' at byte 0, the six-byte key at bytes 1..6 and '>' at byte 7. A
// section is the run of records after it up to the next header.
bool is_header(const char* rec) { return rec[0] == '<' && rec[7] == '>'; }

// The range is tested first because the number may come from a stale index and point past the end
// of the book.
bool header_of(const sprav_book& book, long i, const char key[6]) {
    return i >= 0 && i < book.records() && is_header(book.record(i)) && memcmp(book.record(i) + 1, key, 6) == 0;
}

// sprav.dat as it stands; false when it cannot be read.
bool read_book(sprav_book* book) {
    FILE* f = dos_fopen(DAT_NAME, "rb");
    if (!f) return false;
    std::string bytes;
    char buf[65536];
    size_t got;
    while ((got = fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, got);
    // fread() gives 0 at the end of the file and on an error alike; ferror() tells them apart and
    // has to be asked before the file is closed.
    bool ok = !ferror(f);
    fclose(f);
    if (!ok) return false;
    // Only whole records go into text: a file of ten records and 5 more bytes gives ten records
    // and a tail of 5. The tail stays encoded as read, and sprav_save() puts it back untouched.
    size_t whole = bytes.size() - bytes.size() % SPRAV_RECORD;
    book->text = bytes.substr(0, whole);
    book->tail = bytes.substr(whole);
    book->dirty = false;
    sprav_decode(book->text.data(), (int)book->text.size());
    return true;
}

void error_box(const char* text) { message_box(text, 1, button_list); }

// A page of the section: up to 19 text records from start + pos, ending before
// the next header; the lines after them are blank. Drawn at column 2, rows 4-22.
typedef char book_line[SPRAV_RECORD + 1];

// i counts from 0, while the editor's line counts from 1. The text is drawn as a C string, so it
// relies on the zero that sprav_page_read() puts after each line.
void draw_line(int i, const book_line* page) { out_text(2, 4 + i, page[i]); }

int sprav_page_read(const sprav_book& book, long start, int pos, book_line* page) {
    int count = 0;
    for (int i = 0; i < SPRAV_PAGE; i++) {
        long r = start + pos + i;
        // count == i holds only while no line has been left blank. If the next header comes at i =
        // 5, count stays 5 and the lines from 5 on are blank, so text of the following section is
        // never shown.
        bool text = count == i && r < book.records() && !is_header(book.record(r));
        if (text) {
            memcpy(page[i], book.record(r), SPRAV_RECORD);
            count++;
        } else {
            memset(page[i], ' ', SPRAV_RECORD);
        }
        page[i][SPRAV_RECORD] = 0;
    }
    mouse_hide_ptr();
    set_color(2);
    clear_window(2, 4, 79, 22);
    for (int i = 0; i < SPRAV_PAGE; i++) draw_line(i, page);
    mouse_show_ptr();
    return count;
}

// The page's lines back into the book (no file is written).
void page_store(sprav_book* book, long start, int pos, int count, const book_line* page) {
    // Only the first count lines are real records. Storing the blank filler lines as well would
    // overwrite the next section's header.
    for (int i = 0; i < count; i++) {
        char* rec = book->record(start + pos + i);
        // An unchanged line does not mark the book, so paging through a section without editing
        // causes no write.
        if (memcmp(rec, page[i], SPRAV_RECORD) == 0) continue;
        memcpy(rec, page[i], SPRAV_RECORD);
        book->dirty = true;
    }
}

// The book to the file when it changed; a failed write is reported and the
// change is written again with the next one.
void book_flush(sprav_book* book) {
    if (!book->dirty) return;
    if (sprav_save(*book))
        book->dirty = false;
    else
        message_time("Сбой записи");
}

void sprav_page_write(sprav_book* book, long start, int pos, int count, const book_line* page) {
    page_store(book, start, pos, count, page);
    book_flush(book);
}

// The key labels of row 24. A click takes the column of its cell, the row strictly inside.
const bar_label viewer_labels[] = {{3, 24, "Esc-выход", KEY_ESC, 3, 12},
                                   {14, 24, "PgUp-предыдущий лист", KEY_PGUP},
                                   {36, 24, "PgDn-следующий лист", KEY_PGDN}};
const key_bar viewer_keys = make_bar(viewer_labels, click_rule::cell_columns, key_label_slot_graphics, 2, 24, 79, 24);
const bar_label editor_labels[] = {{3, 24, "F2-вставить строку", KEY_F2},
                                   {23, 24, "F3-удалить строку", KEY_F3},
                                   {42, 24, "Esc-выход", KEY_ESC}};
const key_bar editor_keys = make_bar(editor_labels, click_rule::cell_columns, key_label_slot_graphics, 2, 24, 79, 24);

void show_labels(const key_bar& labels) {
    mouse_hide_ptr();
    bar_draw(labels);
    mouse_show_ptr();
}

void press(const key_bar& labels, uint16_t key) {
    mouse_hide_ptr();
    bar_press(labels, key);
    mouse_show_ptr();
}

// The section's first text record: from the index when it points at the
// section's header, else found in the book itself (the index is then stale) or
// appended; -1 after a failure that has been reported.
long find_or_append(sprav_book* book, const char key[6]) {
    // The result counts headers from 1: below 0 the index could not be opened, 0 is no usable
    // entry. The number of a header counted from 1 equals the 0-based index of the record after
    // it, so it serves directly as the start of the text.
    long found = sprav_index_lookup(key);
    if (found < 0) {
        error_box("Не могу открыть файл SPRAV.IND!");
        return -1;
    }
    if (found > 0 && header_of(*book, found - 1, key)) return found;
    long start = sprav_find_section(*book, key);
    if (start < 0) {
        start = sprav_append_section(book, key);
        // Saved directly and not through book_flush(), because the outcome is needed here: without
        // the section in the file the index built next would not contain it.
        if (!sprav_save(*book)) {
            error_box("Не могу открыть файл SPRAV.DAT!");
            return -1;
        }
        book->dirty = false;
    }
    // Looked up once more in the rebuilt index.
    sprav_index();
    // sprav_index() reports no failure of its own, so this comparison is what notices an index
    // that could not be written.
    if (sprav_index_lookup(key) != start) {
        error_box("Не могу открыть файл SPRAV.IND!");
        return -1;
    }
    return start;
}

void viewer_screen(const char* title) {
    mouse_hide_ptr();
    set_color(17);
    clear_window(1, 1, 80, 25);
    set_color(11);
    fill_box(1, 3, 80, 23);
    frame_double(1, 3, 80, 23);
    frame_single(1, 3, 80, 23);
    set_color(18);
    button_out((80 - (int)strlen(title)) / 2, 2, title);
    set_color(17);
    rect_box(1, 1, 80, 25);
    mouse_show_ptr();
    show_labels(viewer_keys);
}

}  // namespace

uint8_t sprav_code(uint8_t c) { return subst.code[c]; }
uint8_t sprav_plain(uint8_t c) { return subst.plain[c]; }

// Works in place on exactly n bytes and needs no terminator. The cast to uint8_t matters: where
// char is signed, codes above 127 would give a negative table index.
void sprav_encode(char* buf, int n) {
    for (int i = 0; i < n; i++) buf[i] = (char)subst.code[(uint8_t)buf[i]];
}

void sprav_decode(char* buf, int n) {
    for (int i = 0; i < n; i++) buf[i] = (char)subst.plain[(uint8_t)buf[i]];
}

// The key is six bytes without a terminating zero, so it is compared with memcmp. A two-character
// table entry fills it exactly: 1 + 2 + 3 bytes. An index outside 0..70 takes entry 70.
void sprav_key(int16_t element, char key[6]) {
    char text[16];
    snprintf(text, sizeof text, "3%s%s", element_table[element >= 0 && element <= 70 ? element : 70], "   ");
    memcpy(key, text, 6);
}

bool sprav_load(sprav_book* book) {
    if (!read_book(book)) return false;
    // A damaged tail is only reported; the whole records before it remain usable and the load
    // counts as successful.
    if (!book->tail.empty()) message_time("Испорчен файл SPRAV.DAT");
    return true;
}

bool sprav_save(const sprav_book& book) {
    // A copy is encoded, because the book in memory stays in plain text. The tail is added after
    // the encoding since it was never decoded. Clearing dirty is left to the caller.
    std::string bytes = book.text;
    sprav_encode(bytes.data(), (int)bytes.size());
    bytes += book.tail;
    return write_file_whole(DAT_NAME, bytes.data(), bytes.size()) == 1;
}

void sprav_index() {
    // A missing sprav.dat gives an empty index; a damaged tail is no record.
    sprav_book book;
    read_book(&book);
    std::string index;
    for (long i = 0; i < book.records(); i++) {
        const char* rec = book.record(i);
        if (!is_header(rec)) continue;
        char key[6];
        memcpy(key, rec + 1, 6);
        // The key is encoded again for the index, as sprav_index_lookup() hands the decoder to the
        // search.
        sprav_encode(key, 6);
        char number[32];
        // Together with the key an entry takes 6 + 1 + 7 + 2 = 16 bytes. The header at index 41 is
        // written as number 42, right-aligned in seven places.
        snprintf(number, sizeof number, " %7ld\r\n", i + 1);
        index.append(key, 6);
        index += number;
    }
    write_file_whole(IND_NAME, index.data(), index.size());
}

long sprav_index_lookup(const char key[6]) { return key_index_lookup(IND_NAME, key, sprav_decode); }

// Returns the index of the first record after the header. For a header that is the last record
// this equals the number of records: a section without text.
long sprav_find_section(const sprav_book& book, const char key[6]) {
    for (long i = 0; i < book.records(); i++)
        if (header_of(book, i, key)) return i + 1;
    return -1;
}

long sprav_append_section(sprav_book* book, const char key[6]) {
    char header[SPRAV_RECORD];
    memset(header, ' ', SPRAV_RECORD);
    header[0] = '<';
    memcpy(header + 1, key, 6);
    header[7] = '>';
    book->text.append(header, SPRAV_RECORD);
    // Taken between the header and the headings: in a book of 10 records the header gets index 10,
    // start becomes 11 and the headings fill 11..13.
    long start = book->records();
    for (const char* h : headings) {
        std::string line(h);
        // Each heading is brought to exactly one record length; otherwise all records after it
        // would be out of step.
        line.resize(SPRAV_RECORD, ' ');
        book->text += line;
    }
    book->dirty = true;
    return start;
}

void sprav_insert_blank(sprav_book* book, long at) {
    // A position equal to the number of records is allowed and appends at the end. Positions
    // outside are moved to the nearest end, whereas sprav_erase() ignores them.
    at = std::clamp(at, 0L, book->records());
    book->text.insert((size_t)at * SPRAV_RECORD, SPRAV_RECORD, ' ');
    book->dirty = true;
}

void sprav_erase(sprav_book* book, long at) {
    if (at < 0 || at >= book->records()) return;
    book->text.erase((size_t)at * SPRAV_RECORD, SPRAV_RECORD);
    book->dirty = true;
}

// Typed characters change only the page array until page_store() copies it into the book. The
// final position is returned so that the viewer goes on from the same place.
int sprav_edit(sprav_book* book, long start, int pos) {
    show_labels(editor_keys);
    book_line page[SPRAV_PAGE];
    int count = sprav_page_read(*book, start, pos, page);
    auto record_of = [&](int l) { return start + pos + l - 1; };
    auto reread = [&] { count = sprav_page_read(*book, start, pos, page); };
    auto write_back = [&] { sprav_page_write(book, start, pos, count, page); };
    // The cursor gets the addresses of pos and count, and the lambdas use the same variables by
    // reference, so both sides work with one position.
    page_cursor cursor{SPRAV_PAGE, SPRAV_RECORD, SPRAV_RECORD, &pos, &count, write_back, reread, nullptr};
    int& line = cursor.line;
    int& col = cursor.col;
    cursor.redraw_line = [&] {
        mouse_hide_ptr();
        set_color(2);
        draw_line(line - 1, page);
        mouse_show_ptr();
    };
    // A blank record at the cursor line, with the notice while it moves the records.
    auto insert_at_cursor = [&](const char* notice) {
        // The page goes into the book before the records move; afterwards its lines would belong
        // to other record numbers. The single flush then writes the edits and the new record
        // together.
        page_store(book, start, pos, count, page);
        if (notice) message_show(notice);
        sprav_insert_blank(book, record_of(line));
        book_flush(book);
        if (notice) message_hide();
        reread();
    };
    for (;;) {
        uint16_t key = 0;
        int mx, my, click = 0;
        int b = mouse_press(&mx, &my);
        if (b == 0 && bios_key_ready()) key = bios_key_read();
        if (b == 0 && key == 0) {
            set_color(2);
            // The text begins at column 2 and row 4, hence col + 1 and line + 3.
            key = cursor_wait(col + 1, line + 3, cursor.insert ? 2 : 4, page[line - 1][col - 1]);
            // The blink wait takes a left click for Enter: the pointer tells where.
            if (key == KEY_ENTER && mouse_flag == 1) {
                int held;
                mouse_read(&held, &mx, &my);
                if (held & 1) click = 1;
            }
        }
        if (b == 1) click = 1;
        if (b == 2) key = KEY_ESC;
        if (b || click) delay(150);
        if (click) {
            // Replaces the Enter that stood for the click; away from the labels the click only
            // places the cursor.
            key = bar_click(editor_keys, mx, my);
            int row = my / char_h + 1, cc = mx / char_w + 1;
            if (row >= 4 && row <= 22 && cc >= 2 && cc <= 79) {
                line = std::min(row - 3, std::min(count + 1, SPRAV_PAGE));
                col = cc - 1;
            }
        }
        if (key == 0) continue;
        if (key == KEY_ESC) break;
        char* text = page[line - 1];
        uint8_t ch = (uint8_t)(key & 0xFF);
        if (cursor.key(key, text)) continue;
        switch (key) {
            case KEY_F2:
                // The line below the text has no record yet, so neither inserting nor deleting
                // applies to it.
                if (line > count) break;
                press(editor_keys, key);
                insert_at_cursor("Вставка строки");
                break;
            case KEY_F3:
                if (line > count) break;
                press(editor_keys, key);
                if (message_box("Удалить строку?", 2, button_list + 1) != 2) break;
                page_store(book, start, pos, count, page);
                message_show("Удаление строки");
                sprav_erase(book, record_of(line));
                book_flush(book);
                message_hide();
                reread();
                break;
            default:
                // Enter, F1 and the other keys without a printable character do nothing.
                if (ch < 0x20) break;
                // Typing below the last line first inserts a blank record there, ahead of the next
                // header. The page is read again, so count includes the new line before the
                // character is put in.
                if (line == count + 1) {
                    insert_at_cursor(nullptr);
                    text = page[line - 1];
                }
                line_put_char(text, SPRAV_RECORD, col, (char)ch, cursor.insert);
                cursor.redraw_line();
                if (++col > SPRAV_RECORD) {
                    col = 1;
                    cursor.down();
                }
                break;
        }
    }
    press(editor_keys, KEY_ESC);
    write_back();
    return pos;
}

void sprav_view(const char key[6], const char* title) {
    color_note colors;
    // The colours noted here are restored on every way out of this function, the error returns
    // included.
    note_colors(&colors);
    viewer_screen(title);
    if (!file_exists(IND_NAME)) sprav_index();
    // A missing book is created empty; find_or_append() then adds the section with its headings.
    if (!file_exists(DAT_NAME) && !write_file_whole(DAT_NAME, "", 0)) {
        error_box("Не могу открыть файл SPRAV.DAT!");
        restore_colors(&colors);
        return;
    }
    sprav_book book;
    long start = -1;
    if (!sprav_load(&book))
        error_box("Не могу открыть файл SPRAV.DAT!");
    else
        start = find_or_append(&book, key);
    if (start < 0) {
        restore_colors(&colors);
        return;
    }
    book_line page[SPRAV_PAGE];
    int pos = 0;
    int count = sprav_page_read(book, start, pos, page);
    for (;;) {
        uint16_t key_word = bios_key_ready() ? bios_key_read() : 0;
        int mx, my;
        int b = mouse_press(&mx, &my);
        if (b == 1) {
            uint16_t k = bar_click(viewer_keys, mx, my);
            if (k) key_word = k;
        } else if (b == 2) {
            key_word = KEY_ESC;
        }
        if (key_word == KEY_ESC) {
            press(viewer_keys, key_word);
            break;
        }
        int moved = pos;
        switch (key_word) {
            case KEY_UP: pos = std::max(0, pos - 1); break;
            case KEY_PGUP:
                press(viewer_keys, key_word);
                pos = std::max(0, pos - SPRAV_PAGE);
                break;
            case KEY_DOWN:
                // A page that is not full already shows the end of the section, so there is
                // nothing to move down to.
                if (count == SPRAV_PAGE) pos++;
                break;
            case KEY_PGDN:
                press(viewer_keys, key_word);
                if (count == SPRAV_PAGE) pos += SPRAV_PAGE;
                break;
            case KEY_F2:
                pos = sprav_edit(&book, start, pos);
                // Records may have moved: the next opening rebuilds the index.
                dos_remove(IND_NAME);
                // Read again from the file, so the viewer goes on with what was really saved.
                // start remains valid, because the editor works only on records from start on.
                if (!sprav_load(&book)) {
                    error_box("Не могу открыть файл SPRAV.DAT!");
                    restore_colors(&colors);
                    return;
                }
                show_labels(viewer_keys);
                // pos is never negative, so -1 forces the page to be read and drawn even when the
                // editor returns the same position.
                moved = -1;
                break;
            default: break;
        }
        if (pos != moved) count = sprav_page_read(book, start, pos, page);
        // Waits only after a pass without key or button; otherwise the loop looks for further
        // input at once.
        if (key_word == 0 && b == 0) wait_input();
    }
    restore_colors(&colors);
}

void alt_lines() {
    int16_t element = param[P_ELEMENT];
    if (element < 0 || element > 69) {
        message_time("Не выбран элемент!");
        return;
    }
    // The data directory is remembered, since the book is opened by bare name in the program's
    // directory; after the viewer closes the program changes back.
    std::string here = dos_getcwd();
    if (!change_dir(start_dir)) {
        error_box("Не могу перейти в каталог программы!");
        return;
    }
    char key[6];
    sprav_key(element, key);
    char title[80];
    snprintf(title, sizeof title, "АЛЬТЕРНАТИВНЫЕ СПЕКТРАЛЬНЫЕ ЛИНИИ ПО ЭЛЕМЕНТУ %s", element_table[element]);
    sprav_view(key, title);
    if (dos_chdir(here.c_str()) != 0) error_box("Не могу вернуться в каталог данных!");
}
