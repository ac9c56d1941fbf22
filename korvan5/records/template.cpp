// The protocol template editor.
#include "records/template.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/state.h"
#include "toolkit.h"

namespace {

using lines_t = char (*)[TEMPLATE_WIDTH + 1];

// Each line is kept at full width, padded with spaces and ended by a NUL. The editing code moves
// and fills the characters and leaves the NUL in place.
void blank_lines(lines_t lines) {
    for (int i = 0; i < TEMPLATE_LINES; i++) {
        memset(lines[i], ' ', TEMPLATE_WIDTH);
        lines[i][TEMPLATE_WIDTH] = 0;
    }
}

}  // namespace

// Any kind other than 2 gets the template for a series of samples.
const char* template_file(int kind) { return kind == 2 ? "forma1.dat" : "forma.dat"; }

// The lines are blanked first, so a file that cannot be opened gives false and an empty template
// that can still be edited. Text past the last template line is dropped and the result is still
// true.
bool load_template(const char* path, lines_t lines) {
    blank_lines(lines);
    FILE* f = dos_fopen(path, "rb");
    if (!f) return false;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
    fclose(f);
    int line = 0, col = 0;
    for (size_t i = 0; i < text.size() && line < TEMPLATE_LINES; i++) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;  // CR LF is one line end
        if (c == '\n') {
            line++, col = 0;
            continue;
        }
        if (col == TEMPLATE_WIDTH) {
            // A longer line goes on in the next one; a line of exactly 80
            // characters keeps its own line end.
            line++, col = 0;
            if (line == TEMPLATE_LINES) break;
        }
        // A tab or a lone CR becomes one space. The cast keeps Cyrillic bytes above 127, which
        // would count as negative where char is signed and be blanked.
        lines[line][col++] = (unsigned char)c < 32 ? ' ' : c;
    }
    return true;
}

// Blank lines at the end and spaces at the end of a line are not written, while blank lines
// between texts stay as bare line ends. A wholly blank template gives an empty file.
bool save_template(const char* path, lines_t lines) {
    int last = -1;
    for (int i = 0; i < TEMPLATE_LINES; i++)
        for (int c = 0; c < TEMPLATE_WIDTH; c++)
            if ((unsigned char)lines[i][c] > 32) last = i;
    std::string out;
    for (int i = 0; i <= last; i++) {
        int end = TEMPLATE_WIDTH;
        while (end > 0 && lines[i][end - 1] == ' ') end--;
        out.append(lines[i], (size_t)end);
        out += "\r\n";  // a DOS text file, as the old machine reads and writes it
    }
    return pc_replace_file(dos_path(path).c_str(), out.data(), out.size());
}

// Waits for a key or a mouse button and returns the key code, 1 to 3 for a button, or 0 when the
// time runs out. The BIOS clock ticks about 18.2 times a second, so 0.5 s is 9.1, cut to 9 ticks.
// A button also leaves its position in mouse_x and mouse_y for mouse_key.
uint16_t wait_key_time(float seconds) {
    uint32_t end = bios_ticks() + (uint32_t)std::trunc(seconds * 18.2);
    while (bios_ticks() <= end) {
        if (bios_key_ready()) return bios_key_read();
        if (mouse_flag == 1) {
            int x, y;
            int b = mouse_press(&x, &y);
            mouse_x = (int16_t)x, mouse_y = (int16_t)y;
            if (b == 1) return 1;
            if (b == 2) return 2;
            if (b == 4) return 3;
        }
        wait_input();
    }
    return 0;
}

