// The stored results: saving marked rows, the duplicate question, the record
// cap, the browser over a date range, its deletions and its printout.
#include <cstring>

#include "e2e.h"
#include "fixture.h"
#include "records/baza_rows.h"
#include "records/baza.h"
#include "setup/setup.h"

namespace {

std::string first_word(const std::string& s) { return s.substr(0, s.find(' ')); }

struct stored {
    std::string date, code;
    int16_t element, units, mark;
    float value, conc, dilution;
};

class BazaTest : public K5Test {
protected:
    void SetUp() override {
        K5Test::SetUp();
        param[P_ELEMENT] = 14;  // Cu
        param[P_UNITS] = 1;
    }
    // A work-table row: code, type, accepted mark, concentration, value, dilution.
    void table_row(const char* code, int16_t type, int16_t mark, float conc, float value, float dilution) {
        select_area(1);
        append_blank();
        char c[11];
        snprintf(c, sizeof c, "%-10s", code);
        putStr(TABL_CODE, c, 11);
        putN(TABL_TYPE, type);
        putN(TABL_COUNT, 1);
        putF(TABL_CONC, conc);
        putF(TABL_VALUE, value);
        putF(TABL_SKO, NO_VALUE_F);
        putN(TABL_DONE, mark);
        putN(TABL_STANDARD, 0);
        putF(TABL_DILUTION, dilution);
    }
    // baza.dtk in physical order, read through area 9.
    std::vector<stored> results() {
        int16_t caller = current_area();
        select_area(9);
        open_db("baza.dtk");
        std::vector<stored> out;
        for (go_top(); !eof(); skip(1)) {
            const baza_row b = baza_read();
            out.push_back({b.date, b.code, b.element, b.units, b.mark, b.value, b.conc, b.dilution});
        }
        close_db();
        select_area(caller);
        return out;
    }
};

TEST_F(BazaTest, MarkedSamplesAndAverageRowsAreSavedWithTodaysDate) {
    start(true, "");
    data_dir();
    open_work_table();
    table_row("S1", SOL_SAMPLE, 1, 1.5f, 0.2f, 0.0f);  // a dilution of 0 is saved as 1.0
    table_row("STD", SOL_STANDARD, 1, 2.0f, 0.3f, 1.0f);
    table_row("AV", SOL_AVERAGE, 1, -4999.98f, 0.01f, 5.0f);
    table_row("S2", SOL_SAMPLE, 0, 3.0f, 0.4f, 1.0f);
    save_baza();
    EXPECT_EQ(current_area(), 1);
    auto r = results();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].date, today);
    EXPECT_EQ(r[0].code, "S1        ");
    EXPECT_EQ(r[0].element, 14);
    EXPECT_FLOAT_EQ(r[0].conc, 1.5f);
    EXPECT_FLOAT_EQ(r[0].value, 0.2f);
    EXPECT_EQ(r[0].units, 1);
    EXPECT_FLOAT_EQ(r[0].dilution, 1.0f);
    EXPECT_EQ(r[0].mark, 1);
    EXPECT_EQ(r[1].code, "AV        ");
    EXPECT_FLOAT_EQ(r[1].conc, -4999.98f);
    EXPECT_FLOAT_EQ(r[1].dilution, 5.0f);
}

TEST_F(BazaTest, TheDuplicateQuestionOverwritesSkipsOrStops) {
    start(true, "");
    data_dir();
    open_work_table();
    table_row("S1", SOL_SAMPLE, 1, 1.0f, 0.1f, 1.0f);
    table_row("S2", SOL_SAMPLE, 1, 2.0f, 0.2f, 1.0f);
    table_row("S3", SOL_SAMPLE, 1, 3.0f, 0.3f, 1.0f);
    save_baza();
    // New concentrations in the table, saved again the same day: S1 overwritten,
    // S2 passed over, and the save stopped at S3.
    for (int rec = 1; rec <= 3; rec++) {
        go_to(rec);
        putF(TABL_CONC, 10.0f * rec);
    }
    close_all_db();
    restart("key Enter\nkey Down\nkey Enter\nkey Down\nkey Down\nkey Enter\n");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    open_work_table();
    save_baza();
    auto r = results();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_FLOAT_EQ(r[0].conc, 10.0f) << "overwritten";
    EXPECT_FLOAT_EQ(r[1].conc, 2.0f) << "passed over";
    EXPECT_FLOAT_EQ(r[2].conc, 3.0f) << "the save stopped before it";
    EXPECT_EQ(current_area(), 1);

    // The same code on another day is a new result: no question.
    select_area(9);
    open_db("baza.dtk");
    go_top();
    for (int i = 0; i < 3; i++, skip(1)) putStr(BAZA_DATE, "01.02.2020", 11);
    close_db();
    dos_remove("baza.ind");
    open_work_table();
    save_baza();
    EXPECT_EQ(results().size(), 6u);
}

