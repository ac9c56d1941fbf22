// The ovenmon program end to end: headless with a key script, on the pseudo-terminal
// of ctlsim (the controller simulator), in a scratch folder holding ATOMIZ.DAT.
// What went on the wire is read back from the simulator's byte log.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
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

#include "e2e.h"
#include "pc.h"
#include "sim.h"

namespace {

using korvan_test::ctlsim_proc;
using korvan_test::read_dump;
using korvan_test::real_ms;
using korvan_test::scratch;

// The bytes the PC sent, from the simulator's log.
std::vector<uint8_t> sent(ctlsim_proc& sim, const std::string& dir) {
    std::string path = dir + "/sim.log";
    EXPECT_EQ(sim.cmd("log " + path), "ok");
    std::vector<uint8_t> out;
    for (int b : korvan_test::log_bytes(korvan_test::slurp(path), "PC->CTL")) out.push_back((uint8_t)b);
    return out;
}

// Runs ovenmon in dir with the key script ("@" stands for dir); its exit code.
// While it runs, during(elapsed_ms) is called every 20 ms.
int run_ovenmon(const std::string& dir, const std::vector<std::string>& script, const std::string& com1,
                const std::function<void(uint64_t)>& during = nullptr) {
    korvan_test::run_options o;
    o.program = "ovenmon";
    o.dir = dir;
    o.keys = korvan_test::key_lines(script, dir);
    o.env = {"KORVAN_COM1=" + com1, "KORVAN_RS_TIMEOUT_MS=200", "KORVAN_DUMP=" + dir + "/exit.txt"};
    o.timeout_ms = 40000;
    o.poll_ms = 20;
    o.during = during;
    return korvan_test::run_program(o).code;
}

std::string cells(const std::vector<std::string>& s, int col, int row, int n) { return s[row - 1].substr(col - 1, n); }

std::string hex2(unsigned b) {
    char s[4];
    std::snprintf(s, sizeof s, "%02X", b & 0xFF);
    return s;
}

// Bytes split into commands by the opcodes' argument counts: "26 C0 39".
std::vector<std::string> commands(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < bytes.size()) {
        const sim_opcode* o = sim_find_opcode(bytes[i]);
        size_t n = o ? o->args : 0;
        std::string s = hex2(bytes[i]);
        for (size_t k = 1; k <= n && i + k < bytes.size(); k++) s += " " + hex2(bytes[i + k]);
        out.push_back(s);
        i += 1 + n;
    }
    return out;
}

// Power equals the temperature, the angle falls 4 codes a degree, from 100 to 1100 C.
const char* k_atomiz = "0064 4000 100 5\n044C 3060 1100 0\n";
std::string angle_cmd(int t) {
    int a = 16384 - 4 * (t - 100);
    return "26 " + hex2(a & 0xFF) + " " + hex2(a >> 8);
}

// One step's run from start_cmds on: the set-up of each held temperature, then
// whole cycles of a power read and eleven signal reads, the stop and the valves
// off. Returns the index after the run, or 0 with a failure.
size_t check_run(const std::vector<std::string>& c, size_t i, const std::vector<int>& held, bool cycles_end) {
    for (int t : held) {
        SCOPED_TRACE(t);
        if (i + 5 > c.size()) {
            ADD_FAILURE() << "run ends early";
            return 0;
        }
        EXPECT_EQ(c[i], angle_cmd(t));
        EXPECT_EQ(c[i + 1], "19 84");
        EXPECT_EQ(c[i + 2], "1D 00");
        EXPECT_EQ(c[i + 3], "22 " + hex2(t & 0xFF) + " " + hex2(t >> 8));
        EXPECT_EQ(c[i + 4], "19 81");
        i += 5;
        int n = 0;
        while (i < c.size() && (c[i] == "19 85" || c[i] == "19 B1")) {
            EXPECT_EQ(c[i], n % 12 == 0 ? "19 85" : "19 B1") << n;
            n++;
            i++;
        }
        if (cycles_end) {
            EXPECT_EQ(n % 12, 0);
        }
        EXPECT_GE(n, 12);
    }
    return i;
}

}  // namespace

