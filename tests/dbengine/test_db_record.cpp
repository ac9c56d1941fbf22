// Records composed in memory: the same bytes as the field writes, one write for
// a record written whole, the index kept in order, and what a blank field is.
#include <cmath>

#include "db_test_util.h"

namespace {

class DbRecord : public DbTest {};

const char* codes6[6] = {"N   ", "L   ", "F   ", "E   ", "D   ", "A10 "};

struct values {
    int16_t n;
    int32_t l;
    float f;
    double e;
    const char* d;
    std::string a;
};

std::vector<values> value_rows() {
    return {
        {-32768, INT32_MIN, 1.5f, -1.5, "05.03.1998", "ab"},
        {7, INT32_MAX, -1.5f, 1e100, "01.12.1997", "0123456789abc"},
        {0, -10, 1e-45f, -1e-100, "          ", ""},
        {32767, 0, NAN, 0.1, "31.12.2099", "Шифр 12345"},
        {-1, 1, -0.0f, 3.4e38, "00.00.0000", std::string("a\0b", 3)},
    };
}

std::string record_bytes(const std::string& file, int r) { return file.substr(69 + (size_t)(r - 1) * 74, 74); }

// Each row written field by field into one record and composed whole into the
// next: the two records are the same bytes, and what the composed record reads
// back is what the file reads back.
TEST_F(DbRecord, SameBytesAsTheFieldWrites) {
    create_db("t.dtk", 6, codes6);
    open_db("t.dtk");
    int r = 0;
    for (const values& v : value_rows()) {
        SCOPED_TRACE(v.d);
        append_blank();
        putN(1, v.n);
        putL(2, v.l);
        putF(3, v.f);
        putE(4, v.e);
        putStr(5, v.d, 10);
        putStr(6, v.a.data(), v.a.size());
        db_record rec;
        rec.putN(1, v.n);
        rec.putL(2, v.l);
        rec.putF(3, v.f);
        rec.putE(4, v.e);
        rec.putStr(5, v.d, 10);
        rec.putStr(6, v.a.data(), v.a.size());
        append_record(rec);
        r += 2;
        EXPECT_EQ(recno(), r);
        std::string file = slurp("t.dtk");
        EXPECT_EQ(record_bytes(file, r), record_bytes(file, r - 1));

        go_to(r - 1);
        db_record back;
        back.read();
        int16_t n1, n2;
        int32_t l1, l2;
        float f1, f2;
        double e1, e2;
        char a1[11], a2[11], d1[11], d2[11];
        getN(1, &n1), back.getN(1, &n2);
        getL(2, &l1), back.getL(2, &l2);
        getF(3, &f1), back.getF(3, &f2);
        getE(4, &e1), back.getE(4, &e2);
        getStr(5, d1), back.getStr(5, d2, sizeof d2);
        getStr(6, a1), back.getStr(6, a2, sizeof a2);
        EXPECT_EQ(n1, n2);
        EXPECT_EQ(l1, l2);
        EXPECT_TRUE(f1 == f2 || (std::isnan(f1) && std::isnan(f2)));
        EXPECT_EQ(e1, e2);
        EXPECT_STREQ(d1, d2);
        EXPECT_STREQ(a1, a2);
        go_bottom();
    }
}

// A record written whole is one change of the file; appended, two: its bytes,
// then the count. A record composed from the current one keeps what it was not
// given.
TEST_F(DbRecord, WrittenInOneWrite) {
    create_db("t.dtk", 6, codes6);
    open_db("t.dtk");
    db_record rec;
    rec.putN(1, 5);
    rec.putStr(6, "first");
    db_test_stop_after(1000, DB_TEST_FAIL);
    append_record(rec);
    EXPECT_EQ(db_test_changes(), 2);
    db_record next;
    next.read();
    next.putN(1, 6);
    next.putF(3, 2.5f);
    db_test_stop_after(1000, DB_TEST_FAIL);
    write_record(next);
    EXPECT_EQ(db_test_changes(), 1);
    db_test_stop_after(-1, DB_TEST_OFF);
    int16_t n;
    float f;
    char a[11];
    getN(1, &n);
    getF(3, &f);
    getStr(6, a);
    EXPECT_EQ(n, 6);
    EXPECT_EQ(f, 2.5f);
    EXPECT_STREQ(a, "first     ");
    // clear() gives blanks again for the next record of the table.
    next.clear();
    EXPECT_EQ(std::string(next.data(), (size_t)next.size()), std::string(74, ' '));
}

// blank: only blanks and zero bytes, a field no value was ever written to.
TEST_F(DbRecord, BlankFields) {
    create_db("t.dtk", 6, codes6);
    std::string head = slurp("t.dtk");
    head.replace(0, 5, "    1");
    spit("t.dtk", head + "     0" + std::string(11, '\0') + std::string(57, ' '));
    open_db("t.dtk");
    db_record rec;
    rec.read();
    EXPECT_FALSE(rec.blank(1)) << "0 written";
    for (int16_t f = 2; f <= 6; f++) EXPECT_TRUE(rec.blank(f)) << f;
    rec.putStr(6, "");
    EXPECT_TRUE(rec.blank(6));
    rec.putL(2, 0);
    EXPECT_FALSE(rec.blank(2));
}

}  // namespace
