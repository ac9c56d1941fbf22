// KORVAN5 end to end with the work table: the program started headless with a
// key script, without an instrument or against ctlsim on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "pc.h"

namespace {

using korvan_test::ctlsim_proc;
using korvan_test::run_result;
using korvan_test::scratch;
using korvan_test::slurp;

run_result run_korvan5(const std::string& dir, const std::vector<std::string>& args, const std::string& script,
                       const std::vector<std::string>& env = {}) {
    return korvan_test::run_in("korvan5", dir, args, script, env);
}

std::string u8s(const char* cp866) { return cp866_to_utf8(cp866); }

// Cells c1..c2 (1-based) of a row of a UTF-8 dump.
constexpr auto cells = korvan_test::dump_cells;

std::map<std::string, std::string> files_of(const std::string& dir) {
    std::map<std::string, std::string> m;
    for (auto& e : std::filesystem::directory_iterator(dir)) m[e.path().filename().string()] = slurp(e.path());
    return m;
}

const char end_keys[] = "key Esc\nkey Down\nkey Enter\n";

}  // namespace

TEST(Korvan5MainE2E, FirstStartWithoutAnInstrumentThenASecondStartChangesNoTable) {
    scratch dir("korvan5-main-e2e");
    run_result r = run_korvan5(dir.path, {"3"}, std::string("key Enter\nwait 3000\ndump main.txt\n") + end_keys);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string d = slurp(dir / "main.txt");
    EXPECT_EQ(cells(d, 1, 27, 43), u8s(" РАБОЧАЯ ТАБЛИЦА ")) << d;
    EXPECT_EQ(cells(d, 3, 5, 7), u8s("Ном")) << d;
    EXPECT_EQ(cells(d, 18, 2, 3), "13") << d;
    EXPECT_EQ(cells(d, 20, 1, 20), u8s("F1-помощь           ")) << d;
    EXPECT_EQ(cells(d, 25, 22, 45), u8s("Alt-дополнит. функции   ")) << d;
    EXPECT_EQ(cells(d, 1, 66, 78), u8s("АБСОРБЦИОННЫЙ")) << d;
    EXPECT_EQ(cells(d, 3, 73, 79), u8s("РУЧНОЙ ")) << d;
    EXPECT_EQ(cells(d, 19, 60, 64), " 84.9") << d;
    EXPECT_EQ(cells(d, 17, 74, 79), " 0.001") << d;

    std::string data = dir / "DTK";
    std::vector<std::string> tables = {"grafic.dtk", "tabl.dtk", "graf.dtk", "korr.dtk", "baza.dtk",
                                       "metodika.dtk", "atom_tbl.dtk", "navecka.dtk", "shifr.dtk", "vozd.dtk",
                                       "atomizat.dtk", "uslov.dtk", "param.dtk", "protoc.dtk"};
    for (const std::string& t : tables) EXPECT_TRUE(std::filesystem::exists(data + "/" + t)) << t;
    EXPECT_EQ(std::filesystem::file_size(data + "/tabl.dtk"), 123u);
    EXPECT_EQ(slurp(data + "/readme.!!!").substr(0, 12), std::string("  В этой дир"));
    std::string cfg = slurp(data + "/system.cfg");
    EXPECT_EQ(cfg.substr(0, 4), "70 0") << cfg;
    EXPECT_EQ(cfg.substr(cfg.find("1.000000 0 20")), "1.000000 0 20 0 0 1 1 0 65 0 1 0 0 0 1 1.000000") << cfg;
    // The element's records are written back at the end: one each, keyed 70.
    EXPECT_EQ(std::filesystem::file_size(data + "/param.dtk"), 15u + 9u * 16u + 104u);
    EXPECT_EQ(std::filesystem::file_size(data + "/uslov.dtk"), 15u + 9u * 11u + 82u);

    auto before = files_of(data);
    r = run_korvan5(dir.path, {"3"}, std::string("key Enter\nwait 1000\n") + end_keys);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(files_of(data), before) << "a second start changes no byte";
}

