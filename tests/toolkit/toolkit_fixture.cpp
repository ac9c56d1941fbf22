/*
 * Puts the toolkit's globals back to known values before each test, since they outlive the test
 * that changed them. SetUp enters a scratch directory and resets that state; start then brings up
 * the machine and screen, in text mode unless graphics is asked for. The screen readers return
 * copies, so a picture taken before a call can be compared with a later one.
 */
#include "toolkit_fixture.h"

#include "e2e.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {
const color_table_t default_colors = color_table;
uint8_t default_font[2048];
bool font_saved = false;
}  // namespace

void ToolkitTest::SetUp() {
    // Saved once only: a test's font.fnt overwrites font_8x8, and a later save would keep those
    // glyphs as the default.
    if (!font_saved) {
        memcpy(default_font, font_8x8, sizeof default_font);
        font_saved = true;
    }
    machine_.enter("toolkit-test");
    // A fatal assertion inside enter() only returns from enter(), so SetUp has to stop itself.
    if (HasFatalFailure()) return;
    dir_ = machine_.dir;

    graph_mode = 0;
    char_w = 8, char_h = 8;
    button_3D = -1;
    kb_mode = 1;
    digits_small = 0;
    mouse_flag = 1;
    help_zone[0] = help_zone[1] = help_zone[2] = 0;
    color_table = default_colors;
    memcpy(font_8x8, default_font, sizeof font_8x8);
    empty_int = -32767;
    empty_long = INT32_MIN + 1;
    empty_float = -9999999999.0;
    message_on = 0;
    box_strip_budget = -1;
    start_dir[0] = 0;
}

void ToolkitTest::TearDown() {
    pc_reset_for_tests();
    graph_mode = 0;
    machine_.leave();
}

void ToolkitTest::start(bool graphics, const std::string& script, const char* adapter) {
    korvan_test::machine_start("toolkit-test", path("keys.txt"), script, adapter);
    init_screen();
    if (graphics) init_graph();
}

void ToolkitTest::keys(std::initializer_list<uint16_t> words) {
    for (uint16_t w : words) pc_post_key(w);
}

void ToolkitTest::type(const char* cp866) {
    // The cast keeps CP866 bytes from 0x80 up from turning negative where char is signed.
    for (const char* p = cp866; *p; p++) pc_post_key(pc_key_word_for_char((uint8_t)*p));
}

void ToolkitTest::write_file(const std::string& name, const std::string& bytes) const {
    std::ofstream f(path(name), std::ios::binary);
    f << bytes;
}

std::string ToolkitTest::read_file(const std::string& name) const { return korvan_test::slurp(path(name)); }

bool ToolkitTest::exists(const std::string& name) const {
    struct stat st;
    return stat(path(name).c_str(), &st) == 0;
}

std::vector<uint8_t> ToolkitTest::pixels() const {
    const uint8_t* p = pc_gfx_pixels();
    return std::vector<uint8_t>(p, p + (size_t)pc_gfx_width() * pc_gfx_height());
}

std::vector<uint8_t> ToolkitTest::text_cells() const {
    const uint8_t* p = text_screen_memory();
    // Two bytes a cell, character then attribute: column 78 of row 4 starts at (3 * 80 + 77) * 2 =
    // 634.
    return std::vector<uint8_t>(p, p + 80 * 25 * 2);
}

std::vector<uint8_t> ToolkitTest::shadow() const {
    std::vector<uint8_t> s(80 * 25 * 2);
    cell_shadow_get(1, 1, 80, 25, s.data());
    return s;
}

void ToolkitTest::noise() {
    uint32_t seed = 12345;
    for (int y = 0; y <= getmaxy(); y++)
        for (int x = 0; x <= getmaxx(); x++) {
            // Unsigned wrap-around keeps the sequence identical on every run; the first pixel gets
            // colour 12.
            seed = seed * 1103515245u + 12345u;
            putpixel(x, y, (seed >> 16) & 15);
        }
}
