// Moves with their flags; appending, inserting, erasing and emptying, with and
// without an index, against a plain model of the table.
#include <algorithm>
#include <map>
#include <random>

#include "db_test_util.h"

namespace {

// Drives the table engine through its global functions, which act on the currently selected area,
// and compares positions, flags and file bytes with expected values. The fixture's make() builds
// and opens a small numbered table, and values() reads it back in the order the area walks it. The
// tests then cover one area, several areas sharing a file, and changes of directory. The last two
// work on a larger table: one mirrors random steps in an in-memory model, the other compares two
// ways of erasing. Areas and open files are shared state, so tests that loop close or reset them
// before the next round.
class DbNav : public DbTest {
protected:
    // A table of one N field holding 1..n.
    void make(int n) {
        const char* codes[1] = {"N   "};
        create_db("t.dtk", 1, codes);
        open_db("t.dtk");
        for (int i = 1; i <= n; i++) {
            append_blank();
            putN(1, (int16_t)i);
        }
    }
    // Reads field 1 of each record from go_top onwards, so with an index open the values come in
    // key order. An empty table sets eof at once and gives an empty vector.
    std::vector<int> values() {
        std::vector<int> v;
        int32_t keep = recno();
        for (go_top(); !eof(); skip(1)) {
            int16_t x;
            getN(1, &x);
            v.push_back(x);
            // Leaving on the last record avoids the skip past the end, which would set eof.
            if (recno() == rec_count()) break;
        }
        // The position is put back by assignment, not by a move, so bof and eof stay as the walk
        // left them and not as they were before the call.
        db_cur().current_record = keep;
        return v;
    }
};

TEST_F(DbNav, MovesSetPositionAndFlags) {
    // One case: setup brings the table to a starting position, move is the step under test, and
    // the rest is the position and flags expected after it. With setup none, the start is the last
    // record appended by make().
    struct mv {
        int records;
        std::function<void()> setup, move;
        int32_t rec;
        int bof, eof;
    };
    auto none = [] {};
    // A move beyond either end stops at the nearest record and raises that end's flag: go_to(7) of
    // 3 gives record 3 with eof. An empty table raises both flags, but go_top and go_bottom report
    // 0 while skip and go_to report 1. The INT32_MAX and INT32_MIN skips must clamp too, although
    // 1 + INT32_MAX does not fit in 32 bits.
    std::vector<mv> cases = {
        {0, none, go_top, 0, 1, 1},
        {0, none, go_bottom, 0, 1, 1},
        {0, none, [] { skip(1); }, 1, 1, 1},
        {0, none, [] { go_to(5); }, 1, 1, 1},
        {3, none, [] { go_to(7); }, 3, 0, 1},
        {3, none, [] { go_to(0); }, 1, 1, 0},
        {3, none, [] { go_to(-2); }, 1, 1, 0},
        {3, none, [] { go_to(2); }, 2, 0, 0},
        {3, [] { go_to(2); }, [] { skip(-5); }, 1, 1, 0},
        {3, [] { go_to(3); }, [] { skip(1); }, 3, 0, 1},
        {3, [] { go_to(3); }, [] { skip(-1); }, 2, 0, 0},
        {3, [] { go_to(7); }, go_top, 1, 0, 0},
        {3, none, go_bottom, 3, 0, 0},
        {3, [] { go_to(1); }, [] { skip(INT32_MAX); }, 3, 0, 1},
        {3, [] { go_to(3); }, [] { skip(INT32_MIN); }, 1, 1, 0},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE("case " + std::to_string(i));
        make(cases[i].records);
        cases[i].setup();
        cases[i].move();
        EXPECT_EQ(recno(), cases[i].rec);
        EXPECT_EQ(bof(), cases[i].bof);
        EXPECT_EQ(eof(), cases[i].eof);
        close_db();
    }
}

TEST_F(DbNav, OpenPositions) {
    make(0);
    close_db();
    open_db("t.dtk");
    EXPECT_EQ(recno(), 0);
    // Each flag is 0 or 1, so a sum of 2 means both are set and 0 means neither is.
    EXPECT_EQ(bof() + eof(), 2);
    append_blank();   // flags stay until the next move
    EXPECT_EQ(recno(), 1);
    EXPECT_EQ(bof() + eof(), 2);
    close_db();
    open_db("t.dtk");
    EXPECT_EQ(recno(), 1);
    EXPECT_EQ(bof() + eof(), 0);
    // close_db keeps the position and the flags.
    go_to(9);
    close_db();
    // The table has one record, so go_to(9) had stopped at 1 and set eof.
    EXPECT_EQ(recno(), 1);
    EXPECT_EQ(eof(), 1);
}

TEST_F(DbNav, InsertEraseZap) {
    make(3);
    go_to(2);
    // The blank goes in before the current record and becomes current itself. Its empty N field
    // reads as 0, hence 1, 0, 2, 3.
    insert_blank();
    EXPECT_EQ(recno(), 2);
    EXPECT_EQ(values(), (std::vector<int>{1, 0, 2, 3}));
    go_to(1);
    insert_blank();
    // Even at the bottom an insert goes before the current record: the 3 stays last and the new 0
    // lands at position 5.
    go_bottom();
    insert_blank();
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 0, 2, 0, 3}));

    go_to(6);
    erase();
    // After the last of six records is erased nothing follows it, so the position falls back to
    // the new last one, 5.
    EXPECT_EQ(recno(), 5);
    go_to(1);
    erase();
    EXPECT_EQ(recno(), 1);
    EXPECT_EQ(values(), (std::vector<int>{1, 0, 2, 0}));
    go_to(2);
    erase();
    EXPECT_EQ(recno(), 2);   // the record that followed
    EXPECT_EQ(values(), (std::vector<int>{1, 2, 0}));

    // The header is 24 bytes: count, record length and field count of 5 each, then one 9-byte
    // descriptor. Bytes 5 to 23 are thus everything but the count, which is the only part zap may
    // change.
    std::string head = slurp("t.dtk").substr(5, 19);
    zap();
    EXPECT_EQ(slurp("t.dtk"), "    0" + head);
    EXPECT_EQ(rec_count(), 0);
    erase();   // nothing to erase
    EXPECT_EQ(slurp("t.dtk"), "    0" + head);
    append_blank();
    go_top();
    erase();
    // Erasing the sole record leaves the same state as opening an empty table: position 0 and both
    // flags set.
    EXPECT_EQ(recno(), 0);
    EXPECT_EQ(bof() + eof(), 2);
    // Without a current record an insert appends.
    insert_blank();
    EXPECT_EQ(rec_count(), 1);
    EXPECT_EQ(recno(), 1);
}