TEST_F(BazaTest, AFullDatabaseRefusesTheSaveAndWritesNothing) {
    start(true, "key Enter\n");
    data_dir();
    append_results(DB_MAX_RECORDS, day_date);
    std::string before = read_file("baza.dtk");
    open_work_table();
    table_row("NEW", SOL_SAMPLE, 1, 1.0f, 0.1f, 1.0f);
    save_baza();
    EXPECT_EQ(read_file("baza.dtk"), before);
    EXPECT_EQ(current_area(), 1);
    EXPECT_EQ(row_of(pc_screen_text_utf8(), 1).find("R"), std::string::npos);
}

TEST_F(BazaTest, BrowsingTheLastPageOfAFullDatabase) {
    data_dir();
    append_results(DB_MAX_RECORDS, day_date);
    // The range from the date of result 99,989: the last ten results. The cursor
    // goes to row 10 and the mark column, a key toggles the mark of that result;
    // then F2 on row 3 deletes result 99,991.
    std::string keys = "wait 1\ndump first.txt\n";
    for (int i = 0; i < 9; i++) keys += "key Down\n";
    keys += "key Left\nkey Space\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\n";
    keys += "key F2\nkey Down\nkey Enter\nwait 500\ndump after.txt\nkey Esc\n";
    start(true, keys);
    snprintf(srok_start, sizeof srok_start, "%s", day_date(99989).c_str());
    open_work_table();
    EXPECT_EQ(view_baza(), CHANGED_ALL) << "the main screen is drawn again behind the browser";
    EXPECT_EQ(current_area(), 1);
    std::string first = read_file("first.txt");
    EXPECT_NE(row_of(first, 6).find("R99989"), std::string::npos) << first;
    EXPECT_NE(row_of(first, 15).find("R99998"), std::string::npos);
    EXPECT_EQ(row_of(first, 16).find("R"), std::string::npos) << "ten rows";

    auto r = results();
    ASSERT_EQ(r.size(), (size_t)DB_MAX_RECORDS - 1);
    EXPECT_EQ(r.back().code, "R99998    ");
    EXPECT_EQ(r.back().mark, 1) << "the mark of the tenth row";
    for (size_t i = 0; i + 1 < r.size(); i++) ASSERT_EQ(r[i].mark, 0) << i;
    for (const stored& s : r) ASSERT_NE(s.code, "R99991    ") << "the third row was deleted";
    EXPECT_NE(row_of(read_file("after.txt"), 8).find("R99992"), std::string::npos) << read_file("after.txt");
}

// Each key of the browser with what it leaves: the page from its first row, the
// cursor kept within the rows loaded (Left wraps it to the mark column and Space
// toggles that row's mark), the range labels and the screen redrawn after
// another screen. 40 results, R0 .. R39, one a day from 01.01.2000.
TEST_F(BazaTest, TheBrowsersKeysLeaveThePageAndTheCursorInStep) {
    struct step_case {
        const char* name;
        std::string keys;
        const char* top;     // the code on page row 1
        const char* marked;  // the code whose mark the cursor's row toggled
        const char* from;    // the range's start label, blank for the open range
    };
    std::string down14;
    for (int i = 0; i < 14; i++) down14 += "key Down\n";
    const std::string range = "key F5\nkey Down\ntext 05012000\nkey Enter\nkey Down\ntext 10012000\nkey Enter\n"
                              "key Down\nkey Enter\nwait 300\n";
    const step_case cases[] = {
        {"PgDn keeps the cursor's row", "key Down\nkey Down\nkey PgDn\n", "R14", "R16", ""},
        {"PgDn onto a short page limits the cursor", down14 + "key PgDn\nkey PgDn\n", "R28", "R39", ""},
        {"PgUp from there", "key PgDn\nkey PgDn\nkey PgUp\n", "R14", "R14", ""},
        {"Up on row 1 scrolls back one", "key PgDn\nkey Up\n", "R13", "R13", ""},
        {"Down on row 15 scrolls on one", down14 + "key Down\n", "R1", "R15", ""},
        {"F5 narrows the range and limits the cursor", down14 + range, "R4", "R9", "05.01.2000"},
        {"F8 and back keeps the page", "key PgDn\nkey F8\nwait 300\nkey Esc\nwait 300\n", "R14", "R14", ""},
        {"a new date moves the result", "text 11022000\nkey Enter\nkey Down\nkey Enter\nwait 300\n", "R1", "R1", ""},
    };
    for (const step_case& c : cases) {
        SCOPED_TRACE(c.name);
        K5Test::TearDown();
        K5Test::SetUp();
        param[P_ELEMENT] = 14;
        data_dir();
        append_results(40, day_date);
        start(true, c.keys + "dump page.txt\nkey Left\nkey Space\nkey Esc\n");
        open_work_table();
        view_baza();
        std::string page = read_file("page.txt");
        EXPECT_EQ(first_word(cells(page, 6, 24, 33)), c.top) << page;
        EXPECT_EQ(first_word(cells(page, 1, 6, 15)), c.from);
        EXPECT_EQ(cells(page, 4, 4, 14), u8s("Дата измер.")) << "the browser's screen";
        EXPECT_NE(row_of(page, 22).find("F1-"), std::string::npos) << "its key bar";
        int marks = 0;
        for (const stored& s : results()) {
            if (s.mark == 0) continue;
            marks++;
            EXPECT_EQ(first_word(s.code), c.marked);
        }
        EXPECT_EQ(marks, 1);
    }
}

