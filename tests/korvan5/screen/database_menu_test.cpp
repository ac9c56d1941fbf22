// The main screen's results database and sample information menus, run in the
// main loop by keys.
#include <filesystem>

#include "fixture.h"

namespace {

class DatabaseMenuTest : public K5Test {
protected:
    // The rows are made and one is marked before the restart, while the script's keys are taken
    // later inside main_loop. Area 5 is closed first so that tabl.dtk is not left open there when
    // the main loop takes over. The tail added to each script is what ends the loop: Esc asks
    // about leaving, Down moves off the refusing answer and Enter confirms.
    void run(const std::string& script) {
        start(true);
        data_dir();
        add_rows(2);
        select_area(5);
        open_db("tabl.dtk");
        go_to(1);
        putN(TABL_DONE, 1);  // the first row accepted
        close_db_area(5);
        restart(script + "wait 500\nkey Esc\nkey Down\nkey Enter\n");
        init_data_dir();
        init_graph();
        main_loop();
    }
};

TEST_F(DatabaseMenuTest, SaveThenBrowseFromTheMainScreen) {
    // Item 1 saves the accepted row; item 2 opens the browser on it.
    run("key Alt-F6\nkey Enter\nwait 500\nkey Alt-F6\nkey Down\nkey Enter\nwait 500\ndump browser.txt\nkey Esc\n"
        "wait 500\ndump back.txt\n");
    std::string browser = read_file("browser.txt");
    EXPECT_NE(row_of(browser, 1).find(u8s("ТАБЛИЦА СОХРАНЕННЫХ ДАННЫХ")), std::string::npos) << browser;
    EXPECT_NE(row_of(browser, 6).find("S1"), std::string::npos);
    EXPECT_EQ(row_of(browser, 7).find("S2"), std::string::npos) << "the second row was not accepted";
    EXPECT_NE(read_file("back.txt").find(u8s("РАБОЧАЯ ТАБЛИЦА")), std::string::npos) << "the main screen is back";
    EXPECT_TRUE(std::filesystem::exists(path("ind.ind"))) << "the index is marked good";
    EXPECT_TRUE(std::filesystem::exists(path("baza.ind")));
}

TEST_F(DatabaseMenuTest, ADamagedIndexIsRebuiltWhenTheMarkerIsMissing) {
    start(true);
    data_dir();
    // An index file with unusable content and no ind.ind beside it is the state under test, so
    // both steps come before the restart.
    write_file("baza.ind", "garbage");
    std::filesystem::remove(path("ind.ind"));
    close_all_db();
    restart("key Alt-F6\nkey Enter\nwait 500\nkey Esc\nkey Down\nkey Enter\n");
    init_data_dir();
    add_rows(1);
    select_area(5);
    open_db("tabl.dtk");
    putN(TABL_DONE, 1);
    close_db_area(5);
    init_graph();
    main_loop();
    // The check compares with the planted text, so it shows that the index was written again but
    // not what it holds.
    EXPECT_NE(read_file("baza.ind"), "garbage");
    EXPECT_TRUE(std::filesystem::exists(path("ind.ind")));
}

TEST_F(DatabaseMenuTest, SampleInformationMenuOpensTheEditors) {
    // The wait before each dump lets the screen opened or left by the last key be drawn first.
    run("key Alt-F2\nkey Down\nkey Down\nkey Enter\nwait 500\ndump names.txt\nkey Esc\nwait 500\ndump back.txt\n");
    EXPECT_NE(read_file("names.txt").find(u8s("ИНФОРМАЦИЯ ПО ШИФРАМ ПРОБ")), std::string::npos);
    EXPECT_NE(read_file("back.txt").find(u8s("РАБОЧАЯ ТАБЛИЦА")), std::string::npos);
}

}  // namespace
