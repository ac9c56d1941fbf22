// Tables changed together: a change of a table and of the records of a second one
// that point at its record numbers, stopped after each of its file changes or
// failing at each: the next start finds both tables as before or both as after,
// with nothing of the group left in the directory; a failure inside an error
// scope takes both back and the work goes on.
#include <map>

#include "db_test_util.h"

namespace {

const char* const* codes2 = codes_n_a10;

class DbGroup : public DbTest {
protected:
    // t.dtk: records 1..4; u.dtk: entries that name a record of t by number
    // (field 1), three for record 2, one each for 3 and 4.
    void make() {
        db_reset_for_tests();
        create_db("t.dtk", 2, codes2);
        create_db("u.dtk", 2, codes2);
        select_area(1);
        open_db("t.dtk");
        append_four_records();
        select_area(0);
        open_db("u.dtk");
        for (int16_t r : {2, 3, 2, 4, 2}) {
            append_blank();
            putN(1, r);
            putStr(2, "entry");
        }
        close_db_area(0);
        select_area(1);
        go_to(2);
    }
    // A record inserted before record 2 of t with an entry of its own; the
    // entries of the later records follow them; one entry of record 4 erased;
    // u worked on in another area, closed and opened again on the way.
    static void change() {
        db_group g;
        g.join("t.dtk");
        g.join("u.dtk");
        select_area(0);
        open_db("u.dtk");
        for (go_top(); !eof(); skip(1)) {
            int16_t r;
            getN(1, &r);
            if (r >= 2) putN(1, (int16_t)(r + 1));
        }
        close_db_area(0);
        select_area(1);
        go_to(2);
        insert_blank();
        putN(1, 9);
        putStr(2, "inserted");
        select_area(4);
        open_db("u.dtk");
        go_to(4);
        erase();
        append_blank();
        putN(1, 2);
        putStr(2, "new entry");
        close_db_area(4);
        select_area(1);
        g.commit();
    }
    // Both tables as a fresh start reads them: no question asked.
    static std::vector<std::string> both() {
        db_ui_log_clear();
        std::vector<std::string> v;
        for (const char* t : {"t.dtk", "u.dtk"}) {
            select_area(7);
            open_db(t);
            std::vector<std::string> r = read_n_a10();
            v.insert(v.end(), r.begin(), r.end());
            v.push_back("|");
            close_db_area(7);
        }
        for (const std::string& s : shown()) EXPECT_NE(s[0], '?') << u8(s);
        select_area(1);
        return v;
    }
    static std::vector<std::string> leftovers() {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator("."))
            if (e.path().extension() != ".dtk") v.push_back(e.path().filename().string());
        return v;
    }
};

}  // namespace

TEST_F(DbGroup, StoppedAfterEachChangeBothAsBeforeOrBothAsAfter) {
    make();
    const std::vector<std::string> before = both();
    make();
    change();
    close_all_db();
    const std::vector<std::string> after = both();
    ASSERT_NE(before, after);
    int with_intent = 0, afters = 0;
    for (long k = 0;; k++) {
        SCOPED_TRACE("stopped after change " + std::to_string(k));
        make();
        const bool stopped = stopped_at(k, change);
        with_intent += std::filesystem::exists("db_group.int");
        std::vector<std::string> now = both();
        EXPECT_TRUE(now == before || now == after);
        afters += now == after;
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        if (!stopped) break;
        ASSERT_LT(k, 80);
    }
    EXPECT_GT(with_intent, 0) << "some stops fell between the renames";
    EXPECT_GT(afters, 1);
}

TEST_F(DbGroup, AFailingChangeTakesBothBackAndTheWorkGoesOn) {
    make();
    const std::vector<std::string> before = both();
    db_test_stop_after(1000, DB_TEST_FAIL);
    change();
    const long changes = db_test_changes();
    db_test_stop_after(-1, DB_TEST_OFF);
    close_all_db();
    const std::vector<std::string> after = both();
    int failed = 0;
    for (long k = 0; k < changes; k++) {
        SCOPED_TRACE("change " + std::to_string(k) + " fails");
        make();
        std::string msg;
        db_test_stop_after(k, DB_TEST_FAIL);
        try {
            db_error_scope scope;
            change();
        } catch (const db_error& e) {
            msg = e.what();
        }
        db_test_stop_after(-1, DB_TEST_OFF);
        if (msg.empty()) {
            // Failing after the intent was in place: the group is done, and the
            // next opening puts what is left in place.
            close_all_db();
            EXPECT_EQ(both(), after);
            EXPECT_EQ(leftovers(), std::vector<std::string>{});
            continue;
        }
        failed++;
        EXPECT_TRUE(msg == "Не могу записать базу данных t.dtk!" || msg == "Не могу записать базу данных u.dtk!")
            << u8(msg);
        EXPECT_EQ(leftovers(), std::vector<std::string>{});
        // Area 1 still holds t as it was, inside its records; the same change
        // done again once the disk has room.
        select_area(1);
        EXPECT_EQ(rec_count(), 4);
        EXPECT_LE(recno(), 4);
        EXPECT_EQ(both(), before);
        change();
        close_all_db();
        EXPECT_EQ(both(), after);
    }
    EXPECT_GT(failed, changes / 2);
}

