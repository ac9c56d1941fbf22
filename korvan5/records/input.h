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
