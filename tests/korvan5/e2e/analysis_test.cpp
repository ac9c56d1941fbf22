// A whole analysis end to end: korvan5 against ctlsim on a pseudo-terminal
// (the real termios path), driven only by keys as an analyst would: the modes
// (furnace, automatic dosing, concentration, least squares), a temperature
// program with its registration step, a table of a blank, three standards and
// two samples with their cups and doses, and the table run with F6. The
// simulator holds the cups' concentrations; the program has to find the
// samples' from the standards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../analysis_keys.h"
#include "db.h"
#include "e2e.h"
#include "pc.h"

namespace {

using korvan_test::ctlsim_proc;
using korvan_test::run_result;
using korvan_test::scratch;
using korvan_test::slurp;
using namespace analysis_keys;

// A table of the data directory read through the record engine: one
// integer or float field of each record.
struct table_fields {
    std::vector<std::vector<double>> rows;
    table_fields(const std::string& path, int fields, const char* codes) {
        select_area(0);
        open_db(path.c_str());
        for (go_top(); !eof(); skip(1)) {
            std::vector<double> r(fields + 1, 0.0);
            for (int f = 1; f <= fields; f++) {
                if (codes[f - 1] == 'N') {
                    int16_t v = 0;
                    getN((int16_t)f, &v);
                    r[f] = v;
                } else if (codes[f - 1] == 'F') {
                    float v = 0;
                    getF((int16_t)f, &v);
                    r[f] = v;
                }
            }
            rows.push_back(r);
        }
        close_db();
    }
    size_t records() const { return rows.size(); }
    double at(size_t rec, int field) const { return rows[rec][field]; }
};

// The program typed on F2: a drying hold at 150 C for 1 s, the registration
// step, a hold at 2400 C for 2 s without gas, and a clean-out at 2600 C for 1 s.
const char program_keys[] =
    "key F2\nwait 500\n"
    "text 150\nkey Enter\nkey Right\nkey Space\nkey Right\ntext 1\nkey Enter\nkey Right\ntext 10\nkey Enter\n"
    "key Down\nkey Left\nkey Left\nkey Left\n"
    "text 2400\nkey Enter\nkey Right\nkey Space\nkey Right\ntext 2\nkey Enter\nkey Right\ntext 0\nkey Enter\n"
    "key Right\nkey Right\nkey Right\nkey Space\n"
    "key Down\nkey Left\nkey Left\nkey Left\nkey Left\nkey Left\nkey Left\n"
    "text 2600\nkey Enter\nkey Right\nkey Space\nkey Right\ntext 1\nkey Enter\nkey Right\ntext 10\nkey Enter\n"
    "key Esc\nwait 500\n";

}  // namespace

