// Furnace series with automatic dosing against the simulator in process: the
// atomization cycle on the wire in the order of its steps, and the values of
// each measurement against the samples of its registration step.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/heating.h"
#include "core/tp_table.h"
#include "measure_fixture.h"

namespace {

struct step {
    int16_t temp, type, time, gas, after_sample, after_modifier, registration;
};

class FurnaceTest : public MeasureTest {
protected:
    // The main screen over `rows` rows, furnace settings, the program, the
    // simulator's signals steady at 3000 / 3100.
    void furnace(int rows, const std::vector<step>& steps, const std::string& script = "") {
        screen(rows, script, true);
        param[P_ATOMIZER] = 0;
        param[P_DOSING] = 0;
        klv_homed = 0;
        param[P_TIME] = 2;
        param[P_DELAY] = 0;
        tube_cycles = 10;
        zero_compensation = 1;
        peer.waves = false;
        peer.model.set_adc(0, 3000);
        peer.model.set_adc(1, 3100);
        select_area(3);
        open_db("atomizat.dtk");
        for (const step& s : steps) {
            append_blank();
            const int16_t f[7] = {s.temp, s.type, s.time, s.gas, s.after_sample, s.after_modifier, s.registration};
            for (int16_t i = 0; i < 7; i++) putN((int16_t)(i + 1), f[i]);
        }
        close_db_area(3);
        select_area(1);
    }
    // A row of the table: type, cup, dose, doses, measurements.
    void row(int slot, int16_t type, int16_t cup, int16_t dose, int16_t doses, int16_t count) {
        go_to(page_first_rec + slot);
        putN(TABL_TYPE, type);
        putN(TABL_CUP, cup);
        putN(TABL_DOSE, dose);
        putN(TABL_DOSES, doses);
        putN(TABL_COUNT, count);
        read_table_page();
    }
    // What the cycle did, in order: "drives" for a run of automaton
    // commands, "heat T" for each heating call (its temperature by the power
    // code), "zero" and "registration" for those calls, "stop" for a stop.
    std::vector<std::string> trace(const std::vector<int16_t>& temps) {
        std::vector<std::string> t;
        int calls = 0;
        std::vector<heating_call> hc = heating_calls_of(commands_of(peer.model.log()));
        for (const wire_command& c : commands_of(peer.model.log())) {
            bool drive = c.op == 0x11 || c.op == 0x15 || c.op == 0x33;
            if (drive && (t.empty() || t.back() != "drives")) t.push_back("drives");
            if (c.op == 0x22) {
                std::string what = "heat ?";
                for (int16_t temp : temps)
                    if (atomiz_lookup(temp).power == hc[(size_t)calls].power) what = "heat " + std::to_string(temp);
                if (hc[(size_t)calls].registration) what += " registration";
                t.push_back(what);
                calls++;
            }
            if (c.op == 0x04) t.push_back("stop");
        }
        return t;
    }
};

struct values3 {
    double peak, area, mean;
};

// The measurement from its zero step's and registration step's samples: the
// first 100 a second of each are kept.
values3 direct(const heating_call& zero, const heating_call& reg, double seconds) {
    const size_t cap = (size_t)(seconds * 100);
    double sm = 0, sr = 0;
    for (size_t i = 0; i < std::min(cap, zero.signals.size()); i++) sm += zero.signals[i].first, sr += zero.signals[i].second;
    double z = std::log10(sr / sm);
    double peak = -1e9, sum = 0;
    size_t n = std::min(cap, reg.signals.size());
    for (size_t i = 0; i < n; i++) {
        double d = std::log10((double)reg.signals[i].second / reg.signals[i].first) - z;
        peak = std::max(peak, d);
        sum += d;
    }
    return {peak, sum / (double)n * seconds, sum / (double)n};
}

const std::vector<step> program = {
    {110, HT_HOLD, 2, 10, 1, 1, 0},  // drying, after each dose and after the modifier
    {500, HT_RAMP, 2, 10, 0, 0, 0},  // ashing
    {2200, HT_HOLD, 2, 0, 0, 0, 1},  // atomization, recorded
    {2400, HT_HOLD, 1, 10, 0, 0, 0}, // cleaning
};

}  // namespace

