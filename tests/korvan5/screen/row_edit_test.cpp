// Row editing on the work table: rows inserted, deleted and copied with their
// stored measurements following them, the ten cell editors with their ranges,
// and rows accepted as done by hand.
#include <unistd.h>

#include "measure/calibration.h"
#include "measure/measure_fixture.h"
#include "screen/row_edit.h"

namespace {

// The tests call the row operations directly instead of running the main loop. tabl.dtk stays open
// in area 1, and the helpers below end with that area selected, so a test can go on with go_to and
// putN. They do move the current record, so a test that writes fields has to go to its record
// again after using them.
class RowEditTest : public MeasureTest {
protected:
    // The work table of `rows` records (codes S1.., values 0.1, 0.2, ..) on
    // the main screen; each row r has one stored measurement whose peak is r.
    void table(int rows, const std::string& script) {
        screen(rows, script, false);
        // The peak serves as a name tag: it stays with a measurement when its row id is changed,
        // so owners() can tell which row it was first stored for.
        for (int r = 1; r <= rows; r++) {
            graph_buffer[0] = 1.0f;
            save_grafic((int16_t)r, 0, 1, (float)r, 0.0f, 0.0f);
        }
        select_area(1);
        param[P_ELEMENT] = 5;
    }
    // The codes of the records in order ("" for a blank code).
    std::vector<std::string> codes() {
        // Codes are stored padded with blanks to ten characters, so the trailing blanks are cut
        // off before the comparison; a code of blanks alone becomes "".
        std::vector<std::string> v;
        select_area(1);
        for (go_top(); !eof(); skip(1)) {
            char code[11];
            getStr(TABL_CODE, code);
            std::string s(code);
            while (!s.empty() && s.back() == ' ') s.pop_back();
            v.push_back(s);
        }
        return v;
    }
    // For each stored measurement: its row id, by the row it was made for (its peak).
    std::map<int, int> owners() {
        // After a row is inserted at 3, the measurement with peak 3 carries row id 4 and gives
        // m[3] = 4. A measurement that was deleted has no entry, so comparing the whole map also
        // finds leftovers. Area 9 is closed again before returning because the next case opens it
        // anew.
        std::map<int, int> m;
        select_area(9);
        open_db("grafic.dtk");
        for (go_top(); !eof(); skip(1)) {
            int16_t id = 0;
            float peak = 0;
            getN(GRAFIC_ROW, &id);
            getF(GRAFIC_PEAK, &peak);
            m[(int)peak] = id;
        }
        close_db_area(9);
        select_area(1);
        return m;
    }
    // Field f of record r of tabl.dtk: a whole number (N) or a float (F).
    template <class T>
    T field(int32_t r, int16_t f) {
        select_area(1);
        go_to(r);
        T v = 0;
        // The size of T picks the reader at compile time, so getN gets a pointer to a 16-bit
        // integer and getF one to a float; an ordinary if would have to compile both calls for
        // both types.
        if constexpr (sizeof(T) == 2)
            getN(f, &v);
        else
            getF(f, &v);
        return v;
    }
    // The tests give fields by number: 2 type, 3 count, 4 concentration, 5 value, 6 SD, 7 done
    // mark, 8 standard's number, 9 dilution, 10 cup, 11 dose, 12 doses.
    int16_t fieldN(int32_t r, int16_t f) { return field<int16_t>(r, f); }
    float fieldF(int32_t r, int16_t f) { return field<float>(r, f); }
    static uint16_t key(const char* name) { return pc_key_by_name(name); }
};

}  // namespace

