// Row measurement: the row completed from the template, the refusals, and the
// outcome of each solution type, measured without an instrument (the flame's
// synthetic peak) so that the stored measurements give the expected values.
#include <unistd.h>

#include "measure/calibration.h"
#include "measure/row_measure.h"
#include "measure_fixture.h"

namespace {

// The tests fill the row slots in memory, call measure_row() or complete_row(), and read the
// outcome back from the table file, the stored measurements and the calibration file. Slots count
// from 0 and records from 1, so slot 0 belongs to stored_row(1) and stored(1). The table is worked
// on in database area 1 and the calibration points in area 2; the helpers that open area 2 close
// it and select area 1 again before they return. Parameters and slots have to be set after rows()
// and before the measurement.
class RowMeasureTest : public MeasureTest {
protected:
    // Three rows of type 1 on the main screen, the script run by measure_row.
    void rows(const std::string& script) {
        screen(3, script, false);
        // The correction test reads the method back with load_param(5), so this number and that
        // one must agree.
        param[P_ELEMENT] = 5;
        // One second on the result screen, then it accepts by itself. A script of dosed() alone is
        // therefore enough for one measurement, and a test that answers a later question with keys
        // has to raise the delay.
        accept_delay = 1;
    }
    // The record of a slot as tabl.dtk holds it.
    struct record {
        // The names differ from the file's: mark is its done field, std its standard and sd its
        // sko.
        int16_t type, count, mark, std;
        float conc, value, sd;
    };
    record stored_row(int32_t r) {
        select_area(1);
        // tabl_read() takes the current record, so the area and the position have to be set first.
        go_to(r);
        const tabl_row t = tabl_read();
        return {t.type, t.count, t.done, t.standard, t.conc, t.value, t.sko};
    }
    // The mean of the stored peaks of a row.
    float peak_mean(int16_t row_id) {
        std::vector<stored_run> runs = stored(row_id);
        double s = 0;
        for (const stored_run& r : runs) s += r.peak;
        // With nothing stored the mean is 0 instead of a division by zero. A test that compares a
        // value with it should also check that something was stored.
        return runs.empty() ? 0.0f : (float)(s / (double)runs.size());
    }
    void points(const std::vector<grad_point>& pts) {
        char name[32];
        current_grad_file(name, sizeof name);
        // The old file goes first, otherwise a shorter list would leave earlier points behind it.
        // The result is ignored because there may be no file yet.
        unlink(name);
        select_area(2);
        open_grad_file();
        // Point i goes to record i + 1, the place that standard number i + 1 uses.
        for (size_t i = 0; i < pts.size(); i++) put_grad_point((int32_t)i + 1, pts[i]);
        close_db_area(2);
        select_area(1);
    }
    std::vector<grad_point> read_points() {
        std::vector<grad_point> v;
        select_area(2);
        open_grad_file();
        // The walk goes by records to the end of the file, so blank records put in as padding are
        // counted too.
        for (go_top(); !eof(); skip(1)) v.push_back(read_grad_point());
        close_db_area(2);
        select_area(1);
        return v;
    }
    bool shown(const std::string& file, const char* text) {
        return script_file(file).find(u8s(text)) != std::string::npos;
    }
    // A box answered with Enter, its screen dumped first (the box ignores the
    // Right key, which keeps the dump from being taken before it is drawn).
    static std::string box(const std::string& file) { return "key Right\ndump " + file + "\nkey Enter\n"; }
    // Takes the place of dosed() in a script: the series ends without a measurement and
    // measure_row() returns 0.
    static std::string refused() { return "key Down\nkey Enter\n"; }  // "Прервать процесс" at the prompt
};

}  // namespace

