// The statistics window over a row's stored measurements, the count of a row's
// measurements, and the recalculation of the table from grafic.dtk.
#include <cmath>
#include <numeric>

#include "measure/calibration.h"
#include "measure_fixture.h"

namespace {

// Each test stores measurements with chosen peaks, runs the statistics window or the recalculation
// under a key script, and compares the stored records, row globals and dumped cells with a mean
// and SD worked out here in double. The script is passed to screen() first, as the window reads
// its keys while it runs.
class StatisticsTest : public MeasureTest {
protected:
    // Measurements of a row with these peaks (their numbers in order).
    void measurements(int16_t row_id, const std::vector<float>& peaks, int16_t first = 0) {
        // A single point is enough for a curve, since these tests look only at the three values.
        // Those differ on purpose: a peak of 0.2 is stored with 0.1 and 0.6, so a value taken from
        // the wrong column shows up.
        graph_buffer[0] = 0.0f;
        for (size_t i = 0; i < peaks.size(); i++)
            save_grafic(row_id, (int16_t)(first + i), 1, peaks[i], peaks[i] / 2, peaks[i] * 3);
    }
    // Both end columns are included: 8 to 9 gives two characters.
    static std::string cells(const std::string& dump, int row, int c1, int c2) {
        return korvan_test::dump_cells(dump, row, c1, c2);
    }
    static double mean_of(const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0) / (double)v.size(); }
    // The sample deviation, divided by n - 1, so at least two values are needed. For 0.05, 0.06,
    // 0.07 the squares sum to 0.0002, and the root of 0.0002 / 2 is 0.01.
    static double sd_of(const std::vector<double>& v) {
        double m = mean_of(v), sq = 0;
        for (double x : v) sq += (x - m) * (x - m);
        return std::sqrt(sq / (double)(v.size() - 1));
    }
};

}  // namespace

TEST_F(StatisticsTest, TwentyMeasurementsShowTheLastThirteenAndScrollLeft) {
    std::string keys = "key a\nwait 300\ndump first.txt\n";
    // Twenty measurements less thirteen bars leaves seven steps to the left; the press added after
    // the loop tests the stop at the edge.
    for (int i = 0; i < 7; i++) keys += "key Left\n";
    keys += "key Left\nwait 300\ndump left.txt\npng statistics.png\nkey Esc\n";
    screen(1, keys, false);
    std::vector<float> peaks;
    for (int i = 0; i < 20; i++) peaks.push_back(0.1f + 0.01f * (float)(i % 7));
    measurements(1, peaks);
    EXPECT_EQ(count_row_runs(0), 20);
    EXPECT_TRUE(row_statistics(0));
    std::string first = script_file("first.txt"), left = script_file("left.txt");
    EXPECT_EQ(cells(first, 18, 8, 9), " 8") << "the first bar is measurement 8";
    // Bars stand three columns apart, so the thirteenth label starts at 8 + 12 * 3 = 44.
    EXPECT_EQ(cells(first, 18, 44, 45), "20");
    EXPECT_EQ(cells(left, 18, 8, 9), " 1") << "seven presses reach measurement 1, the eighth does nothing";
    EXPECT_EQ(row_count[TEMPLATE_SLOT], 20);
    std::vector<double> v(peaks.begin(), peaks.end());
    // The statistics cover all twenty values, not just the visible bars: their mean is 0.1285,
    // that of the last thirteen about 0.1277.
    EXPECT_NEAR(row_value[0], mean_of(v), 1e-5);
    EXPECT_NEAR(row_sko[0], sd_of(v), 1e-5);
    keep_shot("statistics.png");
}

TEST_F(StatisticsTest, DeletingResultThreeOfFiveRenumbersTheRest) {
    // Down moves from the default "no" to "yes"; the number typed afterwards counts from 1, so 3
    // means stored number 2.
    screen(1, "key F4\nkey Down\nkey Enter\ntext 3\nkey Enter\nwait 300\ndump after.txt\nkey Esc\n", false);
    measurements(1, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
    measurements(2, {0.9f});
    row_statistics(0);
    std::vector<stored_run> got = stored(1);
    ASSERT_EQ(got.size(), 4u);
    const float want[4] = {0.1f, 0.2f, 0.4f, 0.5f};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(got[(size_t)i].number, i);
        EXPECT_FLOAT_EQ(got[(size_t)i].peak, want[i]);
    }
    EXPECT_EQ(stored(2).size(), 1u) << "another row is left alone";
    EXPECT_EQ(row_count[TEMPLATE_SLOT], 4);
    EXPECT_NEAR(row_value[0], 0.3, 1e-6);
    // The deleted 0.3 equals the mean, which therefore stays at 0.3. The SD is what moves, from
    // about 0.158 to 0.183.
    EXPECT_NEAR(row_sko[0], sd_of({0.1, 0.2, 0.4, 0.5}), 1e-6);
    EXPECT_EQ(cells(script_file("after.txt"), 3, 30, 34), "0.300");
}

