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
        // A count above the records held comes down to them: no records of zero
        // bytes are made up.
        {"count 99999, three records", file3("99999", "   26", "    3", head3, two + rec('c')),
         {"Файл t.dtk: ошибка в размере файла! Откорректировать?"}, file3("    3", "   26", "    3", head3, two + rec('c'))},
        {"count 5, two and a half records", file3("    5", "   26", "    3", head3, partial),
         {"Файл t.dtk: ошибка в размере файла! Откорректировать?"}, good},
        {"negative count", file3("   -3", "   26", "    3", head3, two),
         {"Файл t.dtk: ошибка в размере файла! Откорректировать?"}, good},
        {"two faults", file3("    2", "   25", "    3", "D       0N      10A9     16", two),
         {"Файл t.dtk: ошибка в определении поля 3! Откорректировать?",
          "Файл t.dtk: ошибка в длине записи! Откорректировать?"},
         good},
        // The zero bytes of the count and of the first offset read as 0, the values
        // they should hold: no question about them, but the header that the
        // repairs leave is whole, as the engine writes one.
        {"empty file", "",
         {"Файл t.dtk: ошибка в количестве полей! Откорректировать?",
          "Файл t.dtk: ошибка в определении поля 1! Откорректировать?",
          "Файл t.dtk: ошибка в определении поля 2! Откорректировать?",
          "Файл t.dtk: ошибка в местоположении поля 2! Откорректировать?",
          "Файл t.dtk: ошибка в определении поля 3! Откорректировать?",
          "Файл t.dtk: ошибка в местоположении поля 3! Откорректировать?",
          "Файл t.dtk: ошибка в длине записи! Откорректировать?"},
         file3("    0", "   26", "    3", head3, "")},
        {"header of zero bytes before the descriptors", std::string(15, '\0') + head3,
         {"Файл t.dtk: ошибка в количестве полей! Откорректировать?",
          "Файл t.dtk: ошибка в длине записи! Откорректировать?"},
         file3("    0", "   26", "    3", head3, "")},
        {"a left-aligned count beside a wrong length", file3("2    ", "   27", "    3", head3, two),
         {"Файл t.dtk: ошибка в длине записи! Откорректировать?"}, good},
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

// Header numbers are read by their values: a count, a length, a field count or
// an offset in another form than the engine's own is sound, and the file is
// left as it is.
TEST_F(DbRepair, NumbersInAnotherFormAreSound) {
    std::string two = rec('a') + rec('b');
    const std::string forms[] = {
        file3("2    ", "   26", "    3", head3, two),
        file3("    2", "26   ", "3    ", "D   0    N      10A10    16", two),
        file3("  2  ", "00026", "   03", head3, two),
        // Zero bytes read as 0, which a count and a first offset may be.
        std::string("0\0\0\0\0   26    3D   \0\0\0\0\0N      10A10    16", 42),
    };
    for (const std::string& f : forms) {
        SCOPED_TRACE(f);
        spit("t.dtk", f);
        db_ui_log_clear();
        check_db("t.dtk", 3, codes3);
        EXPECT_TRUE(questions().empty());
        EXPECT_EQ(slurp("t.dtk"), f);
        open_db("t.dtk");
        EXPECT_EQ(rec_count(), f.size() > 42 ? 2 : 0);
        close_db();
        EXPECT_TRUE(questions().empty());
    }
}

// An append writes its record, then the count: at most one record of bytes past
// the counted ones is an append that did not finish, cut off at the next check
// or opening without a question or a copy. One byte more is the size question.
TEST_F(DbRepair, AnUnfinishedAppendIsCutWithoutAQuestion) {
    std::string two = rec('a') + rec('b');
    struct surplus {
        const char* count;
        std::string tail;
        bool asked;
    } cases[] = {
        {"    2", "x", false},
        {"    2", rec('c'), false},
        {"    0", rec('c'), false},
        {"    2", rec('c') + "x", true},
    };
    for (const surplus& c : cases) {
        for (int open = 0; open < 2; open++) {
            SCOPED_TRACE(std::string(c.count) + " and " + std::to_string(c.tail.size()) + " bytes, " +
                         (open ? "open_db" : "check_db"));
            std::string kept = c.count[4] == '2' ? two : "";
            spit("t.dtk", file3(c.count, "   26", "    3", head3, kept + c.tail));
            std::filesystem::remove("t.bak");
            db_ui_log_clear();
            db_ui_push_answer(2);
            if (open) {
                open_db("t.dtk");
                close_db();
            } else {
                check_db("t.dtk", 3, codes3);
            }
            db_ui_clear_answers();
            EXPECT_EQ(questions().size(), c.asked ? 1u : 0u);
            EXPECT_EQ(slurp("t.dtk"), file3(c.count, "   26", "    3", head3, kept));
            EXPECT_EQ(std::filesystem::exists("t.bak"), c.asked);
        }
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
            if (d.bytes.size() > 42) {
                EXPECT_EQ(now.substr(42), d.bytes.substr(42));
            }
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
    std::string bytes = file3("99999", "   26", "    3", head3, three);
    spit("t.dtk", bytes);
    db_ui_push_answer(1);
    EXPECT_EQ(fatal_of([] { open_db("t.dtk"); }), "Размер файла данных t.dtk отличается от заголовка!");
    EXPECT_EQ(slurp("t.dtk"), bytes);

    db_reset_for_tests();
    db_ui_log_clear();
    db_ui_push_answer(2);
    open_db("t.dtk");
    EXPECT_EQ(questions(), std::vector<std::string>{"Размер файла данных отличается от заголовка! Привести в соответствие?"});
    // The count comes down to the records held; the file keeps its length.
    EXPECT_EQ(rec_count(), 3);
    EXPECT_EQ(slurp("t.dtk"), file3("    3", "   26", "    3", head3, three));
    EXPECT_FALSE(std::filesystem::exists("t.bak"));
    // Surplus bytes past one record are cut off; the count stays.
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
        {"check, count 9 of 2.5 records", [] { check_db("t.dtk", 3, codes3); },
         file3("    9", "   26", "    3", head3, three.substr(0, 65)),
         file3("    2", "   26", "    3", head3, three.substr(0, 52))},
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
