// Fuzz target: any bytes as help.ind and help.dat. Byte 0 picks the topic key
// (bits 0-2), the topic editor (bit 3) and graphics (bit 4); byte 1 is the length
// of the help.ind part; byte 2 the number of editor keys that follow (bits 0-3),
// one byte each; the rest after help.ind is help.dat. The topic is shown (and
// edited), then shown again: the second time must find it and change nothing.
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

const char* const keys[8] = {"  test", "   ab ", "    cd", "ab", "<ab>cd", "      ", "     1", ""};
const char* const editor_keys[16] = {"Down", "Up",  "PgDn", "PgUp", "Left", "Right", "End", "Ins",
                                     "Del",  "Backspace", "F3", "F4", "x", "<", "Enter", "Home"};

// Message boxes take only Enter: two close the boxes the script leaves open, and
// the Esc keys after the script's end close the editor and the window.
void start(bool graphics, const std::string& script) {
    std::string path = fuzz::scratch("help") + "/keys.txt";
    fuzz::put_file(path, script + "key Enter\nkey Enter\n");
    setenv("KORVAN_KEYS", path.c_str(), 1);
    pc_init("fuzz", PC_DISPLAY_WINDOW);
    init_screen();
    if (graphics) init_graph();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    std::string dir = fuzz::scratch("help");
    fuzz::in_dir here(dir);
    const char* key = keys[data[0] & 7];
    bool edit = data[0] & 8, graphics = data[0] & 16;
    std::string script;
    fuzz::put_book(data, size, edit, "F2", editor_keys, dir + "/help.ind", dir + "/help.dat", &script);
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    pc_set_exit_throws(true);
    graph_mode = 0;
    char_w = 8, char_h = 8;
    start_dir[0] = 0;
    try {
        start(graphics, script);
        help(key);
        std::string after = fuzz::slurp(dir + "/help.dat");
        pc_reset_for_tests();
        graph_mode = 0;
        start(graphics, "");
        help(key);
        if (fuzz::slurp(dir + "/help.dat") != after) std::abort();
        help_make_index();
        exit_program();
    } catch (const pc_exit_exception&) {
    }
    pc_reset_for_tests();
    graph_mode = 0;
    unsetenv("KORVAN_KEYS");
    std::remove((dir + "/help.ind").c_str());
    std::remove((dir + "/help.dat").c_str());
    return 0;
}
