// The curve of a stored measurement and its viewer.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "measure/run_graph.h"
#include "measure_fixture.h"

namespace {

// Each test scripts the keystrokes, fills the global curve buffer, scale, blank and parameters,
// and then lets the drawing code or the viewer run. Results are read back as pixels, as character
// cells of a screen dump, or as the globals the viewer must leave as they were. Key scripts are
// handed to screen() before the call that consumes them.
class RunGraphTest : public MeasureTest {
protected:
    int curve_colour() const { return color_table.g[42]; }
    // Value 0 lies at 16.5 character heights and the scale spans ten of them upwards. At
    // graph_scale 1 a value of char_h / 2 gives 16.5 - 5 = 11.5 heights. A value of 3 * char_h
    // gives -13.5 and is held at 6.5, the top; -2 * char_h gives 36.5 and is held at 17.5, the
    // bottom.
    int row_of_value(float v) const {
        float y = 16.5f * (float)char_h - 10.0f * v / graph_scale;
        y = std::min(std::max(y, 6.5f * (float)char_h), 17.5f * (float)char_h);
        return round_long(y);
    }
    static std::string cells(const std::string& dump, int row, int c1, int c2) {
        return korvan_test::dump_cells(dump, row, c1, c2);
    }
    // The environment belongs to the whole process, so the printer redirection would otherwise
    // carry over into later tests.
    void TearDown() override {
        unsetenv("KORVAN_LPT1");
        MeasureTest::TearDown();
    }
};

}  // namespace

TEST_F(RunGraphTest, CurveStartsOnTheAxisBridgesGapsAndStaysInTheFrame) {
    screen(0, "", false);
    graph_scale = 1.0f;
    // -30000 marks a column without a point; the points set below stand out against it.
    for (int i = 0; i < 40; i++) graph_buffer[i] = -30000.0f;
    graph_buffer[5] = char_h * 0.5f;   // first point, after five empty columns
    graph_buffer[10] = char_h * 0.5f;  // a gap of four columns before it
    graph_buffer[11] = char_h * 3.0f;  // above the scale: the top of the frame
    graph_buffer[12] = -char_h * 2.0f; // below 0: the bottom of the frame
    graph_points = 13;
    draw_run_graph();
    const int x0 = cell_cx(7), c = curve_colour();
    const int y_half = row_of_value(char_h * 0.5f);
    // Covers columns 0 to 4 before the first point, the point in 5, the gap 6 to 9 and the point
    // in 10, all on one level.
    for (int x = x0; x <= x0 + 10; x++)
        EXPECT_EQ(getpixel(x, y_half), c) << "the level stroke from the axis and over the gap, x " << x;
    EXPECT_EQ(getpixel(x0 + 11, round_long(6.5f * char_h)), c);
    EXPECT_EQ(getpixel(x0 + 12, round_long(17.5f * char_h)), c);
    EXPECT_NE(getpixel(x0 + 13, round_long(17.5f * char_h)), c) << "no point past graph_points";

    // A point that is no number (a damaged record) is a gap too, bridged
    // inside the frame, not a stroke to the top of the screen.
    graph_buffer[14] = char_h * 0.5f;
    // Column 13 still holds the ordinary gap mark here, so this drawing supplies the reference
    // pixels for the same gap made with NAN.
    graph_points = 15;
    draw_run_graph();
    std::vector<int> with_gap;
    for (int y = 0; y < round_long(6.5f * char_h); y++) with_gap.push_back(getpixel(x0 + 13, y));
    graph_buffer[13] = NAN;
    draw_run_graph();
    for (int y = 0; y < round_long(6.5f * char_h); y++)
        EXPECT_EQ(getpixel(x0 + 13, y), with_gap[(size_t)y]) << "above the frame, y " << y;
}

