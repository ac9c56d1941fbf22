// The calibration graph window headless: the graph with its equation, the
// page of ten points with the zero line, the points editor's keys against the
// bytes of the point file, and F8 on the main screen.
#include <cmath>

#include "e2e.h"
#include "fixture.h"
#include "measure/calibration.h"
#include "measure/grad_window.h"

namespace {

// A record; area and mean are left blank when it is not full.
struct rec {
    float conc, peak;
    float area = 0.0f, mean = 0.0f;
    bool full = true;
};

class GradWindowTest : public K5Test {
protected:
    void SetUp() override {
        K5Test::SetUp();
        start(true);
        data_dir();
        param[P_ELEMENT] = 5;
        param[P_QUANTITY] = 1;
        param[P_PROCESSING] = 0;
        param[P_CALIBRATION] = CAL_LEAST_SQUARES;
        signal_source = SOURCE_TWO_CHANNELS;
        open_work_table();
    }

    // A point file of these records under name.
    void write_points(const char* name, const std::vector<rec>& recs) {
        static const char* const codes[4] = {"F   ", "F   ", "F   ", "F   "};
        create_db(name, 4, codes);
        select_area(2);
        open_db(name);
        for (const rec& r : recs) {
            append_blank();
            putF(GP_CONC, r.conc);
            putF(GP_PEAK, r.peak);
            if (r.full) {
                putF(GP_AREA, r.area);
                putF(GP_MEAN, r.mean);
            }
        }
        close_db();
        select_area(1);
    }
    std::string file_name() {
        char name[32];
        current_grad_file(name, sizeof name);
        return name;
    }
    void points(const std::vector<rec>& recs) { write_points(file_name().c_str(), recs); }
    // The point file holds exactly these records, byte for byte.
    void expect_file(const std::vector<rec>& recs) {
        write_points("expect.dtk", recs);
        EXPECT_EQ(read_file(file_name()), read_file("expect.dtk"));
    }
    static std::vector<rec> line_points(int n) {
        std::vector<rec> r;
        for (int k = 1; k <= n; k++) r.push_back({(float)k, 0.1f * k + 0.05f, 0.2f * k, 0.05f * k});
        return r;
    }

    // The window with the current sample given, none by default.
    void run(const std::string& script, const current_sample& sample = {NO_VALUE, NO_VALUE_F, NO_VALUE_F}) {
        rescript(script, true);
        grad_graph_window(sample);
    }
    // Cells c1..c2 of a row of a dump (UTF-8).
    std::string cells(const std::string& name, int row, int c1, int c2) {
        std::vector<std::string> d = korvan_test::read_dump(path(name));
        return cp866_to_utf8(d[(size_t)row - 1].substr((size_t)c1 - 1, (size_t)(c2 - c1 + 1)));
    }
};

const char end_keys[] = "key Esc\nkey Down\nkey Enter\n";

}  // namespace

TEST_F(GradWindowTest, GraphEquationAndTheTenPointPage) {
    points(line_points(12));
    blank_value = 0.004f;
    memcpy(row_shifr[2], "PROBA-7   ", 10);
    row_value[2] = 0.55f;
    run("wait 500\ndump win.txt\npng win.png\nkey Esc\n", {2, 0.55f, 5.0f});

    // The equation of the line the graph drew, in its frame.
    char eq[64];
    snprintf(eq, sizeof eq, " D=%6.4f+%6.4f*C ", grad_a, grad_b);
    EXPECT_EQ(cells("win.txt", 5, 15, 15 + (int)strlen(eq) - 1), eq);
    EXPECT_STREQ(eq, " D=0.0500+0.1000*C ");
    EXPECT_EQ(cells("win.txt", 4, 15, 36), u8s("ШИФР ПРОБЫ: PROBA-7   "));
    EXPECT_EQ(cells("win.txt", 3, 39, 58), u8s("Метод:ГРАД.РАСТВОРОВ"));
    EXPECT_EQ(cells("win.txt", 5, 40, 42), u8s("Nгр"));
    EXPECT_EQ(cells("win.txt", 5, 44, 50), u8s("Концен."));
    EXPECT_EQ(cells("win.txt", 6, 45, 49), u8s("мкг/л"));
    EXPECT_EQ(cells("win.txt", 6, 52, 58), u8s("плот.Б "));
    // The zero line, then records 1..10 of the twelve.
    EXPECT_EQ(cells("win.txt", 8, 40, 42), "  0");
    EXPECT_EQ(cells("win.txt", 8, 44, 58), u8s(" 0.0000│  0.004"));
    EXPECT_EQ(cells("win.txt", 9, 40, 58), u8s("  1│ 1.0000│  0.150"));
    EXPECT_EQ(cells("win.txt", 18, 40, 58), u8s(" 10│ 10.000│  1.050"));
    EXPECT_EQ(window_rows, 10);
    // The scales: 10 concentration units (the sample's 5 is inside), and the
    // value at the largest point.
    EXPECT_EQ(cells("win.txt", 18, 34, 38), "12.00");
    EXPECT_EQ(cells("win.txt", 7, 2, 5), "1.25");
    EXPECT_EQ(cells("win.txt", 20, 1, 16), u8s("F1-помощь       "));
    EXPECT_EQ(cells("win.txt", 22, 1, 16), u8s("F3-таблица точек"));
}