TEST_F(DbNav, ATableOpenedByARelativeNameIsRewrittenWhereItWasOpened) {
    // Two directories each with a t.dtk; the first is opened by its relative
    // name, then the current directory changes to the second.
    std::filesystem::create_directories("one");
    std::filesystem::create_directories("two");
    std::filesystem::current_path("two");
    make(2);
    close_db();
    // The table in "two" holds 1, 2 and the one in "one" holds 1, 2, 3, so a rewrite that went to
    // the wrong directory would show in these bytes.
    std::string untouched = slurp("t.dtk");
    std::filesystem::current_path("../one");
    make(3);
    std::filesystem::current_path("../two");
    go_to(2);
    erase();
    go_to(1);
    insert_blank();
    // From 1, 2, 3 the erase leaves 1, 3, and the insert before record 1 gives 0, 1, 3.
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(slurp("t.dtk"), untouched) << "the table of the directory now current";
    close_db();
    // Opening it again by a path from "two" shows that the changes are in the file itself and not
    // just in the open area.
    open_db("../one/t.dtk");
    EXPECT_EQ(values(), (std::vector<int>{0, 1, 3}));
}

TEST_F(DbNav, FreeAreaAndSelect) {
    make(0);
    close_db();
    for (int a = 0; a < 5; a++) {
        select_area((int16_t)a);
        open_db("t.dtk");
    }
    // Areas 0 to 4 are taken, and free_area gives the lowest free number. With all of 0 to 19 in
    // use it gives -1.
    EXPECT_EQ(free_area(), 5);
    for (int a = 5; a < 20; a++) {
        select_area((int16_t)a);
        open_db("t.dtk");
    }
    EXPECT_EQ(free_area(), -1);
    EXPECT_EQ(current_area(), 19);
    // Area 3 is closed by number while 19 stays selected, and it becomes the lowest free one.
    close_db_area(3);
    EXPECT_EQ(free_area(), 3);
    close_all_db();
    EXPECT_EQ(free_area(), 0);
}

TEST_F(DbNav, AreasHoldingOneFileSeeEachOther) {
    make(2);
    select_area(4);
    open_db("t.dtk");
    go_to(2);
    erase();
    append_blank();
    putN(1, 42);
    select_area(1);
    // The erase and the append cancel out, 2 to 1 to 2, so the count alone would not show that
    // area 1 sees the changes; the value 42 read below does.
    EXPECT_EQ(rec_count(), 2);
    go_to(2);
    int16_t v;
    getN(1, &v);
    EXPECT_EQ(v, 42);
}

