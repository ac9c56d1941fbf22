// Key bars: rows of key labels, each drawn as a raised button and standing for
// a key. A bar is one table of its labels; from it the bar is drawn, a label is
// shown pressed and a left click is mapped to the key of the label it hit.
#pragma once

#include <cstddef>
#include <cstdint>

// The face of a label that is on every face of its bar.
constexpr int8_t ANY_FACE = -1;
// click_first of a label that no click takes.
constexpr int16_t NO_CLICK = -1;

// One label of a bar.
struct bar_label {
    int16_t col, row;         // its first cell
    const char* text;         // nullptr: a click zone with nothing drawn
    uint16_t key;             // the key it stands for; 0: drawn, never clicked
    int16_t click_first = 0;  // the cells of its row a click takes, when they are
    int16_t click_last = 0;   //   not its own (0); click_first NO_CLICK: none
    int8_t face = ANY_FACE;   // the face of the bar it is on (a bar with two faces
                              //   shows one at a time: the main and Alt bars, the
                              //   save and load texts of a chooser)
    int8_t slot = -1;         // its colour slot, when not the bar's (-1)
};

// How a left click is matched to the cells of a label.
enum class click_rule : uint8_t {
    inside,        // the pixel strictly inside the cells: the edge lines take nothing
    cells,         // the cell under the pointer
    cell_columns,  // the column of the cell under the pointer, the row strictly inside
};

struct key_bar {
    const bar_label* labels;
    int count;
    click_rule rule;
    int (*slot)() = nullptr;       // the labels' colour slot; nullptr: the one in force
    int16_t area[4] = {0, 0, 0, 0};  // cells cleared in slot 17 before the labels; 0: none
    bool plain = false;            // plain text, even where labels are raised
};

template <size_t N>
constexpr key_bar make_bar(const bar_label (&labels)[N], click_rule rule, int (*slot)() = nullptr,
                           int c1 = 0, int r1 = 0, int c2 = 0, int r2 = 0) {
    return key_bar{labels, (int)N, rule, slot, {(int16_t)c1, (int16_t)r1, (int16_t)c2, (int16_t)r2}};
}

// The colour slot of key labels: 4 (raised labels) when button_3D is set, else 17.
int key_label_slot();
// The same for the screens that give the raised slot only in graphics.
int key_label_slot_graphics();

// Clears the bar's area, then draws the labels of the face (and those on every
// face), each in its colour slot.
void bar_draw(const key_bar& bar, int face = 0);
// The label of key on the face; nullptr when it has none there.
const bar_label* bar_label_of(const key_bar& bar, uint16_t key, int face = 0);
// The label of key drawn again, raised; false when it has none.
bool bar_show(const key_bar& bar, uint16_t key, int face = 0);
// The press animation of the label of key; false when it has none.
bool bar_press(const key_bar& bar, uint16_t key, int face = 0);
// The key of a left click at (x, y), a position as mouse_read gives it: the key
// of the first label on the face whose cells hold it by the bar's rule; 0 none.
uint16_t bar_click(const key_bar& bar, int x, int y, int face = 0);
// The same for a click already known by its cell (a bar of the cells rule).
uint16_t bar_click_cell(const key_bar& bar, int col, int row, int face = 0);
