// A whole analysis with the flame and manual dosing, in process against the
// simulator, driven by keys on the main screen: the modes set on Tab, a table
// of a blank, three standards and two samples typed, the table run with F6.
// Before each recording the simulator is given the level of the solution the
// analyst doses; the samples' concentrations come back from the calibration.
#include <cmath>
#include <fstream>

#include "analysis_keys.h"
#include "fixture.h"
#include "measure/calibration.h"
#include "sim.h"

namespace {

// The solutions in the order they are measured: the information channel's
// code while each is in the flame (the hardware logarithm: 801 is the dark
// code, 3294 codes a unit of optical density in range 1).
struct solution {
    double density;
};
std::vector<solution> g_solutions;
size_t g_recording = 0;
sim_peer* g_peer = nullptr;
int g_level_baseline = 801;

int code_of(double d) { return 801 + (int)std::lround(d * 3294.0); }

// The flame's signal follows what is dosed: the level of the next solution
// while a recording runs, the baseline again once it is processed.
void follow_dosing(const char* text) {
    std::string t = cp866_to_utf8(text);
    if (t == cp866_to_utf8("Идет измерение") && g_recording < g_solutions.size())
        g_peer->model.set_adc(2, code_of(g_solutions[g_recording++].density));
    if (t == cp866_to_utf8("Обработка результатов")) g_peer->model.set_adc(2, g_level_baseline);
}

class FlameAnalysisTest : public K5Test {
protected:
    sim_peer peer;
};

}  // namespace

TEST_F(FlameAnalysisTest, BlankThreeStandardsAndTwoSamples) {
    // D = 0.02 + 0.1 C: the blank 0.02, standards 1, 2 and 4, samples 1.5 and 3.3.
    const double blank = 0.02, slope = 0.1;
    const double standards[3] = {1.0, 2.0, 4.0}, samples[2] = {1.5, 3.3};
    g_solutions = {{blank}};
    for (double c : standards) g_solutions.push_back({blank + slope * c});
    for (double c : samples) g_solutions.push_back({blank + slope * c});
    g_recording = 0;

    using namespace analysis_keys;
    std::vector<table_row> rows = {{SOL_ZERO, 0, 0, 0, 0}};
    for (int i = 0; i < 3; i++) rows.push_back({SOL_STANDARD, (int16_t)(i + 1), standards[i], 0, 0});
    for (int i = 0; i < 2; i++) rows.push_back({SOL_SAMPLE, 0, 0, 0, 0});
    // The keys: the modes (concentration; the flame, manual dosing, least
    // squares and the single mean are the program's own), the table, F6 with
    // a question per row, each answered and each dose given; the result
    // screens accept by themselves.
    std::string script = "wait 1500\n" + key_list({"Tab", "Down", "Down", "Down", "Space", "Esc"}) + "wait 500\n" +
                         table_keys(rows) + "key F6\nwait 3000\nkey Enter\n";
    for (size_t i = 0; i < rows.size(); i++) script += "wait 5000\nkey Enter\nwait 5000\nkey Enter\n";
    script += "wait 5000\ndump table.txt\npng table.png\n" + key_list({"Esc", "Down", "Enter"});

    start(true);
    data_dir();
    restart(script);
    init_data_dir();
    init_graph();
    button_3D = 1;
    emulation = EMU_INSTRUMENT;
    spectro_type = 0;  // a 12-bit board
    peer.model.set_adc_bits(12);
    accept_delay = 1;
    serial_attach_fake(0, &peer);
    peer.model.set_adc(0, 3000);
    peer.model.set_adc(1, 3000);
    peer.model.set_adc(2, g_level_baseline);
    g_peer = &peer;
    init_rs();
    notice_hook = follow_dosing;
    main_loop();
    notice_hook = nullptr;

    EXPECT_EQ(g_recording, g_solutions.size()) << "every solution was recorded";
    open_work_table();
    ASSERT_EQ(rec_count(), 6);
    for (int32_t r = 1; r <= 6; r++) {
        go_to(r);
        int16_t mark = 0;
        getN(TABL_DONE, &mark);
        EXPECT_EQ(mark, 1) << "row " << r;
    }
    for (int i = 0; i < 2; i++) {
        go_to(5 + i);
        float conc = 0;
        getF(TABL_CONC, &conc);
        EXPECT_NEAR(conc, samples[i], samples[i] * 0.01) << "sample " << i + 1;
    }
    close_db();
    // The standards' points, less the blank.
    char name[32];
    current_grad_file(name, sizeof name);
    select_area(2);
    open_db(name);
    ASSERT_EQ(rec_count(), 3);
    for (int32_t k = 1; k <= 3; k++) {
        go_to(k);
        grad_point p = read_grad_point();
        EXPECT_EQ(p.conc, (float)standards[k - 1]);
        EXPECT_NEAR(p.mean, slope * standards[k - 1], 0.0005);
    }
    close_db();
    // The table on the screen: the first sample's concentration in its cell.
    std::string dump = read_file("table.txt");
    if (const char* to = getenv("KORVAN_SHOTS")) {
        std::ofstream(std::string(to) + "/flame_table.txt") << dump;
        std::ofstream(std::string(to) + "/flame_table.png", std::ios::binary) << read_file("table.png");
    }
    open_work_table();
    go_to(5);
    float conc = 0;
    getF(TABL_CONC, &conc);
    close_db();
    char text[16];
    snprintf(text, sizeof text, "%6.4f", conc);
    EXPECT_NE(row_of(dump, 10).find(text), std::string::npos) << dump;
}
