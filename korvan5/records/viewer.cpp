// The text viewer: a whole file in a full-screen window of 8-pixel rows,
// paged, scrolled, shifted sideways and printed again on request.
#include "records/viewer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/state.h"
#include "toolkit.h"

namespace {

// Rows of the viewer while it is open: title, text rows, key hints.
int viewer_rows() { return graph_mode ? getmaxy() / char_h : 25; }

// The viewer's rows in graphics are as high as the font.
int16_t viewer_cell_height() { return graph_mode ? (int16_t)textheight("A") : char_h; }

// The file as a DOS program reads it in text mode: CR LF becomes LF.
bool load_text(const char* path, std::vector<char>* text) {
    FILE* f = dos_fopen(path, "rb");
    if (!f) return false;
    // A CR is held back until the next byte shows whether it belongs to a CR LF pair. Only a CR
    // directly before LF is dropped: CR CR LF gives CR LF.
    int c, held = -1;
    while ((c = fgetc(f)) != EOF) {
        if (held == '\r' && c != '\n') text->push_back('\r');
        held = -1;
        if (c == '\r') {
            held = c;
            continue;
        }
        text->push_back((char)c);
    }
    // A CR that ends the file has no following byte to release it, so it is added here.
    if (held == '\r') text->push_back('\r');
    fclose(f);
    return true;
}

// The file printed again, in the cells of the screens around the viewer.
void print_again(const char* path, int16_t normal_height) {
    // The height is put back for the printing, since F2 calls this while the viewer's own cell
    // height is in force.
    cell_height_scope normal(normal_height);
    mouse_hide_ptr();
    printer_ok = 1;
    int mode;
    if (print_mode) {
        printer_init_text();
        mode = 0;
    } else {
        printer_init_graph();
        mode = 1;
    }
    if (FILE* f = dos_fopen(path, "rb")) {
        char line[300];
        while (fgets(line, sizeof line, f)) {
            size_t n = strlen(line);
            while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) line[--n] = 0;
            print_line(mode, printer_stream(), line);
        }
        fclose(f);
    }
    mouse_show_ptr();
}

}  // namespace

// Steps one character at a time, tests the character landed on, and stops just after the n-th line
// feed found. Going back from a line start, the first line feed met is the one ending the previous
// line, so -n moves up n - 1 lines. In "a\nb\nc\n" from position 6, n = -2 finds the line feeds at
// 5 and 3 and stops at 4, the start of "c". If the line feeds run out, the position stays at 0 or
// at length.
void text_skip_lines(int32_t* position, int n, int32_t length, const char* text) {
    int step = n < 0 ? -1 : 1;
    int want = n < 0 ? -n : n;
    int seen = 0;
    if (want == 0) return;
    for (;;) {
        int32_t next = *position + step;
        if (next < 0 || next > length) return;
        *position = next;
        if (next < length && text[next] == '\n' && ++seen == want) {
            if (*position + 1 <= length) (*position)++;
            return;
        }
    }
}

// Fills rows 2 to rows - 1, that is rows - 2 lines, and leaves *position at the first line not
// drawn. view_file counts back from there to scroll.
void text_page(const char* text, int32_t* position, int32_t length, int offset) {
    int rows = viewer_rows();
    set_color(2);
    mouse_hide_ptr();
    clear_window(1, 2, 80, rows - 1);
    for (int row = 2; row <= rows - 1 && *position < length; row++) {
        char line[81];
        int shown = 0, skipped = 0;
        while (*position < length && text[*position] != '\n') {
            char c = text[*position];
            (*position)++;
            // Characters left of the offset are consumed without being shown, and those past 79
            // columns are dropped, so a long line still takes one row. The line counts used for
            // scrolling depend on this.
            if (skipped < offset) {
                skipped++;
                continue;
            }
            if (shown < 79) line[shown++] = c;
        }
        if (*position < length) (*position)++;  // the line feed
        line[shown] = 0;
        if (shown) out_text(1, row, line);
    }
    mouse_show_ptr();
}

