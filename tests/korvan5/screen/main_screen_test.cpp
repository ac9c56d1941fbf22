// The main work-table screen: the key classes, the mouse zones, and the loop
// itself run headless with a key script.
#include <filesystem>
#include <sstream>

#include "core/drives.h"
#include "fixture.h"

namespace {

// A dump right after a key could come before the key's action (the loop
// reads the mouse between the two); a wait lets the action and a monitor step
// run first.
const char sync_keys[] = "key Right\nkey Left\nwait 500\n";
// Leaving is confirmed in a box that starts on "Нет", so Down is needed before Enter; Esc and
// Enter alone go on with the work. A script without these keys at its end would not bring
// main_loop to its normal return.
const char end_keys[] = "key Esc\nkey Down\nkey Enter\n";

class MainScreenTest : public K5Test {
protected:
    // Runs the loop with the script over a data directory of `rows` records.
    void run(const std::string& script, int rows = 0) {
        // The records are added before the restart, and the data directory is set up again after
        // it, because the loop has to find the tables already filled. When main_loop returns, the
        // tests look at the dumps, the globals and the tables on disk.
        start(true);
        data_dir();
        if (rows) add_rows(rows);
        restart(with_clicks(script));
        data_dir_again();
        init_graph();
        button_3D = 1;
        main_loop();
    }
    void data_dir_again() { init_data_dir(); }
    std::string dump(const std::string& name) { return read_file(name); }
    // Counts through area 9, apart from area 1 that the work table uses, and closes it again so
    // that the next call can open another table there. It is called after the loop has ended and
    // so sees what was really stored.
    int32_t records(const char* table) {
        select_area(9);
        open_db(table);
        int32_t n = rec_count();
        close_db_area(9);
        return n;
    }
};

}  // namespace

// Holding Alt gives a function key its meaning from the other bar. The codes of neighbouring
// function keys lie 0x100 apart, so KEY_ALT_F1 + 0x200 is Alt-F3: on bar 0 it clears, as plain F3
// does on bar 1, and on bar 1 it opens the spectral block, as plain F3 does on bar 0.
TEST_F(MainScreenTest, KeysByTheBarShown) {
    struct row {
        uint16_t key;
        int16_t bar;
        main_action want;
    };
    const row rows[] = {
        {KEY_F3, 0, ACT_SPECTRAL},         {KEY_F3, 1, ACT_CLEAR},          {KEY_ALT_F1 + 0x200, 0, ACT_CLEAR},
        {KEY_ALT_F1 + 0x200, 1, ACT_SPECTRAL}, {KEY_F8, 1, ACT_EDIT},      {KEY_ALT_F1 + 0x800, 0, ACT_EDIT},
        {KEY_F10, 0, ACT_ELEMENT},         {KEY_F10, 1, ACT_EDIT},          {KEY_F7, 1, ACT_DATE},
        {KEY_ALT_F1 + 0x600, 0, ACT_DATE}, {KEY_F1, 0, ACT_HELP},           {KEY_F1, 1, ACT_METHODS},
        {KEY_TAB, 1, ACT_MODES},           {KEY_ESC, 0, ACT_END},           {KEY_DEL, 0, ACT_DELETE},
        {KEY_INS, 1, ACT_INSERT},          {KEY_SHIFT_F1 + 0x200, 1, ACT_ZERO}, {KEY_SHIFT_F1 + 0x500, 0, ACT_LINK_RESET},
        {KEY_PGDN, 1, ACT_PGDN},           {0x1E61, 0, ACT_EDIT},           {0x092A, 0, ACT_EDIT},
        {0, 0, ACT_NONE},
    };
    for (const row& r : rows) EXPECT_EQ(classify_key(r.key, r.bar), r.want) << std::hex << r.key << " bar " << r.bar;
}

