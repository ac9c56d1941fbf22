// The start-up check and its repair questions, the size question of open_db, and
// files from outside that no table can be read from.
#include "db_test_util.h"

namespace {

const char* codes3[3] = {"D   ", "N   ", "A10 "};
const std::string head3 = "D       0N      10A10    16";   // the descriptors
std::string rec(char c) { return std::string(26, c); }

std::string file3(const char* count, const char* len, const char* n, const std::string& desc,
                  const std::string& recs) {
    return std::string(count) + len + n + desc + recs;
}

class DbRepair : public DbTest {};

struct damage {
    const char* what;
    std::string bytes;
    std::vector<std::string> questions;   // in order
    std::string repaired;                 // after "Да " to all
};

std::vector<damage> damages() {
    std::string two = rec('a') + rec('b');
    std::string good = file3("    2", "   26", "    3", head3, two);
    std::string partial = rec('a') + rec('b') + std::string(13, 'c');
    return {
        {"field count", file3("    2", "   26", "    4", head3, two),
         {"Файл t.dtk: ошибка в количестве полей! Откорректировать?"}, good},
        {"code of field 2", file3("    2", "   26", "    3", "D       0L      10A10    16", two),
         {"Файл t.dtk: ошибка в определении поля 2! Откорректировать?"}, good},
        {"offset of field 3", file3("    2", "   26", "    3", "D       0N      10A10    17", two),
         {"Файл t.dtk: ошибка в местоположении поля 3! Откорректировать?"}, good},
        {"record length", file3("    2", "   27", "    3", head3, two),
         {"Файл t.dtk: ошибка в длине записи! Откорректировать?"}, good},
        {"count 0, two and a half records", file3("    0", "   26", "    3", head3, partial),
         {"Файл t.dtk: ошибка в размере файла! Откорректировать?"}, good},
        {"count 5, three records", file3("    5", "   26", "    3", head3, two + rec('c')),
         {"Файл t.dtk: ошибка в размере файла! Откорректировать?"},
         file3("    5", "   26", "    3", head3, two + rec('c') + std::string(52, '\0'))},
        {"negative count", file3("   -3", "   26", "    3", head3, two),
         {"Файл t.dtk: ошибка в размере файла! Откорректировать?"}, good},
        {"two faults", file3("    2", "   25", "    3", "D       0N      10A9     16", two),
         {"Файл t.dtk: ошибка в определении поля 3! Откорректировать?",
          "Файл t.dtk: ошибка в длине записи! Откорректировать?"},
         good},
        // The zero bytes of the count and of the first offset read as 0, the values
        // they should hold, and are still a fault: the header goes back to the
        // old machine as the engine writes it.
        {"empty file", "",
         {"Файл t.dtk: ошибка в количестве полей! Откорректировать?",
          "Файл t.dtk: ошибка в определении поля 1! Откорректировать?",
          "Файл t.dtk: ошибка в местоположении поля 1! Откорректировать?",
          "Файл t.dtk: ошибка в определении поля 2! Откорректировать?",
          "Файл t.dtk: ошибка в местоположении поля 2! Откорректировать?",
          "Файл t.dtk: ошибка в определении поля 3! Откорректировать?",
          "Файл t.dtk: ошибка в местоположении поля 3! Откорректировать?",
          "Файл t.dtk: ошибка в длине записи! Откорректировать?",
          "Файл t.dtk: ошибка в размере файла! Откорректировать?"},
         file3("    0", "   26", "    3", head3, "")},
        {"header of zero bytes before the descriptors", std::string(15, '\0') + head3,
         {"Файл t.dtk: ошибка в количестве полей! Откорректировать?",
          "Файл t.dtk: ошибка в длине записи! Откорректировать?",
          "Файл t.dtk: ошибка в размере файла! Откорректировать?"},
         file3("    0", "   26", "    3", head3, "")},
    };
}

std::vector<std::string> questions() {
    std::vector<std::string> q;
    for (auto& s : shown())
        if (s[0] == '?') q.push_back(s.substr(1));
    return q;
}

TEST_F(DbRepair, CheckAsksInOrderAndRepairs) {
    for (const damage& d : damages()) {
        SCOPED_TRACE(d.what);
        spit("t.dtk", d.bytes);
        std::filesystem::remove("t.bak");
        for (size_t i = 0; i < d.questions.size(); i++) db_ui_push_answer(2);
        check_db("t.dtk", 3, codes3);
        EXPECT_EQ(questions(), d.questions);
        EXPECT_EQ(slurp("t.dtk"), d.repaired);
        // A copy is kept only where the table's length changed.
        EXPECT_EQ(std::filesystem::exists("t.bak"), d.repaired.size() != std::max<size_t>(d.bytes.size(), 42));
        EXPECT_EQ(db_ui_answers_left(), 0);
        db_ui_log_clear();
        // The repaired file passes the check and opens.
        check_db("t.dtk", 3, codes3);
        EXPECT_TRUE(questions().empty());
        open_db("t.dtk");
        close_db();
        EXPECT_FALSE(std::filesystem::exists("t.dtk.tmp"));
    }
}

TEST_F(DbRepair, NoEndsTheProgramAtEachQuestion) {
    for (const damage& d : damages()) {
        for (size_t stop = 0; stop < d.questions.size(); stop++) {
            SCOPED_TRACE(std::string(d.what) + " at question " + std::to_string(stop + 1));
            spit("t.dtk", d.bytes);
            db_ui_log_clear();
            for (size_t i = 0; i < stop; i++) db_ui_push_answer(2);
            db_ui_push_answer(1);
            db_reset_for_tests();
            EXPECT_TRUE(ends([] { check_db("t.dtk", 3, codes3); }));
            EXPECT_EQ(questions().size(), stop + 1);
            EXPECT_STREQ(db_last_fatal(), "");   // no further message
            // Nothing but the header was touched.
            std::string now = slurp("t.dtk");
            if (d.bytes.size() > 42) EXPECT_EQ(now.substr(42), d.bytes.substr(42));
        }
    }
}

TEST_F(DbRepair, RecordBytesSurviveTheRepairs) {
    // A file with a wrong code and a wrong count: the repairs change header
    // bytes and the length only.
    std::string recs = rec('x') + rec('y') + rec('z');
    spit("t.dtk", file3("    0", "   26", "    3", "D       0N      10A11    16", recs + "tail"));
    db_ui_push_answer(2);
    db_ui_push_answer(2);
    check_db("t.dtk", 3, codes3);
    std::string b = slurp("t.dtk");
    EXPECT_EQ(b, file3("    3", "   26", "    3", head3, recs));
}

TEST_F(DbRepair, OpenAsksAboutTheSize) {
    std::string three = rec('a') + rec('b') + rec('c');
    std::string bytes = file3("    5", "   26", "    3", head3, three);
    spit("t.dtk", bytes);
    db_ui_push_answer(1);
    EXPECT_EQ(fatal_of([] { open_db("t.dtk"); }), "Размер файла данных t.dtk отличается от заголовка!");
    EXPECT_EQ(slurp("t.dtk"), bytes);

    db_reset_for_tests();
    db_ui_log_clear();
    db_ui_push_answer(2);
    open_db("t.dtk");
    EXPECT_EQ(questions(), std::vector<std::string>{"Размер файла данных отличается от заголовка! Привести в соответствие?"});
    EXPECT_EQ(rec_count(), 5);
    EXPECT_EQ(slurp("t.dtk"), bytes + std::string(52, '\0'));
    // Surplus bytes are cut off; the count stays.
    close_db();
    spit("t.dtk", file3("    1", "   26", "    3", head3, three));
    db_ui_push_answer(2);
    open_db("t.dtk");
    EXPECT_EQ(slurp("t.dtk"), file3("    1", "   26", "    3", head3, rec('a')));
}

// Before a size repair cuts or grows a table, the file as it was goes beside it
// as <name>.bak, replacing the copy of an earlier repair: the records past a
// count that reads too low are still there.
TEST_F(DbRepair, SizeRepairKeepsTheFileAsItWasBesideTheTable) {
    std::string three = rec('a') + rec('b') + rec('c');
    std::string five = three + rec('d') + rec('e');
    struct repair {
        const char* what;
        std::function<void()> run;
        std::string before, after;
    };
    std::vector<repair> cases = {
        {"check, count 3 of 5 records", [] { check_db("t.dtk", 3, codes3); },
         file3("    3", "   26", "    3", head3, five), file3("    3", "   26", "    3", head3, three)},
        {"open, count 3 of 5 records", [] { open_db("t.dtk"); },
         file3("    3", "   26", "    3", head3, five), file3("    3", "   26", "    3", head3, three)},
        {"check, count 9 of 3 records", [] { check_db("t.dtk", 3, codes3); },
         file3("    9", "   26", "    3", head3, three),
         file3("    9", "   26", "    3", head3, three + std::string(6 * 26, '\0'))},
    };
    for (const repair& c : cases) {
        SCOPED_TRACE(c.what);
        spit("t.dtk", c.before);
        spit("t.bak", "the copy of an earlier repair");
        db_ui_push_answer(2);
        c.run();
        close_all_db();
        EXPECT_EQ(slurp("t.dtk"), c.after);
        EXPECT_EQ(slurp("t.bak"), c.before);
        EXPECT_FALSE(std::filesystem::exists("t.bak.tmp"));
        db_reset_for_tests();
    }
    // The copy goes beside the table, named as the table is spelt there.
    std::filesystem::create_directory("sub");
    spit("sub/T.DTK", cases[0].before);
    db_ui_push_answer(2);
    check_db("SUB\\T.DTK", 3, codes3);
    EXPECT_EQ(slurp("sub/T.BAK"), cases[0].before);
}

// Headers that describe no table end the program with a message instead of
// letting the accessors address outside the records.
TEST_F(DbRepair, OpenRefusesDamagedHeaders) {
    std::vector<std::pair<const char*, std::string>> cases = {
        {"short file", "    0   26"},
        {"no fields", "    0    0    0"},
        {"unknown code", file3("    0", "   26", "    3", "D       0X      10A10    16", "")},
        {"offset not the running sum", file3("    0", "   26", "    3", "D       0N      10A10    15", "")},
        {"length not the sum", file3("    0", "   30", "    3", head3, "")},
        {"negative count", file3("   -1", "   26", "    3", head3, "")},
        {"descriptors cut off", file3("    0", "   26", "    9", head3, "")},
        {"text width missing", file3("    0", "   16", "    3", "D       0N      10A  0   16", "")},
        {"width zero", file3("    0", "   16", "    3", "D       0N      10A0     16", "")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.first);
        spit("t.dtk", c.second);
        EXPECT_EQ(fatal_of([] { open_db("t.dtk"); }), "База данных t.dtk повреждена!");
        EXPECT_EQ(slurp("t.dtk"), c.second);
        db_reset_for_tests();
    }
}

TEST_F(DbRepair, WideFieldNeverOverrunsTheBuffer) {
    // A sound file whose text field is wider than the caller expects.
    std::string desc = "A999    0";
    std::string f = std::string("    1  999    1") + desc + std::string(999, 'q');
    spit("t.dtk", f);
    open_db("t.dtk");
    char b[11];
    getStr(1, b);
    EXPECT_STREQ(b, "qqqqqqqqqq");
    char small[41] = "new text";
    putStr(1, small);
    close_db();
    std::string now = slurp("t.dtk");
    EXPECT_EQ(now.substr(24, 8), "new text");
    EXPECT_EQ(now.substr(32), std::string(991, '\0'));
}

TEST_F(DbRepair, CaseOfTheNameDoesNotMatter) {
    create_db("t.dtk", 3, codes3);
    std::filesystem::rename("t.dtk", "T.DTK");
    open_db("t.dtk");
    append_blank();
    close_db();
    check_db("T.dtk", 3, codes3);
    EXPECT_EQ(slurp("T.DTK").substr(0, 5), "    1");
    EXPECT_FALSE(std::filesystem::exists("t.dtk"));
}

}  // namespace
