// Errors inside a db_error_scope: every failing change of an append, a field
// write, an erase and a create throws its message, the program goes on, the
// table is as before with its area usable, and the next try works.
#include "db_test_util.h"

namespace {

const char* const* codes2 = codes_n_a10;

class DbScope : public DbTest {
protected:
    // t.dtk with records 1..4 in area 1; u.dtk with one record in area 3.
    void make() {
        db_reset_for_tests();
        create_db("u.dtk", 2, codes2);
        select_area(3);
        open_db("u.dtk");
        append_blank();
        putN(1, 77);
        create_db("t.dtk", 2, codes2);
        select_area(1);
        open_db("t.dtk");
        append_four_records();
        go_to(2);
    }
    // The records as the file holds them; empty when its size disagrees with
    // its header (a surplus, a count that is not the file's).
    static std::vector<std::string> in_file() {
        std::string b = slurp("t.dtk");
        std::vector<std::string> v;
        int count = std::atoi(b.substr(0, 5).c_str());
        if (b.size() != 33 + 16 * (size_t)count) return {"size " + std::to_string(b.size())};
        for (int r = 0; r < count; r++) {
            std::string rec = b.substr(33 + 16 * (size_t)r, 16);
            for (char& ch : rec)
                if (ch == '\0') ch = ' ';
            v.push_back(std::to_string(std::atoi(rec.substr(0, 6).c_str())) + ":" + rec.substr(6));
        }
        return v;
    }
    // The records as area 1 reads them.
    static std::vector<std::string> in_area() {
        select_area(1);
        return read_n_a10();
    }
};

struct scope_op {
    const char* what;
    const char* file;            // the file it writes
    std::function<void()> run;   // on t.dtk open in area 1, record 2 current
};

TEST_F(DbScope, EveryFailingChangeThrowsAndTheWorkGoesOn) {
    std::vector<scope_op> ops = {
        {"append", "t.dtk", [] { append_blank(); }},
        {"append record", "t.dtk", [] { db_record r; r.putN(1, 5); append_record(r); }},
        {"field write", "t.dtk", [] { putN(1, 22); }},
        {"text write", "t.dtk", [] { putStr(2, "new text", 9); }},
        {"erase", "t.dtk", [] { erase(); }},
        {"insert", "t.dtk", [] { insert_blank(); }},
        {"create over", "t.dtk", [] { close_db(); create_db("t.dtk", 2, codes2); open_db("t.dtk"); }},
        {"create anew", "v.dtk", [] { create_db("v.dtk", 2, codes2); }},
    };
    for (const scope_op& op : ops) {
        make();
        std::vector<std::string> before = in_file();
        db_test_stop_after(1000, DB_TEST_FAIL);
        op.run();
        long changes = db_test_changes();
        db_test_stop_after(-1, DB_TEST_OFF);
        std::vector<std::string> after = in_file();
        for (long k = 0; k < changes; k++) {
            SCOPED_TRACE(std::string(op.what) + ", change " + std::to_string(k) + " fails");
            make();
            std::filesystem::remove("v.dtk");
            std::string msg;
            db_test_stop_after(k, DB_TEST_FAIL);
            EXPECT_FALSE(ends([&] {
                try {
                    db_error_scope scope;
                    op.run();
                } catch (const db_error& e) {
                    msg = e.what();
                }
            }));
            db_test_stop_after(-1, DB_TEST_OFF);
            // A directory sync that fails after the rename is no failure: the
            // new file is in place.
            std::vector<std::string> now = in_file();
            if (msg.empty()) {
                EXPECT_EQ(now, after);
                continue;
            }
            EXPECT_EQ(u8(msg), u8("Не могу записать базу данных ") + op.file + "!");
            EXPECT_EQ(now, before);
            EXPECT_FALSE(std::filesystem::exists("t.dtk.tmp"));
            EXPECT_FALSE(std::filesystem::exists("v.dtk"));
            // The areas stand: what area 1 reads is the file, the other table is
            // still open.
            if (db_areas[1].data_handle >= 0) {
                EXPECT_EQ(rec_count(), (int32_t)before.size());
                EXPECT_EQ(in_area(), before);
            }
            select_area(3);
            int16_t n = 0;
            getN(1, &n);
            EXPECT_EQ(n, 77);
            // The same work done again once the disk has room.
            select_area(1);
            if (db_areas[1].data_handle < 0) open_db("t.dtk");
            go_to(2);
            op.run();
            EXPECT_EQ(in_file(), after);
            close_all_db();
            EXPECT_EQ(in_file(), after);
        }
    }
}

// A damaged or missing table met inside a scope: its message, that area closed,
// the others as they were. Outside a scope the same ends the program.
TEST_F(DbScope, DamagedFilesAndDeclinedQuestions) {
    make();
    spit("bad.dtk", "    0   26");
    spit("big.dtk", "    9   16    2N       0A10     6" + std::string(16, 'x'));
    struct bad {
        const char* path;
        int answer;
        const char* message;
    } cases[] = {
        {"bad.dtk", 0, "База данных bad.dtk повреждена!"},
        {"none.dtk", 0, "Не могу открыть базу данных none.dtk!"},
        {"big.dtk", 1, "Размер файла данных big.dtk отличается от заголовка!"},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.answer) db_ui_push_answer(c.answer);
        std::string msg;
        select_area(5);
        try {
            db_error_scope scope;
            open_db(c.path);
        } catch (const db_error& e) {
            msg = e.what();
        }
        EXPECT_EQ(u8(msg), u8(c.message));
        EXPECT_EQ(db_areas[5].data_handle, -1);
        select_area(1);
        EXPECT_EQ(rec_count(), 4);
        EXPECT_EQ(in_area(), in_file());
    }
    select_area(5);
    EXPECT_EQ(fatal_of([] { open_db("bad.dtk"); }), "База данных bad.dtk повреждена!");
    EXPECT_EQ(free_area(), 0) << "outside a scope every area is closed";
}

}  // namespace