TEST_F(RowMeasureTest, CompletionFromTheTemplate) {
    struct fields {
        int16_t cup, dose, doses, type, count, std;
        float conc;
    };
    struct row {
        const char* what;
        bool furnace_auto;
        fields in, tmpl;
        int16_t result;
        fields out;  // the row afterwards; the template takes it when result is 1
        const char* notice;
    };
    // Type and standard number use 0 for "not given", the other fields NO_VALUE or NO_VALUE_F.
    const fields none = {NO_VALUE, NO_VALUE, NO_VALUE, 0, NO_VALUE, 0, NO_VALUE_F};
    // In the fourth case cup 0 counts as missing, so cup 7, dose 15 and 3 doses come from the
    // template while the row's own count 2 stays. In the last case the row has no type, so type 4,
    // count 3 and concentration 2.5 are taken over, even replacing its own 9.0, and the standard
    // number becomes 2 + 1 = 3. Its 2 doses stay, and the template's cup and dose are not copied
    // for the flame.
    const row rows[] = {
        {"no cup right after the start", true, none, none, 0, none, "Не задан номер стакана!"},
        {"no dose", true, {4, NO_VALUE, 1, 1, 1, 0, -10.0f}, none, 0, {4, NO_VALUE, 1, 1, 1, 0, -10.0f},
         "Не задана величина дозы пробы!"},
        {"cup 44 is the furnace", true, {44, 20, 1, 1, 1, 0, -10.0f}, none, 0, {44, 20, 1, 1, 1, 0, -10.0f},
         "Неправильно задан номер стакана!"},
        {"cup and dose from the template", true, {0, NO_VALUE, NO_VALUE, 1, 2, 0, -10.0f},
         {7, 15, 3, 1, 1, 0, -10.0f}, 1, {7, 15, 3, 1, 2, 0, -10.0f}, nullptr},
        {"the flame needs neither", false, none, none, 1, {NO_VALUE, NO_VALUE, 1, 1, 1, 0, -10.0f}, nullptr},
        {"a row without a type below standard 2", false, {NO_VALUE, NO_VALUE, 2, 0, NO_VALUE, 0, 9.0f},
         {1, 20, 1, 4, 3, 2, 2.5f}, 1, {NO_VALUE, NO_VALUE, 2, 4, 3, 3, 2.5f}, nullptr},
    };
    start(false);
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // All cases share one start(), so notices from the case before would otherwise still be in
        // the list.
        notices_.clear();
        param[P_ATOMIZER] = r.furnace_auto ? 0 : 1;
        param[P_DOSING] = r.furnace_auto ? 0 : 1;
        auto put = [](int s, const fields& f) {
            row_cup[s] = f.cup, row_dose[s] = f.dose, row_doses[s] = f.doses, row_type[s] = f.type;
            row_count[s] = f.count, row_std[s] = f.std, row_conc[s] = f.conc;
        };
        put(0, r.in);
        put(TEMPLATE_SLOT, r.tmpl);
        EXPECT_EQ(complete_row(0), r.result);
        // After a success the template must equal the completed row in all seven fields; after a
        // refusal it must still hold what it had.
        const fields want_tmpl = r.result ? r.out : r.tmpl;
        for (int s : {0, TEMPLATE_SLOT}) {
            const fields& w = s == 0 ? r.out : want_tmpl;
            EXPECT_EQ(row_cup[s], w.cup) << s;
            EXPECT_EQ(row_dose[s], w.dose) << s;
            EXPECT_EQ(row_doses[s], w.doses) << s;
            EXPECT_EQ(row_type[s], w.type) << s;
            EXPECT_EQ(row_count[s], w.count) << s;
            EXPECT_EQ(row_std[s], w.std) << s;
            EXPECT_EQ(row_conc[s], w.conc) << s;
        }
        if (r.notice)
            EXPECT_EQ(notices_, std::vector<std::string>{u8s(r.notice)});
        else
            EXPECT_TRUE(notices_.empty());
    }
}

