// The input of the records screens' own loops.
#include "records/input.h"

#include "pc.h"
#include "toolkit.h"

// Feeds a list screen's callbacks from keyboard and mouse: a ready key wins over a press, which is
// looked for only when no key waits, and the loop turns a click or another button into a key code
// before on_key sees it.
loop_input poll_input() {
    loop_input in = {0, 0, 0, 0};
    layout_switch();
    if (bios_key_ready()) {
        in.key = bios_key_read();
        return in;
    }
    int x = 0, y = 0;
    in.button = mouse_press(&x, &y);
    if (!in.button) {
        wait_input();
        return in;
    }
    // Graphics reports pixels, the text mode cells.
    in.col = graph_mode ? x / char_w + 1 : x;
    in.row = graph_mode ? y / char_h + 1 : y;
    return in;
}

void run_list_loop(uint16_t (*on_click)(int col, int row), bool (*on_key)(uint16_t key), void (*draw_cursor)()) {
    for (;;) {
        loop_input in = poll_input();
        uint16_t key = in.key;
        if (in.button == 1) key = on_click(in.col, in.row);
        if (in.button == 2) key = KEY_ESC;
        if (in.button == 4) key = KEY_F1;
        if (key) {
            mouse_hide_ptr();
            bool go_on = on_key(key);
            mouse_show_ptr();
            // Leaves before draw_cursor, because on_key may already have taken the list off the
            // screen.
            if (!go_on) return;
        }
        draw_cursor();
    }
}
