// Shared by the record engine tests: a scratch directory per test, file bytes,
// catching the engine's fatal end.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "db.h"
#include "db_internal.h"
#include "db_ui.h"
#include "pc.h"
#include "pc_test.h"

inline std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

inline void spit(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

inline std::string u8(const std::string& cp866) { return cp866_to_utf8(cp866); }

// Runs fn and returns the fatal message it ended with ("" when it did not end).
inline std::string fatal_of(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const pc_exit_exception& e) {
        EXPECT_NE(e.code, 0);
        return db_last_fatal();
    }
    return "";
}

// True when fn ended the program.
inline bool ends(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const pc_exit_exception&) {
        return true;
    }
    return false;
}

// Runs fn stopped, as at a crash, before its file change k (from 0); the engine
// is then reset as a dead process leaves it. True when the stop came before fn
// ended.
inline bool stopped_at(long k, const std::function<void()>& fn) {
    db_test_stop_after(k, DB_TEST_CRASH);
    bool stopped = false;
    try {
        fn();
    } catch (db_test_crash&) {
        stopped = true;
    }
    db_reset_for_tests();
    return stopped;
}

// The questions and boxes the engine showed since the last clear.
inline std::vector<std::string> shown() {
    std::vector<std::string> v;
    for (int i = 0; i < db_ui_log_count(); i++) v.push_back(db_ui_log_text(i));
    return v;
}

class DbTest : public ::testing::Test {
protected:
    std::string dir;
    std::string old_cwd;
    void SetUp() override {
        pc_set_exit_throws(true);
        char tmpl[] = "/tmp/korvan_db_XXXXXX";
        dir = mkdtemp(tmpl);
        old_cwd = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        db_reset_for_tests();
        db_ui_clear_answers();
        db_ui_log_clear();
    }
    void TearDown() override {
        db_reset_for_tests();
        std::filesystem::current_path(old_cwd);
        std::filesystem::remove_all(dir);
    }
};

// The stored-results table: date, element, code, value, concentration, units,
// dilution, mark.
inline const char* const baza_codes[8] = {"D   ", "N   ", "A10 ", "F   ", "F   ", "N   ", "F   ", "N   "};

// The two-field table of the stop and error tests (t.dtk): a number and a text.
inline const char* const codes_n_a10[2] = {"N   ", "A10 "};
// Appends the records 1..4 ("record  1" ...) to the table of the current area.
inline void append_four_records() {
    for (int i = 1; i <= 4; i++) {
        append_blank();
        putN(1, (int16_t)i);
        char c[11] = "record   ";
        c[8] = (char)('0' + i);
        putStr(2, c);
    }
}
// The records of that table in the current area, as "n:text".
inline std::vector<std::string> read_n_a10() {
    std::vector<std::string> v;
    for (go_top(); !eof(); skip(1)) {
        int16_t n;
        char c[11];
        getN(1, &n);
        getStr(2, c);
        v.push_back(std::to_string(n) + ":" + c);
    }
    return v;
}
