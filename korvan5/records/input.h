// The input of the records screens' own loops, which poll rather than wait:
// a key when one is ready, otherwise a new press of a mouse button with the
// cell it was on.
#pragma once

#include <cstdint>

struct loop_input {
    uint16_t key;  // the key taken, 0 none
    int button;    // a new press: 1 left, 2 right, 4 middle; 0 none
    int col, row;  // the pointer's cell at the press
};

// One pass: the Right Shift layout switch, then a key or a press; when
// neither came the pass sleeps until input or a short time has passed.
loop_input poll_input();

// The loop of a list screen: each key goes to on_key, a left press to
// on_click (its cell; it moves the cursor or gives a key), the right button
// is Esc and the middle one F1; the loop ends when on_key returns false. The
// cursor is drawn after every pass.
void run_list_loop(uint16_t (*on_click)(int col, int row), bool (*on_key)(uint16_t key), void (*draw_cursor)());
