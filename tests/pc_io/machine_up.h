// Starts the machine once for the I/O tests (headless, virtual clock) and takes
// it down after the last test.
#pragma once

#include <cstdlib>

#include <gtest/gtest.h>

#include "internal.h"

inline void machine_up() {
    static bool up = false;
    if (up) return;
    setenv("KORVAN_DISPLAY", "headless", 0);
    setenv("KORVAN_CLOCK", "virtual", 0);
    pc_set_exit_throws(true);
    pc_init("pc_io_test", PC_DISPLAY_WINDOW);
    struct down : ::testing::Environment {
        void TearDown() override { pc_reset_for_tests(); }
    };
    ::testing::AddGlobalTestEnvironment(new down);
    up = true;
}