TEST_F(DbGroup, EndedWithoutCommitNothingChanges) {
    make();
    const std::vector<std::string> before = both();
    {
        db_group g;
        g.join("t.dtk");
        {
            db_group inner;   // part of the outer group: its commit does nothing yet
            inner.join("u.dtk");
            go_bottom();
            append_blank();
            putN(1, 5);
            select_area(3);
            open_db("u.dtk");
            zap();
            select_area(1);
            inner.commit();
        }
        EXPECT_EQ(recno(), 5);
        EXPECT_EQ(slurp("t.dtk").size(), 33u + 4 * 16) << "the table itself stays as it was";
    }
    EXPECT_EQ(recno(), 4) << "the record past the end becomes the last";
    select_area(3);
    EXPECT_EQ(rec_count(), 5);
    select_area(1);
    EXPECT_EQ(both(), before);
    EXPECT_EQ(leftovers(), std::vector<std::string>{});
}

namespace {

// A group that puts files whole beside a joined table: t.dtk replaced by the
// records of s.dtk while area 1 holds it, n.dtk made from s.dtk where there
// was none, settings.cfg given new text, u.dtk changed by records.
class DbGroupPut : public DbTest {
protected:
    void make() {
        db_reset_for_tests();
        std::filesystem::remove("n.dtk");
        for (const char* t : {"t.dtk", "u.dtk", "s.dtk"}) {
            create_db(t, 2, codes_n_a10);
            select_area(2);
            open_db(t);
            append_four_records();
            close_db_area(2);
        }
        select_area(2);
        open_db("s.dtk");
        go_to(3);
        erase();
        putStr(2, "from s");
        close_db_area(2);
        spit("settings.cfg", "14 0 1 1");
        select_area(1);
        open_db("t.dtk");
        read_n_a10();
    }
    static void change() {
        db_group g;
        g.put_file("t.dtk", "s.dtk");
        g.put_file("n.dtk", "s.dtk");
        g.put_bytes("settings.cfg", "18 0 1 1", 8);
        g.join("u.dtk");
        select_area(3);
        open_db("u.dtk");
        go_to(2);
        erase();
        close_db_area(3);
        select_area(1);
        g.commit();
    }
    // The files as the next start finds them, after its clean-up.
    static std::map<std::string, std::string> files() {
        db_group_clean(".");
        std::map<std::string, std::string> m;
        for (const auto& e : std::filesystem::directory_iterator("."))
            m[e.path().filename().string()] = slurp(e.path().string());
        return m;
    }
};

}  // namespace

TEST_F(DbGroupPut, StoppedAfterEachChangeAllAsBeforeOrAllAsAfter) {
    make();
    const auto before = files();
    make();
    change();
    close_all_db();
    const auto after = files();
    ASSERT_EQ(after.at("t.dtk"), before.at("s.dtk"));
    ASSERT_EQ(after.at("n.dtk"), before.at("s.dtk"));
    ASSERT_EQ(after.at("settings.cfg"), "18 0 1 1");
    ASSERT_NE(after.at("u.dtk"), before.at("u.dtk"));
    int afters = 0;
    for (long k = 0;; k++) {
        SCOPED_TRACE("stopped after change " + std::to_string(k));
        make();
        const bool stopped = stopped_at(k, change);
        const auto now = files();
        EXPECT_TRUE(now == before || now == after);
        afters += now == after;
        if (!stopped) break;
        ASSERT_LT(k, 80);
    }
    EXPECT_GT(afters, 1) << "some stops fell between the renames";
}

TEST_F(DbGroupPut, AFailingChangeTakesAllBackAndTheAreaFollowsTheCommit) {
    make();
    const auto before = files();
    db_test_stop_after(1000, DB_TEST_FAIL);
    change();
    const long changes = db_test_changes();
    db_test_stop_after(-1, DB_TEST_OFF);
    const std::vector<std::string> now = read_n_a10();
    select_area(2);
    open_db("s.dtk");
    EXPECT_EQ(now, read_n_a10()) << "area 1 reads the file put in place of its table";
    close_all_db();
    const auto after = files();
    for (long k = 0; k < changes; k++) {
        SCOPED_TRACE("change " + std::to_string(k) + " fails");
        make();
        bool failed = false;
        db_test_stop_after(k, DB_TEST_FAIL);
        try {
            db_error_scope scope;
            change();
        } catch (const db_error&) {
            failed = true;
        }
        db_test_stop_after(-1, DB_TEST_OFF);
        // A rename that failed after the intent is finished by the next opening;
        // area 1 then reads the new file.
        select_area(4);
        open_db("u.dtk");
        close_db_area(4);
        select_area(1);
        EXPECT_EQ(read_n_a10().size(), failed ? 4u : 3u);
        close_all_db();
        EXPECT_EQ(files(), failed ? before : after);
    }
}
