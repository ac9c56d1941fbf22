// Every operation stopped after each of its file changes in turn, then the table
// opened again: it holds the records from before or from after, never a lost or
// a doubled one. The same for a full disk, which also ends with a message.
#include "db_test_util.h"

namespace {

const char* const* codes2 = codes_n_a10;

class DbCrash : public DbTest {
protected:
    void make() {
        create_db("t.dtk", 2, codes2);
        open_db("t.dtk");
        append_four_records();
        close_db();
    }
    // The records as the engine reads them after a fresh start, which asks
    // nothing: a stop leaves no file that needs the size question.
    std::vector<std::string> records() {
        for (int i = 0; i < 4; i++) db_ui_push_answer(2);
        db_ui_log_clear();
        check_db("t.dtk", 2, codes2);
        open_db("t.dtk");
        for (const std::string& s : shown()) EXPECT_NE(s[0], '?') << u8(s);
        std::vector<std::string> v = read_n_a10();
        close_db();
        db_ui_clear_answers();
        return v;
    }
};

struct op_case {
    const char* what;
    std::function<void()> run;   // on t.dtk open in area 1
};

std::vector<op_case> ops() {
    return {
        {"append", [] { append_blank(); }},
        {"insert", [] { go_to(2); insert_blank(); }},
        {"erase", [] { go_to(2); erase(); }},
        {"erase last", [] { go_bottom(); erase(); }},
        {"zap", [] { zap(); }},
        {"put", [] { go_to(3); putN(1, 33); }},
        {"erase where", [] { erase_where([](void*) { int16_t n; getN(1, &n); return n % 2; }, nullptr); }},
        {"create over", [] { close_db(); create_db("t.dtk", 2, codes2); }},
        {"append record", [] { db_record r; r.putN(1, 5); r.putStr(2, "record 5"); append_record(r); }},
        {"write record", [] { go_to(2); db_record r; r.read(); r.putN(1, 22); r.putStr(2, "record 22"); write_record(r); }},
    };
}

TEST_F(DbCrash, StoppedAfterEachChange) {
    for (const op_case& op : ops()) {
        make();
        std::vector<std::string> before = records();
        // The end state first, without a stop.
        open_db("t.dtk");
        op.run();
        close_all_db();
        std::vector<std::string> after = records();
        ASSERT_NE(before, after) << op.what;
        for (long k = 0;; k++) {
            SCOPED_TRACE(std::string(op.what) + " stopped after change " + std::to_string(k));
            make();
            open_db("t.dtk");
            bool stopped = false;
            db_test_stop_after(k, DB_TEST_CRASH);
            try {
                op.run();
                close_all_db();
            } catch (db_test_crash&) {
                stopped = true;
            }
            db_reset_for_tests();   // the process is gone; nothing more is written
            std::vector<std::string> now = records();
            EXPECT_TRUE(now == before || now == after) << now.size() << " records";
            EXPECT_FALSE(std::filesystem::exists("t.dtk.tmp"));
            if (!stopped) break;
            ASSERT_LT(k, 50);
        }
    }
}

TEST_F(DbCrash, FullDiskEndsWithMessageAndKeepsTheFile) {
    for (const op_case& op : ops()) {
        make();
        std::vector<std::string> before = records();
        open_db("t.dtk");
        db_test_stop_after(1000, DB_TEST_FAIL);
        op.run();
        close_all_db();
        long changes = db_test_changes();
        std::vector<std::string> after = records();
        int ended = 0;
        for (long k = 0; k < changes; k++) {
            SCOPED_TRACE(std::string(op.what) + " failing change " + std::to_string(k));
            make();
            open_db("t.dtk");
            db_test_stop_after(k, DB_TEST_FAIL);
            std::string msg = fatal_of([&] {
                op.run();
                close_all_db();
            });
            db_reset_for_tests();
            if (!msg.empty()) {
                ended++;
                EXPECT_EQ(msg, "Не могу записать базу данных t.dtk!");
            }
            std::vector<std::string> now = records();
            EXPECT_TRUE(now == before || now == after) << now.size() << " records";
        }
        EXPECT_GT(ended, 0) << op.what;
    }
}

TEST_F(DbCrash, IndexStaleAfterAStopIsRebuilt) {
    create_db("baza.dtk", 8, baza_codes);
    select_area(2);
    open_db("baza.dtk");
    const char* d[] = {"03.01.2000", "01.01.2000", "02.01.2000"};
    for (const char* x : d) {
        append_blank();
        putStr(1, x, 10);
    }
    int16_t keys[1] = {1};
    index("baza.ind", 1, keys);
    open_index("baza.ind");
    go_top();   // record 2, the earliest
    putStr(1, "09.09.2009", 10);
    db_reset_for_tests();   // the process ends before the index reaches its file
    select_area(2);
    open_db("baza.dtk");
    open_index("baza.ind");
    std::vector<int32_t> order;
    for (go_top(); !eof(); skip(1)) order.push_back(phys_recno());
    EXPECT_EQ(order, (std::vector<int32_t>{3, 1, 2}));
}

// The build of a missing index stopped after each of its file changes: the next
// start finds no index (and builds it) or the whole one, never a file that reads
// as an index without keys.
TEST_F(DbCrash, IndexBuildStoppedAfterEachChange) {
    const char* d[] = {"03.01.2000", "01.01.2000", "02.01.2000"};
    int16_t keys[1] = {1};
    auto open_baza = [&] {
        // The stored-results browser: build the index when it is missing, open it.
        select_area(2);
        open_db("baza.dtk");
        if (!std::filesystem::exists("baza.ind")) index("baza.ind", 1, keys);
        open_index("baza.ind");
    };
    for (long k = 0;; k++) {
        SCOPED_TRACE("stopped after change " + std::to_string(k));
        std::filesystem::remove("baza.ind");
        create_db("baza.dtk", 8, baza_codes);
        select_area(2);
        open_db("baza.dtk");
        for (const char* x : d) {
            append_blank();
            putStr(1, x, 10);
        }
        bool stopped = false;
        db_test_stop_after(k, DB_TEST_CRASH);
        try {
            index("baza.ind", 1, keys);
        } catch (db_test_crash&) {
            stopped = true;
        }
        db_reset_for_tests();
        open_baza();
        EXPECT_EQ(key_count, 1);
        std::vector<int32_t> order;
        for (go_top(); !eof(); skip(1)) order.push_back(phys_recno());
        EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 1}));
        close_all_db();
        EXPECT_EQ(slurp("baza.ind").substr(0, 3), "  1");
        EXPECT_FALSE(std::filesystem::exists("baza.ind.tmp"));
        db_reset_for_tests();
        if (!stopped) break;
        ASSERT_LT(k, 20);
    }
}

TEST_F(DbCrash, RecordLimit) {
    const char* codes[1] = {"N   "};
    create_db("t.dtk", 1, codes);
    std::string b = slurp("t.dtk");
    b.replace(0, 5, "99999");
    spit("t.dtk", b + std::string(99999 * 6, ' '));
    open_db("t.dtk");
    EXPECT_EQ(fatal_of([] { append_blank(); }),
              "База данных t.dtk заполнена: в ней не может быть более 99999 записей!");
    open_db("t.dtk");
    go_to(5);
    EXPECT_FALSE(fatal_of([] { insert_blank(); }).empty());
    EXPECT_EQ(slurp("t.dtk").size(), b.size() + 99999 * 6);
}

}  // namespace
