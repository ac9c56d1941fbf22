// OVENMON in process: the calibration table and its echo, the temperature lookup,
// the link and atomizer commands against the controller model (with its faults),
// the hold, ramp and program runs on the wire, the editor and the error box.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common.h"
#include "display.h"
#include "edit_fun.h"
#include "eta.h"
#include "heat_fun.h"
#include "internal.h"
#include "ovenmon.h"
#include "pc.h"
#include "sim.h"

using namespace ovenmon;

namespace {

// Starts the machine afresh with a key script (ASCII lines). The default holds
// every key back, so kbhit reports none.
void start_machine(const std::vector<std::string>& script = {"wait 100000000"}) {
    static std::string path = "/tmp/ovenmon-unit-keys-" + std::to_string(getpid()) + ".txt";
    {
        std::ofstream f(path);
        for (const std::string& l : script) f << l << "\n";
    }
    setenv("KORVAN_KEYS", path.c_str(), 1);
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    pc_set_exit_throws(true);
    pc_init("OVENMON", PC_DISPLAY_TERMINAL);
    unlink(path.c_str());
    static bool registered = false;
    if (!registered) {
        registered = true;
        struct down : ::testing::Environment {
            void TearDown() override { pc_reset_for_tests(); }
        };
        ::testing::AddGlobalTestEnvironment(new down);
    }
}

std::string screen_cells(int col, int row, int n) {
    const uint8_t* s = text_screen_memory();
    std::string out;
    for (int c = col; c < col + n; c++) out += static_cast<char>(s[((row - 1) * 80 + c - 1) * 2]);
    return out;
}

uint8_t screen_attr(int col, int row) { return text_screen_memory()[((row - 1) * 80 + col - 1) * 2 + 1]; }

// A screen dump of the key script as 25 rows of CP866 bytes; the file is removed.
std::vector<std::string> take_dump(const char* path) {
    std::ifstream f(path);
    std::vector<std::string> rows;
    for (std::string l; std::getline(f, l);) rows.push_back(utf8_to_cp866(l));
    unlink(path);
    rows.resize(25);
    for (auto& r : rows) r.resize(80, ' ');
    return rows;
}

std::string hex2(unsigned b) {
    char s[4];
    std::snprintf(s, sizeof s, "%02X", b & 0xFF);
    return s;
}

// The PC's bytes split into commands by the opcodes' argument counts: "26 A1 40".
std::vector<std::string> commands(const sim_model& m) {
    std::vector<uint8_t> bytes = sim_log_bytes(m.log(), SIM_FROM_PC);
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

int count_of(const std::vector<std::string>& cmds, const std::string& c) {
    int n = 0;
    for (const auto& s : cmds) n += s == c;
    return n;
}

std::string word_cmd(uint8_t op, uint16_t v) { return hex2(op) + " " + hex2(v & 0xFF) + " " + hex2(v >> 8); }

// A calibration table of rising rows: {power, angle, temperature, period}.
struct cal_row {
    uint16_t power, angle, temperature, period;
};
void load_table(const std::vector<cal_row>& rows) {
    for (int i = 0; i < ATOMIZ_ROWS; i++) power_table[i] = angle_table[i] = temperature_table[i] = period_table[i] = 0;
    for (size_t i = 0; i < rows.size(); i++) {
        power_table[i] = rows[i].power;
        angle_table[i] = rows[i].angle;
        temperature_table[i] = rows[i].temperature;
        period_table[i] = rows[i].period;
    }
    atomiz_rows = int(rows.size());
}
const std::vector<cal_row> k_table = {
    {0x10, 0x40A1, 40, 7},  {0x20, 0x3E00, 56, 3},    {0x40, 0x3A19, 115, 2},
    {0x100, 0x2ECF, 1000, 0}, {0x200, 0x1A1F, 2500, 0}, {0x360, 0x173B, 3100, 0},
};

// The set-up of one heating step at a temperature, as fast_heat_control sends it.
std::vector<std::string> setup_of(uint16_t t) {
    uint16_t p, a, per;
    parameter_select(t, p, a, per);
    return {word_cmd(0x26, a), "19 84", "1D " + hex2(per), word_cmd(0x22, p), "19 81"};
}

class Ovenmon : public ::testing::Test {
protected:
    std::unique_ptr<sim_peer> peer;
    void SetUp() override { attach(); }
    void attach(const std::vector<std::string>& script = {"wait 100000000"}) {
        start_machine(script);
        peer = std::make_unique<sim_peer>();
        peer->model.set_adc_bits(12);   // OVENMON shows the board's codes; these are a 12-bit board's
        serial_attach_fake(0, peer.get());
        load_table(k_table);
    }
    void TearDown() override {
        serial_attach_fake(0, nullptr);
        serial_close_all();
    }
    sim_model& model() { return peer->model; }
};

// A scratch folder made current for one test.
struct scratch_dir {
    std::string path, old;
    scratch_dir() {
        char t[] = "/tmp/ovenmon-unit-XXXXXX";
        path = mkdtemp(t);
        old = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~scratch_dir() {
        std::filesystem::current_path(old);
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    void write(const char* name, const std::string& text) { std::ofstream(path + "/" + name) << text; }
    std::string read(const char* name) {
        std::ifstream f(path + "/" + name);
        std::stringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
};

}  // namespace

// --- calibration table ------------------------------------------------------

TEST_F(Ovenmon, ReadAtomizTakesFieldsAcrossLinesAndEchoesCompleteRows) {
    scratch_dir d;
    // Lower-case name; a short line takes its last field from the next line, an
    // overlong one gives its extra numbers to the next row; the incomplete last
    // row keeps what it read but is not echoed.
    d.write("atomiz.dat",
            "0010 40A1 40\n7\n"
            "0020 3E00 56 3 0030 3A19\n115 2\n"
            "360 173B 3100 0\n"
            "0400 1000 xx\n");
    ASSERT_EQ(read_atomiz(), 0);
    EXPECT_EQ(d.read("ATOMIZ.REZ"),
              "0010 40a1 0040 07\n"
              "0020 3e00 0056 03\n"
              "0030 3a19 0115 02\n"
              "0360 173b 3100 00\n");
    EXPECT_EQ(power_table[4], 0x400);
    EXPECT_EQ(angle_table[4], 0x1000);
    EXPECT_EQ(temperature_table[4], 0);
    EXPECT_EQ(temperature_table[2], 115);
    EXPECT_EQ(period_table[0], 7);
}

TEST_F(Ovenmon, ReadAtomizStopsAtHundredRowsAndAcceptsAnEmptyFile) {
    scratch_dir d;
    std::string text;
    for (int i = 0; i < 120; i++) text += "0010 4000 " + std::to_string(40 + i) + " 1\n";
    d.write("ATOMIZ.DAT", text);
    ASSERT_EQ(read_atomiz(), 0);
    std::string rez = d.read("ATOMIZ.REZ");
    EXPECT_EQ(std::count(rez.begin(), rez.end(), '\n'), 100);
    EXPECT_EQ(temperature_table[99], 139);

    d.write("ATOMIZ.DAT", "");
    ASSERT_EQ(read_atomiz(), 0);
    EXPECT_EQ(d.read("ATOMIZ.REZ"), "");
    EXPECT_EQ(temperature_table[0], 0);
    EXPECT_EQ(power_table[99], 0);
}

// An empty, short or unreadable table holds no row to heat by: F5 and F6 are
// refused with a message and nothing goes on the wire (before, they fired at
// phase angle 0, the strongest).
TEST_F(Ovenmon, WithoutACompleteCalibrationRowTheRunsAreRefused) {
    struct table_case {
        const char* name;
        const char* text;   // nullptr: a directory stands in the file's place
    } cases[] = {{"empty", ""}, {"one field short", "0010 40A1 40\n"}, {"unreadable", nullptr}};
    for (const table_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir d;
        if (c.text)
            d.write("ATOMIZ.DAT", c.text);
        else
            std::filesystem::create_directory(d.path + "/ATOMIZ.DAT");
        const char* dump = "/tmp/ovenmon-unit-notable.txt";
        // The box drops the keys waiting when it opens: each key comes after a wait.
        attach({std::string("dump ") + dump, "wait 10", "key Enter", "wait 10", "key Enter", "wait 100000"});
        ASSERT_EQ(read_atomiz(), 0);
        EXPECT_EQ(atomiz_rows, 0);
        EXPECT_EQ(run_row(40, 500, 0, 5, 10), 0);
        auto box = take_dump(dump);
        EXPECT_EQ(box[10].substr(11, 50), "В файле ATOMIZ.DAT нет ни одной строки калибровки!");
        const uint16_t temps[10] = {500, 800}, times[10] = {5, 5}, gases[10] = {}, types[10] = {};
        EXPECT_EQ(run_table(temps, times, gases, types), 0);
        EXPECT_TRUE(commands(model()).empty());
    }
}

TEST_F(Ovenmon, ReadAtomizWithoutTheFileSaysSoAndFails) {
    scratch_dir d;
    uint64_t t0 = pc_millis();
    EXPECT_EQ(read_atomiz(), -1);
    EXPECT_GE(pc_millis() - t0, 1000u);
    EXPECT_EQ(screen_cells(1, 1, 27), "Can't open file ATOMIZ.DAT!");
    EXPECT_FALSE(std::filesystem::exists(d.path + "/ATOMIZ.REZ"));
}

TEST_F(Ovenmon, ParameterSelectInterpolatesAndTakesTheNearestRowOutside) {
    struct row {
        uint16_t t, power, angle, period;
    };
    load_table({{0x10, 0x40A1, 40, 7}, {0x20, 0x3E00, 56, 3}, {0x40, 0x3A19, 115, 2}});
    const row rows[] = {
        {48, 0x18, 0x3F50, 3},   // between rows 0 and 1: 16208.5 truncated
        {40, 0x10, 0x40A1, 3},   // the first row through the formula, the upper row's period
        {56, 0x20, 0x3E00, 2},   // the middle row's values, row 2's period
        {20, 0x10, 0x40A1, 7},   // below the table: the first row
        {0, 0x10, 0x40A1, 7},
        {115, 0x40, 0x3A19, 2},  // the top row itself
        {3070, 0x40, 0x3A19, 2}, // above the table: the top row
    };
    for (const row& r : rows) {
        uint16_t p = 0, a = 0, per = 0;
        EXPECT_EQ(parameter_select(r.t, p, a, per), r.period) << r.t;
        EXPECT_EQ(p, r.power) << r.t;
        EXPECT_EQ(a, r.angle) << r.t;
        EXPECT_EQ(per, r.period) << r.t;
    }
    load_table({});
    uint16_t p = 1, a = 1, per = 1;
    parameter_select(500, p, a, per);
    EXPECT_EQ(p + a + per, 0);
}

// --- link and atomizer commands ---------------------------------------------

// The start also takes away every byte left on the line, without waiting out
// the receive time-out.
TEST_F(Ovenmon, InitSendsTheLineSettingsAndThreeFillBytes) {
    for (uint8_t b : {0x53, 0x11}) model().stray(b, pc_micros());
    uint64_t t0 = pc_micros();
    init_rs();
    EXPECT_LT(pc_micros() - t0, 50000u);
    EXPECT_EQ(peer->line_control(), 0xE7);
    EXPECT_EQ(sim_log_bytes(model().log(), SIM_FROM_PC), (std::vector<uint8_t>{0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(connection_test(0x11, 0x22, 0x33), RC_OK);
    model().fault_echo_order(1);
    EXPECT_EQ(connection_test(0x11, 0x22, 0x33), RC_EXCHANGE);
    model().fault_silence(true);
    EXPECT_EQ(connection_test(0x11, 0x22, 0x33), RC_TIMEOUT);
}

TEST_F(Ovenmon, StopHeatPassesStatusesOnAndMapsTheRest) {
    struct row {
        int reply;  // -1: as the controller answers
        uint16_t code;
    };
    for (row r : {row{-1, 0}, row{0x88, 0x88}, row{0xA0, 0xA0}, row{0x42, 0xFF}}) {
        if (r.reply >= 0) model().fault_reply_byte(0x04, 0, uint8_t(r.reply), 1);
        EXPECT_EQ(stop_heat(), r.code) << r.reply;
    }
}

// Each read against a controller that answers wrongly: the code, whether the
// routine stopped the heating (0x04) itself, and that nothing of the broken
// reply is left on the line for the next read.
TEST_F(Ovenmon, ReadsReportFaultsAndStopTheHeatingOnBrokenExchanges) {
    enum which { POWER, WC, SETUP };
    struct row {
        const char* name;
        void (*fault)(sim_model&);
        which read;
        uint16_t code;
        bool stops;
    };
    const row rows[] = {
        {"clean power", [](sim_model&) {}, POWER, 0, false},
        {"clean signals", [](sim_model&) {}, WC, 0, false},
        {"gas status on power", [](sim_model& m) { m.fault_reply_byte(0x19, 0, 0x84, 1); }, POWER, 0x84, false},
        {"ADC status on power", [](sim_model& m) { m.fault_reply_byte(0x19, 0, 0xA0, 1); }, POWER, 0xFF, false},
        {"ADC status on signals", [](sim_model& m) { m.fault_reply_byte(0x19, 0, 0xA0, 1); }, WC, 0xA0, false},
        {"working tag on power", [](sim_model& m) { m.fault_tag(0, 0x10, 1); }, POWER, 0x82, true},
        {"status as second tag", [](sim_model& m) { m.fault_tag(1, 0x84, 1); }, WC, 0x82, true},
        {"parity and framing", [](sim_model& m) { m.fault_line_errors(0x19, 1, COM_PARITY | COM_FRAMING, 1); }, WC,
         0xC00, true},
        {"overrun", [](sim_model& m) { m.fault_line_errors(0x19, 0, COM_OVERRUN, 1); }, POWER, 0x200, true},
        {"silent", [](sim_model& m) { m.fault_silence(true); }, POWER, 0x8000, true},
        {"status on set-up", [](sim_model& m) { m.fault_reply_byte(0x19, 0, 0x90, 1); }, SETUP, 0x90, false},
        {"tag on set-up", [](sim_model& m) { m.fault_tag(0, 0x08, 1); }, SETUP, 0x82, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        attach();
        ASSERT_EQ(start_heat(0x40A1, 0x10, 7, 0xFF), 0);
        model().clear_log();
        r.fault(model());
        uint16_t a = 0, b = 0, code = 0;
        if (r.read == POWER) code = power_read_heat(0xFF, 0xFF, a);
        else if (r.read == WC) code = WCsignal_read_heat(0xFF, 0xFF, a, b);
        else code = fast_heat_control(0x40A1, 0x10, 7, 0xFF);
        EXPECT_EQ(code, r.code);
        auto cmds = commands(model());
        EXPECT_EQ(count_of(cmds, "04"), r.stops ? 1 : 0);
        EXPECT_EQ(cmds[r.read == SETUP ? 1 : 0], r.read == POWER ? "19 85" : r.read == WC ? "19 B1" : "19 84");
        if (r.code == 0 && r.read == WC) {
            EXPECT_EQ(a, model().adc_value(0));
            EXPECT_EQ(b, model().adc_value(1));
        }
        model().fault_clear();
        EXPECT_EQ(connection_test(0x11, 0x22, 0x33), RC_OK) << "the next exchange is in step";
    }
}

// A status in place of the first reply byte of a step: the box names it, and
// the next step runs as if nothing had happened (the rest of that reply was read
// as the next step's tag and showed "Ошибка обмена по COM-порту!").
TEST_F(Ovenmon, AStatusInPlaceOfAReplyLeavesNothingForTheNextStep) {
    attach({"wait 5000", "dump /tmp/ovenmon-unit-status.txt", "key Enter", "wait 100000000"});
    model().fault_reply_byte(0x19, 0, 0x84, 1);
    EXPECT_EQ(run_row(40, 48, 0, 1, 20), 0x84);
    auto box = take_dump("/tmp/ovenmon-unit-status.txt");
    EXPECT_EQ(box[10].substr(11, 35), "Пониженное давление защитного газа!");
    EXPECT_FALSE(model().heating().on);
    model().clear_log();
    EXPECT_EQ(run_row(40, 48, 0, 1, 20), 0);
    EXPECT_EQ(count_of(commands(model()), "04"), 1) << "the stop at the step's end only";
}

TEST_F(Ovenmon, SetUpWithoutPowerFeedbackStopsAndSendsNothingMore) {
    ASSERT_EQ(start_heat(0x4400, 0x10, 7, 0xFF), 0);  // an angle that gives no power
    model().clear_log();
    EXPECT_EQ(fast_heat_control(0x4400, 0x10, 7, 0xFF), RC_NO_POWER);
    EXPECT_EQ(commands(model()), (std::vector<std::string>{"26 00 44", "19 84", "04"}));
    EXPECT_FALSE(model().heating().on);
}

// --- runs on the wire -------------------------------------------------------

TEST_F(Ovenmon, HoldStepSendsTheRunInOrderAndShowsTheReadouts) {
    EXPECT_EQ(run_row(40, 48, 0, 1, 20), 0);
    auto cmds = commands(model());
    std::vector<std::string> head = {"2E E5 FF", "26 A1 40", "22 10 00", "1D 03", "19 80", "88", "19 80"};
    for (auto& s : setup_of(48)) head.push_back(s);
    ASSERT_GT(cmds.size(), head.size() + 2);
    EXPECT_EQ(std::vector<std::string>(cmds.begin(), cmds.begin() + long(head.size())), head);
    // Then whole cycles of one power read and eleven signal reads, then the stop.
    std::vector<std::string> cycles(cmds.begin() + long(head.size()), cmds.end() - 2);
    ASSERT_EQ(cycles.size() % 12, 0u);
    EXPECT_GE(cycles.size() / 12, 2u);
    for (size_t i = 0; i < cycles.size(); i++) EXPECT_EQ(cycles[i], i % 12 == 0 ? "19 85" : "19 B1") << i;
    EXPECT_EQ(cmds[cmds.size() - 2], "04");
    EXPECT_EQ(cmds.back(), "2E FF FF");
    EXPECT_FALSE(model().heating().on);
    EXPECT_EQ(model().heating().valves, 0);
    EXPECT_EQ(model().heating().starts, 1u);

    // The readouts: the step's values in the parameter box, the power read back
    // and the two signals as the model gave them.
    EXPECT_EQ(screen_cells(69, 3, 2), "01");
    EXPECT_EQ(screen_cells(67, 4, 4), "  48");
    EXPECT_EQ(screen_cells(67, 5, 4), "0018");
    EXPECT_EQ(screen_cells(67, 6, 4), "3f50");
    EXPECT_EQ(screen_cells(69, 7, 2), "03");
    EXPECT_EQ(screen_cells(67, 23, 3), "018");
    int w = model().adc_value(0), c = model().adc_value(1);
    char pct[8];
    std::snprintf(pct, sizeof pct, "%3d", w * 100 / 4095);
    EXPECT_EQ(screen_cells(60, 21, 3), pct);
    std::snprintf(pct, sizeof pct, "%3d", c * 100 / 4095);
    EXPECT_EQ(screen_cells(60, 23, 3), pct);
    int n = w * 50 / 4095;
    EXPECT_EQ(screen_attr(9 + n - 1, 21), bar_color);
    EXPECT_EQ(screen_attr(9 + n, 21), window_color);
    EXPECT_EQ(screen_cells(73, 23, 2), " 0");
}

// Ramps: the temperatures the one-second sub-steps hold, read from the set-ups on the wire.
TEST_F(Ovenmon, RampsHoldOneSecondSubSteps) {
    struct row {
        uint16_t start, stop, time;
        std::vector<uint16_t> held;
    };
    const row rows[] = {
        {40, 540, 5, {40, 140, 240, 340, 440}},
        {1000, 500, 5, {1000, 900, 800, 700, 600}},
        {100, 107, 3, {100, 102, 104}},
        {300, 900, 0, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.start);
        attach();
        EXPECT_EQ(run_row(r.start, r.stop, 1, r.time, 0), 0);
        auto cmds = commands(model());
        std::vector<std::string> setups;
        for (size_t i = 0; i + 1 < cmds.size(); i++)
            if (cmds[i + 1] == "19 84") setups.push_back(cmds[i]);
        std::vector<std::string> expected;
        for (uint16_t t : r.held) expected.push_back(setup_of(t)[0]);
        EXPECT_EQ(setups, expected);
        EXPECT_EQ(count_of(cmds, "88"), 1);
        EXPECT_EQ(cmds.back(), "2E FF FF");
    }
}

TEST_F(Ovenmon, ProgramRunsItsRowsUpToTheFirstEmptyOne) {
    uint16_t temps[10] = {100, 300, 500, 0, 900};
    uint16_t times[10] = {1, 2, 1, 5, 5};
    uint16_t gases[10] = {4, 10, 30, 0, 0};
    uint16_t types[10] = {0, 1, 0, 0, 0};
    EXPECT_EQ(run_table(temps, times, gases, types), 0);
    auto cmds = commands(model());
    EXPECT_EQ(cmds[0], "2E ED FF");  // the first row's gas before the start
    EXPECT_EQ(count_of(cmds, "88"), 1);
    EXPECT_EQ(count_of(cmds, "19 84"), 1 + 2 + 1);
    std::vector<std::string> valves;
    for (auto& s : cmds)
        if (s.rfind("2E", 0) == 0) valves.push_back(s);
    EXPECT_EQ(valves, (std::vector<std::string>{"2E ED FF", "2E ED FF", "2E EA FF", "2E E0 FF", "2E FF FF"}));
    // The ramp of row 1 starts from row 0's temperature; row 4 never runs.
    std::vector<std::string> setups;
    for (size_t i = 0; i + 1 < cmds.size(); i++)
        if (cmds[i + 1] == "19 84") setups.push_back(cmds[i]);
    EXPECT_EQ(setups, (std::vector<std::string>{setup_of(100)[0], setup_of(100)[0], setup_of(200)[0],
                                                 setup_of(500)[0]}));
    EXPECT_EQ(count_of(cmds, "04"), 1);
    EXPECT_EQ(cmds[cmds.size() - 2], "04");

    model().clear_log();
    temps[0] = 0;
    EXPECT_EQ(run_table(temps, times, gases, types), 0);
    EXPECT_TRUE(model().log().empty());
}

// A controller that falls silent during a hold: the run stops the heating and
// closes the valves, then shows the code.
struct silencing_peer : sim_peer {
    int after = 0, seen = 0;
    void from_pc(uint8_t byte, uint64_t now_us) override {
        sim_peer::from_pc(byte, now_us);
        if (++seen == after) model.fault_silence(true);
    }
};

TEST_F(Ovenmon, SilentControllerDuringAHoldStopsTheRun) {
    start_machine({"wait 100000000", "key Enter"});
    silencing_peer p;
    p.after = 200;
    serial_attach_fake(0, &p);
    load_table(k_table);
    EXPECT_EQ(run_row(40, 1000, 0, 10, 6), RC_TIMEOUT);
    auto cmds = commands(p.model);
    EXPECT_EQ(cmds[cmds.size() - 2], "04");
    EXPECT_EQ(cmds.back(), "2E FF FF");
    p.model.sync(pc_micros());
    EXPECT_FALSE(p.model.heating().on);
    EXPECT_EQ(p.model.heating().valves, 0);
    serial_attach_fake(0, nullptr);
}

TEST_F(Ovenmon, KeyDuringAHoldEndsTheStepAndIsReported) {
    attach({"wait 1500", "key Space", "wait 50", "dump /tmp/ovenmon-unit-break.txt", "key Enter"});
    uint64_t t0 = pc_millis();
    EXPECT_EQ(run_row(40, 1000, 0, 10, 0), RC_USER_BREAK);
    EXPECT_LT(pc_millis() - t0, 4000u);
    EXPECT_FALSE(model().heating().on);
    EXPECT_EQ(commands(model()).back(), "2E FF FF");
    auto box = take_dump("/tmp/ovenmon-unit-break.txt");
    EXPECT_EQ(box[10].substr(11, 32), "Операция прервана пользователем!");
}

// A port that goes dead after a number of bytes: the sends after it time out.
struct dying_peer : sim_peer {
    int after = 0, seen = 0;
    void from_pc(uint8_t byte, uint64_t now_us) override {
        sim_peer::from_pc(byte, now_us);
        if (++seen == after) serial_attach_fake(0, nullptr);
    }
};

// A start that fails before its start command sends nothing more; one that fails
// after it has started the furnace, which the run must then stop.
TEST_F(Ovenmon, StartFailureBeforeAndAfterTheStartCommand) {
    for (int after : {5, 14}) {
        SCOPED_TRACE(after);
        attach({"wait 100000000", "key Enter"});
        dying_peer p;
        p.after = after;
        serial_attach_fake(0, &p);
        EXPECT_EQ(run_row(40, 100, 0, 1, 0), RC_TX_NOT_READY);
        EXPECT_EQ(p.seen, after);
        EXPECT_EQ(heat_started, after == 14);
        serial_attach_fake(0, nullptr);
    }
}

// --- screen: editor and error box ----------------------------------------------

TEST_F(Ovenmon, StartScreenShowsTheProgramsStartValues) {
    uint16_t t[10], k[10], s[10], g[10], m[10];
    tp_start_values(t, k, s, g, m);
    tp_table_display();
    tp_display(t, k, s, g, m);
    param_table_display();
    signal_table_display();
    for (int r = 0; r < 10; r++) {
        EXPECT_EQ(screen_cells(10, r + 7, 4), "   0") << r;
        EXPECT_EQ(screen_cells(20, r + 7, 1), r == 1 ? "П" : "Б") << r;
        EXPECT_EQ(screen_cells(44, r + 7, 1), r == 5 ? "√" : " ") << r;
        EXPECT_EQ(screen_attr(10, r + 7), window_color);
    }
    EXPECT_EQ(screen_cells(4, 2, 44), "╔═╤═════════╤═══════╤═════════╤══════╤═════╗");
    EXPECT_EQ(screen_cells(56, 5, 15), "Мощность 0xFFFF");
    EXPECT_EQ(screen_cells(59, 21, 18), "│080%│Мощн.│Время║");
    EXPECT_EQ(screen_cells(59, 23, 18), "│100%│0x0FF│  00 ║");
    EXPECT_EQ(screen_attr(48, 3), shadow_color);  // the table's shadow
    EXPECT_EQ(screen_attr(1, 1), bg_color);
}

// Keys typed into the editor and the program they leave (each ends with Esc).
TEST_F(Ovenmon, EditorClampsAndMovesAsTyped) {
    struct row {
        const char* name;
        std::vector<std::string> keys;
        int col;           // 0 temperature, 2 time, 3 gas, 1 kind, 4 mark
        int row;
        uint16_t expected;
        uint16_t before;   // value in that cell before
    };
    const row rows[] = {
        {"5000 to the top", {"text 5000", "key Enter"}, 0, 0, 3070, 0},
        {"12 to the bottom", {"text 12", "key Enter"}, 0, 0, 40, 0},
        {"a visited empty cell", {"key Up"}, 0, 0, 40, 0},
        {"Up wraps to row 9", {"key Up"}, 0, 9, 40, 0},
        {"no wrap past 16 bits", {"text 65600", "key Enter"}, 0, 0, 3070, 0},
        {"Esc keeps the value", {"text 7"}, 0, 0, 500, 500},
        {"time 99 stays", {"key Right", "key Right", "text 99", "key Enter"}, 2, 0, 99, 0},
        {"time 100 becomes 1", {"key Right", "key Right", "text 100", "key Enter"}, 2, 0, 1, 0},
        {"time 99999 becomes 1", {"key Right", "key Right", "text 99999", "key Enter"}, 2, 0, 1, 0},
        {"gas 45", {"key Left", "key Left", "text 45", "key Enter"}, 3, 0, 30, 0},
        {"Left Left Del", {"key Left", "key Left", "key Left", "text 123", "key Left", "key Left", "key Del",
                           "key Enter"}, 2, 0, 13, 0},
        {"Backspace at the first place", {"key Left", "key Left", "key Backspace", "key Enter"}, 3, 0, 20, 20},
        {"blank clears, digits follow", {"key Left", "key Left", "text 7", "key Space", "text 9", "key Enter"}, 3,
         0, 9, 20},
        {"Left to the mark column", {"key Left", "key Space"}, 4, 0, 1, 0},
        {"Down from row 9 to row 0", {"key Up", "key Down", "key Right", "key Space"}, 1, 0, 1, 0},
        {"a letter is no arrow", {"key Right", "text K", "key Space"}, 1, 0, 1, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::vector<std::string> script = r.keys;
        script.push_back("key Esc");
        attach(script);
        uint16_t cols[5][10];
        tp_start_values(cols[0], cols[1], cols[2], cols[3], cols[4]);
        cols[r.col][r.row] = r.before;
        tp_table_display();
        tp_display(cols[0], cols[1], cols[2], cols[3], cols[4]);
        edit_program(cols[0], cols[1], cols[2], cols[3], cols[4]);
        EXPECT_EQ(cols[r.col][r.row], r.expected);
        if (r.col == 0 || r.col == 2 || r.col == 3) {
            const int x[5] = {9, 0, 27, 35, 0};
            char shown[8];
            std::snprintf(shown, sizeof shown, "%5d", r.expected);
            EXPECT_EQ(screen_cells(x[r.col], r.row + 7, 5), shown);
            EXPECT_EQ(screen_attr(x[r.col] + 4, r.row + 7), window_color);
        }
    }
}

TEST_F(Ovenmon, ErrorBoxShowsTheTextAndRestoresTheScreen) {
    struct row {
        uint16_t code;
        const char* text;
    };
    const row rows[] = {
        {0x88, "Перегрев стоек ЭТА или разрушение кюветы!"},
        {0x8000, "Нет ответа от контроллера!"},
        {0x400 | 0x800, "Неидентифицируемая ошибка!"},
        {0xFF, "Неидентифицируемая ошибка!"},
    };
    const std::string top = "╔" + [] {
        std::string s;
        for (int i = 0; i < 25; i++) s += "═";
        return s;
    }();
    for (const row& r : rows) {
        const char* dump = "/tmp/ovenmon-unit-error.txt";
        attach({"wait 10", std::string("dump ") + dump, "key Enter"});
        tp_table_display();
        std::vector<uint8_t> before(text_screen_memory(), text_screen_memory() + 4000);
        error_handler(r.code);
        EXPECT_EQ(std::vector<uint8_t>(text_screen_memory(), text_screen_memory() + 4000), before);
        auto box = take_dump(dump);
        EXPECT_EQ(box[9].substr(9, 26), top);
        EXPECT_EQ(box[9].substr(35, 8), " ОШИБКА ");
        EXPECT_EQ(box[9].substr(68, 2), "╗ ");
        EXPECT_EQ(box[10].substr(11, std::string(r.text).size()), r.text);
        EXPECT_EQ(box[11].substr(9, 1), "╚");
    }
}