// Two KORVAN5 on one data directory: the second is told the directory is in
// use and ends without writing a byte there, while the first works on.
TEST(Korvan5MainE2E, ASecondProgramOnTheDataDirectoryIsToldAndWritesNothing) {
    scratch dir("korvan5-main-e2e");
    run_result r = run_korvan5(dir.path, {"3"}, std::string("key Enter\nwait 1000\n") + end_keys);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string data = dir / "DTK";

    // The first runs on the real clock, holding its title screen for a while; the
    // second starts once the first has drawn it.
    korvan_test::run_options first;
    first.program = "korvan5";
    first.args = {"3"};
    first.dir = dir.path;
    first.keys = std::string("wait 300\ndump first.txt\nwait 6000\nkey Enter\nwait 500\n") + end_keys;
    first.env = {"KORVAN_CLOCK=real"};
    bool second_ran = false;
    std::map<std::string, std::string> before, after;
    run_result second;
    first.during = [&](uint64_t) {
        if (second_ran || !std::filesystem::exists(dir / "first.txt")) return;
        second_ran = true;
        before = files_of(data);
        korvan_test::run_options o;
        o.program = "korvan5";
        o.args = {"3"};
        o.dir = dir.path;
        o.keys = "wait 200\ndump second.txt\nkey Enter\n";
        o.keys_path = dir / "keys2.txt";
        second = korvan_test::run_program(o);
        after = files_of(data);
    };
    r = korvan_test::run_program(first);
    EXPECT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(second_ran);
    EXPECT_NE(second.code, 0);
    std::string d = slurp(dir / "second.txt");
    EXPECT_NE(d.find(u8s("Каталог с базами данных занят другой программой!")), std::string::npos) << d;
    EXPECT_NE(second.err.find(u8s("Каталог с базами данных занят другой программой!")), std::string::npos) << second.err;
    EXPECT_EQ(after, before) << "the second program wrote in the data directory";
}

TEST(Korvan5MainE2E, LiveSignalFollowsTheSimulatorAndShiftF3SetsTheZero) {
    struct row {
        int working, comparison;
        const char* level_w;
        const char* level_r;
        const char* zero;
    };
    // Codes 3000 and 2000 against 3000: 73.3 % and 48.8 %; the zero level is
    // log10(3000 / working).
    const row rows[] = {{3000, 3000, " 73.3", " 73.3", " 0.000"}, {2000, 3000, " 48.8", " 73.3", " 0.176"}};
    for (const row& r : rows) {
        scratch dir("korvan5-main-e2e");
        ctlsim_proc sim;
        ASSERT_TRUE(sim.start());
        ASSERT_EQ(sim.cmd("adc 0 " + std::to_string(r.working)), "ok");
        ASSERT_EQ(sim.cmd("adc 1 " + std::to_string(r.comparison)), "ok");
        // A 12-bit board: spectrophotometer model 0 in the settings.
        ASSERT_EQ(sim.cmd("adc-bits 12"), "ok");
        std::filesystem::create_directory(dir / "DTK");
        std::ofstream(dir / "DTK/system.cfg") << "70 0 0 1 1.000000 0 20 0 0 1 0 0 65 0 1 0 0 0 1 1.000000";
        run_result res = run_korvan5(dir.path, {"1"},
                                     // The program clock follows the real time
                                     // spent waiting on the line, so a loaded
                                     // machine gets its readings in as well.
                                     // Three dumps a second apart each time: on a
                                     // loaded machine one step of the monitor may
                                     // still be drawing when a dump is taken.
                                     std::string("key Enter\nwait 4000\ndump live1.txt\nwait 1000\n"
                                                 "dump live2.txt\nwait 1000\ndump live3.txt\n"
                                                 "key Shift-F3\nwait 2000\ndump zero1.txt\nwait 1000\n"
                                                 "dump zero2.txt\nwait 1000\ndump zero3.txt\n") + end_keys,
                                     {"KORVAN_COM1=" + sim.slave});
        ASSERT_EQ(res.code, 0) << res.err;
        // The dump of the three that shows what is asked, else the last one.
        auto shown = [&](const char* stem, auto ok) {
            std::string s;
            for (int i = 1; i <= 3; i++) {
                s = slurp(dir / (stem + std::to_string(i) + ".txt"));
                if (ok(s)) break;
            }
            return s;
        };
        std::string live = shown("live", [&](const std::string& s) {
            return cells(s, 19, 60, 64) == r.level_w && cells(s, 19, 67, 71) == r.level_r;
        });
        EXPECT_EQ(cells(live, 19, 60, 64), r.level_w) << live;
        EXPECT_EQ(cells(live, 19, 67, 71), r.level_r) << live;
        std::string zero = shown("zero", [&](const std::string& s) {
            return cells(s, 16, 74, 79) == r.zero && cells(s, 17, 74, 79) == " 0.000";
        });
        EXPECT_EQ(cells(zero, 16, 74, 79), r.zero) << zero;
        EXPECT_EQ(cells(zero, 17, 74, 79), " 0.000") << "the density less the new zero\n" << zero;
    }
}

