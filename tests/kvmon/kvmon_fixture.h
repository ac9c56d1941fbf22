// KV-ROZ in process: the machine started headless on the virtual clock with a key
// script, the simulator on COM1 (and another on COM2), a scratch folder as the
// current directory for HEX and command files.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "internal.h"
#include "kv_fun.h"
#include "kv_roz.h"
#include "pc.h"
#include "sim.h"

namespace kvtest {

// UTF-8 text for comparing with screen rows.
inline std::string U(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }

inline bool has(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

class Roz : public ::testing::Test {
protected:
    std::unique_ptr<sim_peer> com1, com2;
    std::string dir, old_cwd;

    void SetUp() override {
        setenv("KORVAN_DISPLAY", "headless", 1);
        setenv("KORVAN_CLOCK", "virtual", 1);
        pc_set_exit_throws(true);
        char tmpl[] = "/tmp/kvmon-test-XXXXXX";
        const char* d = mkdtemp(tmpl);
        ASSERT_NE(d, nullptr);
        dir = d;
        old_cwd = std::filesystem::current_path().string();
        std::filesystem::current_path(dir);
        com1 = std::make_unique<sim_peer>();
        com2 = std::make_unique<sim_peer>();
        // KV-ROZ shows the board's own codes; the tests' are a 12-bit board's.
        com1->model.set_adc_bits(12);
        com2->model.set_adc_bits(12);
        kvroz::lock = 0;
        kvroz::port = 0;
    }

    void TearDown() override {
        serial_attach_fake(0, nullptr);
        serial_attach_fake(1, nullptr);
        pc_reset_for_tests();
        std::error_code ec;
        std::filesystem::current_path(old_cwd, ec);
        std::filesystem::remove_all(dir, ec);
    }

    // Starts the machine with the key script; "@" in a line stands for the
    // scratch folder. The simulators are attached to COM1 and COM2.
    void start(const std::vector<std::string>& script) {
        std::string keys = dir + "/keys.txt";
        {
            std::ofstream f(keys);
            for (std::string line : script) {
                size_t at = line.find('@');
                if (at != std::string::npos) line.replace(at, 1, dir);
                f << line << "\n";
            }
        }
        setenv("KORVAN_KEYS", keys.c_str(), 1);
        pc_init("KV-ROZ", PC_DISPLAY_TERMINAL);
        bios_serial_set_timeout_ms(500);
        serial_attach_fake(0, com1.get());
        serial_attach_fake(1, com2.get());
    }

    // The whole program: start-up, the keys, and the Esc keys after them.
    void run(const std::vector<std::string>& script) {
        start(script);
        kvroz::roz_main();
    }

    std::vector<uint8_t> sent(const sim_peer& p) const { return sim_log_bytes(p.model.log(), SIM_FROM_PC); }
    std::vector<uint8_t> sent() const { return sent(*com1); }

    std::string screen() const { return pc_screen_text_utf8(); }
    std::string row(int r) const { return pc_screen_row_utf8(r); }

    std::string read_file(const std::string& name) const {
        std::ifstream f(dir + "/" + name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void write_file(const std::string& name, const std::string& text) const {
        std::ofstream f(dir + "/" + name, std::ios::binary);
        f << text;
    }
};

// Bytes as "4c 53 ..." for readable failures.
inline std::string hex_bytes(const std::vector<uint8_t>& v) {
    std::string s;
    char b[4];
    for (uint8_t x : v) {
        snprintf(b, sizeof b, "%02x ", x);
        s += b;
    }
    return s;
}

}  // namespace kvtest