// Two areas on one file: a change through one moves the other with its record,
// whether it has an index open or not.
TEST_F(DbNav, AnEraseOrInsertThroughOneAreaKeepsTheOtherOnItsRecord) {
    const int16_t key[1] = {1};
    for (bool indexed : {false, true}) {
        SCOPED_TRACE(indexed ? "with an index" : "without an index");
        make(3);   // area 1
        select_area(2);
        open_db("t.dtk");
        if (indexed) {
            index("t.ind", 1, key);
            open_index("t.ind");
        }
        // The values rise in file order, so this is file record 3 with or without the index.
        go_bottom();   // the record holding 3
        select_area(1);
        go_top();
        erase();   // the record holding 1
        select_area(2);
        int16_t v = 0;
        getN(1, &v);
        EXPECT_EQ(v, 3);
        putN(1, 30);   // ended the program before: "(putN) Попытка записи в пустую базу!"
        // Area 2 followed its record from number 3 to 2, so the 30 replaced the 3 and left the 2
        // alone.
        EXPECT_EQ(values(), (std::vector<int>{2, 30}));

        select_area(1);
        go_top();
        insert_blank();
        select_area(2);
        getN(1, &v);
        EXPECT_EQ(v, 30);
        if (indexed) {
            // The entries start after 300 bytes, five characters for each record number. The file
            // now holds 0, 2, 30, already in key order, so the entries read 1, 2, 3.
            EXPECT_EQ(slurp("t.ind").substr(300), "    1    2    3");
        }

        // The record an area stands on is erased through the other: it stands on
        // the one that followed, or on the new last one.
        go_top();   // the blank record (key 0) or record 1
        // Area 1 has no index and counts in file order, so it needs the physical record number,
        // not area 2's position in key order.
        int32_t p = phys_recno();
        select_area(1);
        go_to(p);
        erase();
        select_area(2);
        getN(1, &v);
        EXPECT_EQ(v, 2);
        select_area(1);
        zap();
        select_area(2);
        EXPECT_EQ(recno(), 0);
        EXPECT_EQ(eof(), 1);
        close_all_db();
        // This pass ends with area 2 selected, while make() at the top of the loop has to run in
        // area 1.
        db_reset_for_tests();
    }
}

// A table opened in one directory is the one every operation changes, though the
// program has gone on to another directory with a table of the same name.
TEST_F(DbNav, ChangesReachTheFileThatWasOpenedAfterAChangeOfDirectory) {
    // One operation run on a table of 1, 2, 3, with the values it must leave in file order.
    struct op_case {
        const char* what;
        std::function<void()> run;
        std::vector<int> left;
    };
    std::vector<op_case> ops = {
        {"erase", [] { go_to(2); erase(); }, {1, 3}},
        {"insert", [] { go_to(2); insert_blank(); }, {1, 0, 2, 3}},
        {"zap", [] { zap(); }, {}},
        {"erase where", [] { erase_where([](void*) { int16_t n; getN(1, &n); return n % 2; }, nullptr); }, {2}},
        {"append", [] { append_blank(); putN(1, 4); }, {1, 2, 3, 4}},
    };
    const int16_t key[1] = {1};
    for (bool indexed : {false, true})
        for (const op_case& op : ops) {
            SCOPED_TRACE(std::string(op.what) + (indexed ? " with an index" : ""));
            std::filesystem::remove_all(dir + "/a");
            std::filesystem::remove_all(dir + "/b");
            // "a" comes last so that the current directory is a when t.dtk is opened below.
            for (const char* d : {"b", "a"}) {
                std::filesystem::create_directory(dir + "/" + d);
                std::filesystem::current_path(dir + "/" + d);
                make(3);
                if (indexed) index("t.ind", 1, key);
                close_db();
            }
            std::string b_table = slurp(dir + "/b/t.dtk"), b_index = slurp(dir + "/b/t.ind");
            select_area(1);
            open_db("t.dtk");   // in a
            if (indexed) open_index("t.ind");
            std::filesystem::current_path(dir + "/b");
            op.run();
            close_all_db();
            EXPECT_EQ(slurp(dir + "/b/t.dtk"), b_table);
            EXPECT_EQ(slurp(dir + "/b/t.ind"), b_index);
            // A rewrite that named its temporary file relative to the current directory could
            // leave it here in b.
            EXPECT_FALSE(std::filesystem::exists(dir + "/b/t.dtk.tmp"));
            std::filesystem::current_path(dir + "/a");
            open_db("t.dtk");
            if (indexed) open_index("t.ind");
            std::vector<int> want = op.left;
            // With the index open, values() walks in key order: the insert case leaves 1, 0, 2, 3
            // in the file but reads 0, 1, 2, 3.
            if (indexed) std::sort(want.begin(), want.end());   // key order
            EXPECT_EQ(values(), want);
            close_all_db();
            db_reset_for_tests();
            // The next round removes a and b, so neither may still be the current directory.
            std::filesystem::current_path(dir);
        }
}