// The live monitor's two channels stay in their places through late replies
// and a stray byte: a time-out leaves no late bytes behind for the next read,
// and what waits before a request is thrown away (before, a third of a second
// of late replies swapped 48.8 % and 87.9 % for the rest of the run, and one
// stray byte shifted every later reading).
TEST(Korvan5MainE2E, LateRepliesAndAStrayByteLeaveTheChannelsInPlace) {
    scratch dir("korvan5-main-e2e");
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    ASSERT_EQ(sim.cmd("adc 0 2000"), "ok");
    ASSERT_EQ(sim.cmd("adc 1 3600"), "ok");
    ASSERT_EQ(sim.cmd("adc-bits 12"), "ok");   // and spectrophotometer model 0 in the settings
    std::filesystem::create_directory(dir / "DTK");
    std::ofstream(dir / "DTK/system.cfg") << "70 0 0 1 1.000000 0 20 0 0 1 0 0 65 0 1 0 0 0 1 1.000000";
    korvan_test::run_options o;
    o.program = "korvan5";
    o.dir = dir.path;
    o.args = {"1"};
    // Three dumps 0.7 s apart after each phase: one of them may catch a step of
    // the monitor still drawing its values.
    std::string keys = "key Enter\n";
    for (int phase = 1; phase <= 3; phase++) {
        keys += phase == 1 ? "wait 3000\n" : "wait 4000\n";
        for (char c : {'a', 'b', 'c'})
            keys += std::string(c == 'a' ? "" : "wait 700\n") + "dump live" + std::to_string(phase) + c + ".txt\n";
    }
    o.keys = keys + end_keys;
    // On the real clock: the one-second notice after a time-out must pass while
    // the simulator's late reply is on its way, as on the instrument (on the
    // virtual clock it takes no real time).
    o.env = {"KORVAN_COM1=" + sim.slave, "KORVAN_CLOCK=real"};
    o.timeout_ms = 60000;
    // The late replies start after the first phase and last a third of a
    // second; the stray byte comes after the second phase.
    uint64_t late_at = 0;
    bool late_off = false, strayed = false;
    o.during = [&](uint64_t ms) {
        if (!late_at && std::filesystem::exists(dir / "live1c.txt")) {
            EXPECT_EQ(sim.cmd("fault late 700"), "ok");
            late_at = ms;
        } else if (late_at && !late_off && ms >= late_at + 333) {
            EXPECT_EQ(sim.cmd("fault off"), "ok");
            late_off = true;
        } else if (late_off && !strayed && std::filesystem::exists(dir / "live2c.txt")) {
            EXPECT_EQ(sim.cmd("stray 0x55"), "ok");
            strayed = true;
        }
    };
    run_result r = korvan_test::run_program(o);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(strayed);
    for (int phase = 1; phase <= 3; phase++) {
        SCOPED_TRACE(phase);
        int right = 0;
        for (char c : {'a', 'b', 'c'}) {
            std::string d = slurp(dir / ("live" + std::to_string(phase) + c + ".txt"));
            std::string w = cells(d, 19, 60, 64), cmp = cells(d, 19, 67, 71);
            if (w == " 48.8" && cmp == " 87.9") right++;
            // A value being drawn shows blank; a value of the other channel never.
            EXPECT_TRUE(w == " 48.8" || w == "     ") << d;
            EXPECT_TRUE(cmp == " 87.9" || cmp == "     ") << d;
        }
        EXPECT_GE(right, 1);
    }
}

// SIGTERM, SIGHUP or Ctrl-C at the main screen (a closed window goes the same
// way) end the run as the analyst's end does: system.cfg and the element's
// records are written, with code 0. Before, the signal killed the program and
// nothing was written.
TEST(Korvan5MainE2E, ASignalEndsTheRunWithItsSettingsWritten) {
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(sig));
        scratch dir("korvan5-main-e2e");
        korvan_test::run_options o;
        o.program = "korvan5";
        o.dir = dir.path;
        o.args = {"3"};
        o.keys = "key Enter\nwait 1000\ndump main.txt\nwait 600000\n";
        o.timeout_ms = 30000;
        pid_t pid = -1;
        o.pid_out = &pid;
        bool sent = false;
        o.during = [&](uint64_t) {
            if (sent || !std::filesystem::exists(dir / "main.txt")) return;
            kill(pid, sig);
            sent = true;
        };
        run_result r = korvan_test::run_program(o);
        ASSERT_TRUE(sent);
        EXPECT_EQ(r.code, 0) << r.err;
        std::string data = dir / "DTK";
        EXPECT_EQ(slurp(data + "/system.cfg").substr(0, 5), "70 0 ");
        EXPECT_EQ(std::filesystem::file_size(data + "/param.dtk"), 15u + 9u * 16u + 104u) << "one record";
        EXPECT_EQ(std::filesystem::file_size(data + "/uslov.dtk"), 15u + 9u * 11u + 82u) << "one record";
    }
}

// system.cfg that cannot be written at the end: the program says so on stderr
// and ends with code 1 (before, silently with code 0).
TEST(Korvan5MainE2E, ASettingsFileThatCannotBeWrittenEndsWithAFailure) {
    scratch dir("korvan5-main-e2e");
    std::filesystem::create_directories(dir / "DTK/system.cfg");
    run_result r = run_korvan5(dir.path, {"3"}, std::string("key Enter\nwait 1000\n") + end_keys + "wait 2000\ndump box.txt\nkey Enter\n");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
    EXPECT_NE(slurp(dir / "box.txt").find(u8s("Не могу записать system.cfg")), std::string::npos) << slurp(dir / "box.txt");
}
