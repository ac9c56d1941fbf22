// Work-table services: code matching, the average rows by code and by range
// (with the concentration of the mean), and the dialogs that lead to them.
#include <cmath>

#include "measure/calibration.h"
#include "records/table_services.h"
#include "records_fixture.h"

namespace {

struct work_row {
    const char* code;
    int16_t type, mark;
    float value, dilution;
};

// Seven rows: the 12 family with sub-codes, a longer code, an unmarked row, a
// standard, a negative value, and another code.
const std::vector<work_row> family = {
    {"12", 1, 1, 0.10f, 2.0f},  {"12/1", 1, 1, 0.20f, 3.0f}, {"123", 1, 1, 0.90f, 1.0f}, {"12/2", 1, 0, 0.50f, 1.0f},
    {"12", 4, 1, 0.70f, 1.0f},  {"12", 1, 1, -10.0f, 1.0f},  {"5", 1, 1, 0.30f, 4.0f},
};

class TableServicesTest : public RecordsTest {
protected:
    void fill(const std::vector<work_row>& rows, const std::vector<int16_t>& grafic_ids) {
        close_db_area(1);
        for (const char* t : {"tabl.dtk", "grafic.dtk"}) {
            select_area(9);
            open_db(t);
            zap();
            close_db_area(9);
        }
        std::vector<table_row> table;
        for (size_t i = 0; i < rows.size(); i++)
            table.push_back({rows[i].code, rows[i].type, 2, NO_VALUE_F, rows[i].value, 0.01f, rows[i].mark, 0,
                             rows[i].dilution, (int16_t)(i + 1), 0, 0});
        add_table(table);
        append_to("grafic.dtk", (int)grafic_ids.size(), [&](int i) { putN(GRAFIC_ROW, grafic_ids[(size_t)i]); });
        open_work_table();
    }
    std::vector<int16_t> grafic_ids() {
        std::vector<int16_t> v;
        for (int32_t r = 1; r <= records("grafic.dtk"); r++) v.push_back(n16("grafic.dtk", r, GRAFIC_ROW));
        return v;
    }
    std::vector<int16_t> marks() {
        std::vector<int16_t> v;
        for (int32_t r = 1; r <= records("tabl.dtk"); r++) v.push_back(n16("tabl.dtk", r, TABL_DONE));
        return v;
    }
    // Least-squares points of the current element: (1, 0.1) and (2, 0.2) by peak.
    void two_standards() {
        param[P_ELEMENT] = 14;
        param[P_CALIBRATION] = CAL_LEAST_SQUARES;
        param[P_PROCESSING] = 0;
        const char* codes[] = {"F   ", "F   ", "F   ", "F   "};
        create_db("14mnk.dtk", 4, codes);
        append_to("14mnk.dtk", 2, [](int i) {
            putF(GP_CONC, (float)(i + 1));
            putF(GP_PEAK, 0.1f * (float)(i + 1));
        });
    }
};

}  // namespace

