// The set-up screens' dialog boxes.
#include "setup/setup_box.h"

void open_box(setup_box* b, int c1, int r1, int c2, int r2, int slot) {
    *b = setup_box{c1, r1, c2, r2, {}};
    mouse_hide_ptr();
    save_window(c1, r1, c2 + 2, r2 + 2, &b->rec);
    set_color(slot);
    clear_window(c1, r1, c2, r2);
    window_shadow(c1, r1, c2, r2);
    frame_single(c1, r1, c2, r2);
    mouse_show_ptr();
}

void close_box(setup_box* b) {
    mouse_hide_ptr();
    restore_window(b->c1, b->r1, b->c2 + 2, b->r2 + 2, &b->rec);
    mouse_show_ptr();
}
