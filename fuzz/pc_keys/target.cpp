// Fuzz target: any bytes as the key script of a headless run (KORVAN_KEYS). The
// start either ends on a bad line with its message or loads the script, which is
// then played through the program's key, shift and mouse reads and waits.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"
#include "pc.h"
#include "scratch.h"

namespace {

bool holds(const uint8_t* data, size_t size, const char* word) {
    return size > 0 && memmem(data, size, word, strlen(word)) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz::scratch("keys") + "/keys.txt";
    fuzz::put_file(path, data, size);
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    setenv("KORVAN_KEYS", path.c_str(), 1);
    pc_set_exit_throws(true);
    // A dump or png line writes wherever it names: such scripts are only loaded.
    bool writes = holds(data, size, "dump") || holds(data, size, "png");
    try {
        pc_init("fuzz", PC_DISPLAY_WINDOW);
        if (!writes) {
            // Every event takes at least one byte of the script; a few reads more
            // reach the Esc keys after its end.
            for (size_t i = 0; i < size + 4; i++) {
                int buttons, x, y;
                mouse_get(&buttons, &x, &y);
                bios_shift_state();
                if (i & 1) {
                    if (kbhit()) getch();
                } else {
                    pc_wait_key(5);
                    bios_key_read();
                }
                pc_wait_event(3);
            }
        }
        pc_exit(0);
    } catch (const pc_exit_exception&) {
    }
    pc_reset_for_tests();
    unsetenv("KORVAN_KEYS");
    return 0;
}