TEST_F(RowMeasureTest, AnAnalysedSampleByTheMeasuredQuantity) {
    // Optical density: a value, no concentration; the old measurements go.
    rows(dosed());
    graph_buffer[0] = 1.0f;
    // Plants measurement number 5 of row 1 with a peak of 9. If it survived, stored(1) would hold
    // two entries and the mean would be far off.
    save_grafic(1, 5, 1, 9.0f, 9.0f, 9.0f);
    ASSERT_EQ(measure_row(0), 1);
    record x = stored_row(1);
    EXPECT_EQ(x.mark, 1);
    EXPECT_EQ(x.count, 1);
    EXPECT_EQ(x.conc, NO_VALUE_F);
    ASSERT_EQ(stored(1).size(), 1u) << "the measurement of an earlier run was deleted";
    EXPECT_NEAR(x.value, peak_mean(1), 1e-6);
    // Without a lower bound the comparison above would also pass for a flat recording with 0 on
    // both sides.
    EXPECT_GT(x.value, 0.1f);
    TearDown();
    SetUp();

    // Concentration through a line D = 0.1 C, and a result below the limit
    // through a line so steep that the sample gives almost nothing.
    struct row {
        float b;
        bool below;
    };
    for (row r : {row{0.1f, false}, row{100000.0f, true}}) {
        rows(dosed());
        param[P_QUANTITY] = 1;
        param[P_CALIBRATION] = CAL_LEAST_SQUARES;
        // Two points on a line through the origin with slope b. At b = 0.1 a density of 0.5 means
        // a concentration of 5; at b = 100000 it means 0.000005.
        points({{1.0f, r.b, 0, 0}, {2.0f, 2 * r.b, 0, 0}});
        ASSERT_EQ(measure_row(0), 1);
        record got = stored_row(1);
        if (!r.below) {
            EXPECT_NEAR(got.conc, got.value / 0.1f, 1e-4);
        } else {
            // A result under the limit is stored as the limit moved down by the offset: 0.02 /
            // 100000 is 0.0000002, so the stored number is practically -5000. The sign and size
            // mark it as "below", while the limit is recovered by adding the offset.
            EXPECT_NEAR(got.conc, 0.02f / r.b - BELOW_LIMIT_OFFSET, 1e-3) << "the limit for D = 0.02, less 5000";
            EXPECT_LE(got.conc, -4000.0f);
        }
        TearDown();
        SetUp();
    }
}

TEST_F(RowMeasureTest, ConcentrationModeNeedsACalibrationOfTwoStandards) {
    struct row {
        int points;
        const char* box;
    };
    for (row r : {row{0, "Не проведена градуировка!"}, row{1, "Недостаточное количество градуировочных"}}) {
        // The script answers the box and has no dosed(), since the refusal must come before the
        // dosing prompt.
        rows(box("box.txt"));
        param[P_QUANTITY] = 1;
        // With 0 points no calibration file is written at all, which is a different refusal from a
        // file with too few points.
        if (r.points) points({{1.0f, 0.1f, 0, 0}});
        EXPECT_EQ(measure_row(0), 0);
        EXPECT_TRUE(shown("box.txt", r.box)) << script_file("box.txt");
        EXPECT_EQ(stored_row(1).conc, NO_VALUE_F) << "no concentration";
        EXPECT_EQ(stored_row(1).mark, 0);
        EXPECT_TRUE(stored(1).empty()) << "nothing was measured";
        TearDown();
        SetUp();
    }
}