TEST_F(StatisticsTest, RefusedDeletionsAndTheScaleOfFewValues) {
    struct row {
        const char* what;
        std::vector<float> peaks;
        bool from_series;
        std::string keys;
        size_t left;
    };
    // Opens the deletion and answers yes; each case adds what follows the question.
    const std::string del = "key F4\nkey Down\nkey Enter\n";
    const row rows[] = {
        {"the measurement not yet accepted", {0.1f, 0.2f, 0.3f}, true, del + "text 3\nkey Enter\n", 3},
        {"a number past the last", {0.1f, 0.2f, 0.3f}, false, del + "text 4\nkey Enter\n", 3},
        {"number 0", {0.1f, 0.2f, 0.3f}, false, del + "text 0\nkey Enter\n", 3},
        {"the only value", {0.1f}, false, del + "key Enter\n", 1},
        {"Esc in the number", {0.1f, 0.2f}, false, del + "key Esc\n", 2},
        {"the question answered no", {0.1f, 0.2f}, false, "key F4\nkey Enter\n", 2},
        {"an accepted one from a series", {0.1f, 0.2f, 0.3f}, true, del + "text 2\nkey Enter\n", 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        screen(1, r.keys + "key Esc\n", false);
        measurements(1, r.peaks);
        // In a series the newest measurement still awaits acceptance and cannot be deleted, while
        // the earlier ones can. The first and last cases differ only in the number typed.
        series_statistics = r.from_series;
        row_statistics(0);
        EXPECT_EQ(stored(1).size(), r.left);
        // The count has to agree with the records on disk after a refusal as well as after a
        // deletion.
        EXPECT_EQ(row_count[TEMPLATE_SLOT], (int16_t)r.left);
        TearDown();
        SetUp();
    }
}

TEST_F(StatisticsTest, ScaleBaseFollowsTheSmallestValueOnlyWithASpread) {
    // Two values: no SD line, F3 refuses; the axis keeps its 0.
    screen(1, "key F3\nwait 1500\nkey a\nwait 300\ndump two.txt\nkey Esc\n", false);
    // Two values give no SD, and F3 needs one to place the base.
    measurements(1, {0.2f, 0.4f});
    row_statistics(0);
    std::string two = script_file("two.txt");
    // Thirteen blanks, the exact width of the SD label that the three-value window shows in these
    // cells.
    EXPECT_EQ(cells(two, 4, 12, 24), std::string(13, ' '));
    EXPECT_EQ(cells(two, 17, 2, 6), "0.000");
    // The second half stores into row 1 again, so it has to start without the two measurements
    // above.
    TearDown();
    SetUp();
    // Three values with a spread: F3 moves the base to mean - SD.
    screen(1, "key a\nwait 300\ndump before.txt\nkey F3\nwait 300\nkey a\nwait 300\ndump after.txt\nkey Esc\n", false);
    measurements(1, {0.2f, 0.4f, 0.6f});
    row_statistics(0);
    EXPECT_EQ(cells(script_file("before.txt"), 4, 12, 24), u8s("ЗНАЧЕНИЕ CKO:"));
    EXPECT_EQ(cells(script_file("before.txt"), 17, 2, 6), "0.000");
    EXPECT_EQ(cells(script_file("after.txt"), 17, 2, 6), "0.200") << "0.4 - 0.2";
}

TEST_F(StatisticsTest, RecalculationRebuildsTheTableAndDropsOrphans) {
    screen(4, "key Down\nkey Enter\n", false);
    // Concentration mode with a calibration D = 0.1 C.
    calibration_d_is_0_1c();
    // Row 1: three measurements, a concentration to recompute; row 2: two,
    // encoded below the limit (kept); row 3: none; row 4: a standard.
    go_to(1);
    // A stale figure that the recalculation has to replace, here with 0.6.
    putF(TABL_CONC, 1.0f);
    go_to(2);
    putF(TABL_CONC, -4999.0f);
    go_to(4);
    putN(TABL_TYPE, SOL_STANDARD);
    // The standard has a measurement too, so its value is recalculated, but this given
    // concentration must survive.
    putF(TABL_CONC, 2.0f);
    measurements(1, {0.10f, 0.12f, 0.14f});
    measurements(2, {0.3f, 0.5f});
    measurements(4, {0.2f});
    measurements(0, {0.7f});  // outside the table
    measurements(9, {0.8f});  // a row that is gone
    param[P_PROCESSING] = 3;  // mean-multiple recalculates the means
    // Rows 1, 2 and 4 have measurements and are counted; row 3 and the two orphans are not.
    EXPECT_EQ(recalc_results(), 3);
    EXPECT_EQ(param[P_PROCESSING], 3);
    EXPECT_TRUE(stored(0).empty());
    EXPECT_TRUE(stored(9).empty());
    EXPECT_EQ(stored(1).size(), 3u);

    // Reading moves the current record, so each call names its own. In the checks below field 3 is
    // the count, 4 the concentration, 5 the value and 6 the SD.
    auto field_f = [](int32_t rec, int16_t f) {
        go_to(rec);
        float v = 0;
        getF(f, &v);
        return v;
    };
    auto field_n = [](int32_t rec, int16_t f) {
        go_to(rec);
        int16_t v = 0;
        getN(f, &v);
        return v;
    };
    // The means of the stored means (peak / 2).
    EXPECT_EQ(field_n(1, 3), 3);
    EXPECT_NEAR(field_f(1, 5), 0.06, 1e-6);
    EXPECT_NEAR(field_f(1, 6), sd_of({0.05, 0.06, 0.07}), 1e-6);
    EXPECT_NEAR(field_f(1, 4), 0.6, 1e-4) << "D 0.06 on D = 0.1 C";
    EXPECT_EQ(field_n(2, 3), 2);
    EXPECT_EQ(field_f(2, 6), NO_VALUE_F) << "no SD below 3 values";
    EXPECT_EQ(field_f(2, 4), -4999.0f) << "a result below the limit is not recomputed";
    // A row without measurements gets the "no value" mark as its count, not 0.
    EXPECT_EQ(field_n(3, 3), NO_VALUE);
    EXPECT_EQ(field_f(4, 4), 2.0f) << "only analysed rows get a concentration";

    // An empty table: nothing, and the processing stays.
    zap();
    param[P_PROCESSING] = 1;
    EXPECT_EQ(recalc_results(), 0);
    EXPECT_EQ(param[P_PROCESSING], 1);
}
