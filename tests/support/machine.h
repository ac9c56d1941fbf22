// The start-up shared by the in-process machine fixtures: a scratch folder as
// the current directory, headless display, virtual clock, pc_exit throwing, and
// a start with an optional key script and display adapter. Header only: the
// fixtures' own targets link the PC layer.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pc.h"

namespace korvan_test {

struct machine_dir {
    std::string dir;
    std::string old_cwd;

    // Makes /tmp/<prefix>-XXXXXX and enters it; a failure stops the test.
    void enter(const char* prefix) {
        char buf[4096];
        old_cwd = getcwd(buf, sizeof buf) ? buf : "/";
        std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        setenv("KORVAN_DISPLAY", "headless", 1);
        setenv("KORVAN_CLOCK", "virtual", 1);
        unsetenv("KORVAN_KEYS");
        unsetenv("KORVAN_ADAPTER");
        pc_set_exit_throws(true);
    }

    // Back to the old directory; the folder goes with everything in it.
    void leave() {
        if (chdir(old_cwd.c_str()) != 0) {
        }
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
        unsetenv("KORVAN_KEYS");
        unsetenv("KORVAN_ADAPTER");
    }
};

// A full disk for as long as it lives: files cannot grow past bytes (writes
// past it fail with EFBIG instead of raising SIGXFSZ).
struct file_size_limit {
    rlimit old{};
    explicit file_size_limit(rlim_t bytes) {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~file_size_limit() { setrlimit(RLIMIT_FSIZE, &old); }
    file_size_limit(const file_size_limit&) = delete;
    file_size_limit& operator=(const file_size_limit&) = delete;
};

// pc_init for a test machine; a non-empty script is written to script_path and
// becomes KORVAN_KEYS, a non-empty adapter becomes KORVAN_ADAPTER.
inline void machine_start(const char* name, const std::string& script_path, const std::string& script,
                          const char* adapter = nullptr) {
    if (!script.empty()) {
        std::ofstream(script_path, std::ios::binary) << script;
        setenv("KORVAN_KEYS", script_path.c_str(), 1);
    }
    if (adapter && *adapter) setenv("KORVAN_ADAPTER", adapter, 1);
    pc_init(name, PC_DISPLAY_WINDOW);
}

}  // namespace korvan_test