TEST_F(RowEditTest, InsDelAndCopyMoveTheStoredMeasurementsWithTheirRows) {
    struct row {
        const char* what;
        screen_change (*op)(int16_t);
        int16_t cursor;
        std::string script;
        std::vector<std::string> codes;
        std::map<int, int> owners;  // row made for -> row id now
        bool rows_redrawn;          // the main screen is to draw its rows again
    };
    // delete_row takes a pointer to the row, unlike the other two operations. The lambda gives it
    // their signature and drops whatever is written back through the pointer.
    const auto del = [](int16_t r) { return delete_row(&r); };
    const std::map<int, int> same = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}};
    // Inserting before row 3 of 5 moves ids 3 to 5 up by one. Deleting row 3 moves 4 and 5 down
    // and removes its own measurement, so key 3 is missing from the map. The line after the last
    // record differs between the operations: Ins does nothing there, while Shift-F2 appends a
    // copy. Shift-F2 on row 1 has no row above to take from.
    const row rows[] = {
        {"Ins at row 3", insert_row, 3, "", {"S1", "S2", "", "S3", "S4", "S5"}, {{1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 6}},
         true},
        {"Ins on the line after the last", insert_row, 6, "", {"S1", "S2", "S3", "S4", "S5"}, same, false},
        {"Del of row 3", del, 3, "key Down\nkey Enter\n", {"S1", "S2", "S4", "S5"}, {{1, 1}, {2, 2}, {4, 3}, {5, 4}},
         true},
        {"Del answered no", del, 3, "key Enter\n", {"S1", "S2", "S3", "S4", "S5"}, same, false},
        {"Shift-F2 on row 4", copy_row_above, 4, "", {"S1", "S2", "S3", "", "S4", "S5"},
         {{1, 1}, {2, 2}, {3, 3}, {4, 5}, {5, 6}}, true},
        {"Shift-F2 on row 1", copy_row_above, 1, "", {"S1", "S2", "S3", "S4", "S5"}, same, false},
        {"Shift-F2 after the last", copy_row_above, 6, "", {"S1", "S2", "S3", "S4", "S5", ""}, same, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        table(5, r.script);
        // The return value tells the main screen whether to draw its rows again, so a refused or
        // impossible operation has to report no change.
        EXPECT_EQ(r.op(r.cursor), r.rows_redrawn ? CHANGED_ROWS : CHANGED_NOTHING);
        EXPECT_EQ(codes(), r.codes);
        EXPECT_EQ(owners(), r.owners);
        TearDown();
        SetUp();
    }

    // The copy takes the row above's settings, and neither its code nor its results.
    table(5, "");
    // Row 3 gets values that differ from those expected in a new row, such as a dilution of 4 and
    // a done mark, so a field copied by mistake would show. The copy is inserted as record 4.
    select_area(1);
    go_to(3);
    putN(TABL_TYPE, SOL_STANDARD);
    putN(TABL_STANDARD, 2);
    putF(TABL_CONC, 2.5f);
    putN(TABL_DONE, 1);
    putF(TABL_DILUTION, 4.0f);
    copy_row_above(4);
    EXPECT_EQ(fieldN(4, 2), SOL_STANDARD);
    EXPECT_EQ(fieldN(4, 8), 2);
    EXPECT_EQ(fieldN(4, 10), 3) << "cup";
    EXPECT_EQ(fieldN(4, 11), 20) << "dose";
    EXPECT_EQ(fieldN(4, 3), 1) << "count";
    EXPECT_EQ(fieldF(4, 4), NO_VALUE_F);
    EXPECT_EQ(fieldF(4, 5), NO_VALUE_F);
    EXPECT_EQ(fieldN(4, 7), 0);
    EXPECT_EQ(fieldF(4, 9), 1.0f);
    // The count of rows on the page has grown from 5 to 6, so the page is read again by the
    // operation itself.
    EXPECT_EQ(page_rows, 6);
}