namespace {

const bar_label labels[] = {{2, 25, "F1-помощь", KEY_F1},
                            {13, 25, "F2-дата", KEY_F2},
                            {22, 25, "F3-таблица результатов", KEY_F3},
                            {46, 25, "F4-обьект анализа", KEY_F4},
                            {65, 25, "Esc-выход", KEY_ESC}};
const key_bar keys = make_bar(labels, click_rule::cells, key_label_slot);

struct editor_state {
    char lines[TEMPLATE_LINES][TEMPLATE_WIDTH + 1];
    int col = 1, line = 1;
    bool insert = false, changed = false;
};

void show_line(editor_state& e, int line) {
    set_color(2);
    out_text(1, line + 1, e.lines[line - 1]);
}

// Repaints the character under the cursor, which also wipes the cursor bar.
void show_char(editor_state& e) {
    char c[2] = {e.lines[e.line - 1][e.col - 1], 0};
    set_color(2);
    out_text(e.col, e.line + 1, c);
}

void draw_cursor(editor_state& e) {
    if (!graph_mode) return;
    mouse_hide_ptr();
    int x1 = (e.col - 1) * char_w, x2 = e.col * char_w - 1;
    int bottom = (e.line + 1) * char_h - 1;
    int h = e.insert ? 2 : 4;
    for (int y = bottom - h + 1; y <= bottom; y++) line(x1, y, x2, y);
    mouse_show_ptr();
}

void press(uint16_t key) { bar_press(keys, key); }

// After the last column it goes to the next line; on the last line it returns to column 1 of the
// same line.
void advance(editor_state& e) {
    if (e.col < TEMPLATE_WIDTH) {
        e.col++;
    } else if (e.line < TEMPLATE_LINES) {
        e.col = 1;
        e.line++;
    } else {
        e.col = 1;
    }
}

void type_char(editor_state& e, char c) {
    char* l = e.lines[e.line - 1];
    // The rest of the line moves right and its last character is lost. The count stops short of
    // the NUL, and in the last column it is 0.
    if (e.insert) memmove(l + e.col, l + e.col - 1, (size_t)(TEMPLATE_WIDTH - e.col));
    l[e.col - 1] = c;
    show_line(e, e.line);
    advance(e);
    e.changed = true;
}

int first_text(const char* l) {
    for (int c = 0; c < TEMPLATE_WIDTH; c++)
        if (l[c] != ' ') return c + 1;
    return 1;
}

// Gives the column of the last character itself, not the one after it; a blank line gives 1.
int last_text(const char* l) {
    for (int c = TEMPLATE_WIDTH; c >= 1; c--)
        if (l[c - 1] != ' ') return c;
    return 1;
}

void show_all(editor_state& e) {
    for (int i = 1; i <= TEMPLATE_LINES; i++) show_line(e, i);
}

// One key; false on Esc.
bool edit_key(editor_state& e, uint16_t key) {
    char* l = e.lines[e.line - 1];
    switch (key) {
        case KEY_ESC: return false;
        case KEY_INS: e.insert = !e.insert; break;
        case KEY_F1:
            press(key);
            help("edit  ");
            break;
        // The marks are typed like any character, so they follow insert mode and move the cursor.
        case KEY_F2: press(key), type_char(e, '^'); break;
        case KEY_F4: press(key), type_char(e, '~'); break;
        case KEY_F3:
            press(key);
            // This mark goes to column 1 wherever the cursor is, replacing what stood there even
            // in insert mode; the cursor ends in column 2.
            l[0] = '@';
            show_line(e, e.line);
            e.col = 1;
            advance(e);
            e.changed = true;
            break;
        case KEY_F8:
            // Deletes the current line by moving the later ones up. On the last line nothing moves
            // and the line is only blanked.
            memmove(e.lines[e.line - 1], e.lines[e.line], sizeof e.lines[0] * (size_t)(TEMPLATE_LINES - e.line));
            memset(e.lines[TEMPLATE_LINES - 1], ' ', TEMPLATE_WIDTH);
            show_all(e);
            e.changed = true;
            break;
        case KEY_ENTER: {
            if (e.line >= TEMPLATE_LINES) break;
            // Makes room below the cursor line before it is split, and the last line of the
            // template drops out. The ranges overlap, hence memmove.
            memmove(e.lines[e.line + 1], e.lines[e.line], sizeof e.lines[0] * (size_t)(TEMPLATE_LINES - e.line - 1));
            char* next = e.lines[e.line];
            memset(next, ' ', TEMPLATE_WIDTH);
            // The tail is copied before it is blanked in the old line. With the cursor in column 5
            // of 80, 76 characters move down and 4 stay.
            memcpy(next, l + e.col - 1, (size_t)(TEMPLATE_WIDTH - e.col + 1));
            memset(l + e.col - 1, ' ', (size_t)(TEMPLATE_WIDTH - e.col + 1));
            e.line++;
            e.col = 1;
            show_all(e);
            e.changed = true;
            break;
        }
        case KEY_BACKSPACE:
            // Lines are not joined: in column 1 the key does nothing.
            if (e.col == 1) break;
            if (e.insert) {
                memmove(l + e.col - 2, l + e.col - 1, (size_t)(TEMPLATE_WIDTH - e.col + 1));
                l[TEMPLATE_WIDTH - 1] = ' ';
            } else {
                // When overwriting, the character is blanked and the rest of the line keeps its
                // place.
                l[e.col - 2] = ' ';
            }
            e.col--;
            show_line(e, e.line);
            e.changed = true;
            break;
        case KEY_DEL:
            memmove(l + e.col - 1, l + e.col, (size_t)(TEMPLATE_WIDTH - e.col));
            l[TEMPLATE_WIDTH - 1] = ' ';
            show_line(e, e.line);
            e.changed = true;
            break;
        case KEY_UP: if (e.line > 1) e.line--; break;
        case KEY_DOWN: if (e.line < TEMPLATE_LINES) e.line++; break;
        case KEY_LEFT: if (e.col > 1) e.col--; break;
        case KEY_RIGHT: if (e.col < TEMPLATE_WIDTH) e.col++; break;
        case KEY_HOME: e.col = first_text(l); break;
        case KEY_END: e.col = last_text(l); break;
        case KEY_PGUP: e.col = 1, e.line = 1; break;
        case KEY_PGDN: e.col = TEMPLATE_WIDTH, e.line = TEMPLATE_LINES; break;
        default:
            // Keys without a character have a zero low byte and are ignored.
            if (key & 0xFF) type_char(e, (char)(key & 0xFF));
            break;
    }
    return true;
}

// A mouse button as the editor's key: a click in the text moves the cursor.
uint16_t mouse_key(editor_state& e, uint16_t button) {
    if (button == 2) return KEY_ESC;
    if (button == 3) return KEY_F1;
    // Pixels to cells counted from 1: x 17 with characters 8 wide is column 3.
    int col = mouse_x / char_w + 1, row = mouse_y / char_h + 1;
    if (row >= 2 && row <= 24) {
        e.col = col < 1 ? 1 : col > TEMPLATE_WIDTH ? TEMPLATE_WIDTH : col;
        e.line = row - 1;
        // The cursor has already been moved, so 0 tells the loop that no key is left to handle.
        return 0;
    }
    uint16_t key = bar_click_cell(keys, col, row);
    if (key) delay(150);
    return key;
}

}  // namespace