TEST_F(MainScreenTest, MouseZones) {
    // The hit test gets pixels, so the cell size is fixed here to agree with the two helpers
    // below. They give the middle of a cell counted from 1: px(5) is 4 * 8 + 4 = 36 and py(6) is 5
    // * 19 + 9 = 104.
    char_w = 8;
    char_h = 19;
    auto px = [](int col) { return (col - 1) * 8 + 4; };
    auto py = [](int row) { return (row - 1) * 19 + 9; };
    struct row {
        int x, y;
        int16_t bar;
        uint16_t key;
        int16_t trow, tcol;
        bool sw;
    };
    const row rows[] = {
        {px(70), py(3), 0, KEY_TAB, 0, 0, false},   {px(75), py(23), 1, KEY_TAB, 0, 0, false},
        {px(5), py(20), 0, KEY_F1, 0, 0, false},    {px(5), py(25), 0, KEY_F6, 0, 0, false},
        {20 * 8, py(20), 0, 0, 0, 0, false},        {px(30), py(24), 0, KEY_TAB, 0, 0, false},
        {px(30), py(25), 0, 0, 0, 0, true},         {px(5), py(20), 1, KEY_ESC, 0, 0, false},
        {px(5), py(21), 1, 0, 0, 0, true},          {px(5), py(24), 1, KEY_F3, 0, 0, false},
        {px(30), py(23), 1, KEY_DEL, 0, 0, false},  {px(30), py(25), 1, 0, 0, 0, false},
        {px(10), py(6), 0, 0, 1, 2, false},         {px(58), py(18), 1, 0, 13, 10, false},
        {4 * 8, py(7), 0, 0, 0, 0, false},          {px(36), 5 * 19, 0, 0, 0, 0, false},
        // The grid line between columns 1 and 2 and the frame at the right select nothing.
        {px(8), py(6), 0, 0, 0, 0, false},          {px(59), py(6), 0, 0, 0, 0, false},
    };
    for (const row& r : rows) {
        mouse_hit h = mouse_hit_test(r.x, r.y, r.bar);
        EXPECT_EQ(h.key, r.key) << r.x << "," << r.y << " bar " << r.bar;
        EXPECT_EQ(h.row, r.trow) << r.x << "," << r.y;
        EXPECT_EQ(h.col, r.tcol) << r.x << "," << r.y;
        EXPECT_EQ(h.bar_switch, r.sw) << r.x << "," << r.y;
    }
}

TEST_F(MainScreenTest, FirstScreenKeyBarsAndTheEnd) {
    // Alt pressed and released with no other key changes the bar and leaves it changed, so alt.txt
    // is taken after the release and a second press brings the main bar back. The Shift bar lasts
    // while the key is down, so its dump comes before "up LShift". The waits give the loop time to
    // notice each change of the key state.
    run(std::string(sync_keys) + "dump main.txt\n"
        "down Alt\nwait 200\nup Alt\nwait 200\ndump alt.txt\n"
        "down Alt\nwait 200\nup Alt\nwait 200\n"
        "down LShift\nwait 200\ndump shift.txt\nup LShift\nwait 200\n"
        "key Right\nwait 100\ndump back.txt\n" + end_keys);
    std::string m = dump("main.txt");
    EXPECT_EQ(cells(m, 1, 27, 43), u8s(" РАБОЧАЯ ТАБЛИЦА ")) << m;
    EXPECT_EQ(cells(m, 1, 2, 11), std::string(today));
    EXPECT_EQ(cells(m, 3, 5, 7), u8s("Ном")) << m;
    EXPECT_EQ(cells(m, 20, 1, 20), u8s("F1-помощь           "));
    EXPECT_EQ(cells(m, 25, 22, 45), u8s("Alt-дополнит. функции   "));
    EXPECT_EQ(cells(m, 1, 60, 64), u8s("Метод"));
    EXPECT_EQ(cells(m, 2, 71, 75), u8s("ПЛАМЯ"));
    EXPECT_EQ(cells(m, 16, 60, 72), u8s("Уровень нуля:"));
    // The table has 13 lines on screen rows 6 to 18, numbered even when there are no records.
    EXPECT_EQ(cells(m, 18, 2, 3), "13");
    // Without an instrument the comparison and working codes are 3481 and 3475.
    EXPECT_EQ(cells(m, 19, 60, 64), " 84.9") << m;
    EXPECT_EQ(cells(m, 19, 67, 71), " 85.0");
    EXPECT_EQ(cells(m, 19, 74, 78), "  0.1");
    EXPECT_EQ(cells(m, 17, 74, 79), " 0.001");

    std::string a = dump("alt.txt");
    EXPECT_EQ(cells(a, 20, 1, 21), u8s("Esc-выход в DOS      ")) << a;
    EXPECT_EQ(cells(a, 24, 23, 46), u8s("Ins-вставить строку     "));
    std::string s = dump("shift.txt");
    EXPECT_EQ(cells(s, 22, 1, 33), u8s("F3-установить ноль               ")) << s;
    EXPECT_EQ(cells(dump("back.txt"), 20, 1, 20), u8s("F1-помощь           ")) << "the main bar after both";
    EXPECT_EQ(alt_bar, 0);
    EXPECT_EQ(db_areas[1].data_handle, -1) << "tabl.dtk is closed at the end";
}

