// Notices, buttons, message boxes and menus.
#include "messages.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "boxes.h"
#include "colors.h"
#include "fields.h"
#include "help.h"
#include "keys.h"
#include "screen.h"

// Draws notices, raised labels, message boxes and menus over the current screen. A box saves its
// area, shadow included, before drawing and restores the same coordinates on closing. Labels go
// through button_out, which falls back to plain text unless graphics mode and button_3D are both
// on. The message box and the menus number their choices from 1 and repaint labels only when the
// selection differs from the one drawn. The standing notice and the progress box keep their saved
// areas in file variables, so one of each can be open at a time.
const char* button_list[3] = {"ENTER для продолжения", "Нет", "Да "};
int16_t message_on = 0;

namespace {
saved_window notice_rec;
color_note notice_colors;
int notice_len = 0;

bool raised() { return graph_mode && button_3D; }

// Whether the mouse would be over a button drawn at the cells (rule of out_text_px).
bool pointer_over(int x, int y, int n) {
    // x and y are the pixel corner of the label, n its length in characters. The zone reaches
    // almost two rows above the label and one column to its left: with 8x16 cells and a corner at
    // 72, 64 it takes my from 33 to 79 and mx from 64.
    if (!mouse_flag) return false;
    int b, mx, my;
    mouse_position(&b, &mx, &my);
    return y - 2 * char_h < my && my < y + char_h && x - char_w <= mx && mx < x + n * char_w;
}

void shadow_text(int col, int row, const char* text) {
    // Raised labels are drawn by pixel position, so their characters and colour slot are entered
    // in the cell shadow here. Cells outside 80 by 25 are skipped.
    for (int i = 0; text[i]; i++)
        if (col + i >= 1 && col + i <= 80 && row >= 1 && row <= 25)
            cell_shadow_put(col + i, row, (uint8_t)text[i], (uint8_t)color_slot);
}

void draw_notice(const char* text, saved_window* rec, color_note* colors) {
    int L = (int)strlen(text);
    // The frame is L + 2 columns wide and the saved area three more, for the shadow. L = 20 gives
    // x = 28, a frame over columns 28 to 49 and a saved area up to 52. Up to 74 characters keep x
    // at 1 or more.
    int x = (76 - L) / 2;
    note_colors(colors);
    save_window(x, 11, x + L + 4, 15, rec);
    set_color(7);
    clear_window(x, 11, x + L + 1, 13);
    window_shadow(x, 11, x + L + 1, 13);
    frame_single(x, 11, x + L + 1, 13);
    out_text(x + 1, 12, text);
    restore_colors(colors);
}

void close_notice(int L, saved_window* rec, const color_note* colors) {
    // x is worked out again from L, so L must be the length the notice was drawn with;
    // message_show keeps it in notice_len for this.
    int x = (76 - L) / 2;
    restore_window(x, 11, x + L + 4, 15, rec);
    restore_colors(colors);
}

// Slot for an unselected label, with the solid face of raised buttons.
void label_colors(int slot, int raised_fill_entry) {
    set_color(slot);
    // A negative entry leaves the fill that set_color chose; menu_v2 passes -1 for this.
    if (raised() && raised_fill_entry >= 0) setfillstyle(SOLID_FILL, color_table.g[raised_fill_entry]);
}
}  // namespace

// When set, receives the text of message_show and message_time before anything is drawn. Message
// boxes and menus do not call it.
void (*notice_hook)(const char* text) = nullptr;

void message_show(const char* text) {
    if (notice_hook) notice_hook(text);
    mouse_hide_ptr();
    // The old notice must go first: notice_rec holds one background, and saving over it would lose
    // what the old notice covers.
    if (message_on) message_hide();
    notice_len = (int)strlen(text);
    draw_notice(text, &notice_rec, &notice_colors);
    message_on = 1;
    mouse_show_ptr();
}

namespace {
saved_window progress_rec;
bool progress_on = false;
}  // namespace