TEST(Korvan5AnalysisE2E, FurnaceWithAutomaticDosingFindsTheSamplesConcentrations) {
    scratch dir("korvan5-analysis-e2e");
    enum { SOL_SAMPLE = 1, SOL_ZERO = 2, SOL_STANDARD = 4 };
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    // Balanced channels; the information channel at the dark code, so that a
    // density is (code - 801) / 3294. 10 ul of concentration 1 give 0.1.
    for (const char* c : {"adc-bits 12", "adc 0 3000", "adc 1 3000", "adc 2 801", "sensitivity 0.01"})
        ASSERT_EQ(sim.cmd(c), "ok");
    const double cups[8] = {0, 0.0, 2.0, 4.0, 8.0, 3.0, 6.5, 1.0};  // cup 1 the blank, 7 a row left for later
    for (int cup = 1; cup <= 7; cup++) ASSERT_EQ(sim.cmd("cup " + std::to_string(cup) + " " + number_text(cups[cup])), "ok");
    // A 12-bit board, results accepted after a second.
    std::filesystem::create_directory(dir / "DTK");
    std::ofstream(dir / "DTK/system.cfg") << "70 0 0 1 1.000000 0 1 0 0 1 0 0 65 0 1 0 0 0 1 1.000000";

    std::vector<table_row> rows = {{SOL_ZERO, 0, 0, 1, 10}};
    for (int i = 0; i < 3; i++) rows.push_back({SOL_STANDARD, (int16_t)(i + 1), cups[2 + i], (int16_t)(2 + i), 10});
    for (int cup : {5, 6, 7}) rows.push_back({SOL_SAMPLE, 0, 0, (int16_t)cup, 10});
    // Each row is asked for; a row's cycle (the wash, the dose, the program)
    // ends well within the minute and a half the next answer waits.
    std::string per_row = "wait 90000\nkey Enter\n";
    std::string script = "key Enter\nwait 1000\n" +
                         key_list({"Tab", "Down", "Space", "Down", "Space", "Down", "Space", "Down", "Down", "Down"}) +
                         typed("2") + "key Esc\nwait 500\n" + program_keys + table_keys(rows) +
                         "key F6\nwait 3000\nkey Enter\n";
    for (int i = 0; i < 6; i++) script += per_row;
    // The last row: "Нет", and the run ends on it.
    script += "wait 90000\nkey Down\nkey Enter\nwait 1000\ndump table.txt\npng table.png\n" +
              key_list({"Esc", "Down", "Enter"});

    korvan_test::run_options o;
    o.program = "korvan5";
    o.dir = dir.path;
    o.args = {"1"};
    o.keys = script;
    o.env = {"KORVAN_COM1=" + sim.slave};
    o.timeout_ms = 170000;
    const uint64_t t0 = korvan_test::real_ms();
    run_result r = korvan_test::run_program(o);
    ASSERT_EQ(r.code, 0) << r.err;
    RecordProperty("real_seconds", (int)((korvan_test::real_ms() - t0) / 1000));

    // tabl.dtk: A10, then N N F F F N N F N N N.
    table_fields tabl(dir / "DTK/tabl.dtk", 12, "ANNFFFNNFNNN");
    ASSERT_EQ(tabl.records(), 7u);
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(tabl.at(i, 7), 1) << "row " << i + 1 << " done";
    EXPECT_EQ(tabl.at(6, 7), 0) << "the row left for later";
    for (size_t i = 4; i < 6; i++) {
        const double want = cups[i + 1];
        EXPECT_NEAR(tabl.at(i, 4), want, want * 0.02) << "sample in cup " << i + 1;
    }
    // The standards in the point file of least squares (no element: key 70),
    // less the blank; every measurement in grafic.dtk.
    table_fields points(dir / "DTK/70mnk.dtk", 4, "FFFF");
    ASSERT_EQ(points.records(), 3u);
    for (size_t k = 0; k < 3; k++) {
        EXPECT_EQ(points.at(k, 1), cups[2 + k]);
        EXPECT_NEAR(points.at(k, 2), 0.1 * cups[2 + k], 0.01 * cups[2 + k]) << "the peak of standard " << k + 1;
    }
    table_fields grafic(dir / "DTK/grafic.dtk", 2, "NN");
    ASSERT_EQ(grafic.records(), 6u);
    for (size_t i = 0; i < 6; i++) {
        EXPECT_EQ(grafic.at(i, 1), (double)i + 1) << "row id";
        EXPECT_EQ(grafic.at(i, 2), 0) << "measurement number";
    }
    if (const char* to = getenv("KORVAN_SHOTS"))
        for (const char* f : {"table.png", "table.txt"})
            std::filesystem::copy_file(dir / f, std::string(to) + "/furnace-" + f,
                                       std::filesystem::copy_options::overwrite_existing);
    // The screen: the samples' concentrations in their cells.
    std::vector<std::string> screen = korvan_test::read_dump(dir / "table.txt");
    for (size_t i = 4; i < 6; i++) {
        char text[16];
        snprintf(text, sizeof text, "%6.4f", tabl.at(i, 4));
        EXPECT_EQ(screen[i + 5].substr(34, 6), text) << slurp(dir / "table.txt");
    }
}

// A flame measurement with the settings of the program's first start (the
// flame, manual dosing, the hardware logarithm, a 10-bit board) against the
// simulator as it starts: the analyst puts a solution in the flame at the
// dosing prompt, and the row gets its optical density.
TEST(Korvan5AnalysisE2E, FlameRowAtTheFirstStartReadsTheSolutionInTheFlame) {
    scratch dir("korvan5-flame-e2e");
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    korvan_test::run_options o;
    o.program = "korvan5";
    o.dir = dir.path;
    o.args = {"1"};
    // F5 on the first line: the row is made and measured; the result is
    // taken with Enter.
    o.keys = "key Enter\nwait 1500\nkey F5\nwait 3000\ndump prompt.txt\nwait 1000\nkey Enter\nwait 5000\n"
             "dump result.txt\nkey Enter\nwait 2000\ndump table.txt\nkey Esc\nkey Down\nkey Enter\n";
    o.env = {"KORVAN_COM1=" + sim.slave, "KORVAN_CLOCK=real"};
    o.timeout_ms = 60000;
    bool poured = false;
    o.during = [&](uint64_t) {
        if (poured || !std::filesystem::exists(dir / "prompt.txt")) return;
        EXPECT_EQ(sim.cmd("flame 2"), "ok");
        poured = true;
    };
    run_result r = korvan_test::run_program(o);
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_TRUE(poured);
    EXPECT_NE(slurp(dir / "prompt.txt").find(cp866_to_utf8("Произведите дозировку пробы")), std::string::npos)
        << slurp(dir / "prompt.txt");
    table_fields tabl(dir / "DTK/tabl.dtk", 12, "ANNFFFNNFNNN");
    ASSERT_EQ(tabl.records(), 1u) << slurp(dir / "table.txt");
    EXPECT_EQ(tabl.at(0, 7), 1) << "done";
    EXPECT_NEAR(tabl.at(0, 5), 0.2, 0.002) << "2 in the flame at 0.1 a unit\n" << slurp(dir / "result.txt");
    // The comparison level in the status panel: 3481 of 4095, as the program
    // scales the board's 10-bit code.
    std::vector<std::string> screen = korvan_test::read_dump(dir / "table.txt");
    EXPECT_NE(screen[18].find(" 85.1%"), std::string::npos) << slurp(dir / "table.txt");
    if (const char* to = getenv("KORVAN_SHOTS"))
        for (const char* f : {"prompt.txt", "result.txt", "table.txt"})
            std::filesystem::copy_file(dir / f, std::string(to) + "/flame-" + f,
                                       std::filesystem::copy_options::overwrite_existing);
}
