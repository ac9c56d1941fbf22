// The row runs: F5 with its repeat-or-continue menu, F6 over the table with
// and without a question per row, Shift-F4's blank, and the renumbering of the
// stored measurements when a row is inserted or deleted. Measured without an
// instrument (the flame's synthetic peak).
#include <algorithm>

#include "measure/row_runs.h"
#include "measure_fixture.h"

namespace {

// A test prepares the table and stored measurements with table(), set_row() and measurements(),
// plays a key script through run_row(), run_table() or run_blank_row(), and looks at which
// measurements exist afterwards and whom they belong to. Planted measurements carry peaks chosen
// as labels, so an old one can be told from a new one and followed when its row number changes.
// The scripts depend on exact order: the balance check comes first, then the menu or questions of
// the run, then one measured() for each measurement.
class RowRunsTest : public MeasureTest {
protected:
    void table(int rows, const std::string& script) {
        screen(rows, script, false);
        accept_delay = 1000;  // each result is accepted by a key of the script
        select_area(1);
    }
    // Writes to the records of the table file, not to the row slots in memory; run_row() and
    // run_blank_row() are therefore preceded by read_table_page() in the tests.
    void set_row(int32_t r, int16_t type, int16_t mark, int16_t count = 1) {
        select_area(1);
        go_to(r);
        putN(TABL_TYPE, type);
        putN(TABL_DONE, mark);
        putN(TABL_COUNT, count);
    }
    // Numbers run from 0 to n - 1, as in a real series, so a continued row can go on with n.
    void measurements(int16_t row_id, int n, float peak) {
        for (int k = 0; k < n; k++) {
            graph_buffer[0] = 1.0f;
            save_grafic(row_id, (int16_t)k, 1, peak, 0.0f, 0.0f);
        }
    }
    int16_t mark(int32_t r) {
        select_area(1);
        go_to(r);
        int16_t v = 0;
        getN(TABL_DONE, &v);
        return v;
    }
    // One measurement: the dosing prompt, the recording, the result accepted,
    // a second for the balance check before the next one.
    static std::string measured() { return dosed() + result_key("Enter"); }
    // The balance check of a run comes first: keys wait until it is over.
    static constexpr const char* balanced = "wait 1000\n";
};

}  // namespace

TEST_F(RowRunsTest, F5MeasuresARowOrOffersToRepeatOrContinueIt) {
    struct row {
        const char* what;
        int16_t type, mark, count;
        int stored;          // measurements stored before
        std::string script;  // after the balance check
        bool menu, third_item;
        int stored_after;
        bool first_kept;     // measurement 0 is the old one
    };
    const std::string repeat = "key Right\ndump menu.txt\nkey Enter\n";
    // The script holds one measured() for each measurement expected. With a count of 3 and one
    // stored, Down and Enter choose the rest and two more follow, numbered 1 and 2. Repeating
    // replaces all three, and Up and Enter go back with the three old ones untouched.
    const row rows[] = {
        {"a row not done is measured", SOL_SAMPLE, 0, 1, 0, std::string(balanced) + measured(), false, false, 1,
         false},
        {"done with all three: repeat", SOL_SAMPLE, 1, 3, 3, repeat + balanced + measured() + measured() + measured(),
         true, false, 3, false},
        {"done with one of three: the rest", SOL_SAMPLE, 1, 3, 1,
         "key Right\ndump menu.txt\nkey Down\nkey Enter\n" + std::string(balanced) + measured() + measured(), true,
         true, 3, true},
        {"back to the table", SOL_SAMPLE, 1, 3, 3, "key Right\ndump menu.txt\nkey Up\nkey Enter\n", true, false, 3,
         true},
        {"an average row", SOL_AVERAGE, 1, 3, 0, "", false, false, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        table(2, r.script);
        set_row(1, r.type, r.mark, r.count);
        measurements(1, r.stored, 9.0f);
        read_table_page();
        run_row(1);
        std::vector<stored_run> got = stored(1);
        ASSERT_EQ(got.size(), (size_t)r.stored_after);
        // The numbers must run on without a gap or a duplicate, also where old and new
        // measurements are mixed.
        for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i].number, (int16_t)i);
        if (!got.empty()) {
            // The planted peak of 9.0 is the label of an old measurement; a repeat must have
            // replaced it.
            EXPECT_EQ(got[0].peak == 9.0f, r.first_kept);
        }
        std::string menu = script_file("menu.txt");
        EXPECT_EQ(menu.find(u8s("Повторить измерения по строке")) != std::string::npos, r.menu) << menu;
        EXPECT_EQ(menu.find(u8s("Провести оставшиеся измерения")) != std::string::npos, r.third_item) << menu;
        // The count of a continued series must not be left over, whichever item was chosen.
        EXPECT_EQ(continue_count, 0);
        EXPECT_EQ(screen_context, CTX_TABLE_IDLE);
        TearDown();
        SetUp();
    }
}

