#include "k5_fixture.h"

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
    if (!saved) {
        memcpy(start_param, param, sizeof start_param);
        saved = true;
    }
    char buf[4096];
    old_cwd_ = getcwd(buf, sizeof buf) ? buf : "/";
    char tmpl[] = "/tmp/korvan5-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    unsetenv("KORVAN_KEYS");
    unsetenv("KORVAN_ADAPTER");
    pc_set_exit_throws(true);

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
    if (chdir(old_cwd_.c_str()) != 0) {
    }
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
    unsetenv("KORVAN_KEYS");
    unsetenv("KORVAN_ADAPTER");
}

void K5Test::start(bool graphics, const std::string& script, const char* adapter) {
    if (!script.empty()) {
        std::ofstream(path("keys.txt")) << script;
        setenv("KORVAN_KEYS", path("keys.txt").c_str(), 1);
    }
    if (adapter && *adapter) setenv("KORVAN_ADAPTER", adapter, 1);
    pc_init("korvan5-test", PC_DISPLAY_WINDOW);
    bios_serial_set_timeout_ms(500);
    init_screen();
    if (graphics) init_graph();
}

std::string K5Test::read_file(const std::string& name) const {
    std::ifstream f(path(name), std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}
