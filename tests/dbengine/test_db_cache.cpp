// Reads go through a cache of the table's records: whatever changed the file
// before (every record operation, a write that failed, another area holding the
// file), what the engine reads is what the file holds, also for a table larger
// than the cache.
#include <random>

#include "db_test_util.h"

namespace {

class DbCache : public DbTest {
protected:
    // Every record as the current area (without an index) reads it, in key or
    // random order, against the file's bytes.
    void expect_reads_are_the_file(const char* path, std::mt19937& rng) {
        std::string b = slurp(path);
        db_shared* s = db_cur_file();
        ASSERT_EQ((int64_t)b.size(), s->header_size() + (int64_t)s->count * s->L);
        std::vector<int32_t> order;
        for (int32_t r = 1; r <= s->count; r++) order.push_back(r);
        if (rng() % 2) std::shuffle(order.begin(), order.end(), rng);
        db_record rec;
        for (int32_t r : order) {
            go_to(r);
            rec.read();
            ASSERT_EQ(std::string(rec.data(), (size_t)rec.size()), b.substr((size_t)s->record_pos(r), (size_t)s->L))
                << "record " << r;
        }
    }
};

TEST_F(DbCache, ReadsGiveWhatTheFileHolds) {
    const char* dates[] = {"          ", "05.03.1998", "01.12.1997", "31.12.1999", "01.01.2000"};
    const int16_t key[1] = {1};
    std::mt19937 rng(11);
    create_db("baza.dtk", 8, baza_codes);
    // Area 2 changes the table through its date index; area 5 holds the same
    // file without one and reads it.
    select_area(2);
    open_db("baza.dtk");
    index("baza.ind", 1, key);
    open_index("baza.ind");
    select_area(5);
    open_db("baza.dtk");
    for (int step = 0; step < 300; step++) {
        select_area(2);
        int32_t c = rec_count();
        if (c > 0) go_to((int32_t)(rng() % (unsigned)c) + 1);
        int op = (int)(rng() % 100);
        db_record rec;
        rec.putStr(1, dates[rng() % 5], 10);
        rec.putN(2, (int16_t)step);
        rec.putF(5, (float)step / 4);
        if (op < 25 && c < 350) {
            append_record(rec);
        } else if (op < 35 && c < 350) {
            append_blank();
            putStr(1, dates[rng() % 5], 10);
        } else if (op < 50 && c > 0) {
            putN(2, (int16_t)(step + 1000));
            putStr(1, dates[rng() % 5], 10);
        } else if (op < 60 && c > 0) {
            write_record(rec);
        } else if (op < 66 && c > 0 && c < 350) {
            insert_blank();
        } else if (op < 74 && c > 0) {
            erase();
        } else if (op < 84) {
            // A write that fails, as on a full disk: the first change of the
            // operation, or the second (an append whose count cannot be written).
            db_test_stop_after((long)(rng() % 2), DB_TEST_FAIL);
            try {
                db_error_scope scope;
                if (c > 0 && op < 80) write_record(rec);
                else append_record(rec);
            } catch (const db_error&) {
            }
            db_test_stop_after(-1, DB_TEST_OFF);
        } else if (op < 92 && c > 0) {
            select_area(5);
            go_to((int32_t)(rng() % (unsigned)c) + 1);
            putN(8, (int16_t)step);
        } else if (op < 94) {
            erase_where([](void*) {
                char d[11];
                getStr(1, d);
                return d[0] == ' ' ? 1 : 0;
            }, nullptr);
        } else if (op < 95) {
            zap();
        }
        select_area(5);
        SCOPED_TRACE("step " + std::to_string(step) + " op " + std::to_string(op));
        expect_reads_are_the_file("baza.dtk", rng);
        if (HasFatalFailure()) return;
    }
}

// Tables changed together: areas that held a table before its group (two on it,
// their blocks read) and one that opens it again afterwards read what the file
// holds once the group is committed, ends without its commit, or fails at any
// change of its commit (a failure after the intent leaves renames that the next
// opening finishes), whether the group changed the table record by record or
// put another file in its place.
TEST_F(DbCache, AfterAGroupEveryAreaReadsWhatTheFileHolds) {
    std::mt19937 rng(5);
    auto fill = [&](const char* path, int n, int16_t seed) {
        create_db(path, 8, baza_codes);
        select_area(9);
        open_db(path);
        db_record rec;
        for (int i = 0; i < n; i++) {
            rec.clear();
            rec.putStr(1, "01.02.2003", 10);
            rec.putN(2, (int16_t)(seed + i));
            rec.putF(5, (float)i / 8);
            append_record(rec);
        }
        close_db_area(9);
    };
    auto read_all = [&](int16_t area, const char* file = "baza.dtk") {
        select_area(area);
        expect_reads_are_the_file(file, rng);
    };
    // ending: -2 commit, -1 no commit, k >= 0 the commit's change k fails.
    auto run = [&](bool put, long ending) {
        db_reset_for_tests();
        fill("baza.dtk", 300, 0);
        fill("other.dtk", 170, 5000);
        for (int16_t a : {2, 5}) {
            select_area(a);
            open_db("baza.dtk");
            read_all(a);
        }
        select_area(7);
        open_db("baza.dtk");
        read_all(7);
        close_db_area(7);
        long changes = 0;
        try {
            db_error_scope scope;
            db_group g;
            if (put) {
                g.put_file("baza.dtk", "other.dtk");
            } else {
                g.join("baza.dtk");
                select_area(9);
                open_db("baza.dtk");
                db_record rec;
                rec.putN(2, 777);
                for (int32_t r : {1, 60, 299}) {
                    go_to(r);
                    write_record(rec);
                }
                go_to(100);
                erase();
                go_to(40);
                insert_blank();
                append_record(rec);
                close_db_area(9);
                select_area(5);
                go_to(200);
                putN(2, 888);
            }
            // Meanwhile a joined table's areas read its copy; a file put whole
            // is read as it was.
            read_all(2, put ? "baza.dtk" : "baza.dtk.grp");
            db_test_stop_after(ending >= 0 ? ending : -1, ending >= 0 ? DB_TEST_FAIL : DB_TEST_OFF);
            if (ending != -1) g.commit();
            changes = db_test_changes();
        } catch (const db_error&) {
        }
        db_test_stop_after(-1, DB_TEST_OFF);
        // A rename that failed leaves a joined table's areas on its copy.
        const bool copy_left = !put && std::filesystem::exists("baza.dtk.grp");
        for (int16_t a : {2, 5}) read_all(a, copy_left ? "baza.dtk.grp" : "baza.dtk");
        select_area(7);
        open_db("baza.dtk");
        for (int16_t a : {2, 5, 7}) read_all(a);
        close_all_db();
        return changes;
    };
    for (bool put : {false, true}) {
        const long commit_changes = run(put, -2);
        for (long ending = -2; ending < commit_changes; ending++) {
            SCOPED_TRACE(std::string(put ? "put whole" : "changed by records") + ", ending " + std::to_string(ending));
            run(put, ending);
            if (HasFatalFailure()) return;
        }
    }
}

// 600 records of 31,968 bytes, more than the cache holds: read in random order
// between writes, each record reads as last written.
TEST_F(DbCache, ATableLargerThanTheCache) {
    const char* codes[32];
    for (const char*& c : codes) c = "A999";
    create_db("big.dtk", 32, codes);
    open_db("big.dtk");
    std::vector<std::string> model;
    auto text = [](int r, int v) { return "r" + std::to_string(r) + "v" + std::to_string(v); };
    db_record rec;
    for (int r = 1; r <= 600; r++) {
        model.push_back(text(r, 0));
        rec.putStr(1, model.back().c_str(), model.back().size() + 1);
        rec.putStr(32, model.back().c_str(), model.back().size() + 1);
        append_record(rec);
    }
    std::mt19937 rng(3);
    for (int i = 0; i < 4000; i++) {
        int32_t r = (int32_t)(rng() % 600) + 1;
        go_to(r);
        if (i % 5 == 0) {
            model[(size_t)r - 1] = text(r, i);
            putStr(32, model[(size_t)r - 1].c_str(), model[(size_t)r - 1].size() + 1);
            continue;
        }
        char got[32];
        getStr(i % 2 ? 1 : 32, got, sizeof got);
        std::string want = i % 2 ? text(r, 0) : model[(size_t)r - 1];
        ASSERT_EQ(std::string(got).substr(0, want.size()), want) << "read " << i << ", record " << r;
    }
    // Walks from a cold cache read ahead several blocks at once; the read that
    // fills the cache's last slots and takes older ones needs a slot for each.
    close_db();
    open_db("big.dtk");
    for (int pass = 0; pass < 2; pass++) {
        go_top();
        for (int32_t r = 1; r <= 600; r++, skip(1)) {
            ASSERT_EQ(recno(), r);
            char got[32];
            getStr(32, got, sizeof got);
            ASSERT_EQ(std::string(got).substr(0, model[(size_t)r - 1].size()), model[(size_t)r - 1])
                << "walk " << pass << ", record " << r;
        }
    }
}

}  // namespace
