// Fuzz target: any bytes as KORVAN5's system.cfg. The settings read are written
// back and read again: every whole-number setting must come back as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/state.h"
#include "core/settings.h"
#include "core/heating.h"
#include "core/link.h"
#include "pc.h"
#include "scratch.h"
#include "core/settings.h"
#include "toolkit.h"

namespace {

int16_t* const ints[] = {&param[19],    &com_port,    &button_3D,   &mouse_flag,        &tube_cycles,
                         &accept_delay, &print_mode,  &print_screen_bios, &kb_mode,     &spectro_type,
                         &ref_fixed,    &page_lines,  &klv_variant, &param[20],         &param[21],
                         &through_zero, &wash_cup,    &dump_mag};
constexpr int N = sizeof ints / sizeof ints[0];

void take(int16_t* v) {
    for (int i = 0; i < N; i++) v[i] = *ints[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Every run starts from the values the program starts with.
    static int16_t start[N];
    static float start_k = k_absorb, start_power = power_coef;
    static bool taken = false;
    if (!taken) take(start), taken = true;
    for (int i = 0; i < N; i++) *ints[i] = start[i];
    k_absorb = start_k, power_coef = start_power;

    std::string dir = fuzz::scratch("settings");
    fuzz::in_dir here(dir);
    fuzz::put_file(dir + "/system.cfg", data, size);
    read_system_cfg();
    int16_t first[N], second[N];
    take(first);
    write_system_cfg();
    for (int i = 0; i < N; i++) *ints[i] = int16_t(~start[i]);
    read_system_cfg();
    take(second);
    if (memcmp(first, second, sizeof first) != 0) std::abort();
    return 0;
}
