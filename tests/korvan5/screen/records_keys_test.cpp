// The main screen's keys into the records screens: Alt-F1 (named methods),
// F9 (average rows) and Alt-F4 (the results table printout).
#include <cstdlib>

#include "fixture.h"
#include "e2e.h"

namespace {

class RecordsKeysTest : public K5Test {
protected:
    void TearDown() override {
        printer_close();
        unsetenv("KORVAN_LPT1");
        K5Test::TearDown();
    }
};

}  // namespace

TEST_F(RecordsKeysTest, SaveAverageAndPrintThenLoadTheMethodBack) {
    start(true);
    data_dir();
    select_area(5);
    open_db("tabl.dtk");
    const float values[3] = {0.1f, 0.3f, 0.5f};
    for (int i = 0; i < 3; i++) {
        append_blank();
        putStr(TABL_CODE, i < 2 ? "S1        " : "S2        ", 11);
        putN(TABL_TYPE, 1);
        putF(TABL_CONC, NO_VALUE_F);
        putF(TABL_VALUE, values[i]);
        putF(TABL_SKO, NO_VALUE_F);
        putN(TABL_DONE, 1);
        putF(TABL_DILUTION, 1.0f);
        putN(TABL_CUP, NO_VALUE);
        putN(TABL_DOSE, NO_VALUE);
        putN(TABL_DOSES, NO_VALUE);
    }
    close_db_area(5);
    std::string lpt = path("lpt.txt");
    printer_close();
    setenv("KORVAN_LPT1", lpt.c_str(), 1);
    restart(
        "key Right\nkey Left\nwait 500\n"
        // Alt-F1, save under a new name.
        "key Alt-F1\nkey Enter\ntext M\nkey Enter\nkey F2\nwait 500\n"
        // F9 on row 1 (S1): the average by code.
        "key F9\nkey Enter\nkey Enter\nwait 500\ndump avg.txt\n"
        // Alt-F4 to the printer, without the conditions.
        "key Alt-F4\nkey Enter\nkey Enter\nwait 500\n"
        // Alt-F1, load the saved method.
        "key Alt-F1\nkey Down\nkey Enter\nkey F2\nwait 500\ndump loaded.txt\n"
        "key Esc\nkey Down\nkey Enter\n");
    init_data_dir();
    init_graph();
    button_3D = 1;
    print_mode = 1;
    main_loop();

    std::string avg = read_file("avg.txt");
    // The average row after the two S1 rows: mean 0.2, SD 0.141.
    EXPECT_EQ(row_of(avg, 8).find(u8s("│ 3│   │S1        │С  │  │   │   │      │  0.200│  0.141│√│")), 0u) << avg;
    EXPECT_EQ(row_of(avg, 9).find(u8s("│ 4│   │S2        │А")), 0u);
    std::string printed = korvan_test::slurp(lpt);
    EXPECT_NE(printed.find("ТАБЛИЦА РЕЗУЛЬТАТОВ ИЗМЕРЕНИЯ"), std::string::npos);
    EXPECT_NE(printed.find("│S1        │ С │"), std::string::npos) << cp866_to_utf8(printed);
    // The name typed took id 1, the saved set the fresh id 2.
    EXPECT_TRUE(file_exists("72.tbl"));
    // The loaded method is the table as saved: no average row.
    std::string loaded = read_file("loaded.txt");
    EXPECT_EQ(row_of(loaded, 8).find(u8s("│ 3│   │S2        │А")), 0u) << loaded;
    EXPECT_NE(row_of(loaded, 1).find(u8s(" РАБОЧАЯ ТАБЛИЦА ")), std::string::npos);
    EXPECT_EQ(page_first_rec, 1);
}