TEST_F(GradWindowTest, InsAndDelOnAPageFurtherDown) {
    points(line_points(14));
    // The page from record 11; Ins on line 4 (record 13), then Del on line 3
    // (record 12) answered "Да ".
    run("key F3\nkey PgDn\nkey Down\nkey Down\nkey Ins\nwait 300\ndump ins.txt\n"
        "key Up\nkey Del\nkey Down\nkey Enter\nwait 300\ndump del.txt\nkey Esc\nkey Esc\n");
    EXPECT_EQ(cells("ins.txt", 9, 40, 42), " 11");
    EXPECT_EQ(cells("ins.txt", 11, 40, 58), u8s(" 13│       │       ")) << "the new record shows blank";
    EXPECT_EQ(cells("ins.txt", 12, 40, 58), u8s(" 14│ 13.000│  1.350"));
    EXPECT_EQ(cells("del.txt", 10, 40, 58), u8s(" 12│       │       "));
    std::vector<rec> want = line_points(14);
    want.erase(want.begin() + 11);
    want.insert(want.begin() + 11, rec{NO_VALUE_F, NO_VALUE_F, 0, 0, false});
    expect_file(want);
}

TEST_F(GradWindowTest, TypingOnTheEmptyLineAppendsAPointAndTheGraphFollows) {
    points({{1, 0.15f}, {2, 0.25f}});
    run("key F3\nkey Down\nkey Down\ntext 3\nkey Enter\nkey Right\ntext 0.35\nkey Enter\nkey Esc\n"
        "wait 500\ndump typed.txt\npng typed.png\nkey Esc\n");
    expect_file({{1, 0.15f}, {2, 0.25f}, {3, 0.35f, 0, 0, false}});
    EXPECT_EQ(cells("typed.txt", 11, 40, 58), u8s("  3│ 3.0000│  0.350"));
    // Three points on D = 0.05 + 0.1 C; the editor's Esc redrew the graph.
    EXPECT_EQ(cells("typed.txt", 5, 15, 33), " D=0.0500+0.1000*C ");
    EXPECT_EQ(cells("typed.txt", 20, 1, 16), u8s("F1-помощь       ")) << "the window's keys again";
}

TEST_F(GradWindowTest, AConcentrationTypedForTheAreaShowsZeroUntilItsSignalIsTyped) {
    param[P_PROCESSING] = 1;
    points({{1, 0.1f, 0.2f}, {2, 0.2f, 0.4f}});
    // Back in the window the point (3, 0) is off the line of the other two:
    // each of the three is reported.
    run("key F3\nkey Down\nkey Down\ntext 3\nkey Enter\nwait 300\ndump area.txt\nkey Esc\n"
        "key Enter\nkey Enter\nkey Enter\nkey Esc\n");
    EXPECT_EQ(cells("area.txt", 11, 40, 58), u8s("  3│ 3.0000│  0.000"));
    EXPECT_EQ(cells("area.txt", 6, 52, 58), u8s("плот.Бс"));
    expect_file({{1, 0.1f, 0.2f}, {2, 0.2f, 0.4f}, {3, NO_VALUE_F, 0, 0, false}});
}

TEST_F(GradWindowTest, DelOnTheZeroLineClearsTheBlankAndKeepsTheFile) {
    points(line_points(3));
    std::string before = read_file(file_name());
    blank_value = 0.03f;
    run("key F3\nkey Up\nkey Del\nkey Down\nkey Enter\nwait 300\ndump zero.txt\nkey Esc\nkey Esc\n");
    EXPECT_EQ(blank_value, 0.0f);
    EXPECT_EQ(cells("zero.txt", 8, 52, 58), "  0.000");
    EXPECT_EQ(read_file(file_name()), before);
}