TEST_F(BazaTest, TheElementColumnThroughTheChooser) {
    data_dir();
    append_results(2, day_date);
    // Row 1: the chooser left with Esc keeps the stored Cu, though Ba is the
    // current element. Row 2: Enter picks the grid's first element, Ag.
    start(true, "key Right\nkey Enter\nwait 300\nkey Esc\nwait 300\nkey Down\nkey Enter\nwait 300\nkey Enter\n"
                "wait 300\nkey Esc\n");
    param[P_ELEMENT] = 5;
    baza_hooks.pick_element = choose_element;
    open_work_table();
    view_baza();
    auto r = results();
    EXPECT_EQ(r[0].element, 14);
    EXPECT_EQ(r[1].element, 0);
}

TEST_F(BazaTest, DeletingAPeriodAndEmptyingTheTable) {
    data_dir();
    append_results(40, day_date);  // 01.01.2000 .. 12.02.2000
    // F3: the period 05.01.2000 .. 10.01.2000 (six results) is deleted; the next
    // range dialog is left with Esc, which ends the browser.
    std::string keys =
        "key F3\nkey Down\ntext 05012000\nkey Enter\nkey Down\ntext 10012000\nkey Enter\nkey Down\nkey Enter\n"
        "key Down\nkey Enter\nwait 2000\nkey Esc\nkey Enter\n";
    start(true, keys);
    open_work_table();
    view_baza();
    auto r = results();
    ASSERT_EQ(r.size(), 34u);
    for (const stored& s : r) {
        int i = atoi(s.code.c_str() + 1);
        EXPECT_TRUE(i < 4 || i > 9) << s.code;
    }
    EXPECT_EQ(current_area(), 1);

    // F4 empties the table after its question.
    close_all_db();
    restart("key F4\nkey Down\nkey Enter\nkey Enter\n");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    memcpy(srok_start, "00.00.0000", 11);
    memcpy(srok_end, "31.12.9999", 11);
    open_work_table();
    view_baza();
    EXPECT_TRUE(results().empty());
}

TEST_F(BazaTest, PrintoutOfTheRange) {
    data_dir();
    append_results(3, day_date);
    select_area(9);
    open_db("baza.dtk");
    go_to(2);
    putF(BAZA_CONC, -4999.98f);  // below the limit of 0.02
    putF(BAZA_DILUTION, 2.5f);
    putN(BAZA_MARK, 1);
    go_to(3);
    putF(BAZA_VALUE, NO_VALUE_F);
    putF(BAZA_CONC, NO_VALUE_F);
    close_db();
    // Shift+F1, the output "Вывести в файл на диске", the file name, Esc.
    start(true, "key Shift-F1\nkey Down\nkey Enter\ntext out.txt\nkey Enter\nwait 1\nkey Esc\n");
    open_work_table();
    view_baza();
    std::string got = korvan_test::slurp(std::string(start_dir) + "/out.txt");
    const char* lines[] = {
        " ",
        "                      ТАБЛИЦА СОХРАНЕННЫХ ДАННЫХ ",
        "┌───────────┬───────┬──────────┬────────────┬─────────┬───────┬─────┬────┐",
        "│Дата измер.│Элемент│Шифр пробы│Оптич.плотн.│Концентр.│Ед.изм.│Разб.│Отм.│",
        "├───────────┼───────┼──────────┼────────────┼─────────┼───────┼─────┼────┤",
        "│ 01.01.2000│   Cu  │R0        │    0.100   │  0.0000 │ мкг/л │ б/р │    │",
        "│ 02.01.2000│   Cu  │R1        │    0.100   │ <0.0200 │ мкг/л │2.500│  √ │",
        "│ 03.01.2000│   Cu  │R2        │            │         │ мкг/л │ б/р │    │",
        "└───────────┴───────┴──────────┴────────────┴─────────┴───────┴─────┴────┘",
        " ",
    };
    std::string want;
    for (const char* l : lines) want += l, want += "\n";
    EXPECT_EQ(cp866_to_utf8(got), cp866_to_utf8(want));
}

}  // namespace
