/*
 * Gives each test a scratch directory and the same starting globals, then takes the machine down
 * again. SetUp must come before start(), which writes the key script into that directory and
 * brings up the screen.
 */
#include "k5_fixture.h"

#include "e2e.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
int16_t start_param[22];
bool saved = false;
}  // namespace

void K5Test::SetUp() {
    // param is copied once, before the first test can change it, and every later SetUp restores
    // from that copy.
    if (!saved) {
        memcpy(start_param, param, sizeof start_param);
        saved = true;
    }
    machine_.enter("korvan5-test");
    if (HasFatalFailure()) return;
    dir_ = machine_.dir;
    // The start directory of an earlier test would be made again by init_screen.
    start_dir[0] = 0;

    graph_mode = 0;
    char_w = 8, char_h = 8;
    button_3D = -1;
    mouse_flag = 1;
    message_on = 0;
    memcpy(param, start_param, sizeof param);
    com_port = 0;
    emulation = 0;
    spectro_type = 1;
    ref_fixed = 0;
    dark_level = 801;
    meas_signal = ref_signal = 0;
    run_started = 0;
}

void K5Test::TearDown() {
    serial_close_all();
    pc_reset_for_tests();
    graph_mode = 0;
    machine_.leave();
}

void K5Test::start(bool graphics, const std::string& script, const char* adapter) {
    korvan_test::machine_start("korvan5-test", path("keys.txt"), script, adapter);
    bios_serial_set_timeout_ms(500);
    init_screen();
    if (graphics) init_graph();
}

std::string K5Test::read_file(const std::string& name) const { return korvan_test::slurp(path(name)); }
