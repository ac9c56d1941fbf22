// KORVAN5 end to end with the atomizer temperature program: the screen opened
// with F2, a step typed and run with F5 against ctlsim on a pseudo-terminal, a
// program left parked by a run that did not come back, and a bad furnace
// calibration file.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"
#include "pc.h"

namespace {

using korvan_test::ctlsim_proc;
using korvan_test::run_result;
using korvan_test::scratch;
using korvan_test::dump_cells;
using korvan_test::slurp;

std::string u8s(const char* cp866) { return cp866_to_utf8(cp866); }

// Where `part` starts in `all` from `from` on, or npos.
size_t find_run(const std::vector<int>& all, const std::vector<int>& part, size_t from = 0) {
    auto it = std::search(all.begin() + (long)std::min(from, all.size()), all.end(), part.begin(), part.end());
    return it == all.end() ? std::string::npos : (size_t)(it - all.begin());
}

// A 12-bit board (spectrophotometer model 0) on both sides, the rest as the
// program starts.
void twelve_bit_settings(const scratch& dir, ctlsim_proc& sim) {
    ASSERT_EQ(sim.cmd("adc-bits 12"), "ok");
    std::filesystem::create_directory(dir / "DTK");
    std::ofstream(dir / "DTK/system.cfg") << "70 0 0 1 1.000000 0 20 0 0 1 0 0 65 0 1 0 0 0 1 1.000000";
}

// The first step of the program typed on the screen: 800 C held 2 s, 10 l/h.
const char step_keys[] =
    "key F2\nwait 500\n"
    "text 800\nkey Enter\nkey Right\nkey Space\nkey Right\ntext 2\nkey Enter\nkey Right\ntext 10\nkey Enter\n";
const char end_keys[] = "key Esc\nwait 500\nkey Esc\nkey Down\nkey Enter\n";

}  // namespace

TEST(Korvan5AtomizerE2E, StepTypedAndRunAgainstTheSimulator) {
    scratch dir("korvan5-tp-e2e");
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    twelve_bit_settings(dir, sim);
    run_result r = korvan_test::run_in("korvan5", dir.path, {"1"},
                                       std::string("key Enter\nwait 1000\n") + step_keys +
                                           "wait 500\npng tp.png\ndump tp.txt\nkey F5\nwait 6000\ndump after.txt\n" +
                                           end_keys,
                                       {"KORVAN_COM1=" + sim.slave});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string d = slurp(dir / "tp.txt");
    EXPECT_EQ(dump_cells(d, 1, 27, 46), u8s(" РЕЖИМЫ АТОМИЗАТОРА ")) << d;
    EXPECT_EQ(dump_cells(d, 9, 8, 11), " 800") << d;
    EXPECT_EQ(dump_cells(d, 9, 19, 19), u8s("Б")) << d;
    EXPECT_EQ(dump_cells(d, 9, 27, 29), "  2") << d;
    EXPECT_EQ(dump_cells(d, 9, 37, 38), "10") << d;
    EXPECT_EQ(dump_cells(d, 22, 24, 46), u8s("F9-цикл атомиз. кюветы ")) << d;
    EXPECT_TRUE(std::filesystem::file_size(dir / "tp.png") > 0);

    std::vector<int> sent = sim.bytes("PC->CTL", dir / "log.txt");
    // 800 C: power 0x37, angle 0x3B42, period 0; gas 10 l/h gives the code 5.
    size_t at = find_run(sent, {0x26, 0x42, 0x3B, 0x22, 0x37, 0x00, 0x1D, 0x00, 0x2E, 0xEA, 0xFF, 0x19, 0x80, 0x88,
                                0x19, 0x84});
    ASSERT_NE(at, std::string::npos) << "the step's start";
    size_t stop = find_run(sent, {0x04, 0x2E, 0xFF, 0xFF}, at);
    ASSERT_NE(stop, std::string::npos) << "the heating stopped at the end";
    // The hardware logarithm, as the program starts: the information channel.
    int signal_polls = 0;
    for (size_t i = at; i + 1 < stop; i++)
        if (sent[i] == 0x19 && sent[i + 1] == 0xC1) signal_polls++;
    // About 150 a second for the 2 s step on an idle machine; the bound only says
    // the channel was polled all through the step, whatever the machine's load.
    EXPECT_GT(signal_polls, 20) << "polled all through the step";
    std::string state = sim.cmd("state");
    EXPECT_NE(state.find("heating off"), std::string::npos) << state;
    EXPECT_NE(state.find("valves 0000"), std::string::npos) << state;
}