TEST_F(FurnaceTest, CycleRunsModifierDosesDryingStepsAndTheProgramInOrder) {
    furnace(2, program);
    row(0, SOL_MODIFIER, 5, 10, 1, 1);
    row(1, SOL_SAMPLE, 7, 20, 2, 1);
    peer.model.set_cup_concentration(7, 1.0);
    ASSERT_EQ(measure_series(1), 1);
    const std::vector<std::string> want = {
        "drives",                                 // homing, then the modifier's dose
        "heat 110", "stop",                       // the drying after the modifier
        "drives",                                 // the first dose
        "heat 110", "stop",                       // its drying
        "drives",                                 // the second dose: no drying after it
        "heat 110", "heat 305", "heat 500",       // the program: a hold, a ramp of two seconds,
        "heat 500",                               // the zero at the preceding step's temperature,
        "heat 2200 registration", "heat 2400",    // the recorded step, the cleaning
        "stop",
    };
    EXPECT_EQ(trace({110, 305, 500, 2200, 2400}), want);
    EXPECT_FALSE(peer.model.heating().on);
    EXPECT_EQ(peer.model.heating().valves, 0) << "all valves off at the end";
    EXPECT_EQ(tube_cycles, 11) << "one more atomization of the tube";
    EXPECT_EQ(klv_homed, 1);
    EXPECT_LT(peer.model.furnace_analyte(), 0.01 * 40) << "what was dosed was atomized";
}

TEST_F(FurnaceTest, ThreeMeasurementsOfACupEqualTheirRecordedSamples) {
    furnace(2, program);
    row(0, SOL_SAMPLE, 7, 20, 1, 3);
    row(1, SOL_SAMPLE, 8, 20, 1, 3);
    peer.model.set_cup_concentration(7, 0.4);
    peer.model.set_cup_concentration(8, 0.8);
    blank_peak = 0.003f;
    blank_area = 0.004f;
    blank_mean = 0.001f;
    ASSERT_EQ(measure_series(0), 1);
    const size_t first_row_calls = heating_calls_of(commands_of(peer.model.log())).size();
    ASSERT_EQ(measure_series(1), 1);

    std::vector<heating_call> calls = heating_calls_of(commands_of(peer.model.log()));
    std::vector<double> means_of_rows;
    for (int16_t slot = 0; slot < 2; slot++) {
        SCOPED_TRACE(slot);
        std::vector<stored_run> got = stored((int16_t)(slot + 1));
        ASSERT_EQ(got.size(), 3u);
        std::vector<double> peaks;
        size_t m = 0;
        for (size_t i = 0; i < calls.size(); i++) {
            if (!calls[i].registration || (slot == 0) != (i < first_row_calls)) continue;
            ASSERT_GT(i, 0u);
            values3 want = direct(calls[i - 1], calls[i], 2.0);
            ASSERT_LT(m, got.size());
            EXPECT_NEAR(got[m].peak, want.peak - 0.003, 2e-5) << "measurement " << m;
            EXPECT_NEAR(got[m].area, want.area - 0.004, 2e-5) << "measurement " << m;
            EXPECT_NEAR(got[m].mean, want.mean - 0.001, 2e-5) << "measurement " << m;
            peaks.push_back(want.peak - 0.003);
            m++;
        }
        ASSERT_EQ(m, 3u);
        double mean = std::accumulate(peaks.begin(), peaks.end(), 0.0) / 3;
        double sq = 0;
        for (double p : peaks) sq += (p - mean) * (p - mean);
        EXPECT_NEAR(row_value[slot], mean, 2e-5);
        EXPECT_NEAR(row_sko[slot], std::sqrt(sq / 2), 2e-5);
        EXPECT_GT(peaks[0], 0.05) << "a peak well above the noise";
        means_of_rows.push_back(mean);
    }
    EXPECT_NEAR(means_of_rows[1] / means_of_rows[0], 2.0, 0.2) << "twice the concentration, about twice the peak";
}

