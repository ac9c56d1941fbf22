// The set-up screens' dialog boxes.
#include "setup/setup_box.h"

void open_box(setup_box* b, int c1, int r1, int c2, int r2, int slot) {
    *b = setup_box{c1, r1, c2, r2, {}};
    // The pointer is hidden first, or its image would be saved with the background and come back
    // on closing.
    mouse_hide_ptr();
    ::open_box(slot, c1, r1, c2, r2, c2 + 2, r2 + 2, &b->rec);
    mouse_show_ptr();
}

void close_box(setup_box* b) {
    mouse_hide_ptr();
    restore_window(b->c1, b->r1, b->c2 + 2, b->r2 + 2, &b->rec);
    mouse_show_ptr();
}