// A click that ends the title screen and is held on is not taken again by the
// work table: the F8 label it lies on opens nothing until it is pressed anew.
TEST_F(MainScreenTest, AClickHeldFromTheTitleActsOnce) {
    start(true);
    data_dir();
    // The point lies on screen row 21, where the main bar has its F8 label, so a press counted
    // twice would set off F8 as soon as the work table is shown.
    std::string at = std::to_string(cell_cx(30)) + " " + std::to_string(cell_cy(21));
    // The button goes down once and stays down past the title; held.txt is taken before the
    // release, when a repeated press would already have shown its box.
    restart("mouse " + at + " 1\nwait 3000\ndump held.txt\nmouse " + at + " 0\nwait 300\n" + end_keys);
    data_dir_again();
    init_graph();
    button_3D = 1;
    // The title screen and the main loop take their input from one script, one after the other, so
    // the press ends the first and is still held when the second begins.
    title_screen();
    // An exit exception is turned into a recorded failure here, so the checks of held.txt below
    // still run and show what was on the screen.
    try {
        main_loop();
    } catch (const pc_exit_exception&) {
        ADD_FAILURE() << "the box that opened took the keys meant for the end";
    }
    std::string h = dump("held.txt");
    EXPECT_EQ(h.find(u8s("Перейдите в режим измерения концентрации!")), std::string::npos) << h;
    EXPECT_EQ(cells(h, 21, 22, 45), u8s("F8-градуировочный график")) << h;
}

TEST_F(MainScreenTest, PagingCursorAndClearingByClicks) {
    // With 30 records and 13 lines the pages begin at 1, 14 and 27. The third PgDn has no further
    // page, PgUp goes from 27 back to 14, and Up on the first line scrolls to 13. The first click
    // is on the label that changes the bar, and the second then falls on F3 of the other bar,
    // which clears; in the opposite order it would mean something else.
    run(std::string(sync_keys) + "key PgDn\nwait 100\ndump pg2.txt\nkey PgDn\nkey PgDn\nkey PgUp\nkey Up\nwait 100\ndump up.txt\n" +
            click_at(30, 25) + click_at(5, 24) + "dump clear.txt\nkey Down\nkey Enter\nwait 500\ndump cleared.txt\n" + end_keys,
        30);
    std::string p = dump("pg2.txt");
    EXPECT_EQ(cells(p, 6, 2, 3), "14") << p;
    EXPECT_EQ(cells(p, 18, 2, 3), "26");
    std::string u = dump("up.txt");
    EXPECT_EQ(cells(u, 6, 2, 3), "13") << "Up on row 1 scrolls by one record\n" << u;
    std::string c = dump("clear.txt");
    EXPECT_NE(c.find(u8s("Очистить таблицу?")), std::string::npos) << c;
    // Clearing empties the stored measurements together with the rows, so both tables are counted.
    EXPECT_EQ(records("tabl.dtk"), 0);
    EXPECT_EQ(records("grafic.dtk"), 0);
    std::string e = dump("cleared.txt");
    EXPECT_EQ(cells(e, 6, 9, 18), "          ") << e;
    EXPECT_EQ(cells(e, 6, 2, 3), " 1") << "the empty table from its first line";
    EXPECT_EQ(cursor.row, 1);
}

TEST_F(MainScreenTest, CursorStopsAfterTheLastRecordAndWrapsColumns) {
    run(std::string(sync_keys) + "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Left\n" +
            click_at(36, 16) + "dump cur.txt\n" + end_keys,
        3);
    // Down stops on the empty line after the last record; a click below it
    // takes the clicked column and that line.
    EXPECT_EQ(cursor.row, 4);
    EXPECT_EQ(cursor.col, 7);
    EXPECT_EQ(page_first_rec, 1);
}

// A screen after which the table is drawn again gets the cursor drawn again
// too, without a key that moves it.
TEST_F(MainScreenTest, TheCursorIsDrawnAgainWithTheTable) {
    struct screen {
        const char* what;
        std::string keys;  // from the idle table back to it
    };
    const screen screens[] = {
        {"F3, the spectral block", "key F3\nwait 1500\nkey Enter\nkey Esc\nwait 500\n"},
        {"Tab, the modes", "key Tab\nwait 500\nkey Esc\nwait 500\n"},
    };
    for (const screen& s : screens) {
        SCOPED_TRACE(s.what);
        run(std::string(sync_keys) + s.keys + end_keys, 2);
        // The colour slot tells where the cursor is drawn, which a text dump cannot show. The
        // neighbouring cell has to be plain text, so the highlight is confined to its own cell.
        EXPECT_EQ(cell_shadow_slot(5, 6), SLOT_SELECTED) << "the cursor on the cup of row 1";
        EXPECT_EQ(cell_shadow_slot(5, 7), SLOT_TEXT);
        // Each case calls run again and needs a fresh fixture. The closing SetUp also leaves one
        // for the framework's own TearDown after the last case.
        TearDown();
        SetUp();
    }
}