TEST_F(RowEditTest, EachColumnsEditorWithItsRange) {
    struct row {
        const char* what;
        int16_t row, col;
        // The editor is given its first key as an argument and reads the others from the script,
        // so "1" followed by the text 2 makes cup 12.
        const char* first;   // the editor's first key
        std::string script;  // the rest of the typing
        int16_t field;
        float want;          // the field afterwards
        const char* notice;  // nullptr: none
        int32_t page = 1;    // the page's first record
    };
    // Zero is treated differently by column: it is refused with a notice for a dose or a count,
    // dropped silently for the doses, leaves a concentration as it was, and means no value in
    // column 8. For the cup, 44 is still taken and 45 is refused, which leaves the field empty. An
    // empty dose is filled from the line above on the same page, so with the page starting at
    // record 2 its first line finds nothing to copy.
    const row rows[] = {
        {"cup 12", 1, 1, "1", "text 2\nkey Enter\n", 10, 12, nullptr},
        {"cup 44", 1, 1, "4", "text 4\nkey Enter\n", 10, 44, nullptr},
        {"cup 45", 1, 1, "4", "text 5\nkey Enter\n", 10, NO_VALUE, msg_table[15]},
        {"dose 7", 1, 4, "7", "key Enter\n", 11, 7, nullptr},
        {"dose 0", 1, 4, "0", "key Enter\n", 11, NO_VALUE, msg_table[17]},
        {"an empty dose takes the row above's", 2, 4, "Enter", "", 11, 20, nullptr},
        {"an empty dose on the page's first row stays empty", 1, 4, "Enter", "", 11, NO_VALUE, msg_table[17], 2},
        {"doses 0 empty without a word", 1, 5, "0", "key Enter\n", 12, NO_VALUE, nullptr},
        {"doses -1", 1, 5, "-", "text 1\nkey Enter\n", 12, NO_VALUE, msg_table[17]},
        {"doses 3", 1, 5, "3", "key Enter\n", 12, 3, nullptr},
        {"count 0", 1, 6, "0", "key Enter\n", 3, NO_VALUE, msg_table[17]},
        {"count 5", 1, 6, "5", "key Enter\n", 3, 5, nullptr},
        {"concentration 0 keeps 1.5", 3, 7, "0", "key Enter\n", 4, 1.5f, nullptr},
        {"concentration 2.5", 3, 7, "2", "text .5\nkey Enter\n", 4, 2.5f, nullptr},
        {"concentration 0 on an empty one", 2, 7, "0", "key Enter\n", 4, NO_VALUE_F, nullptr},
        {"value 0 is none", 1, 8, "0", "key Enter\n", 5, NO_VALUE_F, nullptr},
        {"value 0.25", 1, 8, "0", "text .25\nkey Enter\n", 5, 0.25f, nullptr},
        {"SD 0.03", 1, 9, "0", "text .03\nkey Enter\n", 6, 0.03f, nullptr},
        {"a typed type", 1, 3, "Enter", "key Down\nkey Enter\n", 2, SOL_ZERO, nullptr},
        {"Esc in the type menu", 1, 3, "Enter", "key Esc\n", 2, SOL_NONE, nullptr},
        {"the mark toggled", 1, 10, "Enter", "", 7, 1, nullptr},
        {"a row typed on the line after the last", 4, 6, "4", "key Enter\n", 3, 4, nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        table(3, r.script);
        select_area(1);
        go_to(2);
        putN(TABL_DOSE, NO_VALUE);  // row 2: no dose
        go_to(3);
        putF(TABL_CONC, 1.5f);
        putN(TABL_DOSE, NO_VALUE);
        // The fields were written straight to the table, so the page has to be read again, from
        // its new first record, before the editor works on it.
        page_first_rec = r.page;
        read_table_page();
        notices_.clear();
        edit_cell(r.row, r.col, key(r.first));
        const int32_t rec = r.page + r.row - 1;
        // Fields 4, 5 and 6 are floats and are compared with a tolerance. The others are whole
        // numbers, which the float in the case table holds exactly, so casting back loses nothing.
        if (r.field == 4 || r.field == 5 || r.field == 6)
            EXPECT_NEAR(fieldF(rec, r.field), r.want, 1e-6);
        else
            EXPECT_EQ(fieldN(rec, r.field), (int16_t)r.want);
        if (r.notice)
            EXPECT_EQ(notices_, std::vector<std::string>{u8s(r.notice)});
        else
            EXPECT_TRUE(notices_.empty()) << notices_[0];
        TearDown();
        SetUp();
    }
}

TEST_F(RowEditTest, TheCupEditorLeavesTheTemplateRowAlone) {
    const std::string shot = path("typing.txt");
    // The dump is in the script ahead of the typed digit, so it catches the editor while it is
    // open and still unchanged.
    table(1, "wait 100\ndump " + shot + "\ntext 7\nkey Enter\n");
    select_area(1);
    go_to(1);
    putN(TABL_CUP, NO_VALUE);
    read_table_page();
    // Eleven bytes are the ten characters of the code and its ending zero. The slot lies in the
    // same array as the codes of the rows shown, so a write that runs past its row could reach it.
    memcpy(row_shifr[TEMPLATE_SLOT], "NEXT      ", 11);
    edit_cell(1, 1, KEY_ENTER);
    EXPECT_EQ(fieldN(1, 10), 7);
    EXPECT_EQ(std::string(row_shifr[TEMPLATE_SLOT], 10), "NEXT      ") << "the next row's code";
    std::string typing = korvan_test::slurp(shot);
    // Without a dump the search below would find nothing and pass, so the test stops here if the
    // file is empty.
    ASSERT_FALSE(typing.empty());
    EXPECT_EQ(row_of(typing, 6).find("-10"), std::string::npos) << "a cup not set is edited from blanks";
}

TEST_F(RowEditTest, AStandardsNumberIsAskedWithItsLimits) {
    struct row {
        const char* what;
        int16_t method;
        std::string script;
        int16_t type, std;
        std::vector<std::string> notices;
    };
    // Three Downs from an empty type reach the standard in the type menu, and Enter then opens the
    // box for its number.
    const std::string standard = "key Down\nkey Down\nkey Down\nkey Enter\n";
    // A refused number gives its notice and the box asks again, so the script types a second one.
    // The upper limit depends on the calibration method: 3 is taken with least squares but refused
    // with bracketing. Esc in the number box drops the type chosen just before as well, so no
    // standard is left without a number.
    const row rows[] = {
        {"least squares: 3", CAL_LEAST_SQUARES, standard + "text 3\nkey Enter\n", SOL_STANDARD, 3, {}},
        {"0, then 2", CAL_LEAST_SQUARES, standard + "text 0\nkey Enter\ntext 2\nkey Enter\n", SOL_STANDARD, 2,
         {u8s(msg_table[20])}},
        {"bracketing: 3 refused, then 2", CAL_BRACKETING, standard + "text 3\nkey Enter\ntext 2\nkey Enter\n",
         SOL_STANDARD, 2, {u8s("В методе ОХВАТ.РАСТВ. используется не больше 2-х растворов")}},
        {"Esc in the number box", CAL_LEAST_SQUARES, standard + "key Esc\n", SOL_NONE, 0, {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        table(1, r.script);
        param[P_CALIBRATION] = r.method;
        notices_.clear();
        edit_cell(1, 3, KEY_ENTER);
        EXPECT_EQ(fieldN(1, 2), r.type);
        EXPECT_EQ(fieldN(1, 8), r.std);
        EXPECT_EQ(notices_, r.notices);
        TearDown();
        SetUp();
    }
}

TEST_F(RowEditTest, StarInvertsEveryMark) {
    // The keys confirm the question that the star brings up. The marks 0, 1, 0 then become 1, 0,
    // 1, although the cursor is on row 1.
    table(3, "key Down\nkey Enter\n");
    select_area(1);
    go_to(2);
    putN(TABL_DONE, 1);
    read_table_page();
    edit_cell(1, 10, key("*"));
    EXPECT_EQ(fieldN(1, 7), 1);
    EXPECT_EQ(fieldN(2, 7), 0);
    EXPECT_EQ(fieldN(3, 7), 1);
    // The array counts from 0, so entry 1 is row 2. It held 1 after the page was read above and
    // would still do so if the marks had been changed in the table alone.
    EXPECT_EQ(row_accepted[1], 0) << "the page is read again";
}

TEST_F(RowEditTest, ShiftF5AcceptsARowByItsType) {
    struct row {
        const char* what;
        int16_t type, mark, quantity;
        float value, conc;
        float want_value, want_conc, want_blank;
        int16_t want_type, want_mark;
        const char* notice;
    };
    const float B = 0.1f;  // the blank in force
    // A first acceptance takes the blank off: 0.5 - 0.1 = 0.4. A row already marked keeps its 0.5.
    // With the quantity set, the concentration follows from d = 0.1c: 0.3 - 0.1 = 0.2 gives 2.0. A
    // negative zero solution keeps its own value in the row while the blank in force becomes 0.
    // The correcting row gets a notice yet is still marked as done.
    const row rows[] = {
        {"a sample less the blank", SOL_SAMPLE, 0, 0, 0.5f, NO_VALUE_F, 0.4f, NO_VALUE_F, B, SOL_SAMPLE, 1, nullptr},
        {"a sample already done: no second blank", SOL_SAMPLE, 1, 0, 0.5f, NO_VALUE_F, 0.5f, NO_VALUE_F, B,
         SOL_SAMPLE, 1, nullptr},
        {"a row without a type becomes a sample", SOL_NONE, 0, 1, 0.3f, NO_VALUE_F, 0.2f, 2.0f, B, SOL_SAMPLE, 1,
         nullptr},
        {"a row without a value", SOL_SAMPLE, 0, 0, NO_VALUE_F, NO_VALUE_F, NO_VALUE_F, NO_VALUE_F, B, SOL_SAMPLE,
         0, msg_table[7]},
        {"a negative blank is 0", SOL_ZERO, 0, 0, -0.003f, NO_VALUE_F, -0.003f, NO_VALUE_F, 0.0f, SOL_ZERO, 1,
         nullptr},
        {"a correcting row outside concentration mode", SOL_CORRECTING, 0, 0, 0.5f, 1.0f, 0.5f, 1.0f, B,
         SOL_CORRECTING, 1, msg_table[24]},
        {"a modifier is left alone", SOL_MODIFIER, 0, 0, 0.5f, NO_VALUE_F, 0.5f, NO_VALUE_F, B, SOL_MODIFIER, 0,
         nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        table(2, "");
        select_area(1);
        go_to(1);
        putN(TABL_TYPE, r.type);
        putN(TABL_DONE, r.mark);
        putF(TABL_VALUE, r.value);
        putF(TABL_CONC, r.conc);
        putF(TABL_SKO, 0.01f);
        read_table_page();
        calibration_d_is_0_1c();
        // The mode is set after the calibration is made, so the case's own quantity is the one in
        // force when the row is accepted.
        param[P_QUANTITY] = r.quantity;
        param[P_PROCESSING] = 0;
        blank_value = B;
        notices_.clear();
        accept_row(1);
        EXPECT_NEAR(fieldF(1, 5), r.want_value, 1e-6);
        EXPECT_NEAR(fieldF(1, 4), r.want_conc, 1e-4);
        EXPECT_EQ(fieldN(1, 2), r.want_type);
        EXPECT_EQ(fieldN(1, 7), r.want_mark);
        // Accepting a row by hand clears its SD; a row that was not accepted keeps the 0.01 it
        // had.
        EXPECT_EQ(fieldF(1, 6), r.want_mark ? NO_VALUE_F : 0.01f);
        EXPECT_EQ(blank_value, r.want_blank);
        // A zero solution sets the blank for the peak together with the general one; for the other
        // types that second blank is not checked.
        if (r.type == SOL_ZERO) {
            EXPECT_EQ(blank_peak, r.want_blank);
        }
        if (r.notice)
            EXPECT_EQ(notices_, std::vector<std::string>{u8s(r.notice)});
        else
            EXPECT_TRUE(notices_.empty());
        TearDown();
        SetUp();
    }
}

TEST_F(RowEditTest, ShiftF5OnAStandardAndACorrectingRow) {
    // Standard 1 over an existing calibration: "Нет" keeps the points and
    // overwrites point 1 only.
    table(2, "key Enter\n");
    calibration_d_is_0_1c();
    param[P_PROCESSING] = 1;
    // The record calls work on the selected area, so the calibration set-up above must leave area
    // 1 selected.
    go_to(1);
    putN(TABL_TYPE, SOL_STANDARD);
    putN(TABL_STANDARD, 1);
    putF(TABL_CONC, 1.2f);
    putF(TABL_VALUE, 0.15f);
    read_table_page();
    blank_value = 0.05f;
    // The coefficient starts away from 1, so the check after the acceptance shows that a new
    // standard resets it.
    k_conc = 3.0f;
    accept_row(1);
    EXPECT_EQ(k_conc, 1.0f);
    select_area(2);
    open_grad_file();
    // Two points mean that nothing was cleared or appended; the test stops here otherwise, because
    // record 2 is read below.
    ASSERT_EQ(rec_count(), 2);
    go_to(1);
    grad_point p = read_grad_point();
    EXPECT_EQ(p.conc, 1.2f);
    EXPECT_NEAR(p.area, 0.1f, 1e-6) << "the value less the blank in every field";
    EXPECT_NEAR(p.peak, 0.1f, 1e-6);
    // Point 2 still has its old concentration, so point 1 was overwritten in place.
    go_to(2);
    EXPECT_EQ(read_grad_point().conc, 2.0f);
    close_db_area(2);
    EXPECT_EQ(fieldN(1, 7), 1);
    TearDown();
    SetUp();

    // A correcting row in concentration mode: k_conc = given / computed; one
    // without a given concentration finds no coefficient.
    table(2, "key Enter\n");
    calibration_d_is_0_1c();
    param[P_PROCESSING] = 0;
    for (int32_t r = 1; r <= 2; r++) {
        go_to(r);
        putN(TABL_TYPE, SOL_CORRECTING);
        putF(TABL_VALUE, 0.25f);
    }
    go_to(1);
    putF(TABL_CONC, 5.0f);
    read_table_page();
    blank_value = 0.05f;
    // The old coefficient is 3 and must not enter the result: 5.0 / 2.0 gives 2.5 whatever stood
    // here before.
    k_conc = 3.0f;
    accept_row(1);
    EXPECT_NEAR(k_conc, 5.0f / 2.0f, 1e-4) << "(0.25 - 0.05) / 0.1 = 2";
    // Row 2 has the same value but no given concentration, so there is nothing to divide. The
    // coefficient of row 1 stays in force, and the row is marked as done all the same.
    accept_row(2);
    EXPECT_NEAR(k_conc, 2.5f, 1e-4) << "kept";
    EXPECT_EQ(fieldN(2, 7), 1);
}