TEST_F(RowMeasureTest, ABlankSetsTheBlankValuesFromItsMeasurements) {
    // Two measurements: the first result is accepted by Enter, the second by the delay of one
    // second.
    rows(dosed() + result_key("Enter") + dosed());
    param[P_QUANTITY] = 1;
    // All three blanks start from a value other than 0, so each check below shows that its own
    // blank was replaced. Peaks of 0.4 and 0.6 would give a blank_peak of 0.5.
    blank_peak = blank_area = blank_mean = 0.3f;
    row_type[0] = SOL_ZERO;
    row_count[0] = 2;
    ASSERT_EQ(measure_row(0), 1);
    std::vector<stored_run> runs = stored(1);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_NEAR(blank_peak, (runs[0].peak + runs[1].peak) / 2, 1e-6) << "measured with the old blank at 0";
    EXPECT_NEAR(blank_area, (runs[0].area + runs[1].area) / 2, 1e-6);
    EXPECT_NEAR(blank_mean, (runs[0].mean + runs[1].mean) / 2, 1e-6);
    EXPECT_EQ(blank_value, row_value[0]);
    record x = stored_row(1);
    EXPECT_EQ(x.conc, 0.0f) << "a blank's concentration is 0 in concentration mode";
    EXPECT_EQ(x.mark, 1);
}

TEST_F(RowMeasureTest, ACorrectingSolutionSetsItsCoefficient) {
    // Optical density: the password first (a wrong one is asked again), the
    // coefficient given / measured, the row keeps the given density.
    rows("text nein\nkey Enter\ntext pw\nkey Enter\n" + dosed());
    // The script only runs inside measure_row(), so the password can still be set here, after
    // rows(). With it in place "nein" is the wrong answer and "pw" the right one.
    ASSERT_EQ(service_password_set("pw"), 1);
    k_absorb = 0.8f;
    row_type[0] = SOL_CORRECTING;
    row_value[0] = 0.5f;
    ASSERT_EQ(measure_row(0), 1);
    ASSERT_FALSE(notices_.empty());
    EXPECT_EQ(notices_[0], u8s(msg_table[0]));
    const float measured = peak_mean(1);
    // A given density of 0.5 and a measured 0.4 make a coefficient of 1.25. The old 0.8 must not
    // take part, or it would be contained in the new one.
    EXPECT_NEAR(k_absorb, 0.5f / measured, 1e-5) << "measured with the coefficient 1";
    EXPECT_EQ(stored_row(1).value, 0.5f);
    TearDown();
    SetUp();

    // A failed measurement puts the old coefficient back; Esc at the password
    // measures nothing.
    rows("text pw\nkey Enter\n" + refused() + "key Esc\n");
    ASSERT_EQ(service_password_set("pw"), 1);
    k_absorb = 0.8f;
    // Slot 0 gets the password and then the refusal at the dosing prompt, slot 1 gets Esc at its
    // password. One script serves both calls.
    row_type[0] = row_type[1] = SOL_CORRECTING;
    row_value[0] = row_value[1] = 0.5f;
    EXPECT_EQ(measure_row(0), 0);
    EXPECT_EQ(k_absorb, 0.8f);
    EXPECT_EQ(stored_row(1).mark, 0);
    // The two ways of stopping differ in the file: a series that fails clears the stored value,
    // while Esc at the password leaves record 2 alone, so not even the 0.5 in its slot is written.
    EXPECT_EQ(stored_row(1).value, NO_VALUE_F);
    EXPECT_EQ(measure_row(1), 0);
    EXPECT_EQ(stored_row(2).value, 0.2f) << "untouched: the table's own value";
    TearDown();
    SetUp();

    // Concentration: k_conc = given / computed, and it is kept with the method.
    rows(dosed());
    param[P_QUANTITY] = 1;
    points({{1.0f, 0.1f, 0, 0}, {2.0f, 0.2f, 0, 0}});
    // The old coefficient has to stay out of the computation. A peak of 0.5 on this line is a
    // concentration of 5, so a given 1.0 makes k_conc 0.2, whatever stood here before.
    k_conc = 3.0f;
    row_type[0] = SOL_CORRECTING;
    row_conc[0] = 1.0f;
    ASSERT_EQ(measure_row(0), 1);
    const float computed = peak_mean(1) / 0.1f;
    EXPECT_NEAR(k_conc, 1.0f / computed, 1e-4);
    const float k = k_conc;
    // Overwrites the value in memory, so that the comparison below can succeed only if
    // load_param() brings it back.
    k_conc = 1.0f;
    load_param(5);
    EXPECT_EQ(k_conc, k) << "saved in the method's parameter record";
    TearDown();
    SetUp();

    // Emission level: no correction.
    rows(box("box.txt"));
    // No password and no dosed() in this script: the box is the first thing expected.
    param[P_QUANTITY] = 2;
    row_type[0] = SOL_CORRECTING;
    EXPECT_EQ(measure_row(0), 0);
    EXPECT_TRUE(shown("box.txt", "корректировка не применяется")) << script_file("box.txt");
}

