// Fuzz target: any bytes as KORVAN5's furnace calibration table atomiz.dat. The
// file is read (a bad one ends the program after its box), then the table is
// looked up at every temperature it names, one degree on either side, and over
// the whole range with a power coefficient that pushes the power past 16 bits.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/heating.h"
#include "core/settings.h"
#include "internal.h"
#include "pc.h"
#include "scratch.h"
#include "toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string dir = fuzz::scratch("atomiz");
    fuzz::in_dir here(dir);
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    // Enter closes the box of a bad file.
    fuzz::put_file(dir + "/keys.txt", std::string("key Enter\n"));
    setenv("KORVAN_KEYS", (dir + "/keys.txt").c_str(), 1);
    pc_set_exit_throws(true);
    pc_reset_for_tests();
    pc_init("fuzz", PC_DISPLAY_WINDOW);
    reset_heating();
    fuzz::put_file(dir + "/atomiz.dat", data, size);
    bool ended = false;
    try {
        read_atomiz();
    } catch (const pc_exit_exception&) {
        ended = true;
    }
    if (!ended && (atomiz_count < 1 || atomiz_count > ATOMIZ_MAX_ROWS)) std::abort();
    for (float coef : {1.0f, 300.0f}) {
        power_coef = coef;
        for (int i = 0; i < atomiz_count; i++)
            for (int d = -1; d <= 1; d++) atomiz_lookup((int16_t)(atomiz_table[i].temp + d));
        for (int t = -100; t <= 3300; t += 7) atomiz_lookup((int16_t)t);
    }
    power_coef = 1.0f;
    pc_reset_for_tests();
    return 0;
}