TEST_F(TableServicesTest, CodesMatchWithTheirSubCodes) {
    struct row {
        const char* entered;
        const char* code;
        bool match;
    };
    // Codes as the table holds them: ten characters, blank-padded.
    const row rows[] = {
        {"12        ", "12        ", true},  {"12        ", "12/1      ", true}, {"12        ", "12/2      ", true},
        {"12        ", "123       ", false}, {"12        ", "1         ", false}, {"5         ", "5/2       ", true},
        {"5         ", "52        ", false}, {"          ", "          ", true}, {"          ", "/7        ", true},
        {"5/1       ", "5/1       ", true},  {"5/1       ", "5/2       ", false}, {"AB", "AB", true},
        {"AB", "ABC", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(compare_shifr(r.entered, r.code) == 0, r.match) << "'" << r.entered << "' / '" << r.code << "'";
}

TEST_F(TableServicesTest, AverageRowsByCodeAndByRange) {
    // The key answers the box of the last computation.
    go("key Enter\n");
    struct expect {
        const char* code;  // nullptr: by range
        int32_t from, to;
        double mean, sd;
        int32_t at;  // record of the new row
        const char* text;
        float dilution;
        std::vector<int16_t> ids;    // grafic.dtk row ids afterwards
        std::vector<int16_t> marks;  // marks afterwards, the new row included
    };
    const expect cases[] = {
        // 0.1 and 0.2 counted; 12/2 unmarked, the standard and 123 left out,
        // the negative row's mark cleared; the row goes after it.
        {"12        ", 0, 0, 0.15, 0.0707107, 7, "12        ", 3.0f, {1, 6, 8, 8, 0}, {0, 0, 1, 0, 1, 0, 1, 1}},
        {nullptr, 2, 4, 0.55, 0.4949747, 5, "Ср.2-4    ", 1.0f, {1, 7, 8, 8, 0}, {1, 0, 0, 0, 1, 1, 1, 1}},
        // The whole table: the row is appended, nothing to renumber.
        {nullptr, 1, 7, 0.375, 0.3593976, 8, "Ср.1-7    ", 1.0f, {1, 6, 7, 7, 0}, {0, 0, 0, 0, 1, 0, 0, 1}},
        // One value: SD 0; the last record, so appended.
        {"5         ", 0, 0, 0.3, 0.0, 8, "5         ", 4.0f, {1, 6, 7, 7, 0}, {1, 1, 1, 0, 1, 1, 0, 1}},
    };
    for (const expect& c : cases) {
        SCOPED_TRACE(c.text);
        fill(family, {1, 6, 7, 7, 0});
        ASSERT_TRUE(add_average_row(c.code, c.from, c.to));
        close_db_area(1);
        ASSERT_EQ(records("tabl.dtk"), 8);
        EXPECT_EQ(text("tabl.dtk", c.at, TABL_CODE), c.text);
        EXPECT_EQ(n16("tabl.dtk", c.at, TABL_TYPE), SOL_AVERAGE);
        EXPECT_EQ(n16("tabl.dtk", c.at, TABL_COUNT), NO_VALUE);
        EXPECT_EQ(f32("tabl.dtk", c.at, TABL_CONC), NO_VALUE_F) << "no concentration outside concentration mode";
        EXPECT_NEAR(f32("tabl.dtk", c.at, TABL_VALUE), c.mean, 1e-6);
        EXPECT_NEAR(f32("tabl.dtk", c.at, TABL_SKO), c.sd, 1e-6);
        EXPECT_EQ(n16("tabl.dtk", c.at, TABL_STANDARD), 0);
        EXPECT_EQ(f32("tabl.dtk", c.at, TABL_DILUTION), c.dilution);
        for (int16_t f : {10, 11, 12}) EXPECT_EQ(n16("tabl.dtk", c.at, f), NO_VALUE) << f;
        EXPECT_EQ(grafic_ids(), c.ids);
        EXPECT_EQ(marks(), c.marks);
        select_area(1);
    }
    // Nothing counted: the box, and nothing changes.
    fill(family, {1});
    EXPECT_FALSE(add_average_row("77        ", 0, 0));
    close_db_area(1);
    EXPECT_EQ(records("tabl.dtk"), 7);
    EXPECT_EQ(marks(), (std::vector<int16_t>{1, 1, 1, 0, 1, 1, 1}));
}

TEST_F(TableServicesTest, AverageConcentrationAndItsLimit) {
    // The third computation has no calibration: its box is acknowledged.
    go("key Enter\n");
    two_standards();
    param[P_QUANTITY] = 1;
    fill({{"C", 1, 1, 0.14f, 1.0f}, {"C", 1, 1, 0.16f, 1.0f}, {"Z", 1, 1, 0.0f, 1.0f}}, {});
    ASSERT_TRUE(add_average_row("C         ", 0, 0));
    ASSERT_TRUE(add_average_row("Z         ", 0, 0));
    // A mean of 0 gives a concentration of 0: a result below the limit, the
    // limit being the concentration of 0.02.
    close_db_area(1);
    EXPECT_NEAR(f32("tabl.dtk", 3, TABL_CONC), 1.5, 1e-4);
    EXPECT_NEAR(f32("tabl.dtk", 5, TABL_CONC), 0.2 - 5000, 1e-3);
    dos_remove("14mnk.dtk");
    fill({{"N", 1, 1, 0.1f, 1.0f}}, {});
    ASSERT_TRUE(add_average_row("N         ", 0, 0));
    close_db_area(1);
    EXPECT_EQ(f32("tabl.dtk", 2, TABL_CONC), NO_VALUE_F) << "a failed concentration stays unset";
}

TEST_F(TableServicesTest, MenuByCodeCutsTheSubCodeAndByRangeChecksTheRange) {
    // By code: Enter keeps the code as the box shows it.
    // By range: 3 to 3 refused, then 3 to 5 accepted.
    go("key Enter\nkey Enter\n"
       "key Down\nkey Enter\ntext 3\nkey Enter\nkey Down\ntext 3\nkey Enter\nkey Down\nkey Enter\nkey Enter\n"
       "key Up\ntext 5\nkey Enter\nkey Down\nkey Enter\n"
       "key Down\nkey Enter\nkey Esc\n");
    fill(family, {});
    sko_dialog("12/1      ");
    close_db_area(1);
    ASSERT_EQ(records("tabl.dtk"), 8);
    EXPECT_EQ(text("tabl.dtk", 7, TABL_CODE), "12        ");
    EXPECT_NEAR(f32("tabl.dtk", 7, TABL_VALUE), 0.15, 1e-6);

    fill(family, {});
    sko_dialog("12        ");
    close_db_area(1);
    ASSERT_EQ(records("tabl.dtk"), 8);
    EXPECT_EQ(text("tabl.dtk", 6, TABL_CODE), "Ср.3-5    ");
    EXPECT_NEAR(f32("tabl.dtk", 6, TABL_VALUE), 0.9, 1e-6) << "3 to 5: only 123 is a marked analysed row with a value";

    // Esc in the range dialog computes nothing.
    fill(family, {});
    sko_dialog("12        ");
    EXPECT_EQ(rec_count(), 7);
}

TEST_F(TableServicesTest, SampleWindowEditsCodeAndDilution) {
    go("text R7\nkey Enter\n"
       "key Down\ntext 0\nkey Enter\nwait 1500\nkey Esc\n"
       "key Down\ntext 2.5\nkey Enter\n"
       "key Down\ntext 3\nkey Esc\n"
       "key Down\ntext 4\nkey Up\nkey Enter\n");
    struct step {
        uint16_t first;
        const char* code;
        float dilution;
    };
    // The first key starts the code; the dilution refused at 0 and then Esc is
    // 1 (2 was shown); a valid one is kept; Esc sets 1 though 2.5 was shown;
    // going back up to the code keeps the one typed.
    const step steps[] = {
        {0x1051, "QR7       ", 2.0f},
        {KEY_ENTER, "QR7       ", 1.0f},
        {KEY_ENTER, "QR7       ", 2.5f},
        {KEY_ENTER, "QR7       ", 1.0f},
        {KEY_ENTER, "QR7       ", 4.0f},
    };
    strcpy(row_shifr[2], "OLD       ");
    row_dilution[2] = 2.0f;
    for (const step& s : steps) {
        row_sample_info(2, s.first);
        EXPECT_STREQ(row_shifr[2], s.code);
        EXPECT_EQ(row_dilution[2], s.dilution);
    }
}