TEST_F(RunGraphTest, ViewerShowsAStoredMeasurementAndPrintsItsOwnValues) {
    screen(1,
           "text 2\nkey Enter\nwait 500\nkey a\nwait 300\npng stored.png\n"
           "key F2\nwait 300\nkey a\nwait 300\ndump printed.txt\nkey Up\nkey Esc\n",
           false);
    setenv("KORVAN_LPT1", (machine_.dir + "/lpt1.prn").c_str(), 1);
    param[P_PROCESSING] = 0;
    param[P_TIME] = 7;
    // The live blank differs from the 0.1 stored with the viewed measurement, so the two can be
    // told apart in the printout and after the return.
    blank_value = 0.033f;
    graph_scale = 0.5f;
    for (int i = 0; i < 100; i++) graph_buffer[i] = char_h * 0.4f * (float)i / 100.0f;
    save_grafic(1, 0, 100, 0.111f, 0.05f, 0.2f);
    // Recording time and blank are not arguments of save_grafic, so they have to be set before the
    // call.
    param[P_TIME] = 3;
    blank_peak = 0.1f;
    for (int i = 0; i < 100; i++) graph_buffer[i] = char_h * 0.4f * (float)(i % 50) / 50.0f;
    save_grafic(1, 1, 100, 0.456f, 0.05f, 0.2f);
    param[P_TIME] = 7;
    // With the live curve emptied, the viewer has to take its points from the record.
    for (int i = 0; i < 100; i++) graph_buffer[i] = -30000.0f;

    // The script types 2 for the measurement stored as number 1: typed numbers start at 1, stored
    // ones at 0.
    const float viewed = show_run_graph(0);
    std::string printed = script_file("printed.txt");
    // 0.456 + 0.100, both from the stored record.
    EXPECT_EQ(cells(printed, 4, 6, 10), "0.556") << "the sample: value and blank";
    EXPECT_EQ(cells(printed, 4, 22, 26), "0.100");
    EXPECT_EQ(cells(printed, 4, 37, 41), "0.456") << "the loaded value, not the live density";
    EXPECT_EQ(cells(printed, 18, 34, 38), "  3.0") << "the recording time of the measurement";
    EXPECT_FALSE(read_file("../lpt1.prn").empty()) << "the hard copy went to the printer";
    EXPECT_FLOAT_EQ(blank_value, 0.033f) << "the blank as before";
    EXPECT_EQ(param[P_TIME], 7);
    EXPECT_FLOAT_EQ(viewed, 0.456f) << "the viewed measurement";
    EXPECT_EQ(graph_points, 100);
    EXPECT_FLOAT_EQ(graph_scale, 1.0f) << "the scale change stays";
    keep_shot("stored.png");
}

TEST_F(RunGraphTest, ANumberWithoutAMeasurementLeavesTheCallersScreen) {
    struct row {
        const char* what;
        int16_t slot, row_id;
        std::string keys;
        bool shown;
    };
    const row rows[] = {
        {"past the row's measurements", 0, 1, "text 3\nkey Enter\n", false},
        {"slot 14 views row id 0", SCRATCH_SLOT, 0, "text 1\nkey Enter\nwait 300\nkey Esc\n", true},
        {"a number of 0 asks again", 0, 1, "text 0\nkey Enter\nwait 1500\ntext 1\nkey Enter\nwait 300\nkey Esc\n", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        screen(1, r.keys, false);
        param[P_TIME] = 4;
        save_grafic(r.row_id, 0, 0, 0.25f, 0.1f, 0.2f);
        blank_value = 0.5f;
        const float viewed = show_run_graph(r.slot);
        EXPECT_NE(screen_text(11, 34, 11), u8s("Введите номер измерения:")) << "the prompt is gone";
        // The window surrounds the stored peak of 0.25; a refused number has to return something
        // outside it.
        EXPECT_EQ(viewed > 0.24f && viewed < 0.26f, r.shown);
        EXPECT_FLOAT_EQ(blank_value, 0.5f);
        EXPECT_EQ(param[P_TIME], 4);
        // Every case needs an empty store and its own key script. The last SetUp also leaves a
        // live fixture for the framework's closing TearDown.
        TearDown();
        SetUp();
    }
}