void forma_edit(int kind) {
    editor_state e;
    mouse_hide_ptr();
    set_color(2);
    clear_window(1, 2, 80, 24);
    set_color(17);
    clear_window(1, 1, 80, 1);
    clear_window(1, 25, 80, 25);
    bar_draw(keys);
    set_color(18);
    out_text(20, 1, kind == 2 ? "Заготовка для протокола анализа пробы" : "Заготовка для протокола потока проб");
    const char* file = template_file(kind);
    load_template(file, e.lines);
    show_all(e);
    mouse_show_ptr();
    for (;;) {
        set_color(2);
        draw_cursor(e);
        uint16_t key = wait_key_time(0.5f);
        // Wipes the cursor before the key is handled, since the key may move it and leave the bar
        // behind. With the second wait it also makes the cursor blink, half a second on and half a
        // second off.
        show_char(e);
        if (key == 0) key = wait_key_time(0.5f);
        if (key == 0) continue;
        // Values up to 3 are mouse buttons, not keys.
        if (key <= 3) key = mouse_key(e, key);
        if (key == 0) continue;
        if (!edit_key(e, key)) break;
    }
    press(KEY_ESC);
    // Asks only after a change, and only the second button saves.
    if (e.changed && message_box(msg_table[11], 2, button_list + 1) == 2) {
        if (!save_template(file, e.lines)) message_box(msg_table[19], 1, button_list);
    }
}