void progress_box_open(const char* text) {
    // progress_rec is a single save area too, so an open box is closed before the area is saved
    // again. The frame is fixed at columns 23 and 51, which leaves 27 characters for the text.
    if (progress_on) progress_box_close();
    color_note colors;
    note_colors(&colors);
    mouse_hide_ptr();
    save_window(23, 9, 53, 13, &progress_rec);
    set_color(7);
    clear_window(23, 9, 51, 11);
    frame_double(23, 9, 51, 11);
    window_shadow(23, 9, 51, 11);
    out_text(24, 10, text);
    mouse_show_ptr();
    restore_colors(&colors);
    progress_on = true;
}

void progress_box_close() {
    if (!progress_on) return;
    mouse_hide_ptr();
    restore_window(23, 9, 53, 13, &progress_rec);
    mouse_show_ptr();
    progress_on = false;
}

void message_hide() {
    if (!message_on) return;
    mouse_hide_ptr();
    close_notice(notice_len, &notice_rec, &notice_colors);
    message_on = 0;
    mouse_show_ptr();
}

void message_time(const char* text) {
    if (notice_hook) notice_hook(text);
    mouse_hide_ptr();
    // Closes a standing notice for good; it is not shown again afterwards. The timed notice uses
    // local save areas and blocks for a second without reading input.
    if (message_on) message_hide();
    saved_window rec;
    color_note colors;
    draw_notice(text, &rec, &colors);
    delay(1000);
    close_notice((int)strlen(text), &rec, &colors);
    mouse_show_ptr();
}

namespace {
// A raised label's rectangle: its cells, with three pixels more on the right.
struct button_geometry {
    int left, top, right, bottom;
    bool pointer_hidden;
};

// Computes the rectangle and hides the pointer when it lies over it.
button_geometry button_begin(int col, int row, int len) {
    button_geometry g;
    g.left = (col - 1) * char_w;
    g.top = (row - 1) * char_h;
    // The right edge runs past the last cell: 5 characters at column 10 with 8-pixel cells span
    // pixels 72 to 115, while the cells end at 111. Labels side by side need a free column between
    // them.
    g.right = (col + len - 1) * char_w + 3;
    g.bottom = row * char_h - 1;
    g.pointer_hidden = pointer_over(g.left, g.top, len);
    if (g.pointer_hidden) mouse_hide_ptr();
    return g;
}

void button_end(const button_geometry& g, int col, int row, const char* text, int color) {
    // The edge lines changed the drawing colour, so the caller's is put back before the text is
    // entered. The pointer is shown only if button_begin hid it, which keeps hides and shows
    // paired.
    setcolor(color);
    shadow_text(col, row, text);
    if (g.pointer_hidden) mouse_show_ptr();
}
}  // namespace

void button_out(int col, int row, const char* text) {
    if (!raised()) {
        out_text(col, row, text);
        return;
    }
    int color = getcolor();
    button_geometry g = button_begin(col, row, (int)strlen(text));
    // The face takes the current fill style, so callers choose it before the call. Colour 8 on the
    // right and bottom with 7 on the left and top makes the label stand out; button_pressed puts 8
    // on the left and top instead.
    bar(g.left + 2, g.top + 2, g.right - 2, g.bottom - 2);
    out_text_px(g.left + 2, g.top + round_long((g.bottom - g.top - textheight("A") + 1) / 2.0f), text);
    setcolor(0);
    rectangle(g.left, g.top, g.right, g.bottom);
    setcolor(8);
    line(g.right - 1, g.top + 2, g.right - 1, g.bottom - 1);
    line(g.left + 2, g.bottom - 1, g.right - 1, g.bottom - 1);
    setcolor(7);
    line(g.left + 1, g.top + 1, g.right - 1, g.top + 1);
    line(g.left + 1, g.top + 1, g.left + 1, g.bottom - 1);
    button_end(g, col, row, text, color);
}

