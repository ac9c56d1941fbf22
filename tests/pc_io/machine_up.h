// Starts the machine once for the I/O tests: headless, virtual clock.
#pragma once

#include <cstdlib>

#include "pc.h"

inline void machine_up() {
    static bool up = false;
    if (up) return;
    setenv("KORVAN_DISPLAY", "headless", 0);
    setenv("KORVAN_CLOCK", "virtual", 0);
    pc_set_exit_throws(true);
    pc_init("pc_io_test", PC_DISPLAY_WINDOW);
    up = true;
}
