// Fuzz target: any bytes as a command file (.klv) of KV-ROZ's automaton console,
// run by the console's B command against the controller simulator on COM1. No
// key comes while the file runs, so the drive waits see only the controller;
// once the file waits for a key, Esc keys end it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kv_fun.h"
#include "internal.h"
#include "kv_klv.h"
#include "pc.h"
#include "scratch.h"
#include "sim.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string dir = fuzz::scratch("klv");
    fuzz::in_dir here(dir);
    fuzz::put_file(dir + "/cmd.klv", data, size);
    fuzz::put_file(dir + "/keys.txt", "key Enter\nwait 1000000000\n");
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    setenv("KORVAN_KEYS", (dir + "/keys.txt").c_str(), 1);
    pc_set_exit_throws(true);
    sim_peer peer;
    kvroz::port = 0;
    kvroz::lock = 0;
    snprintf(kvroz::file_name, sizeof kvroz::file_name, "%-19s", "cmd");
    try {
        pc_init("KV-ROZ", PC_DISPLAY_TERMINAL);
        bios_serial_set_timeout_ms(500);
        serial_attach_fake(0, &peer);
        kvroz::init_port();
        kvroz::but_work();
        pc_exit(0);
    } catch (const pc_exit_exception&) {
    }
    serial_attach_fake(0, nullptr);
    pc_reset_for_tests();
    unsetenv("KORVAN_KEYS");
    return 0;
}
