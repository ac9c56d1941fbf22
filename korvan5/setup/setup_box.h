// The boxes of the set-up screens' dialogs: the screen beneath kept, the box
// cleared in a colour slot with its shadow and single frame, and the screen
// put back when it closes.
#pragma once

#include "toolkit.h"

struct setup_box {
    int c1, r1, c2, r2;
    saved_window rec;
};
// Opens the box over (c1, r1)-(c2, r2); the screen under it and its shadow,
// (c1, r1)-(c2 + 2, r2 + 2), is kept.
void open_box(setup_box* b, int c1, int r1, int c2, int r2, int slot);
void close_box(setup_box* b);