TEST(Korvan5AtomizerE2E, ProgramLeftParkedIsPutBackAtTheNextStart) {
    scratch dir("korvan5-tp-e2e");
    // A program of one step, kept when the screen is left.
    run_result r = korvan_test::run_in("korvan5", dir.path, {"3"},
                                       std::string("key Enter\nwait 1000\n") + step_keys + end_keys);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string program = slurp(dir / "DTK/atomizat.dtk");
    ASSERT_GT(program.size(), 15u);
    // As a run that did not come back leaves it: the program parked, its file
    // holding another step alone.
    std::ofstream(dir / "DTK/sv_atom.dtk", std::ios::binary) << program;
    std::string other = program;
    other[other.size() - 40] ^= 1;
    std::ofstream(dir / "DTK/atomizat.dtk", std::ios::binary) << other;

    r = korvan_test::run_in("korvan5", dir.path, {"3"}, std::string("key Enter\nwait 500\n") + "key Esc\nkey Down\nkey Enter\n");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(dir / "DTK/atomizat.dtk"), program) << "byte for byte";
    EXPECT_FALSE(std::filesystem::exists(dir / "DTK/sv_atom.dtk"));
}

TEST(Korvan5AtomizerE2E, BadCalibrationFileEndsTheStart) {
    struct row {
        const char* name;
        std::string text;
        const char* box;
    };
    std::string lines;
    for (int i = 0; i < 91; i++) lines += "0010 40A1 " + std::to_string(40 + i) + " 7\n";
    const row rows[] = {{"91 lines", lines, "В файле atomiz.dat больше 90 строк!"},
                        {"empty", "", "Ошибка в файле atomiz.dat!"}};
    for (const row& c : rows) {
        SCOPED_TRACE(c.name);
        scratch dir("korvan5-tp-e2e");
        std::filesystem::create_directory(dir / "DTK");
        std::ofstream(dir / "DTK/atomiz.dat", std::ios::binary) << c.text;
        run_result r = korvan_test::run_in("korvan5", dir.path, {"3"}, "wait 300\ndump bad.txt\nkey Enter\n");
        EXPECT_NE(r.code, 0);
        EXPECT_FALSE(r.timed_out);
        EXPECT_NE(slurp(dir / "bad.txt").find(u8s(c.box)), std::string::npos) << slurp(dir / "bad.txt");
    }
}

namespace {

// A program of two steps against ctlsim, left with Esc: a hold at 800 C for
// 2 s, then the registration step, a hold at 2400 C for 3 s.
const char program_keys[] =
    "key F2\nwait 500\n"
    "text 800\nkey Enter\nkey Right\nkey Space\nkey Right\ntext 2\nkey Enter\nkey Right\ntext 10\nkey Enter\n"
    "key Down\nkey Left\nkey Left\nkey Left\n"
    "text 2400\nkey Enter\nkey Right\nkey Space\nkey Right\ntext 3\nkey Enter\nkey Right\ntext 0\nkey Enter\n"
    "key Right\nkey Right\nkey Right\nkey Space\n";

// Types the program in a first run and returns the bytes of atomizat.dtk.
std::string typed_program(const scratch& dir, const std::string& slave) {
    run_result r = korvan_test::run_in("korvan5", dir.path, {"1"},
                                       std::string("key Enter\nwait 1000\n") + program_keys + end_keys,
                                       {"KORVAN_COM1=" + slave});
    EXPECT_EQ(r.code, 0) << r.err;
    return slurp(dir / "DTK/atomizat.dtk");
}

// Runs korvan5 on the simulator with the script and does `act` with its pid
// once the file `when` is in the folder.
run_result run_until(const scratch& dir, const std::string& slave, const std::string& keys, const char* when,
                     const std::function<void(pid_t)>& act, bool* done, bool real_clock = false) {
    korvan_test::run_options o;
    o.program = "korvan5";
    o.dir = dir.path;
    o.args = {"1"};
    o.keys = keys;
    o.env = {"KORVAN_COM1=" + slave};
    if (real_clock) o.env.push_back("KORVAN_CLOCK=real");
    o.timeout_ms = 60000;
    pid_t pid = -1;
    o.pid_out = &pid;
    *done = false;
    o.during = [&](uint64_t) {
        if (*done || !std::filesystem::exists(dir / when)) return;
        act(pid);
        *done = true;
    };
    return korvan_test::run_program(o);
}

}  // namespace

