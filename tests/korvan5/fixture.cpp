/*
 * Gives each test a clean program state inside one process: the globals, databases, serial ports
 * and emulated PC layer are reset around the test body. SetUp enters a working directory held in
 * dir_, and start then brings up the screen with a key script. Once data_dir has moved dir_ into
 * DTK, restart imitates a new program run on the same files, while rescript swaps just the key
 * script. The remaining helpers fill the table and read back files and screen cells.
 */
#include "fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db_internal.h"
#include "e2e.h"
#include "db_ui.h"
#include "internal.h"

// Static because the hook set in SetUp is a lambda without captures, which could not reach a
// member of one fixture object.
std::vector<std::string> K5Test::notices_;

namespace {
// The colour scheme as compiled (taken before any test runs): a scheme a test
// loaded or changed does not reach the next one.
const color_table_t compiled_colors = color_table;
}  // namespace

void K5Test::SetUp() {
    notices_.clear();
    notice_hook = [](const char* text) { notices_.push_back(cp866_to_utf8(text)); };
    machine_.enter("korvan5-main");
    // A fatal assertion inside enter() returns from that function alone, so SetUp has to stop here
    // itself.
    if (HasFatalFailure()) return;
    dir_ = machine_.dir;
    // The start directory of an earlier test would be made again by init_screen.
    start_dir[0] = 0;
    db_ui_clear_answers();
    db_ui_log_clear();

    color_table = compiled_colors;
    graph_mode = 0;
    char_w = 8, char_h = 8;
    button_3D = 1;
    mouse_flag = 1;
    message_on = 0;
    reset_korvan5();
    emulation = EMU_NONE;
    empty_float = -9.0;
    empty_int = -9;
    empty_long = -9;
    buffer_.assign(300, 0.0f);
    // The program borrows the fixture's storage: resizing buffer_ later would leave this pointer
    // dangling, and TearDown clears it.
    graph_buffer = buffer_.data();
    graph_buffer_len = (int32_t)buffer_.size();
}

// The hook goes first, so nothing reported during the closing below reaches notices_. The
// directory is left last, after the files in it are closed.
void K5Test::TearDown() {
    notice_hook = nullptr;
    close_all_db();
    db_reset_for_tests();
    db_ui_clear_answers();
    serial_close_all();
    pc_reset_for_tests();
    graph_mode = 0;
    graph_buffer = nullptr;
    graph_buffer_len = 0;
    machine_.leave();
}

void K5Test::start(bool graphics, const std::string& script, const char* adapter) {
    korvan_test::machine_start("korvan5-test", path("keys.txt"), script, adapter);
    bios_serial_set_timeout_ms(500);
    init_screen();
    if (graphics) init_graph();
    button_3D = 1;
}

void K5Test::restart(const std::string& script) {
    close_all_db();
    db_reset_for_tests();
    serial_close_all();
    pc_reset_for_tests();
    graph_mode = 0;
    // Drops the last path component, so data_dir must have run before: "/x/start/DTK" gives
    // "/x/start".
    std::string top = dir_.substr(0, dir_.rfind('/'));
    std::ofstream(path("keys.txt")) << script;
    setenv("KORVAN_KEYS", path("keys.txt").c_str(), 1);
    pc_init("korvan5-test", PC_DISPLAY_WINDOW);
    if (chdir(top.c_str()) != 0) ADD_FAILURE() << "chdir " << top;
    init_screen();
}

// Databases and serial ports stay open here, unlike in restart, and init_screen is not called
// again.
void K5Test::rescript(const std::string& script, bool graphics) {
    pc_reset_for_tests();
    graph_mode = 0;
    std::ofstream(dir_ + "/rescript.txt", std::ios::binary) << script;
    setenv("KORVAN_KEYS", (dir_ + "/rescript.txt").c_str(), 1);
    pc_init("korvan5-test", PC_DISPLAY_WINDOW);
    if (graphics) init_graph();
    button_3D = 1;
}

// Call it once per test: a second call would append /DTK again.
void K5Test::data_dir() {
    init_data_dir();
    dir_ += "/DTK";
}

void K5Test::add_rows(int n, int type) {
    table_scope t(TABL_FILE);
    for (int i = 0; i < n; i++) {
        tabl_row r;
        char code[16];
        // Ten characters, padded with spaces: i = 11 gives "S12" and seven spaces. The modulo
        // keeps the number within five digits.
        snprintf(code, sizeof code, "S%-9d", (i + 1) % 100000);
        memcpy(r.code, code, 10);
        r.code[10] = 0;
        r.type = (int16_t)type;
        r.count = 1;
        r.conc = NO_VALUE_F;
        r.value = 0.1f * (float)(i + 1);
        r.sko = NO_VALUE_F;
        r.done = 0;
        r.standard = 0;
        r.dilution = 1.0f;
        r.cup = (int16_t)(i + 1);
        r.dose = 20;
        r.doses = 1;
        append_record(tabl_record(r));
    }
}

std::string K5Test::read_file(const std::string& name) const { return korvan_test::slurp(path(name)); }

std::string K5Test::start_file(const std::string& name) const {
    std::string top = dir_.size() > 4 && dir_.compare(dir_.size() - 4, 4, "/DTK") == 0 ? dir_.substr(0, dir_.size() - 4) : dir_;
    return korvan_test::slurp(top + "/" + name);
}

void K5Test::write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
}

std::string K5Test::screen_text(int c1, int c2, int row) {
    std::string s;
    for (int c = c1; c <= c2; c++) {
        char ch = (char)cell_shadow_char(c, row);
        s += cp866_to_utf8(&ch, 1);
    }
    return s;
}

// Rows count from 1; a row past the end gives an empty string, just as a blank one does.
std::string K5Test::row_of(const std::string& dump, int row) {
    std::istringstream in(dump);
    std::string line;
    for (int r = 1; std::getline(in, line); r++)
        if (r == row) return line;
    return "";
}

// "click 3 5" becomes a press and a release at the same point, each followed by a wait of 300;
// other lines pass through unchanged.
std::string with_clicks(const std::string& script) {
    std::istringstream in(script);
    std::string line, out;
    while (std::getline(in, line)) {
        int col, row;
        if (sscanf(line.c_str(), "click %d %d", &col, &row) == 2) {
            std::string at = std::to_string(cell_cx(col)) + " " + std::to_string(cell_cy(row));
            out += "mouse " + at + " 1\nwait 300\nmouse " + at + " 0\nwait 300\n";
        } else {
            out += line + "\n";
        }
    }
    return out;
}

