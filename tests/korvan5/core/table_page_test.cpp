// The work table page and the main screen's display, read back from the cells.
#include "fixture.h"

namespace {

class TablePageTest : public K5Test {
protected:
    void SetUp() override {
        K5Test::SetUp();
        start(true);
        data_dir();
        open_work_table();
    }
    // Columns come first and both ends are included, so text(9, 18, 6) is ten characters of screen
    // row 6.
    std::string text(int c1, int c2, int row) { return screen_text(c1, c2, row); }
    // A row of tabl.dtk with the given type, standard number and concentration.
    void put_row(int32_t rec, int16_t type, int16_t std_no, float conc, float dilution = 1.0f) {
        // The field writes go to the current record of the selected area, so the move has to come
        // first and the work table must be selected.
        go_to(rec);
        putN(TABL_TYPE, type);
        putN(TABL_STANDARD, std_no);
        putF(TABL_CONC, conc);
        putF(TABL_DILUTION, dilution);
    }
};

}  // namespace

// Record n is shown on screen row n + 5. A result below the limit is stored as the limit minus
// 5000: -4999.98 shows as "<0.020". The text is cut, not rounded, so 12.3456 gives "<12.34".
TEST_F(TablePageTest, FiveRecordsShowThirteenNumberedRows) {
    add_rows(5);
    put_row(2, SOL_STANDARD, 12, -4999.98f);
    put_row(3, SOL_AVERAGE, 0, -5000.0f + 12.3456f, 0.0f);
    put_row(4, 9, 0, 1.5f);  // a damaged type shows no letter
    show_main_screen();
    EXPECT_EQ(page_rows, 5);
    for (int i = 0; i < 13; i++) EXPECT_EQ(std::stoi(text(2, 3, i + 6)), i + 1) << "row " << i + 1;
    EXPECT_EQ(text(9, 18, 6), "S1        ");
    EXPECT_EQ(text(5, 7, 6), "  1");
    EXPECT_EQ(text(9, 18, 11), "          ") << "row 6 is empty";
    EXPECT_EQ(text(5, 7, 11), "   ");
    EXPECT_EQ(text(31, 32, 11), "  ") << "an unset count shows blank";
    // The row arrays count from 0: index 2 is record 3, stored with dilution 0, and index 5 is the
    // first row without a record.
    EXPECT_EQ(row_dilution[2], 1.0f) << "a dilution of 0 loads as 1";
    EXPECT_EQ(row_cup[5], NO_VALUE);

    // Standard 12: the letter, then its number in small digits.
    EXPECT_EQ(text(20, 22, 7), u8s("Г12"));
    // Below the limit: "<" and the limit cut to six characters, in slot 24.
    EXPECT_EQ(text(35, 40, 7), "<0.020");
    EXPECT_EQ(cell_shadow_slot(35, 7), 24);
    EXPECT_EQ(text(35, 40, 8), "<12.34");
    EXPECT_EQ(cell_shadow_slot(20, 8), 14) << "an average row has its own colour";
    EXPECT_EQ(text(20, 20, 9), " ");
    EXPECT_EQ(text(35, 40, 9), "1.5000");
}

TEST_F(TablePageTest, HeaderTitlesAndStatusPanelFollowTheSettings) {
    param[12] = 1;
    param[9] = 0;
    param[19] = 14;
    show_main_screen();
    EXPECT_EQ(text(42, 48, 3), u8s("Уровень"));
    EXPECT_EQ(text(42, 48, 4), u8s("эмиссии"));
    EXPECT_EQ(text(75, 79, 10), "     ") << "no unit outside concentration";
    EXPECT_EQ(text(14, 23, 1), u8s("Элемент Cu"));
    EXPECT_EQ(text(27, 43, 1), u8s(" РАБОЧАЯ ТАБЛИЦА "));
    EXPECT_EQ(screen_context, 3);
    EXPECT_EQ(text(66, 78, 1), u8s("ЭМИССИОННЫЙ  "));

    param[12] = 0;
    param[9] = 1;
    param[10] = 1;
    param[8] = 1;
    param[11] = 2;
    show_main_screen();
    EXPECT_EQ(text(42, 48, 4), u8s("плот.Бс"));
    EXPECT_EQ(text(75, 79, 10), u8s("мг/л "));
    EXPECT_EQ(text(66, 79, 12), u8s("ОХВАТ.РАСТВОР."));

    param[9] = 0;
    // Redrawing the panel alone must be enough to change the unit after param[9] changes.
    show_status_panel();
    EXPECT_EQ(text(75, 76, 10), u8s("Бс"));

    // Pairs of title number and the screen_context it must set. The unknown 99 has to stay last,
    // since the check after the loop looks at the bar it leaves.
    const int contexts[][2] = {{13, 0}, {2, 0}, {1, 3}, {2, 3}, {12, 0}, {99, 0}};
    for (auto& c : contexts) {
        show_screen_title(c[0]);
        EXPECT_EQ(screen_context, c[1]) << "title " << c[0];
    }
    EXPECT_EQ(text(27, 58, 1), std::string(32, ' ')) << "an unknown title only clears the bar";
}

TEST_F(TablePageTest, CupNumbersAndTheirTexts) {
    struct row {
        const char* text;
        int16_t cup;
        bool notice;
    };
    const row rows[] = {{"44", 44, false}, {"0", 0, false}, {" 7", 7, false}, {"45", NO_VALUE, true},
                        {"-1", NO_VALUE, true}, {"x", NO_VALUE, true}, {"", NO_VALUE, true}};
    for (const row& r : rows) {
        // 99 is no valid cup, so a rejected text must actively store NO_VALUE. The valid range is
        // 0 to 44 with leading blanks allowed.
        int16_t cup = 99;
        uint64_t t0 = pc_millis();
        parse_cup(&cup, r.text);
        EXPECT_EQ(cup, r.cup) << r.text;
        // The notice is detected by time: a rejected text must hold the call for at least 1000 ms,
        // an accepted one must return sooner.
        EXPECT_EQ(pc_millis() - t0 >= 1000, r.notice) << r.text << ": the notice stays a second";
    }
    EXPECT_STREQ(cup_text(NO_VALUE), "   ");
    EXPECT_STREQ(cup_text(7), "  7");
    // cup_text keeps to three columns and shows stars for a number that does not fit. int3_text
    // writes the number in full, so its buffer needs room for six characters and the terminating
    // zero.
    EXPECT_STREQ(cup_text(30000), "***");
    char b[8];
    int3_text(-32768, b);
    EXPECT_STREQ(b, "-32768");
}