void button_pressed(int col, int row, const char* text) {
    if (!raised()) {
        out_text(col, row, text);
        return;
    }
    int color = getcolor();
    button_geometry g = button_begin(col, row, (int)strlen(text));
    bar(g.left + 1, g.top + 1, g.right - 1, g.bottom - 1);
    // The text sits one pixel further right and down than in button_out, so it seems to move with
    // the press: with 16-pixel rows and 8-pixel text the offsets are 3 and 5 instead of 2 and 4.
    out_text_px(g.left + 3, g.top + round_long((char_h - textheight("A")) / 2.0f) + 1, text);
    setcolor(0);
    rectangle(g.left, g.top, g.right, g.bottom);
    setcolor(8);
    line(g.left + 1, g.top + 1, g.right - 1, g.top + 1);
    line(g.left + 1, g.top + 1, g.left + 1, g.bottom - 1);
    button_end(g, col, row, text, color);
}

void button_press(int col, int row, const char* text) {
    // Without raised buttons there is no drawing, sound or delay. Otherwise the call blocks for
    // about 150 ms and leaves the label raised in the current colours.
    if (!raised()) return;
    button_pressed(col, row, text);
    sound(20);
    delay(50);
    nosound();
    delay(100);
    button_out(col, row, text);
}

int message_box(const char* text, int n, const char* const* labels) {
    // Must come before the colours are noted and the area saved: hiding a notice later would put
    // its old background back over this box, and hiding it also changes the colours.
    if (message_on) message_hide();
    int lmax = 0;
    for (int i = 0; i < n; i++) lmax = std::max(lmax, (int)strlen(labels[i]));
    int W = std::max((int)strlen(text), lmax);
    // Labels are centred as a block under the text. A text of 14 and two labels of 3 give W = 14,
    // offset = 5, x = 31 and y = 10: text in row 11 from column 32, labels in rows 12 and 13 from
    // column 37.
    int offset = (W - lmax) / 2;
    int x = (76 - W) / 2, y = (22 - n) / 2;
    color_note colors;
    note_colors(&colors);
    set_color(7);
    saved_window rec;
    save_window(x, y, x + W + 4, y + n + 4, &rec);
    clear_window(x, y, x + W + 1, y + n + 2);
    window_shadow(x, y, x + W + 1, y + n + 2);
    if (raised()) setfillstyle(SOLID_FILL, color_table.g[30]);
    frame_single(x, y, x + W + 1, y + n + 2);
    button_out(x + 1, y + 1, text);
    for (int i = 1; i <= n; i++) button_out(x + offset + 1, y + 1 + i, labels[i - 1]);
    mouse_show_ptr();
    // drawn = 0 means no label is highlighted yet, so the first pass paints label 1 as selected.
    int s = 1, drawn = 0;
    uint16_t key = 0;
    do {
        if (s != drawn) {
            mouse_hide_ptr();
            if (drawn) {
                label_colors(7, 30);
                button_out(x + offset + 1, y + 1 + drawn, labels[drawn - 1]);
            }
            set_color(8);
            button_out(x + offset + 1, y + 1 + s, labels[s - 1]);
            drawn = s;
            mouse_show_ptr();
        }
        key = bios_key_ready() ? bios_key_read() : 0;
        int mx, my;
        int b = mouse_press(&mx, &my);
        if (b == 1) {
            for (int i = 1; i <= n; i++) {
                int len = (int)strlen(labels[i - 1]);
                bool on = graph_mode ? (y + i) * char_h < my && my < (y + i + 1) * char_h &&
                                           (x + offset) * char_w < mx && mx < (x + offset + len) * char_w
                                     : my == y + i + 1 && x + offset < mx && mx < x + offset + len + 1;
                if (on) {
                    s = i;
                    key = KEY_ENTER;
                }
            }
            // Tested after the labels so that the help zone wins where both match.
            if (in_help_zone(mx, my)) key = KEY_F1;
        } else if (b == 4) {
            key = KEY_F1;
        }
        switch (key) {
            case KEY_F1:
                mouse_hide_ptr();
                // Help may open a message box of its own; this one's saved area and colours are
                // locals, so the calls can nest.
                help(" alert");
                mouse_show_ptr();
                key = 0;
                break;
            case KEY_UP: s = s > 1 ? s - 1 : n; break;
            case KEY_DOWN: s = s < n ? s + 1 : 1; break;
            case KEY_HOME: s = 1; break;
            case KEY_END: s = n; break;
            default: break;
        }
        // Idles only when the pass brought neither key nor click. Esc and the right button have no
        // case above, so the box ends only with Enter or a click on a label.
        if (key == 0 && b == 0) wait_input();
    } while (key != KEY_ENTER);
    mouse_hide_ptr();
    if (s != drawn) {
        // A click chose a label that is not yet shown as selected.
        if (drawn) {
            label_colors(7, 30);
            button_out(x + offset + 1, y + 1 + drawn, labels[drawn - 1]);
        }
        set_color(8);
        button_out(x + offset + 1, y + 1 + s, labels[s - 1]);
    }
    button_press(x + offset + 1, y + 1 + s, labels[s - 1]);
    restore_window(x, y, x + W + 4, y + n + 4, &rec);
    restore_colors(&colors);
    return s;
}

