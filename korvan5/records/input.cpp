// The input of the records screens' own loops.
#include "records/input.h"

#include "pc.h"
#include "toolkit.h"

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