// ---- the model ----

int date_key(const std::string& rec) {
    // Turns DD.MM.YYYY in the first ten bytes into a number that sorts by date: "05.03.1998" gives
    // 19980305. A blank date gives 0 and sorts before the others.
    return std::atoi(rec.substr(6, 4).c_str()) * 10000 + std::atoi(rec.substr(3, 2).c_str()) * 100 +
           std::atoi(rec.substr(0, 2).c_str());
}

// The table as plain strings in file order. From them it derives the exact bytes expected of the
// table file and of the index file.
struct model {
    std::vector<std::string> recs;   // 80 bytes each
    std::string file(const std::string& head) const {
        char c[8];
        std::snprintf(c, sizeof c, "%5d", (int)recs.size());
        std::string b = c + head;
        for (auto& r : recs) b += r;
        return b;
    }
    // Record numbers count from 1. The sort is stable because records with equal dates must stay
    // in file order: dates 05.03.1998, blank, 05.03.1998 give 2, 1, 3.
    std::vector<int32_t> order() const {
        std::vector<int32_t> e;
        for (size_t i = 0; i < recs.size(); i++) e.push_back((int32_t)i + 1);
        std::stable_sort(e.begin(), e.end(), [&](int32_t a, int32_t b) {
            return date_key(recs[(size_t)a - 1]) < date_key(recs[(size_t)b - 1]);
        });
        return e;
    }
    std::string index_file() const {
        std::string b = "  1" + std::string(297, ' ');
        for (int32_t e : order()) {
            char c[8];
            std::snprintf(c, sizeof c, "%5d", (int)e);
            b += c;
        }
        return b;
    }
};

// Writes a number as an N field holds it, right-aligned in six characters: 7 becomes five blanks
// and "7".
std::string fmt6(int v) {
    char c[8];
    std::snprintf(c, sizeof c, "%6d", v);
    return c;
}

// Random work on baza.dtk, with the index opened and closed on the way: after
// every step the file holds the model's records and the index the model's order.
TEST_F(DbNav, RandomWorkMatchesModel) {
    // The blank entry and the repeated 05.03.1998 make equal keys common, which tests the order
    // among ties.
    const char* dates[] = {"          ", "05.03.1998", "01.12.1997", "31.12.1999", "01.01.2000", "05.03.1998"};
    for (unsigned seed = 1; seed <= 6; seed++) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 rng(seed);
        create_db("baza.dtk", 8, baza_codes);
        std::string head = slurp("baza.dtk").substr(5);
        select_area(2);
        open_db("baza.dtk");
        model m;
        bool indexed = false;
        for (int step = 0; step < 400; step++) {
            int op = (int)(rng() % 100);
            // Taken before the step, because the model is addressed by file record number even
            // while the index sets the walking order.
            int32_t r = phys_recno();
            bool has = r >= 1 && r <= (int32_t)m.recs.size() && recno() >= 1;
            if (op < 20) {
                if (m.recs.size() < 300) {
                    append_blank();
                    m.recs.push_back(std::string(80, ' '));
                    EXPECT_EQ(phys_recno(), (int32_t)m.recs.size());
                }
            } else if (op < 30) {
                if (has && m.recs.size() < 300) {
                    insert_blank();
                    m.recs.insert(m.recs.begin() + (r - 1), std::string(80, ' '));
                    EXPECT_EQ(phys_recno(), r);
                }
            } else if (op < 42) {
                if (has) {
                    erase();
                    m.recs.erase(m.recs.begin() + (r - 1));
                }
            } else if (op < 62) {
                if (has) {
                    const char* d = dates[rng() % 6];
                    putStr(1, d, 10);
                    m.recs[(size_t)r - 1].replace(0, 10, d);
                    // Changing the date can move the record within the index, but not within the
                    // file.
                    EXPECT_EQ(phys_recno(), r);   // the position follows the record
                }
            } else if (op < 72) {
                if (has) {
                    int v = (int)(rng() % 70);
                    putN(2, (int16_t)v);
                    m.recs[(size_t)r - 1].replace(10, 6, fmt6(v));
                }
            } else if (op < 84) {
                // Targets run from -1 to one past the record count, so both ends are overstepped
                // at times.
                go_to((int32_t)(rng() % (m.recs.size() + 3)) - 1);
            } else if (op < 94) {
                skip((int32_t)(rng() % 7) - 3);
            } else if (op < 95) {
                zap();
                m.recs.clear();
            } else {
                if (indexed) {
                    close_index();
                    EXPECT_EQ(slurp("baza.ind"), m.index_file());
                } else {
                    // An existing index file is rebuilt about half the time and otherwise opened
                    // as it is. The table may have changed since it was closed, yet the check
                    // after this step still requires its entries to match the model.
                    if (!std::filesystem::exists("baza.ind") || rng() % 2) {
                        int16_t keys[1] = {1};
                        index("baza.ind", 1, keys);
                    }
                    open_index("baza.ind");
                    go_top();
                }
                indexed = !indexed;
            }
            // ASSERT ends the test here, since later steps would build on a table that no longer
            // matches the model.
            ASSERT_EQ(slurp("baza.dtk"), m.file(head)) << "step " << step << " op " << op;
            if (indexed) {
                ASSERT_EQ(std::vector<int32_t>(db_state[2].idx->entries.begin(), db_state[2].idx->entries.end()), m.order())
                    << "step " << step << " op " << op;
            }
        }
        close_db();
        if (indexed) {
            EXPECT_EQ(slurp("baza.ind"), m.index_file());
        }
        // The next seed must start without an index file, as the test above for an existing one
        // decides whether to build it.
        std::filesystem::remove("baza.ind");
        db_reset_for_tests();
    }
}