TEST_F(MainScreenTest, AltF7TakesTheDateAndEscNoGoesOn) {
    // After the date is taken, Esc is followed by Enter without Down, which answers "Нет";
    // still.txt must then show the work table. The closing keys ask again and this time leave.
    run(std::string(sync_keys) + "key Alt-F7\ntext 01.02.2003\nkey Enter\nwait 100\ndump date.txt\nkey Esc\nkey Enter\n" +
        "wait 500\ndump still.txt\n" + end_keys);
    EXPECT_STREQ(today, "01.02.2003");
    EXPECT_EQ(cells(dump("date.txt"), 1, 2, 11), "01.02.2003");
    EXPECT_EQ(cells(dump("still.txt"), 1, 27, 43), u8s(" РАБОЧАЯ ТАБЛИЦА ")) << "\"Нет\" goes on";
}

TEST_F(MainScreenTest, ShiftF1ShowsTheElementsLinesAndComesBack) {
    // Element 14 is the one the expected title names as Cu, so the title shows that the screen
    // follows the chosen element.
    param[P_ELEMENT] = 14;
    // The sync keys come again after Esc so that the table is back on the screen before back.txt
    // is taken.
    run(std::string(sync_keys) + "key Shift-F1\nkey Up\nwait 300\ndump lines.txt\nkey Esc\n" + sync_keys +
        "dump back.txt\n" + end_keys);
    std::string l = dump("lines.txt");
    EXPECT_EQ(cells(l, 2, 16, 63), u8s("АЛЬТЕРНАТИВНЫЕ СПЕКТРАЛЬНЫЕ ЛИНИИ ПО ЭЛЕМЕНТУ Cu")) << l;
    EXPECT_NE(row_of(l, 4).find(u8s("Длина")), std::string::npos) << l;
    std::string b = dump("back.txt");
    EXPECT_EQ(cells(b, 1, 27, 43), u8s(" РАБОЧАЯ ТАБЛИЦА ")) << b;
    EXPECT_EQ(cells(b, 20, 1, 20), u8s("F1-помощь           ")) << b;
    // The book is kept in the start directory, the work goes on in the data directory.
    std::string top = dir_.substr(0, dir_.rfind('/'));
    EXPECT_TRUE(std::filesystem::exists(top + "/sprav.dat"));
    EXPECT_FALSE(std::filesystem::exists(path("sprav.dat")));
}

TEST_F(MainScreenTest, F3AndF4OpenTheirScreensUnderTheirTitlesAndComeBack) {
    // Each screen is left before the next is opened, and the sync keys between them let the table
    // be redrawn before its dump. Enter in the spectral screen comes before Esc because the
    // illumination checked below is read from the settings after the loop.
    run(std::string(sync_keys) + "key F3\nwait 1500\ndump spectral.txt\nkey Enter\nkey Esc\n" + sync_keys +
        "dump after_f3.txt\nkey F4\nwait 1500\ndump klv.txt\nkey Esc\n" + sync_keys + "dump after_f4.txt\n" +
        end_keys);
    EXPECT_EQ(cells(dump("spectral.txt"), 1, 27, 45), u8s(" БЛОК СПЕКТРАЛЬНЫЙ ")) << dump("spectral.txt");
    EXPECT_EQ(cells(dump("spectral.txt"), 4, 10, 30), u8s("Осветительная система"));
    EXPECT_EQ(uslov.illumination, 1);
    EXPECT_EQ(cells(dump("klv.txt"), 1, 27, 50), u8s("НАСТРОЙКА АВТОМАТА КЛВ-5")) << dump("klv.txt");
    EXPECT_NE(dump("klv.txt").find(u8s("Юстировка автомата подачи пробы")), std::string::npos);
    for (const char* after : {"after_f3.txt", "after_f4.txt"}) {
        std::string d = dump(after);
        EXPECT_EQ(cells(d, 1, 27, 43), u8s(" РАБОЧАЯ ТАБЛИЦА ")) << after << "\n" << d;
        // The title alone could be right over an empty frame, so the number of the first line is
        // checked too.
        EXPECT_EQ(cells(d, 6, 2, 3), " 1") << after << ": the table is drawn again";
    }
    EXPECT_EQ(klv_homed, 1) << "leaving the automaton set-up homes it";
}