// Row 0 a hold at 500 C for 1 s, row 1 a ramp from there to 800 C over 3 s: each
// step on F5 sends its bytes in order, and the readouts show what the simulator
// gave back.
TEST(OvenmonProgram, HoldAndRampStepsOnTheWire) {
    scratch dir("ovenmon-e2e");
    dir.write("ATOMIZ.DAT", k_atomiz);
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    ASSERT_EQ(sim.cmd("adc-bits 12"), "ok");   // the percentages below are of a 12-bit board's codes
    int rc = run_ovenmon(dir.path,
                         {
                             // Left and Right move within a typed field: Enter ends it first.
                             "text 500", "key Enter", "key Right", "key Right", "text 1", "key Enter",
                             "key Right", "text 10",
                             "key F5", "wait 4000", "dump @/hold.txt",
                             "key Down", "key Left", "text 3", "key Enter", "key Left", "key Left", "text 800",
                             "key F5", "wait 8000", "dump @/ramp.txt",
                             "key Esc",
                         },
                         sim.slave);
    EXPECT_EQ(rc, 0);
    auto c = commands(sent(sim, dir.path));
    ASSERT_GE(c.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + 3), (std::vector<std::string>{"FF", "FF", "FF"}));
    // The hold: start from 40 C (below the table: its first row), step at 500 C.
    std::vector<std::string> start = {"2E EA FF", "26 00 40", "22 64 00", "1D 05", "19 80", "88", "19 80"};
    size_t i = 3;
    for (const auto& s : start) EXPECT_EQ(c[i++], s);
    i = check_run(c, i, {500}, true);
    ASSERT_GT(i, 0u);
    EXPECT_EQ(c[i++], "04");
    EXPECT_EQ(c[i++], "2E FF FF");
    // The ramp: start at row 0's 500 C, sub-steps 500, 600, 700; gas 0.
    start = {"2E EF FF", angle_cmd(500), "22 F4 01", "1D 00", "19 80", "88", "19 80"};
    for (const auto& s : start) EXPECT_EQ(c[i++], s);
    i = check_run(c, i, {500, 600, 700}, true);
    ASSERT_GT(i, 0u);
    EXPECT_EQ(c[i++], "04");
    EXPECT_EQ(c[i++], "2E FF FF");
    EXPECT_EQ(i, c.size());
    EXPECT_EQ(sim.cmd("state").rfind("ok heating off", 0), 0u);

    auto hold = read_dump(dir.path + "/hold.txt");
    EXPECT_EQ(cells(hold, 10, 7, 4), " 500");
    EXPECT_EQ(cells(hold, 69, 3, 2), "01");
    EXPECT_EQ(cells(hold, 67, 4, 4), " 500");
    EXPECT_EQ(cells(hold, 67, 5, 4), "01f4");
    EXPECT_EQ(cells(hold, 67, 6, 4), "39c0");
    EXPECT_EQ(cells(hold, 69, 7, 2), "00");
    EXPECT_EQ(cells(hold, 67, 23, 3), "1f4");        // the power the controller read back
    EXPECT_EQ(cells(hold, 60, 21, 4), " 84%");       // working 3475 of 4095
    EXPECT_EQ(cells(hold, 60, 23, 4), " 85%");       // comparison 3481
    auto ramp = read_dump(dir.path + "/ramp.txt");
    EXPECT_EQ(cells(ramp, 10, 8, 4), " 800");
    EXPECT_EQ(cells(ramp, 20, 8, 1), "П");
    EXPECT_EQ(cells(ramp, 67, 4, 4), " 700");        // the last sub-step held
    EXPECT_EQ(cells(ramp, 67, 23, 3), "2bc");
    EXPECT_EQ(cells(ramp, 73, 23, 2), " 0");
}

// Esc during a long hold ends it: the heating is stopped, the valves closed, and
// the break is reported. A controller that falls silent does the same with its
// own message.
TEST(OvenmonProgram, EscAndASilentControllerStopTheHeating) {
    struct row {
        const char* name;
        bool silence;
        const char* text;
    };
    for (row r : {row{"Esc", false, "Операция прервана пользователем!"},
                  row{"silence", true, "Нет ответа от контроллера!"}}) {
        SCOPED_TRACE(r.name);
        scratch dir("ovenmon-e2e");
        dir.write("ATOMIZ.DAT", k_atomiz);
        ctlsim_proc sim;
        ASSERT_TRUE(sim.start());
        std::vector<std::string> keys = {"text 900", "key Enter", "key Right", "key Right", "text 30", "key F5"};
        if (r.silence) {
            keys.insert(keys.end(), {"wait 60000", "dump @/box.txt", "key Enter", "key Esc"});
        } else {
            keys.insert(keys.end(), {"wait 2500", "key Esc", "wait 100", "dump @/box.txt", "key Enter", "key Esc"});
        }
        bool heated = false, silenced = false;
        uint64_t t0 = real_ms();
        int rc = run_ovenmon(dir.path, keys, sim.slave, [&](uint64_t) {
            if (!r.silence || silenced) return;
            if (!heated) {
                heated = sim.cmd("state").rfind("ok heating on", 0) == 0;
            } else if (real_ms() - t0 > 2500) {
                silenced = sim.cmd("fault silence on") == "ok";
            }
        });
        EXPECT_EQ(rc, 0);
        EXPECT_LT(real_ms() - t0, 15000u);
        auto box = read_dump(dir.path + "/box.txt");
        EXPECT_EQ(cells(box, 36, 10, 8), " ОШИБКА ");
        EXPECT_EQ(cells(box, 12, 11, std::string(r.text).size()), r.text);
        auto c = commands(sent(sim, dir.path));
        ASSERT_GE(c.size(), 2u);
        EXPECT_EQ(c[c.size() - 2], "04");
        EXPECT_EQ(c.back(), "2E FF FF");
        std::string state = sim.cmd("state");
        EXPECT_EQ(state.rfind("ok heating off", 0), 0u) << state;
        EXPECT_NE(state.find("valves 0000"), std::string::npos) << state;
        // The screen stays as the program left it, the table with its values.
        auto last = read_dump(dir.path + "/exit.txt");
        EXPECT_EQ(cells(last, 10, 7, 4), " 900");
        EXPECT_EQ(cells(last, 28, 7, 4), "  30");
    }
}