namespace {
// The menu loop shared by menu and menu_v2. Item i is drawn at (item_col, row_of(i)).
struct menu_layout {
    int n;
    const char* const* items;
    const char* const* help_keys;
    int item_col;       // column of the items
    int first_row;      // row of item 1
    int row_step;       // 1 in menu, 2 in menu_v2
    // fill_entry is an index into color_table.g for the face of unselected raised items, or -1 to
    // keep the slot's own fill.
    int slot_item, slot_chosen, fill_entry;
    int slot_press;     // the slot of the press animation
    bool hit_wide;      // menu_v2 hit test: one column more on either side
};

int item_row(const menu_layout& m, int i) { return m.first_row + m.row_step * (i - 1); }

void draw_item(const menu_layout& m, int i, bool chosen) {
    if (chosen)
        set_color(m.slot_chosen);
    else
        label_colors(m.slot_item, m.fill_entry);
    button_out(m.item_col, item_row(m, i), m.items[i - 1]);
}

int item_at(const menu_layout& m, int mx, int my) {
    for (int i = 1; i <= m.n; i++) {
        int len = (int)strlen(m.items[i - 1]);
        int r = item_row(m, i);
        // For 5 characters at column 10 in text mode the plain test takes columns 10 to 14, the
        // wide one 9 to 15.
        int c0 = m.item_col - 1 - (m.hit_wide ? 1 : 0);  // the column before the item
        int c1 = m.item_col - 1 + len + (m.hit_wide ? 1 : 0);
        bool on = graph_mode ? (r - 1) * char_h < my && my < r * char_h && c0 * char_w < mx && mx < c1 * char_w
                             : my == r && c0 < mx && mx < c1 + 1;
        if (on) return i;
    }
    return 0;
}

void menu_loop(const menu_layout& m, int16_t* choice) {
    // *choice must already lie in 1 to n, since it indexes items and help_keys directly; menu and
    // menu_v2 clamp it first. It leaves as the chosen number, or 0 after Esc.
    int drawn = 0;
    for (;;) {
        if (*choice != drawn) {
            mouse_hide_ptr();
            if (drawn) draw_item(m, drawn, false);
            draw_item(m, *choice, true);
            drawn = *choice;
            mouse_show_ptr();
        }
        uint16_t key = bios_key_ready() ? bios_key_read() : 0;
        int mx, my;
        int b = mouse_press(&mx, &my);
        if (b == 1) {
            int i = item_at(m, mx, my);
            if (i) {
                *choice = (int16_t)i;
                key = KEY_ENTER;
            }
            if (in_help_zone(mx, my)) key = KEY_F1;
        } else if (b == 2) {
            key = KEY_ESC;
        } else if (b == 4) {
            int i = item_at(m, mx, my);
            // The item under the pointer is selected first, so F1 below opens the help of that
            // item and not of the earlier one.
            if (i) *choice = (int16_t)i;
            key = KEY_F1;
        }
        switch (key) {
            case KEY_F1:
                mouse_hide_ptr();
                if (m.help_keys) help(m.help_keys[*choice - 1]);
                mouse_show_ptr();
                break;
            case KEY_UP: *choice = (int16_t)(*choice > 1 ? *choice - 1 : m.n); break;
            case KEY_DOWN: *choice = (int16_t)(*choice < m.n ? *choice + 1 : 1); break;
            case KEY_HOME: *choice = 1; break;
            case KEY_END: *choice = (int16_t)m.n; break;
            case KEY_ENTER:
                mouse_hide_ptr();
                // A click sets the choice and Enter in one pass, so the highlight may still be on
                // the earlier item.
                if (*choice != drawn) {
                    if (drawn) draw_item(m, drawn, false);
                    draw_item(m, *choice, true);
                }
                // In menu the two slots are equal, so the press is drawn in the unselected colours
                // with their fill; menu_v2 presses in the colours of the chosen item.
                if (m.slot_press == m.slot_item)
                    label_colors(m.slot_item, m.fill_entry);
                else
                    set_color(m.slot_press);
                button_press(m.item_col, item_row(m, *choice), m.items[*choice - 1]);
                mouse_show_ptr();
                return;
            case KEY_ESC: *choice = 0; return;
            default: break;
        }
        if (key == 0 && b == 0) wait_input();
    }
}
}  // namespace

