// Fuzz target: any bytes as print.cft (byte 0 odd) or print.cfg (even), the
// printer set-up files. The printer is a file; a line is printed after the codes
// are read. The driver command of print.cft runs with an empty search path, so
// nothing is started unless the file names a program by a path with '/': such
// inputs are read as print.cfg only.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    std::string dir = fuzz::scratch("print");
    fuzz::in_dir here(dir);
    bool text = (data[0] & 1) && !memchr(data + 1, '/', size - 1);
    fuzz::put_file(dir + (text ? "/print.cft" : "/print.cfg"), data + 1, size - 1);
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    setenv("KORVAN_LPT1", (dir + "/lpt1.out").c_str(), 1);
    setenv("PATH", (dir + "/no-programs").c_str(), 1);
    unsetenv("KORVAN_KEYS");
    pc_set_exit_throws(true);
    graph_mode = 0;
    char_w = 8, char_h = 8;
    start_dir[0] = 0;
    printer_ok = 1;
    page_line = 0;
    try {
        pc_init("fuzz", PC_DISPLAY_WINDOW);
        init_screen();
        if (text) {
            printer_init_text();
            print_line(0, printer_stream(), "Line");
        } else {
            printer_init_graph();
            if (strnlen(graph_prefix, sizeof graph_prefix) == sizeof graph_prefix) std::abort();
            print_line(1, printer_stream(), "\xB3 Line \xBA");
        }
        exit_program();
    } catch (const pc_exit_exception&) {
    }
    pc_reset_for_tests();
    std::remove((dir + "/print.cft").c_str());
    std::remove((dir + "/print.cfg").c_str());
    std::remove((dir + "/lpt1.out").c_str());
    return 0;
}
