// The key index: its file, the key order, upkeep on every change, and index
// files that do not fit their table.
#include "db_test_util.h"

namespace {

// Key lists are arrays of field numbers, passed with their count; field 1 of baza.dtk is the date.
const int16_t date_key[1] = {1};

// The tests compare the index on two sides: the order in which the engine walks the table, and the
// exact bytes of baza.ind.
class DbIndex : public DbTest {
protected:
    // Makes baza.dtk anew with one record for each date and leaves it open in area 2 without an
    // index. An existing baza.ind is not touched, which the tests of damaged files rely on.
    void baza(std::vector<const char*> dates) {
        create_db("baza.dtk", 8, baza_codes);
        select_area(2);
        open_db("baza.dtk");
        int16_t i = 0;
        for (const char* d : dates) {
            append_blank();
            putStr(1, d, 10);
            // Field 2 numbers the records from 0 in the order they were appended.
            putN(2, i++);
        }
    }
    // The bytes an index file should have: three characters for each key field, blanks up to 300,
    // then each record number right-aligned in five. ind({2, 1, 3}) is 315 bytes, ending in "    2
    // 1    3".
    std::string ind(std::vector<int> entries, const char* keys = "  1") {
        std::string b = keys + std::string(300 - std::strlen(keys), ' ');
        for (int e : entries) {
            char c[8];
            std::snprintf(c, sizeof c, "%5d", e);
            b += c;
        }
        return b;
    }
    // Record numbers in the order of the open index. It moves the position and leaves it past the
    // end, so a test that checks the position must do so before or go somewhere again.
    std::vector<int> walk() {
        std::vector<int> v;
        for (go_top(); !eof(); skip(1)) v.push_back(phys_recno());
        return v;
    }
};

// A record written or appended whole takes its place in key order at once,
// and the position follows it.
TEST_F(DbIndex, WholeRecordsTakeTheirPlaceInKeyOrder) {
    baza({"03.01.2000", "01.01.2000", "02.01.2000"});
    index("baza.ind", 1, date_key);
    open_index("baza.ind");
    db_record rec;
    rec.putStr(1, "01.06.1999", 10);
    append_record(rec);
    // recno() is the place in key order, phys_recno() the record's number in the file: the June
    // 1999 date comes first though its record is the fourth.
    EXPECT_EQ(recno(), 1);
    EXPECT_EQ(phys_recno(), 4);
    rec.read();
    rec.putStr(1, "05.01.2000", 10);
    write_record(rec);
    EXPECT_EQ(recno(), 4);
    EXPECT_EQ(phys_recno(), 4);
    EXPECT_EQ(walk(), (std::vector<int>{2, 3, 1, 4}));
    // The area is closed before its file is compared, as a changed key need not have reached the
    // file earlier.
    close_all_db();
    EXPECT_EQ(slurp("baza.ind"), ind({2, 3, 1, 4}));
}

TEST_F(DbIndex, BuildWritesHeaderAndSortedEntries) {
    baza({});
    index("baza.ind", 1, date_key);
    EXPECT_EQ(slurp("baza.ind"), ind({}));
    close_db();
    baza({"05.03.1998", "01.12.1997", "05.03.1998"});
    index("baza.ind", 1, date_key);
    // Records 1 and 3 have the same date and stay in record order after the earlier record 2.
    EXPECT_EQ(slurp("baza.ind"), ind({2, 1, 3}));
    EXPECT_EQ(shown().back(), "#Индексирование базы данных.");
    open_index("baza.ind");
    EXPECT_EQ(walk(), (std::vector<int>{2, 1, 3}));
    // go_to takes a place in key order too: the second place holds record 1.
    go_to(2);
    EXPECT_EQ(recno(), 2);
    EXPECT_EQ(phys_recno(), 1);
}

TEST_F(DbIndex, AppendedBlankGoesFirstThenFollowsItsDate) {
    baza({"05.03.1998", "01.12.1997"});
    index("baza.ind", 1, date_key);
    open_index("baza.ind");
    append_blank();
    // A blank date sorts before every real one, so the new record 3 is first until it gets its
    // date.
    EXPECT_EQ(recno(), 1);
    EXPECT_EQ(phys_recno(), 3);
    putStr(1, "01.01.1998", 10);
    EXPECT_EQ(recno(), 2);
    EXPECT_EQ(phys_recno(), 3);
    putN(2, 9);   // not a key: nothing moves
    EXPECT_EQ(recno(), 2);
    // Equal keys: record order, whichever came first.
    append_blank();
    putStr(1, "01.12.1997", 10);
    EXPECT_EQ(walk(), (std::vector<int>{2, 4, 3, 1}));
    close_index();
    EXPECT_EQ(slurp("baza.ind"), ind({2, 4, 3, 1}));
    EXPECT_EQ(recno(), 1);   // close_index goes to the top
}

TEST_F(DbIndex, EraseAndInsertRenumber) {
    baza({"04.01.2000", "03.01.2000", "02.01.2000", "01.01.2000"});
    index("baza.ind", 1, date_key);
    open_index("baza.ind");
    EXPECT_EQ(walk(), (std::vector<int>{4, 3, 2, 1}));
    go_to(3);   // record 2
    erase();
    // Records 3 and 4 became 2 and 3, so the order 4, 3, 1 left by the erase is written as 3, 2,
    // 1. The file is read with the area still open: erase, insert and zap must bring it up to date
    // at once.
    EXPECT_EQ(slurp("baza.ind"), ind({3, 2, 1}));
    EXPECT_EQ(recno(), 3);
    EXPECT_EQ(phys_recno(), 1);   // the next one in key order
    go_to(1);   // record 3
    insert_blank();
    EXPECT_EQ(recno(), 1);
    EXPECT_EQ(phys_recno(), 3);
    // The blank takes number 3 and the record it was put before becomes 4; the blank date puts it
    // first.
    EXPECT_EQ(slurp("baza.ind"), ind({3, 4, 2, 1}));
    zap();
    EXPECT_EQ(slurp("baza.ind"), ind({}));
    EXPECT_EQ(slurp("baza.dtk").size(), 87u);
}

TEST_F(DbIndex, KeyListFollowsTheSelectedArea) {
    baza({"01.01.2000", "01.01.2000"});
    close_db();
    // Two keys, fields 1 and 4. Both records are equal in them, so the entries 1, 2 are in order
    // and the file fits its table.
    spit("k.ind", ind({1, 2}, "  1  4"));
    select_area(3);
    open_db("baza.dtk");
    open_index("k.ind");
    EXPECT_EQ(key_count, 2);
    EXPECT_EQ(key_field[0], 1);
    EXPECT_EQ(key_field[1], 4);
    select_area(5);   // no index there: the list stays
    EXPECT_EQ(key_count, 2);
    // The same table is open in areas 3 and 6, each with an index of its own; going back to area 3
    // must bring its two keys back.
    select_area(6);
    open_db("baza.dtk");
    int16_t k2[1] = {2};
    index("e.ind", 1, k2);
    open_index("e.ind");
    EXPECT_EQ(key_count, 1);
    select_area(3);
    EXPECT_EQ(key_count, 2);
}

TEST_F(DbIndex, KeyOrderOfEveryType) {
    // Keys: N (field 2), then A10 (field 3); the F field 4 as a third key.
    create_db("baza.dtk", 8, baza_codes);
    select_area(2);
    open_db("baza.dtk");
    struct row {
        int16_t el;
        const char* code;
        float x;
    };
    std::vector<row> rows = {{5, "b", 1}, {-3, "z", 0}, {5, "a", 2}, {5, "Я", 0},
                             {5, "a", -1}, {0, "a", 0}, {5, "a", -1}};
    for (auto& r : rows) {
        append_blank();
        putN(2, r.el);
        // Zeroed because memcpy below copies the text without its end; the rest of the buffer ends
        // it.
        char c[11] = {};
        std::memcpy(c, r.code, std::strlen(r.code));
        putStr(3, c);
        putF(4, r.x);
    }
    int16_t keys[3] = {2, 3, 4};
    index("baza.ind", 3, keys);
    open_index("baza.ind");
    // Field 2 decides first: -3, 0, then the fives. Among these "a" comes before "b", and field 4
    // puts the two -1 records, 5 and 7, before record 3. The Cyrillic letter goes last; comparing
    // its bytes as signed would put it before the Latin ones.
    EXPECT_EQ(walk(), (std::vector<int>{2, 6, 5, 7, 3, 1, 4}));
    EXPECT_EQ(slurp("baza.ind").substr(0, 9), "  2  3  4");
}

// The result names the later date: 1 for the first, 2 for the second, 0 for equal ones. The last
// pair would come out the other way if compared as text, since "02" is above "01" but January is
// before February.
TEST_F(DbIndex, CompareDates) {
    struct c {
        const char *x, *y;
        int want;
    };
    for (auto& t : std::vector<c>{{"05.03.1998", "01.12.1997", 1},
                                  {"01.12.1997", "05.03.1998", 2},
                                  {"05.03.1998", "05.03.1998", 0},
                                  {"01.01.2000", "          ", 1},
                                  {"31.12.1999", "01.01.2000", 2},
                                  {"02.01.2000", "01.02.2000", 2}})
        EXPECT_EQ(compare_dates(t.x, t.y), t.want) << t.x << " " << t.y;
}

// Index files that are not the index of their table are built again from the
// keys of their header.
TEST_F(DbIndex, DamagedIndexIsRebuilt) {
    std::string right = ind({2, 1, 3});
    struct damaged {
        const char* what;
        std::string bytes;
        bool rebuilt;
    };
    // The first two files must be left byte for byte: a key of 0 ends the list, so what follows it
    // in the header does not count. A header cut after "  1" still names its key, which is enough
    // to build from.
    std::vector<damaged> cases = {
        {"sound", right, false},
        {"junk after the keys", "  1  0abc" + right.substr(9), false},
        {"entries missing", ind({2, 1}), true},
        {"entry twice", ind({2, 2, 3}), true},
        {"entry 0", ind({0, 1, 3}), true},
        {"entry past the count", ind({2, 1, 4}), true},
        {"out of order", ind({1, 2, 3}), true},
        {"junk entries", ind({}) + "xxxxxyyyyyzzzzz", true},
        {"header cut", std::string("  1"), true},
        {"an extra byte", right + " ", true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        baza({"05.03.1998", "01.12.1997", "05.03.1998"});
        spit("baza.ind", c.bytes);
        // Cleared after the table is made, so that the count below sees only what open_index
        // shows: one message for a rebuild, none for a file taken as it is.
        db_ui_log_clear();
        open_index("baza.ind");
        EXPECT_EQ(walk(), (std::vector<int>{2, 1, 3}));
        close_db();
        EXPECT_EQ(slurp("baza.ind"), c.rebuilt ? right : c.bytes);
        EXPECT_EQ(shown().size(), c.rebuilt ? 1u : 0u);
        db_reset_for_tests();
    }
}

// A header that names no key, as a build cut short leaves it: the index is built
// again by the keys the caller gives, and without them the program ends rather
// than walk the table in no order.
TEST_F(DbIndex, IndexWithoutKeysIsBuiltByTheCallersKeys) {
    std::string right = ind({2, 1, 3});
    std::vector<std::pair<const char*, std::string>> cases = {
        {"empty file", ""},
        {"cut in the first slot", "  "},
        {"blank header", ind({1, 2, 3}, "")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.first);
        baza({"05.03.1998", "01.12.1997", "05.03.1998"});
        spit("baza.ind", c.second);
        EXPECT_EQ(fatal_of([] { open_index("baza.ind"); }), "Файл индекса baza.ind поврежден!");
        EXPECT_EQ(slurp("baza.ind"), c.second);
        db_reset_for_tests();
        // Only the table is made again; baza.ind still holds the bytes the first half found
        // unusable, and now the caller's keys come with the call.
        baza({"05.03.1998", "01.12.1997", "05.03.1998"});
        db_ui_log_clear();
        open_index("baza.ind", 1, date_key);
        EXPECT_EQ(key_count, 1);
        EXPECT_EQ(walk(), (std::vector<int>{2, 1, 3}));
        EXPECT_EQ(shown(), std::vector<std::string>{"#Индексирование базы данных."});
        close_db();
        EXPECT_EQ(slurp("baza.ind"), right);
        EXPECT_FALSE(std::filesystem::exists("baza.ind.tmp"));
        db_reset_for_tests();
    }
}

// These headers do name keys, but ones the table or the key list cannot take, so there is nothing
// to rebuild from. The program ends and the file stays as it was.
TEST_F(DbIndex, IndexWithUnusableKeysEnds) {
    std::vector<std::pair<const char*, std::string>> cases = {
        {"key past the fields", ind({1}, "  9")},
        {"eleven keys", ind({1}, "  1  1  1  1  1  1  1  1  1  1  1")},
        {"negative key", ind({1}, " -1")},
        {"no end of the keys", std::string(300, '1') + "    1"},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.first);
        baza({"05.03.1998"});
        spit("baza.ind", c.second);
        EXPECT_EQ(fatal_of([] { open_index("baza.ind"); }), "Файл индекса baza.ind поврежден!");
        EXPECT_EQ(slurp("baza.ind"), c.second);
        db_reset_for_tests();
    }
}

TEST_F(DbIndex, IndexOfAClosedAreaEnds) {
    select_area(7);
    EXPECT_EQ(fatal_of([] { index("x.ind", 1, date_key); }), "Не открыта база данных!");
    // A missing index file is not built by open_index; a caller that wants one calls index first.
    EXPECT_EQ(fatal_of([this] {
                  baza({});
                  open_index("missing.ind");
              }),
              "Не могу открыть файл индекса!");
}

}  // namespace
