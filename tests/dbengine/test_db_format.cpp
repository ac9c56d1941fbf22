// Bytes on disk: new files, the work-table catalogue, appended records, the stored
// text of every field type and how field bytes read back.
#include <cmath>
#include <cstring>

#include "db_test_util.h"

namespace {

// Checks table files byte for byte against the expected text, then writes raw field bytes into
// files to see how they read back. A table is a 15-byte header (record count, record length and
// field count, five characters each), nine bytes per field (four of code, five of offset), then
// fixed-length records with no separators. Tests close the table before they read record bytes
// back with slurp. The explicit length taken by s keeps the zero bytes that pad short values;
// building a string from the bare literal would stop at the first of them.
std::string s(const char* p, size_t n) { return std::string(p, n); }

class DbFormat : public DbTest {};

// Offsets are running sums of the field widths: D takes 10 bytes, N 6 and A10 10, so the fields
// start at 0, 10 and 16 and the record is 26 long.
TEST_F(DbFormat, CreateWritesHeaderAndDescriptors) {
    const char* codes[3] = {"D   ", "N   ", "A10 "};
    create_db("t.dtk", 3, codes);
    EXPECT_EQ(slurp("t.dtk"), "    0   26    3D       0N      10A10    16");

    create_db("baza.dtk", 8, baza_codes);
    EXPECT_EQ(slurp("baza.dtk"),
              "    0   80    8D       0N      10A10    16F      26F      40N      54F      60N      74");
}

// The 500 old bytes must vanish completely: one N field leaves a file of 15 + 9 = 24 bytes. The
// temporary file must not stay behind either.
TEST_F(DbFormat, CreateEmptiesAnExistingFile) {
    spit("t.dtk", std::string(500, 'x'));
    const char* codes[1] = {"N   "};
    create_db("t.dtk", 1, codes);
    EXPECT_EQ(slurp("t.dtk"), "    0    6    1N       0");
    EXPECT_FALSE(std::filesystem::exists("t.dtk.tmp"));
}

// The fourteen work tables: field codes as KORVAN5 lists them, and the record
// length the catalogue gives as a check.
struct table_def {
    const char* name;
    std::vector<std::string> codes;
    // Written out by hand rather than summed from the codes, so it checks both the engine and the
    // code list.
    int length;
};

std::vector<std::string> rep(int n, const char* c) { return std::vector<std::string>((size_t)n, c); }
// Joins the parts in the order given, which matters because field order decides the offsets.
std::vector<std::string> cat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> v;
    for (auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

// The lengths can be checked by hand: grafic.dtk has 4 N fields and 277 F fields, 4 * 6 + 277 * 14
// = 3902.
std::vector<table_def> catalogue() {
    return {
        {"grafic.dtk", cat({rep(4, "N   "), rep(277, "F   ")}), 3902},
        {"tabl.dtk", {"A10 ", "N   ", "N   ", "F   ", "F   ", "F   ", "N   ", "N   ", "F   ", "N   ", "N   ", "N   "}, 108},
        {"graf.dtk", cat({rep(1, "N   "), rep(18, "F   ")}), 258},
        {"korr.dtk", {"F   ", "F   "}, 28},
        {"baza.dtk", {"D   ", "N   ", "A10 ", "F   ", "F   ", "N   ", "F   ", "N   "}, 80},
        {"metodika.dtk", {"A40 ", "L   "}, 51},
        {"atom_tbl.dtk", {"A40 ", "L   "}, 51},
        {"navecka.dtk", {"A10 ", "N   ", "F   ", "N   "}, 36},
        {"shifr.dtk", {"A10 ", "A19 "}, 29},
        {"vozd.dtk", cat({rep(1, "A10 "), rep(7, "N   ")}), 52},
        {"atomizat.dtk", rep(7, "N   "), 42},
        {"uslov.dtk", {"N   ", "N   ", "N   ", "N   ", "F   ", "F   ", "N   ", "N   ", "N   ", "N   ", "N   "}, 82},
        {"param.dtk", cat({rep(15, "N   "), rep(1, "F   ")}), 104},
        {"protoc.dtk", cat({{"A40 ", "L   ", "N   ", "A29 ", "N   ", "N   "}, rep(70, "F   "), rep(70, "N   ")}), 1498},
    };
}

TEST_F(DbFormat, WorkTableCatalogue) {
    for (const table_def& t : catalogue()) {
        SCOPED_TRACE(t.name);
        std::vector<const char*> codes;
        for (auto& c : t.codes) codes.push_back(c.c_str());
        int n = (int)codes.size();
        create_db(t.name, (int16_t)n, codes.data());
        std::string b = slurp(t.name);
        // Asserted before the descriptors are cut out below, since substr throws when it starts
        // past the end of the string.
        ASSERT_EQ(b.size(), (size_t)(15 + 9 * n));
        char head[16];
        std::snprintf(head, sizeof head, "%5d%5d%5d", 0, t.length, n);
        EXPECT_EQ(b.substr(0, 15), head);
        // Offset of the current field; after the loop it has become the record length.
        int run = 0;
        for (int k = 0; k < n; k++) {
            char d[10];
            std::snprintf(d, sizeof d, "%.4s%5d", t.codes[(size_t)k].c_str(), run);
            ASSERT_EQ(b.substr(15 + 9 * (size_t)k, 9), d) << "field " << k + 1;
            char c = t.codes[(size_t)k][0];
            // Widths are 6 for N, 11 for L, 14 for F and 10 for D; an A field has its width in the
            // digits after the letter, so A40 adds 40.
            run += c == 'N' ? 6 : c == 'L' ? 11 : c == 'F' ? 14 : c == 'D' ? 10 : std::atoi(t.codes[(size_t)k].c_str() + 1);
        }
        EXPECT_EQ(run, t.length);
        // A second start only checks the file and asks nothing.
        check_db(t.name, (int16_t)n, codes.data());
        // check_db with matching codes must leave the file exactly as create_db wrote it.
        EXPECT_EQ(slurp(t.name), b);
        EXPECT_TRUE(shown().empty());
    }
}

TEST_F(DbFormat, AppendBlankWritesBlanksThenCount) {
    create_db("baza.dtk", 8, baza_codes);
    std::string head = slurp("baza.dtk");
    select_area(2);
    open_db("baza.dtk");
    append_blank();
    append_blank();
    close_db();
    std::string b = slurp("baza.dtk");
    EXPECT_EQ(b.substr(0, 5), "    2");
    // The header of eight fields is 15 + 72 = 87 bytes. Only the first five, the record count, may
    // change on an append.
    EXPECT_EQ(b.substr(5, 82), head.substr(5));
    // Two records of 80 blanks each; an appended record gets no default values in its fields.
    EXPECT_EQ(b.substr(87), std::string(160, ' '));
}

// One table: a field code, a put, the bytes it must leave in the field, and what a
// get reads back from them.
struct put_case {
    const char* code;
    std::function<void()> put;
    // Its length is also the field's width, which the test uses to work out the file size.
    std::string bytes;
    std::function<void()> check;
};

TEST_F(DbFormat, PutWritesFieldText) {
    // These helpers return a check for one expected value. The variable starts at 99, which no
    // case expects, so a get that leaves it untouched fails.
    auto getn = [](int16_t want) { return [want] { int16_t v = 99; getN(1, &v); EXPECT_EQ(v, want); }; };
    auto getl = [](int32_t want) { return [want] { int32_t v = 99; getL(1, &v); EXPECT_EQ(v, want); }; };
    auto getf = [](float want) { return [want] { float v = 99; getF(1, &v); EXPECT_EQ(v, want); }; };
    auto gete = [](double want) { return [want] { double v = 99; getE(1, &v); EXPECT_EQ(v, want); }; };
    // Numbers in N and L fields are right-aligned with blanks. F and E text starts at the left and
    // a spare byte is zero: 1.5 as F takes 13 of 14 bytes, while the minus sign of -1.5 fills the
    // last one. Short text is padded with zeros on disk but read back with blanks, and text that
    // is too long is cut at the field width.
    std::vector<put_case> cases = {
        {"N   ", [] { putN(1, -32768); }, "-32768", getn(-32768)},
        {"N   ", [] { putN(1, 7); }, "     7", getn(7)},
        {"N   ", [] { putN(1, 32767); }, " 32767", getn(32767)},
        {"L   ", [] { putL(1, INT32_MIN); }, "-2147483648", getl(INT32_MIN)},
        {"L   ", [] { putL(1, INT32_MAX); }, " 2147483647", getl(INT32_MAX)},
        {"L   ", [] { putL(1, -10); }, "        -10", getl(-10)},
        {"F   ", [] { putF(1, 1.5f); }, s("1.5000000e+00\0", 14), getf(1.5f)},
        {"F   ", [] { putF(1, -1.5f); }, "-1.5000000e+00", getf(-1.5f)},
        {"F   ", [] { putF(1, -10.0f); }, "-1.0000000e+01", getf(-10.0f)},
        {"F   ", [] { putF(1, 1e-45f); }, s("1.4012985e-45\0", 14), getf(1e-45f)},
        {"F   ", [] { putF(1, 3.4e38f); }, s("3.4000000e+38\0", 14), getf(3.4e38f)},
        {"F   ", [] { putF(1, -0.0f); }, "-0.0000000e+00", getf(0.0f)},
        {"F   ", [] { putF(1, NAN); }, s("       nan\0\0\0\0", 14),
         [] { float v = 0; getF(1, &v); EXPECT_TRUE(std::isnan(v)); }},
        {"E   ", [] { putE(1, 1.5); }, s("1.5000000000000000e+00\0", 23), gete(1.5)},
        {"E   ", [] { putE(1, -1.5); }, "-1.5000000000000000e+00", gete(-1.5)},
        {"E   ", [] { putE(1, 0.1); }, s("1.0000000000000001e-01\0", 23), gete(0.1)},
        {"E   ", [] { putE(1, 1e100); }, "1.0000000000000000e+100", gete(1e100)},
        // 24 characters in the old form: written with one digit less.
        {"E   ", [] { putE(1, -1e-100); }, "-1.000000000000000e-100", gete(-1e-100)},
        {"D   ", [] { putStr(1, "05.03.1998"); }, "05.03.1998",
         [] { char b[11]; getStr(1, b); EXPECT_STREQ(b, "05.03.1998"); }},
        {"A10 ", [] { putStr(1, "ab"); }, s("ab\0\0\0\0\0\0\0\0", 10),
         [] { char b[11]; getStr(1, b); EXPECT_STREQ(b, "ab        "); }},
        {"A10 ", [] { putStr(1, "0123456789abc"); }, "0123456789",
         [] { char b[11]; getStr(1, b); EXPECT_STREQ(b, "0123456789"); }},
        // A small buffer gets what fits, never more.
        {"A10 ", [] { putStr(1, "Шифр 12345"); }, "Шифр 12345",
         [] { char b[5] = "zzzz"; getStr(1, b, sizeof b); EXPECT_STREQ(b, "Шифр"); }},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE("case " + std::to_string(i));
        const put_case& c = cases[i];
        // The field under test comes first and an N field follows directly, so a put that writes
        // too far would damage the 5 stored there.
        const char* codes[2] = {c.code, "N   "};
        create_db("t.dtk", 2, codes);
        open_db("t.dtk");
        append_blank();
        putN(2, 5);   // the neighbour field stays as written
        c.put();
        c.check();
        close_db();
        std::string b = slurp("t.dtk");
        size_t w = c.bytes.size();
        // 33 bytes of header for two fields, w for the tested field and 6 for its neighbour.
        ASSERT_EQ(b.size(), 33 + w + 6);
        EXPECT_EQ(b.substr(33), c.bytes + "     5");
    }
}

// Field bytes as found in a file, and what the get of their type reads.
TEST_F(DbFormat, FieldBytesReadBack) {
    struct rb {
        const char* code;
        std::string bytes;
        // A double holds the int16, int32, float and double results of these cases exactly, so one
        // member serves all four types.
        double want;
    };
    // Parsing stops at the first character that does not belong to the number, and a field of
    // blanks or zeros reads as 0. Values too large wrap: 999999 - 15 * 65536 = 16959 for N, and
    // 99999999999 - 23 * 4294967296 = 1215752191 for L.
    std::vector<rb> cases = {
        {"N   ", "      ", 0},
        {"N   ", std::string(6, '\0'), 0},
        {"N   ", "999999", 16959},   // wraps like the 16-bit integer of the old machine
        {"N   ", "  12ab", 12},
        {"N   ", "-00007", -7},
        {"L   ", "           ", 0},
        {"L   ", "99999999999", 1215752191},
        {"F   ", std::string(14, ' '), 0},
        {"F   ", std::string(14, '\0'), 0},
        {"F   ", " 1.25e+01xyz  ", 12.5},
        {"F   ", "1,5           ", 1},   // the decimal point only
        {"E   ", std::string(23, ' '), 0},
        {"E   ", s("2.5000000000000000e-01\0", 23), 0.25},
    };
    for (size_t i = 0; i < cases.size(); i++) {
        SCOPED_TRACE("case " + std::to_string(i));
        const rb& c = cases[i];
        const char* codes[1] = {c.code};
        create_db("t.dtk", 1, codes);
        std::string b = slurp("t.dtk");
        // The count must be raised by hand, because the record is added to the file behind the
        // engine's back; with a count of 0 the table would be empty.
        b.replace(0, 5, "    1");
        spit("t.dtk", b + c.bytes);
        open_db("t.dtk");
        // No case expects -1, so a code that matches none of the four branches fails.
        double got = -1;
        if (c.code[0] == 'N') { int16_t v; getN(1, &v); got = v; }
        if (c.code[0] == 'L') { int32_t v; getL(1, &v); got = v; }
        if (c.code[0] == 'F') { float v; getF(1, &v); got = v; }
        if (c.code[0] == 'E') { double v; getE(1, &v); got = v; }
        EXPECT_EQ(got, c.want);
        close_db();
    }
    // Zero bytes in a text field read as blanks.
    const char* codes[1] = {"A10 "};
    // Creating the table again drops the record left by the last case of the loop.
    create_db("t.dtk", 1, codes);
    std::string b = slurp("t.dtk");
    b.replace(0, 5, "    1");
    spit("t.dtk", b + s("ab\0\0\0\0\0\0\0\0", 10));
    open_db("t.dtk");
    char v[11];
    getStr(1, v);
    EXPECT_STREQ(v, "ab        ");
}

TEST_F(DbFormat, FreshBlankRecordReadsAsZeroAndBlanks) {
    create_db("baza.dtk", 8, baza_codes);
    open_db("baza.dtk");
    append_blank();
    char d[11], code[11];
    // Values other than zero, so the test proves that the gets store a 0 for a blank field.
    int16_t el = 9, mark = 9;
    float x = 9;
    getStr(1, d);
    getN(2, &el);
    getStr(3, code);
    getF(4, &x);
    getN(8, &mark);
    EXPECT_STREQ(d, "          ");
    EXPECT_STREQ(code, "          ");
    EXPECT_EQ(el, 0);
    EXPECT_EQ(mark, 0);
    EXPECT_EQ(x, 0.0f);
}

}  // namespace