TEST_F(RowMeasureTest, AStandardWritesItsPoint) {
    // Standard 3 into an empty file: two blank records first. Standard 1 of a
    // table run erases the old points without asking; a row run alone asks,
    // and "Нет" keeps them.
    struct row {
        const char* what;
        int16_t std;
        int16_t context;
        std::string answer;
        size_t records;
        bool kept;
    };
    // Standard n belongs in record n, so standard 3 needs records 1 and 2 before it, which gives 3
    // records. Erasing leaves the new point alone, 1 record. Keeping replaces the first of the
    // three old points, so there are still 3.
    const row rows_[] = {
        {"standard 3, empty file", 3, CTX_OTHER, "", 3, false},
        {"standard 1 in a table run", 1, CTX_OTHER, "", 1, false},
        {"standard 1 alone, kept", 1, CTX_ROW, "key Enter\n", 3, true},
        {"standard 1 alone, erased", 1, CTX_ROW, "key Down\nkey Enter\n", 1, false},
    };
    for (const row& r : rows_) {
        SCOPED_TRACE(r.what);
        rows(dosed() + result_key("Enter") + r.answer);
        accept_delay = 1000;  // the result screen takes the Enter, the question the answer
        param[P_QUANTITY] = 1;
        // Measuring a standard must set the concentration coefficient back to 1, which a start at
        // 2 makes visible.
        k_conc = 2.0f;
        // The standard 1 cases need old points to erase or keep; standard 3 starts from no file.
        if (r.std == 1) points({{5.0f, 0.5f, 0.5f, 0.5f}, {6.0f, 0.6f, 0.6f, 0.6f}, {7.0f, 0.7f, 0.7f, 0.7f}});
        screen_context = r.context;
        row_type[0] = SOL_STANDARD;
        row_std[0] = r.std;
        row_conc[0] = 1.5f;
        ASSERT_EQ(measure_row(0), 1);
        EXPECT_EQ(k_conc, 1.0f);
        std::vector<grad_point> p = read_points();
        ASSERT_EQ(p.size(), r.records);
        std::vector<stored_run> runs = stored(1);
        ASSERT_EQ(runs.size(), 1u);
        const grad_point& got = p[(size_t)r.std - 1];
        EXPECT_EQ(got.conc, 1.5f);
        // Exact comparison is right here: the point holds the single stored measurement, with no
        // mean taken.
        EXPECT_EQ(got.peak, runs[0].peak);
        EXPECT_EQ(got.area, runs[0].area);
        EXPECT_EQ(got.mean, runs[0].mean);
        if (r.std == 3) {
            EXPECT_EQ(p[0].conc, 0.0f) << "a blank record";
        }
        if (r.kept) {
            // The third old point is still in place, so the answer kept the rest of the file and
            // not just its length.
            EXPECT_EQ(p[2].conc, 7.0f);
        }
        EXPECT_EQ(stored_row(1).std, r.std);
        EXPECT_EQ(stored_row(1).mark, 1);
        TearDown();
        SetUp();
    }
}