// SIGTERM or SIGHUP while a step heats: the furnace is stopped and the valves
// closed on the way out (before, the simulator was left "heating on, valves 0015").
TEST(OvenmonProgram, ASignalDuringAStepStopsTheFurnace) {
    for (int sig : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        scratch dir("ovenmon-e2e");
        dir.write("ATOMIZ.DAT", k_atomiz);
        ctlsim_proc sim;
        ASSERT_TRUE(sim.start());
        korvan_test::run_options o;
        o.program = "ovenmon";
        o.dir = dir.path;
        o.keys = korvan_test::key_lines({"text 500", "key Enter", "key Right", "key Right", "text 60", "key Enter",
                                         "key Right", "text 10", "key Enter", "key F5", "wait 600000"});
        o.env = {"KORVAN_COM1=" + sim.slave, "KORVAN_RS_TIMEOUT_MS=200"};
        o.timeout_ms = 30000;
        o.poll_ms = 20;
        pid_t pid = -1;
        o.pid_out = &pid;
        std::string heating;
        o.during = [&](uint64_t) {
            if (!heating.empty()) return;
            std::string st = sim.cmd("state");
            if (st.rfind("ok heating on", 0) != 0) return;
            heating = st;
            kill(pid, sig);
        };
        korvan_test::run_result r = korvan_test::run_program(o);
        ASSERT_FALSE(heating.empty()) << "the step never heated";
        EXPECT_NE(heating.find("valves 0015"), std::string::npos) << heating;
        EXPECT_EQ(r.code, 0) << r.err;
        std::string st = sim.cmd("state");
        EXPECT_EQ(st.rfind("ok heating off", 0), 0u) << st;
        EXPECT_NE(st.find("valves 0000"), std::string::npos) << st;
        auto c = commands(sent(sim, dir.path));
        ASSERT_GE(c.size(), 2u);
        EXPECT_EQ(c[c.size() - 2], "04");
        EXPECT_EQ(c.back(), "2E FF FF");
    }
}

// A COM1 that cannot be opened: the error box of F5 has the device and the
// system's reason in its bottom border, under the code's own text.
TEST(OvenmonProgram, AMissingPortIsNamedInTheErrorBox) {
    scratch dir("ovenmon-e2e");
    dir.write("ATOMIZ.DAT", k_atomiz);
    std::string missing = "ttyS0";   // in the program's folder, where there is none
    int rc = run_ovenmon(dir.path, {"text 500", "key Enter", "key F5", "wait 10000", "dump @/box.txt", "key Enter",
                                    "key Esc"},
                         missing);
    EXPECT_EQ(rc, 0);
    auto box = read_dump(dir.path + "/box.txt");
    EXPECT_EQ(cells(box, 12, 11, 30), "Time out COM-порта при выводе!");
    std::string note = " " + missing + ": cannot open: No such file or directory ";
    EXPECT_EQ(cells(box, 12, 12, note.size()), note);
}

// ATOMIZ.REZ echoes the complete rows as they were read: a short line takes its
// missing field from the next one, an overlong line gives its extras to the next
// row, and a trailing incomplete row is not echoed.
TEST(OvenmonProgram, EchoCopyOfTheCalibrationTable) {
    scratch dir("ovenmon-e2e");
    dir.write("Atomiz.Dat",
              "0010 40A1 40 7\n"
              "20 3E00\n56 3\n"
              "0030 3A19 100 2 0100 2ECF 1000 0 0200\n"
              "1A1F 2500\n"
              "0\n"
              "0360 173B 3100\n");
    dir.write("ATOMIZ.REZ", "old contents that must go\n");
    EXPECT_EQ(run_ovenmon(dir.path, {"key Esc"}, "/dev/null"), 0);
    EXPECT_EQ(dir.read("ATOMIZ.REZ"),
              "0010 40a1 0040 07\n"
              "0020 3e00 0056 03\n"
              "0030 3a19 0100 02\n"
              "0100 2ecf 1000 00\n"
              "0200 1a1f 2500 00\n");
}

TEST(OvenmonProgram, WithoutTheTableTheProgramEndsAfterItsMessage) {
    scratch dir("ovenmon-e2e");
    EXPECT_EQ(run_ovenmon(dir.path, {"key Esc"}, "/dev/null"), 0);
    auto last = read_dump(dir.path + "/exit.txt");
    EXPECT_EQ(cells(last, 1, 1, 27), "Can't open file ATOMIZ.DAT!");
    EXPECT_EQ(cells(last, 4, 2, 1), " ");  // no table was drawn
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/ATOMIZ.REZ"));
}