void menu(int col, int row, int n, int16_t* choice, const char* const* items, const char* const* help_keys,
          const char* title) {
    if (n < 1) {
        *choice = 0;
        return;
    }
    // An out-of-range start value is pulled to the nearest item, so the loop can index the arrays.
    // An empty menu has returned 0 above, the same as Esc.
    if (*choice < 1) *choice = 1;
    if (*choice > n) *choice = (int16_t)n;
    int W = 0;
    for (int i = 0; i < n; i++) W = std::max(W, (int)strlen(items[i]));
    int T = title ? (int)strlen(title) : 0;
    int offset = 0;
    // A title wider than the items sets the width and the items are centred under it: items of 10
    // and a title of 16 give W = 16 and offset = 3.
    if (T > W) {
        offset = (T - W) / 2;
        W = T;
    }
    color_note colors;
    note_colors(&colors);
    saved_window rec;
    save_window(col, row, col + W + 5, row + n + 3, &rec);
    set_color(9);
    clear_window(col, row, col + W + 1, row + n + 1);
    if (raised()) setfillstyle(SOLID_FILL, color_table.g[16]);
    frame_single(col, row, col + W + 1, row + n + 1);
    window_shadow(col, row, col + W + 1, row + n + 1);
    // The title lies on the top frame line, so it has to be drawn after the frame.
    if (T > 0) button_out(col + (W - T) / 2 + 1, row, title);
    for (int i = 1; i <= n; i++) button_out(col + offset + 1, row + i, items[i - 1]);
    mouse_show_ptr();
    menu_layout m = {n, items, help_keys, col + offset + 1, row + 1, 1, 9, 10, 16, 9, false};
    menu_loop(m, choice);
    mouse_hide_ptr();
    restore_window(col, row, col + W + 5, row + n + 3, &rec);
    restore_colors(&colors);
}

void menu_v2(int col, int row, int n, int16_t* choice, const char* const* items, const char* const* help_keys) {
    if (n < 1) {
        *choice = 0;
        return;
    }
    if (*choice < 1) *choice = 1;
    if (*choice > n) *choice = (int16_t)n;
    color_note colors;
    note_colors(&colors);
    set_color(2);
    // Nothing is saved here, so the buttons stay on the screen after the choice; only the colours
    // are restored. Items take every second row: from row 5, item 3 is in row 9.
    for (int i = 1; i <= n; i++) button_out(col, row + 2 * (i - 1), items[i - 1]);
    mouse_show_ptr();
    menu_layout m = {n, items, help_keys, col, row, 2, 2, 3, -1, 3, true};
    menu_loop(m, choice);
    mouse_hide_ptr();
    restore_colors(&colors);
}