TEST_F(RowRunsTest, F6RunsTheRowsNotDoneAndStopsWhereTheAnalystSays) {
    struct row {
        const char* what;
        std::string script;
        std::vector<int> measured;  // records measured
        int16_t cursor_row;
    };
    // Rows: not done, done, modifier, without a type, average row.
    const std::string unasked = std::string(balanced) + "key Down\nkey Enter\n";
    const std::string pause = "wait 2500\n";  // the pause of 2 s before a row
    const row rows[] = {
        {"without questions", unasked + pause + measured() + pause + measured(), {1, 4}, 6},
        {"Esc in the pause before row 4", unasked + pause + measured() + "key Esc\n", {1}, 4},
        {"\"Нет\" to the first row", std::string(balanced) + "key Enter\nkey Down\nkey Enter\n", {}, 1},
        {"\"Да \" to both", std::string(balanced) + "key Enter\n" + "key Enter\n" + measured() + "key Enter\n" +
                                measured(),
         {1, 4}, 6},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        table(5, r.script);
        set_row(1, SOL_SAMPLE, 0);
        set_row(2, SOL_SAMPLE, 1);
        set_row(3, SOL_MODIFIER, 0);
        set_row(4, SOL_NONE, 0);
        set_row(5, SOL_AVERAGE, 0);
        // The run has to begin at the first row wherever the cursor stood, and it sets both values
        // itself.
        int16_t cur_row = 3, cur_col = 7;
        run_table(&cur_row, &cur_col);
        for (int rec = 1; rec <= 5; rec++) {
            bool want = std::find(r.measured.begin(), r.measured.end(), rec) != r.measured.end();
            EXPECT_EQ(stored((int16_t)rec).size(), want ? 1u : 0u) << rec;
            if (want) {
                EXPECT_EQ(mark(rec), 1) << rec;
            }
        }
        EXPECT_EQ(cur_row, r.cursor_row);
        EXPECT_EQ(cur_col, 2);
        EXPECT_EQ(screen_context, CTX_TABLE_IDLE);
        TearDown();
        SetUp();
    }
}

TEST_F(RowRunsTest, F6GoesOnToTheNextPage) {
    table(15, std::string(balanced) + "key Down\nkey Enter\nwait 2500\n" + measured() + "wait 2500\n" + measured());
    // Thirteen done rows fill the first page, so the first row to measure is record 14 on the next
    // one.
    for (int32_t r = 1; r <= 13; r++) set_row(r, SOL_SAMPLE, 1);
    int16_t cur_row = 1, cur_col = 1;
    run_table(&cur_row, &cur_col);
    EXPECT_EQ(stored(14).size(), 1u);
    EXPECT_EQ(stored(15).size(), 1u);
    EXPECT_EQ(page_first_rec, 14);
    EXPECT_EQ(cur_row, 3) << "the line after the last record";
}

TEST_F(RowRunsTest, ShiftF4InsertsAndMeasuresABlank) {
    table(3, std::string(balanced) + measured());
    // Each row's peak is its old number, which shows below where its measurement went.
    for (int16_t r = 1; r <= 3; r++) measurements(r, 1, (float)r);
    blank_peak = 0.5f;
    read_table_page();
    run_blank_row(2);
    select_area(1);
    ASSERT_EQ(rec_count(), 4);
    go_to(2);
    int16_t type = 0;
    getN(TABL_TYPE, &type);
    EXPECT_EQ(type, SOL_ZERO);
    EXPECT_EQ(mark(2), 1);
    std::vector<stored_run> blank = stored(2);
    ASSERT_EQ(blank.size(), 1u);
    // With one measurement the blank is that peak itself, so the comparison can be exact.
    EXPECT_EQ(blank_peak, blank[0].peak) << "measured with the old blank at 0";
    EXPECT_NEAR(stored(3)[0].peak, 2.0f, 1e-6) << "the old row 2 moved on with its measurement";
    EXPECT_NEAR(stored(4)[0].peak, 3.0f, 1e-6);
    EXPECT_NEAR(stored(1)[0].peak, 1.0f, 1e-6);
}

TEST_F(RowRunsTest, RenumberingOfTheStoredMeasurements) {
    // Six measurements over rows 2..5 (two of row 3), and one outside the table.
    table(5, "");
    // The peak is the index in this list, so row 3 owns peaks 1 and 2, and the entry with id 0
    // owns peak 5.
    const int16_t ids[] = {2, 3, 3, 4, 5, 0};
    for (size_t i = 0; i < 6; i++) {
        graph_buffer[0] = 1.0f;
        save_grafic(ids[i], (int16_t)i, 1, (float)i, 0.0f, 0.0f);
    }
    // Codes each measurement as ten times its row plus its peak: peak 3 of row 4 is 43. Sorting
    // makes the result independent of the order in the file.
    auto owners = [&] {
        std::vector<int> v;
        // Goes up to 6 because the insertion moves row 5 there, and starts at 0 for the entry
        // outside the table.
        for (int id = 0; id <= 6; id++)
            for (const stored_run& s : stored((int16_t)id)) v.push_back(id * 10 + (int)s.peak);
        std::sort(v.begin(), v.end());
        return v;
    };
    // Rows from 3 on move up by one: 31, 32, 43 and 54 become 41, 42, 53 and 64, while 20 and 5
    // stay.
    grafic_renumber_insert(3);
    EXPECT_EQ(owners(), (std::vector<int>{5, 20, 41, 42, 53, 64}));
    grafic_renumber_delete(4);
    EXPECT_EQ(owners(), (std::vector<int>{5, 20, 43, 54})) << "row 4's two are gone, the later ones move back";
    // Renumbering must leave the table's area selected for the code that follows it.
    EXPECT_EQ(current_area(), 1);
}