// The bulk erase leaves the same files as erasing record by record in a walk.
TEST_F(DbNav, EraseWhereEqualsEraseLoop) {
    const char* dates[] = {"05.03.1998", "01.12.1997", "31.12.1999", "01.01.2000", "          "};
    // Pass 0 erases in a walk and stores the resulting files; pass 1 uses erase_where and compares
    // with them, so pass 0 must finish first.
    for (int pass = 0; pass < 2; pass++) {
        for (int with_index = 0; with_index < 2; with_index++) {
            SCOPED_TRACE("pass " + std::to_string(pass) + " index " + std::to_string(with_index));
            // The same seed in every round gives both passes identical tables.
            std::mt19937 rng(7);
            create_db("baza.dtk", 8, baza_codes);
            select_area(2);
            open_db("baza.dtk");
            for (int i = 0; i < 150; i++) {
                append_blank();
                putStr(1, dates[rng() % 5], 10);
                // A distinct number in each record makes a wrong survivor or a changed order
                // visible in the bytes, even among equal dates.
                putN(2, (int16_t)i);
            }
            if (with_index) {
                int16_t keys[1] = {1};
                index("baza.ind", 1, keys);
                open_index("baza.ind");
            }
            auto in_range = [](void*) {
                char d[11];
                getStr(1, d);
                return compare_dates("01.01.1998", d) != 1 && compare_dates("31.12.1999", d) != 2 ? 1 : 0;
            };
            if (pass == 0) {
                go_top();
                while (!eof()) {
                    if (in_range(nullptr)) {
                        // erase() already leaves the position on the record that followed, so a
                        // skip here would pass over it unexamined. After the last record is
                        // erased, the position falls back to one already kept, and the next skip
                        // reaches eof.
                        erase();
                        if (rec_count() == 0) break;
                    } else {
                        skip(1);
                    }
                }
            } else {
                int32_t n = erase_where(in_range, nullptr);
                EXPECT_GT(n, 0);
                // The bulk erase finishes on the first position, or on 0 when no records remain.
                EXPECT_EQ(recno(), rec_count() > 0 ? 1 : 0);
            }
            close_db();
            // Static, so that pass 0's files are still there in pass 1, stored separately for the
            // runs with and without an index.
            static std::map<int, std::pair<std::string, std::string>> first;
            std::string ind = with_index ? slurp("baza.ind") : "";
            if (pass == 0) first[with_index] = {slurp("baza.dtk"), ind};
            else {
                EXPECT_EQ(slurp("baza.dtk"), first[with_index].first);
                EXPECT_EQ(ind, first[with_index].second);
            }
            std::filesystem::remove("baza.ind");
        }
    }
}

}  // namespace