void view_file(const char* path, const char* title) {
    std::vector<char> text;
    if (!load_text(path, &text)) {
        message_box("Не могу открыть временный файл!", 1, button_list);
        return;
    }
    // The length is taken before the closing zero is added, so the zero is not counted as text.
    const int32_t length = (int32_t)text.size();
    text.push_back(0);
    // Saved before the viewer's height takes over, because help and printing need the height of
    // the surrounding screens.
    const int16_t normal_height = char_h;
    cell_height_scope viewer_rows_height(viewer_cell_height());
    const int rows = viewer_rows();
    mouse_hide_ptr();
    set_color(17);
    clear_window(1, 1, 80, 25);
    set_color(2);
    clear_window(1, 2, 80, rows - 1);
    set_color(17);
    clear_window(1, 1, 80, 1);
    clear_window(1, rows, 80, rows);
    set_color(18);
    out_text(40 - (int)strlen(title) / 2, 1, title);
    // Plain hints on the last row in the slot in force; PgUp and PgDn share one.
    const int16_t last = (int16_t)rows;
    // The shared label carries key 0; the two entries without text hold its keys, PgUp on columns
    // 13 to 16 and PgDn on 18 to 32.
    const bar_label hint_labels[] = {
        {2, last, "F1-помощь", KEY_F1, 2, 11},    {13, last, "PgUp/PgDn-листание", 0},
        {13, last, nullptr, KEY_PGUP, 13, 16},    {13, last, nullptr, KEY_PGDN, 18, 32},
        {33, last, "F2-печать", KEY_F2},          {44, last, "Esc-выход", KEY_ESC},
    };
    key_bar hints = make_bar(hint_labels, click_rule::inside);
    hints.plain = true;
    bar_draw(hints);
    mouse_show_ptr();
    int32_t position = 0;
    int offset = 0;
    text_page(text.data(), &position, length, offset);
    int held_before = 0;
    for (;;) {
        uint16_t key = 0;
        if (bios_key_ready()) key = bios_key_read();
        if (!key && mouse_flag == 1) {
            int b = 0, x = 0, y = 0;
            mouse_read(&b, &x, &y);
            mouse_x = (int16_t)x, mouse_y = (int16_t)y, mouse_buttons = (int16_t)b;
            // A press is fresh when the button state differs from the last mouse reading, so a
            // held button counts once for the hints, help and Esc.
            bool fresh = b != held_before;
            held_before = b;
            uint16_t k = 0;
            if (b == 1) {
                // The scroll zones act while the button is held; the key row
                // only on a press.
                if (y < 5 * char_h) k = KEY_UP;
                // Later tests win where zones overlap: the left edge beats Up in the top corner,
                // and Down beats both sides at the bottom.
                if (x < 2 * char_w) k = KEY_LEFT;
                if (x > 79 * char_w) k = KEY_RIGHT;
                if ((rows - 5) * char_h < y && y < rows * char_h) k = KEY_DOWN;
                uint16_t hint = bar_click(hints, x, y);
                // The hint row lies inside the Down zone, so a held hint must give 0 here or the
                // text would scroll.
                if (hint) k = fresh ? hint : 0;
            } else if (b == 4 && fresh) {
                k = KEY_F1;
            } else if (b == 2 && fresh) {
                k = KEY_ESC;
            }
            key = k;
        }
        if (!key) {
            wait_input();
            continue;
        }
        if (key == KEY_ESC) break;
        switch (key) {
            case KEY_F1:
                mouse_hide_ptr();
                {
                    cell_height_scope normal(normal_height);
                    help("view  ");
                }
                mouse_show_ptr();
                break;
            case KEY_PGDN:
                // The position is already at the next page. At the end of the text a further call
                // would clear the window and draw nothing.
                if (position < length) text_page(text.data(), &position, length, offset);
                break;
            case KEY_UP:
                // With 25 rows a full page has 23 lines; -25 goes up 24 of them, one above the old
                // top.
                text_skip_lines(&position, -rows, length, text.data());
                text_page(text.data(), &position, length, offset);
                break;
            case KEY_PGUP:
                // Here -47 goes up 46 lines, two pages of 23, to the top of the previous page.
                text_skip_lines(&position, 3 - 2 * rows, length, text.data());
                text_page(text.data(), &position, length, offset);
                break;
            case KEY_DOWN:
                // Here -23 goes up 22 lines, so the page starts one line lower.
                text_skip_lines(&position, 2 - rows, length, text.data());
                text_page(text.data(), &position, length, offset);
                break;
            case KEY_RIGHT:
            case KEY_LEFT:
            case KEY_HOME:
                // Here -24 goes up 23 lines, back to the same top, and the page is redrawn with
                // the new offset.
                text_skip_lines(&position, 1 - rows, length, text.data());
                if (key == KEY_RIGHT) offset++;
                if (key == KEY_LEFT && offset > 0) offset--;
                if (key == KEY_HOME) offset = 0;
                text_page(text.data(), &position, length, offset);
                break;
            // Printing reads the file from disk again, so it must exist until the viewer closes.
            case KEY_F2: print_again(path, normal_height); break;
            default: break;
        }
    }
    mouse_hide_ptr();
}

void close_report(FILE* out, const char* title) {
    if (!out) return;
    // Closing comes first so that buffered output is in the file before the viewer reads it; the
    // printer's stream stays open.
    if (out != printer_stream()) fclose(out);
    if (output_kind == OUTPUT_PREVIEW) {
        view_file("preview.dtk", title);
        dos_remove("preview.dtk");
    }
}
