// A fresh headless machine with the virtual clock for each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "internal.h"

// The process id in the name keeps test programs that run at the same time from sharing a file. An
// empty TMPDIR counts as unset.
inline std::string temp_path(const char* name) {
    const char* dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/pc_core_" + std::to_string(getpid()) + "_" + name;
}

inline void write_file(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    // A failed ASSERT leaves only this function: the test is marked failed, but its caller goes
    // on.
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

inline std::string read_file(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    // A missing file reads as an empty string, which lets tests poll for a file that another
    // process has yet to write.
    if (!f) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    fclose(f);
    return out;
}

// The exit code with which f ends through the exit routine; -1 when it returns.
template <class F>
int exit_code_of(F f) {
    try {
        f();
    } catch (const pc_exit_exception& e) {
        return e.code;
    }
    return -1;
}

class machine_test : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("KORVAN_DISPLAY", "headless", 1);
        setenv("KORVAN_CLOCK", "virtual", 1);
        unsetenv("KORVAN_KEYS");
        unsetenv("KORVAN_DUMP");
        // Comes before pc_init, which can itself end through the exit routine, as with a bad
        // script; the exception keeps the test process alive.
        pc_set_exit_throws(true);
        pc_init("pctest", PC_DISPLAY_WINDOW);
    }
    void TearDown() override {
        pc_reset_for_tests();
        unsetenv("KORVAN_KEYS");
        unsetenv("KORVAN_DUMP");
        if (!script_path.empty()) unlink(script_path.c_str());
    }
    // Starts the machine again with a key script (UTF-8 text).
    void start_with_script(const std::string& script) {
        // The path is the same at each call, so a second script replaces the first and TearDown
        // has one file to remove.
        script_path = temp_path("keys.txt");
        write_file(script_path, script);
        setenv("KORVAN_KEYS", script_path.c_str(), 1);
        pc_init("pctest", PC_DISPLAY_WINDOW);
    }
    std::string script_path;
};