TEST(Korvan5AtomizerE2E, SignalDuringAStepSwitchesTheFurnaceOff) {
    scratch dir("korvan5-tp-e2e");
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    twelve_bit_settings(dir, sim);
    typed_program(dir, sim.slave);
    bool sent = false;
    run_result r = run_until(dir, sim.slave,
                             "key Enter\nwait 1000\nkey F2\nwait 500\nkey F5\nwait 1000\ndump heating.txt\nwait 600000\n",
                             "heating.txt", [](pid_t pid) { kill(pid, SIGTERM); }, &sent);
    ASSERT_TRUE(sent);
    EXPECT_EQ(r.code, 0) << r.err;
    std::string state = sim.cmd("state");
    EXPECT_NE(state.find("heating off"), std::string::npos) << state;
    EXPECT_NE(state.find("valves 0000"), std::string::npos) << state;
    std::vector<int> sent_bytes = sim.bytes("PC->CTL", dir / "log.txt");
    size_t at = find_run(sent_bytes, {0x19, 0x80, 0x88});
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(find_run(sent_bytes, {0x04, 0x2E, 0xFF, 0xFF}, at), std::string::npos);
}

TEST(Korvan5AtomizerE2E, WholeProgramWithItsMeasurement) {
    scratch dir("korvan5-tp-e2e");
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    twelve_bit_settings(dir, sim);
    std::string program = typed_program(dir, sim.slave);
    // F6: the balance check, the dosing prompt (Enter: measure), both steps
    // (the keys wait until they are done), the result screen (Enter: accept).
    run_result r = korvan_test::run_in("korvan5", dir.path, {"1"},
                                       std::string("key Enter\nwait 1000\nkey F2\nwait 500\nkey F6\n"
                                                   "wait 3000\ndump prompt.txt\nkey Enter\nwait 15000\n"
                                                   "dump result.txt\nkey Enter\nwait 1000\ndump back.txt\n") +
                                           end_keys,
                                       {"KORVAN_COM1=" + sim.slave});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(slurp(dir / "prompt.txt").find(u8s("Произведите дозировку пробы")), std::string::npos)
        << slurp(dir / "prompt.txt");
    EXPECT_EQ(dump_cells(slurp(dir / "back.txt"), 1, 27, 46), u8s(" РЕЖИМЫ АТОМИЗАТОРА ")) << slurp(dir / "back.txt");
    std::vector<int> sent = sim.bytes("PC->CTL", dir / "log.txt");
    // The first step with the start, the registration step with its valves
    // (gas 0, the recording bits), the end of the program.
    size_t first = find_run(sent, {0x22, 0x37, 0x00, 0x1D, 0x00, 0x2E, 0xEA, 0xFF, 0x19, 0x80, 0x88});
    ASSERT_NE(first, std::string::npos);
    size_t reg = find_run(sent, {0x2E, 0xEF, 0x0F}, first);
    ASSERT_NE(reg, std::string::npos) << "the registration step";
    EXPECT_NE(find_run(sent, {0x04, 0x2E, 0xFF, 0xFF}, reg), std::string::npos);
    EXPECT_EQ(slurp(dir / "DTK/atomizat.dtk"), program) << "the program is as it was";
}