TEST_F(RowMeasureTest, RefusalsMeasureNothing) {
    struct row {
        const char* what;
        int16_t atomizer, quantity, processing, type;
        float conc;
        const char* box;
    };
    // Each case breaks one rule and is otherwise acceptable, so the text in the box tells which
    // rule refused. Quantity 1 is the concentration mode and processing 3 the mean of multiple
    // recordings.
    const row rows_[] = {
        {"a standard outside concentration mode", 1, 0, 0, SOL_STANDARD, 1.0f, msg_table[24]},
        {"a standard without its concentration", 1, 1, 0, SOL_STANDARD, NO_VALUE_F, msg_table[25]},
        {"mean of multiple recordings in the furnace", 0, 0, 3, SOL_SAMPLE, 0, "на корвановом атомизаторе"},
        {"mean of multiple recordings for a concentration", 1, 1, 3, SOL_SAMPLE, 0, "для измерения концентрации"},
        {"mean of multiple recordings of a blank", 1, 0, 3, SOL_ZERO, 0, "не анализируемый"},
        {"a correcting density without its value", 1, 0, 0, SOL_CORRECTING, 0, "оптической плотности!"},
    };
    for (const row& r : rows_) {
        SCOPED_TRACE(r.what);
        rows(box("box.txt"));
        param[P_ATOMIZER] = r.atomizer;
        param[P_DOSING] = 1;
        param[P_QUANTITY] = r.quantity;
        param[P_PROCESSING] = r.processing;
        row_type[0] = r.type;
        row_conc[0] = r.conc;
        // This is the missing density of the last case, where the quantity is the optical density;
        // the other cases are refused for other reasons.
        row_value[0] = NO_VALUE_F;
        EXPECT_EQ(measure_row(0), 0);
        EXPECT_TRUE(shown("box.txt", r.box)) << script_file("box.txt");
        // The slot was given r.type, but the record still has the type the table was made with, so
        // nothing was saved before the refusal.
        EXPECT_EQ(stored_row(1).type, SOL_SAMPLE) << "the row is left as it was";
        EXPECT_TRUE(stored(1).empty());
        // The template is filled before these checks, unlike the refusals of complete_row()
        // itself, which leave it as it was.
        EXPECT_EQ(row_type[TEMPLATE_SLOT], r.type) << "the template changed all the same";
        TearDown();
        SetUp();
    }
}

TEST_F(RowMeasureTest, FailedSeriesModifierAndAverageRow) {
    // The refusal is for row 1 and the dosing for row 2. Row 3 gets no keys, because it must not
    // reach a prompt.
    rows(refused() + dosed());
    param[P_QUANTITY] = 1;
    row_conc[0] = 4.0f;
    row_type[0] = SOL_STANDARD;
    row_type[1] = SOL_MODIFIER;
    row_type[2] = SOL_AVERAGE;
    EXPECT_EQ(measure_row(0), 0);
    record x = stored_row(1);
    EXPECT_EQ(x.mark, 0);
    EXPECT_EQ(x.value, NO_VALUE_F);
    EXPECT_EQ(x.sd, NO_VALUE_F);
    // The given concentration is input from the analyst and not a result, so a failure clears the
    // value, the deviation and the count but not this.
    EXPECT_EQ(x.conc, 4.0f) << "a standard keeps its given concentration";
    EXPECT_EQ(x.count, NO_VALUE);

    EXPECT_EQ(measure_row(1), 1);
    // If the mode were left at density, the rows after a modifier would be measured in the wrong
    // quantity.
    EXPECT_EQ(param[P_QUANTITY], 1) << "a modifier is measured as a density, the mode put back";
    record m = stored_row(2);
    EXPECT_EQ(m.mark, 1);
    EXPECT_EQ(m.conc, NO_VALUE_F);
    EXPECT_NEAR(m.value, peak_mean(2), 1e-6);

    // The call reports success although nothing was measured, so a caller must look at the mark to
    // tell the difference.
    EXPECT_EQ(measure_row(2), 1);
    EXPECT_EQ(stored_row(3).mark, 0) << "an average row is not measured";
}
