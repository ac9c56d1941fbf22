// Shared by the fuzz targets that run the toolkit's screens: the headless
// machine on the virtual clock with a key script, started for one input and
// reset after it.
#pragma once

#include <cstdlib>
#include <string>

#include "pc.h"
#include "pc_test.h"
#include "toolkit.h"

namespace fuzz {

// The machine with the key script at script_path (none when empty), the
// toolkit's screen and, with graphics, the graphics mode; pc_exit throws.
inline void start_machine(const std::string& script_path, bool graphics = true) {
    if (script_path.empty())
        unsetenv("KORVAN_KEYS");
    else
        setenv("KORVAN_KEYS", script_path.c_str(), 1);
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    pc_set_exit_throws(true);
    pc_init("fuzz", PC_DISPLAY_WINDOW);
    // The start directory of the input before would be made again.
    start_dir[0] = 0;
    init_screen();
    if (graphics) init_graph();
}

// The machine and the toolkit's screen as before the first input.
inline void stop_machine() {
    pc_reset_for_tests();
    graph_mode = 0;
    char_w = 8, char_h = 8;
    unsetenv("KORVAN_KEYS");
}

}  // namespace fuzz