TEST(Korvan5AtomizerE2E, KilledWhileOneStepIsMeasuredKeepsTheProgram) {
    scratch dir("korvan5-tp-e2e");
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    twelve_bit_settings(dir, sim);
    std::string program = typed_program(dir, sim.slave);
    ASSERT_GT(program.size(), 15u);
    // F5 on the registration row: the program waits in sv_atom.dtk while the
    // step is measured alone; the run dies at the dosing prompt. On the real
    // clock, so that the prompt stays up until the kill: on the virtual one the
    // last wait passes at once and the program may end before it is seen.
    bool killed = false;
    std::string parked, alone;
    run_result r = run_until(dir, sim.slave,
                             "key Enter\nwait 1000\nkey F2\nwait 500\nkey Down\nkey F5\nwait 3000\n"
                             "dump prompt.txt\nwait 600000\n",
                             "prompt.txt",
                             [&](pid_t pid) {
                                 parked = slurp(dir / "DTK/sv_atom.dtk");
                                 alone = slurp(dir / "DTK/atomizat.dtk");
                                 kill(pid, SIGKILL);
                             },
                             &killed, true);
    ASSERT_TRUE(killed) << "exit " << r.code << ": " << r.err;
    EXPECT_EQ(r.code, 128 + SIGKILL);
    EXPECT_NE(slurp(dir / "prompt.txt").find(u8s("Произведите дозировку пробы")), std::string::npos)
        << slurp(dir / "prompt.txt");
    EXPECT_EQ(parked, program) << "parked whole";
    EXPECT_NE(alone, program) << "the step alone";
    EXPECT_LT(alone.size(), program.size());

    r = korvan_test::run_in("korvan5", dir.path, {"1"}, std::string("key Enter\nwait 500\n") + "key Esc\nkey Down\nkey Enter\n",
                            {"KORVAN_COM1=" + sim.slave});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(dir / "DTK/atomizat.dtk"), program) << "byte for byte";
    EXPECT_FALSE(std::filesystem::exists(dir / "DTK/sv_atom.dtk"));
}

// A full disk on the atomizer screen: a blank step inserted (Ins) cannot be
// written; the box says so, atomizat.dtk stays as it was, and the program goes
// on to the main screen when the screen is left (it ended there before).
TEST(Korvan5AtomizerE2E, AFullDiskKeepsTheProgramAndTheWorkGoesOn) {
    korvan_test::small_disk disk(1024);
    if (!disk.ok) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string dir = disk / "start";
    std::filesystem::create_directories(dir);
    run_result r = korvan_test::run_in("korvan5", dir, {"3"}, std::string("key Enter\nwait 1000\n") + step_keys + end_keys);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string before = slurp(dir + "/DTK/atomizat.dtk");
    disk.fill();
    // The dumps and the key script go beside the full disk.
    scratch out("korvan5-full-disk");
    korvan_test::run_options o;
    o.program = "korvan5";
    o.args = {"3"};
    o.dir = dir;
    o.keys_path = out / "keys.txt";
    o.keys = "key Enter\nwait 1000\nkey Enter\nwait 500\nkey F2\nwait 500\nkey Ins\nwait 300\n"
             "dump " + (out / "box.txt") + "\nkey Enter\nwait 300\nkey Esc\nwait 500\ndump " + (out / "main.txt") +
             "\nkey Esc\nkey Down\nkey Enter\nkey Enter\n";
    r = korvan_test::run_program(o);
    EXPECT_EQ(r.err.find(u8s("Не могу записать базу данных atomizat.dtk!")), std::string::npos) << r.err;
    std::string box = out.read("box.txt");
    EXPECT_NE(box.find(u8s("Не могу записать базу данных atomizat.dtk!")), std::string::npos) << box;
    EXPECT_EQ(dump_cells(out.read("main.txt"), 1, 27, 43), u8s(" РАБОЧАЯ ТАБЛИЦА ")) << out.read("main.txt");
    EXPECT_EQ(slurp(dir + "/DTK/atomizat.dtk"), before);
}