TEST_F(FurnaceTest, PreparationRefusesAndFailuresLeaveNoHeatingOn) {
    struct row_case {
        const char* what;
        std::vector<step> steps;
        int16_t delay_s;
        int16_t modifier_cup;  // of a modifier row above, 0 none
        std::string script;
        bool manual, silent_controller;
        int16_t count;  // row_count afterwards: a failed preparation leaves it
    };
    const std::vector<step> short_registration = {{110, HT_HOLD, 2, 10, 1, 0, 0}, {2200, HT_HOLD, 2, 0, 0, 0, 1}};
    const row_case rows[] = {
        {"delay and time longer than the registration step", short_registration, 1, 0, "key Enter\n", false, false, 1},
        {"a program without a registration step", {{110, HT_HOLD, 2, 10, 1, 0, 0}}, 0, 0, "key Enter\n", false,
         false, 1},
        {"a modifier row with a cup outside 1..43", short_registration, 0, 44, "wait 20000\nkey Enter\n", false,
         false, NO_VALUE},
        {"Esc before the first step", short_registration, 0, 0, "key Esc\n", true, false, NO_VALUE},
        {"Esc while a step heats", short_registration, 0, 0,
         // The first key goes to the Esc test before the prompt.
         "key a\nwait 500\nkey Enter\nwait 1000\nkey Esc\nwait 1000\nkey Enter\nwait 1000\nkey Enter\n", true, false,
         NO_VALUE},
        {"the controller goes silent", short_registration, 0, 0, "wait 60000\nkey Enter\n", false, true, NO_VALUE},
    };
    for (const row_case& r : rows) {
        SCOPED_TRACE(r.what);
        furnace(2, r.steps, r.script);
        param[P_DELAY] = r.delay_s;
        row(0, r.modifier_cup ? SOL_MODIFIER : SOL_SAMPLE, r.modifier_cup, 10, 1, 1);
        row(1, SOL_SAMPLE, 7, 20, 1, 1);
        param[P_DOSING] = r.manual ? 1 : 0;
        if (r.silent_controller) klv_homed = 1;
        int16_t widths[2] = {param[P_SMOOTHING], param[P_MEDIAN]};
        if (r.silent_controller) peer.model.fault_silence(true);
        EXPECT_EQ(measure_series(1), 0);
        EXPECT_EQ(row_count[1], r.count);
        EXPECT_FALSE(peer.model.heating().on);
        EXPECT_EQ(param[P_SMOOTHING], widths[0]) << "the method's widths again";
        EXPECT_EQ(param[P_MEDIAN], widths[1]);
        EXPECT_TRUE(stored(2).empty());
        EXPECT_EQ(current_area(), 1);
        TearDown();
        SetUp();
    }
}

TEST_F(FurnaceTest, WithoutAnInstrumentTheRegistrationStepGivesTheSyntheticPeak) {
    furnace(1, program);
    emulation = EMU_NONE;
    zero_compensation = 0;
    param[P_TIME] = 2;
    row(0, SOL_SAMPLE, 7, 20, 1, 1);
    ASSERT_EQ(measure_series(0), 1);
    std::vector<stored_run> got = stored(1);
    ASSERT_EQ(got.size(), 1u);
    // The working channel drops by up to 3200 of the emulated 3475 in the
    // middle third of the step.
    EXPECT_NEAR(got[0].peak, std::log10(3481.0 / (3475.0 - 3200.0)), 0.05);
    EXPECT_GT(got[0].points, 100);
    EXPECT_EQ(zero_level, 0.0f) << "without zero compensation the furnace zero is 0";
}

// The step panel and the box of the tube's cycles: no frame line runs through
// one of their rows of text; the frames go round the panels between the rows.
TEST_F(FurnaceTest, PanelLinesRunBetweenTheRowsOfText) {
    furnace(1, program);
    row(0, SOL_SAMPLE, 7, 20, 1, 1);
    ASSERT_EQ(atomization_cycle(0), 1);
    // KORVAN_SHOTS keeps the screen to look at.
    pc_dump_png((machine_.dir + "/step_panel.png").c_str());
    keep_shot("step_panel.png");
    // A pixel row all in a frame's colour over columns c1..c2.
    auto inked = [](int y, int c1, int c2, int ink) {
        for (int x = cell_left(c1); x <= cell_right(c2); x++)
            if (getpixel(x, y) != ink) return false;
        return true;
    };
    struct text_row {
        int row, c1, c2, slot;  // the text's cells and the frame's colour slot
    };
    const text_row texts[] = {{21, 3, 27, 18}, {22, 3, 27, 18}, {24, 3, 27, 18},
                              {21, 31, 46, 17}, {22, 31, 46, 17}, {23, 31, 46, 17}};
    for (const text_row& t : texts) {
        set_color(t.slot);
        for (int y = cell_top(t.row) + 1; y < cell_bottom(t.row); y++)
            EXPECT_FALSE(inked(y, t.c1, t.c2, getcolor())) << "a line through row " << t.row << " at pixel row " << y;
    }
    set_color(18);
    EXPECT_TRUE(inked(cell_top(21), 2, 28, getcolor()) && inked(cell_bottom(24), 2, 28, getcolor())) << "the step panel's frame";
    EXPECT_TRUE(inked(cell_cy(23), 2, 28, getcolor())) << "the line under the heading";
    set_color(17);
    EXPECT_TRUE(inked(cell_top(21), 30, 47, getcolor()) && inked(cell_bottom(23), 30, 47, getcolor())) << "the box's frame";
}
