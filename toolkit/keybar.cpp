// Key bars drawn, pressed and clicked from one table.
#include "keybar.h"

#include <cstring>

#include "boxes.h"
#include "colors.h"
#include "keys.h"
#include "messages.h"
#include "screen.h"

namespace {

// Draws a bar from its label table and maps clicks back to keys through the same table, so picture
// and click zones stay in step. Drawing goes through the label's colour slot to plain or raised
// text; clicks go through the label's column span and the bar's rule. Searches run in table order
// and stop at the first match on the face.
bool on_face(const bar_label& l, int face) { return l.face == ANY_FACE || l.face == face; }

// Puts the label's colour slot in force; the one in force stays for a bar without one.
void label_color(const key_bar& bar, const bar_label& l) {
    if (l.slot >= 0)
        set_color(l.slot);
    else if (bar.slot)
        set_color(bar.slot());
}

void draw_label(const key_bar& bar, const bar_label& l) {
    label_color(bar, l);
    if (bar.plain)
        out_text(l.col, l.row, l.text);
    else
        button_out(l.col, l.row, l.text);
}

// The columns a click takes for the label; false when it takes none.
bool click_span(const bar_label& l, int* first, int* last) {
    // Key 0 is refused here because the click functions return 0 for no hit. With no explicit
    // span, a five-character text at column 10 takes columns 10 to 14; a null text takes one cell.
    if (l.key == 0 || l.click_first == NO_CLICK) return false;
    *first = l.click_first ? l.click_first : l.col;
    *last = l.click_last ? l.click_last : l.col + (l.text ? (int)strlen(l.text) : 1) - 1;
    return true;
}

// Both bounds are strict: with char_h 16, row 2 takes y 17 to 31, and 16 and 32 belong to no row.
bool inside_row(int y, int row) { return (row - 1) * char_h < y && y < row * char_h; }

bool hit(const key_bar& bar, const bar_label& l, int x, int y) {
    int first, last;
    if (!click_span(l, &first, &last)) return false;
    switch (bar.rule) {
        case click_rule::inside:
            return (first - 1) * char_w < x && x < last * char_w && inside_row(y, l.row);
        case click_rule::cells: {
            int col, row;
            mouse_cell(x, y, &col, &row);
            return row == l.row && first <= col && col <= last;
        }
        // Unlike inside, the left edge counts: with char_w 8, x = 16 is column 3.
        case click_rule::cell_columns: {
            int col = x / char_w + 1;
            return first <= col && col <= last && inside_row(y, l.row);
        }
    }
    return false;
}

}  // namespace

// Passed as a function, the slot is worked out at each draw, so a changed button_3D shows at the
// next one.
int key_label_slot() { return button_3D ? SLOT_RAISED_LABEL : SLOT_AREA3; }

int key_label_slot_graphics() { return graph_mode && button_3D ? SLOT_RAISED_LABEL : SLOT_AREA3; }

void bar_draw(const key_bar& bar, int face) {
    if (bar.area[0]) {
        set_color(SLOT_AREA3);
        clear_window(bar.area[0], bar.area[1], bar.area[2], bar.area[3]);
    }
    for (int i = 0; i < bar.count; i++) {
        const bar_label& l = bar.labels[i];
        if (l.text && on_face(l, face)) draw_label(bar, l);
    }
}

const bar_label* bar_label_of(const key_bar& bar, uint16_t key, int face) {
    for (int i = 0; i < bar.count; i++) {
        const bar_label& l = bar.labels[i];
        // The text test skips click zones, which may share the key but have nothing to redraw.
        if (l.key == key && l.text && on_face(l, face)) return &l;
    }
    return nullptr;
}

bool bar_show(const key_bar& bar, uint16_t key, int face) {
    const bar_label* l = bar_label_of(bar, key, face);
    if (!l) return false;
    draw_label(bar, *l);
    return true;
}

bool bar_press(const key_bar& bar, uint16_t key, int face) {
    const bar_label* l = bar_label_of(bar, key, face);
    if (!l) return false;
    label_color(bar, *l);
    button_press(l->col, l->row, l->text);
    return true;
}

uint16_t bar_click(const key_bar& bar, int x, int y, int face) {
    for (int i = 0; i < bar.count; i++) {
        const bar_label& l = bar.labels[i];
        if (on_face(l, face) && hit(bar, l, x, y)) return l.key;
    }
    return 0;
}

uint16_t bar_click_cell(const key_bar& bar, int col, int row, int face) {
    for (int i = 0; i < bar.count; i++) {
        const bar_label& l = bar.labels[i];
        int first, last;
        // The bar's rule is not consulted; whole cells count, both end columns included.
        if (on_face(l, face) && click_span(l, &first, &last) && row == l.row && first <= col && col <= last)
            return l.key;
    }
    return 0;
}