TEST_F(GradWindowTest, ClearingThePointsEndsTheWindowWithItsBox) {
    points(line_points(3));
    run("key F3\nkey F2\nwait 300\ndump ask.txt\nkey Down\nkey Enter\nkey Esc\nwait 300\ndump box.txt\nkey Enter\n");
    EXPECT_NE(korvan_test::slurp(path("ask.txt")).find(u8s("Стереть текущую градуировку?")), std::string::npos);
    EXPECT_NE(korvan_test::slurp(path("box.txt")).find(u8s("Не проведена градуировка!")), std::string::npos);
    expect_file({});
}

TEST_F(GradWindowTest, BracketingKeepsTheCursorOnItsTwoPointsAndClicksChooseCells) {
    param[P_CALIBRATION] = CAL_BRACKETING;
    points({{1, 0.1f, 0.2f, 0.05f}, {3, 0.5f, 1.0f, 0.25f}});
    auto click = [](int col, int row) {
        std::string at = std::to_string(cell_cx(col)) + " " + std::to_string(cell_cy(row));
        return "mouse " + at + " 1\nwait 300\nmouse " + at + " 0\nwait 300\n";
    };
    // Down five times stops on line 3 (record 2); a click on line 2's signal
    // (screen row 9) selects record 1's peak; the F3 label opens the editor.
    run(click(5, 22) + "key Down\nkey Down\nkey Down\nkey Down\nkey Down\ntext 4\nkey Enter\n" + click(54, 9) +
        "text 0.2\nkey Enter\n" + click(5, 24) + "key Esc\n");
    expect_file({{1, 0.2f, 0.2f, 0.05f}, {4, 0.5f, 1.0f, 0.25f}});
}

TEST_F(GradWindowTest, F8OpensTheWindowForTheAnalysedRowUnderTheCursor) {
    add_rows(3);
    points(line_points(4));
    close_db_area(1);
    param[P_QUANTITY] = 0;
    rescript(std::string("key F8\nwait 300\ndump od.txt\nkey Enter\n") + end_keys, true);
    main_loop();
    EXPECT_NE(korvan_test::slurp(path("od.txt")).find(u8s("Перейдите в режим измерения концентрации!")),
              std::string::npos);

    param[P_QUANTITY] = 1;
    rescript(std::string("key F8\nwait 500\ndump f8.txt\npng f8.png\nkey Esc\nwait 500\ndump back.txt\n") + end_keys,
             true);
    main_loop();
    EXPECT_EQ(cells("f8.txt", 1, 27, 49), u8s(" ГРАДУИРОВОЧНЫЙ ГРАФИК "));
    EXPECT_EQ(cells("f8.txt", 4, 15, 36), u8s("ШИФР ПРОБЫ: S1        "));
    EXPECT_EQ(cells("back.txt", 1, 27, 43), u8s(" РАБОЧАЯ ТАБЛИЦА "));
    EXPECT_EQ(cells("back.txt", 6, 42, 48), "  0.100") << "the work table read again";
}

TEST_F(GradWindowTest, F2PrintsTheWindowWithDateAndElement) {
    points(line_points(3));
    setenv("KORVAN_LPT1", path("prn.out").c_str(), 1);
    run("wait 300\nkey F2\nwait 300\ndump f2.txt\nkey Esc\n");
    unsetenv("KORVAN_LPT1");
    // Bands of 8 pixel rows from the centre of cell (1,2) to the centre of
    // cell (59,19), each a line feed setting and a bit image of its width.
    int w = cell_cx(59) - cell_cx(1) + 1, h = cell_cy(19) - cell_cy(2) + 1;
    int bands = (h + 7) / 8;
    std::string out = read_file("prn.out");
    ASSERT_EQ(out.size(), (size_t)bands * (8 + w));
    EXPECT_EQ(out.substr(0, 3), std::string("\x1B\x33\x18", 3));
    EXPECT_NE(out.find_first_not_of(std::string("\0", 1), 8), std::string::npos) << "the frame prints";
    EXPECT_EQ(cells("f2.txt", 3, 5, 34), std::string(30, ' ')) << "the date and element are gone again";
}
