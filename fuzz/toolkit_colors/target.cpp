// Fuzz target: any bytes as the colour schemes that the start-up reads, color.cft
// (text mode) and color.cfg (graphics), and regim.dat (the video mode). The
// first two bytes give the lengths of the color.cft and regim.dat parts; the rest
// is color.cfg. After each scheme is read every slot is put in force and a box
// drawn; a scheme saved and read back must give the same table.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"
#include "pc.h"
#include "scratch.h"
#include "toolkit.h"

namespace {

const color_table_t compiled = color_table;

// Every slot, a box in it, and the table through save_colors and load_colors.
void use_scheme() {
    for (int slot = -1; slot <= 25; slot++) {
        set_color(slot);
        clear_window(2, 2, 6, 3);
        frame_single(2, 2, 6, 3);
        out_text(3, 2, "ab");
    }
    color_table_t before = color_table;
    save_colors();
    load_colors();
    if (memcmp(&before, &color_table, sizeof before) != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    std::string dir = fuzz::scratch("colors");
    fuzz::in_dir here(dir);
    size_t rest = size - 2;
    size_t cft = data[0] % (rest + 1);
    size_t regim = data[1] % (rest - cft + 1);
    fuzz::put_file(dir + "/color.cft", data + 2, cft);
    fuzz::put_file(dir + "/regim.dat", data + 2 + cft, regim);
    fuzz::put_file(dir + "/color.cfg", data + 2 + cft + regim, rest - cft - regim);
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    unsetenv("KORVAN_KEYS");
    pc_set_exit_throws(true);
    color_table = compiled;
    graph_mode = 0;
    char_w = 8, char_h = 8;
    start_dir[0] = 0;
    try {
        pc_init("fuzz", PC_DISPLAY_WINDOW);
        init_screen();
        use_scheme();
        init_graph();
        use_scheme();
        exit_program();
    } catch (const pc_exit_exception&) {
    }
    pc_reset_for_tests();
    graph_mode = 0;
    return 0;
}
