// The reference book of spectral lines: its substitution, the sections made on
// demand with their index, the viewer's paging, and the section editor whose
// inserts and deletes leave the other sections as they were.
#include <filesystem>

#include "e2e.h"
#include "fixture.h"
#include "setup/sprav.h"

namespace {

constexpr int16_t AL = 1, CU = 14, BORON = 4;

// A record of 78 bytes: the text, blank-padded.
std::string rec(const std::string& text) {
    std::string r = text;
    r.resize(SPRAV_RECORD, ' ');
    return r;
}
std::string header(const char* key6) { return rec("<" + std::string(key6, 6) + ">"); }
std::string stored(std::string plain) {
    sprav_encode(plain.data(), (int)plain.size());
    return plain;
}
std::string index_line(const char* key6, int first) {
    char n[16];
    snprintf(n, sizeof n, " %7d\r\n", first);
    return stored(std::string(key6, 6)) + n;
}

class SpravTest : public K5Test {
protected:
    // The book lives in the start directory; the program works in the data
    // directory, to which alt_lines returns.
    void SetUp() override {
        K5Test::SetUp();
        start_ = dir_;
    }
    void begin(const std::string& script) {
        start(true, script);
        data_dir();
        data_ = dir_;
        dir_ = start_;
    }
    void lines_of(int16_t element) {
        param[P_ELEMENT] = element;
        alt_lines();
        char here[4096];
        EXPECT_STREQ(getcwd(here, sizeof here), data_.c_str()) << "back in the data directory";
    }
    // The records of sprav.dat as text.
    std::vector<std::string> records() {
        std::string bytes = read_file("sprav.dat");
        sprav_decode(bytes.data(), (int)bytes.size());
        std::vector<std::string> out;
        for (size_t at = 0; at + SPRAV_RECORD <= bytes.size(); at += SPRAV_RECORD)
            out.push_back(bytes.substr(at, SPRAV_RECORD));
        return out;
    }
    void write_book(const std::vector<std::string>& recs) {
        std::string bytes;
        for (const std::string& r : recs) bytes += r;
        sprav_encode(bytes.data(), (int)bytes.size());
        write_file("sprav.dat", bytes);
    }
    std::string start_, data_;
};

// A dump after a key could be taken before the key's action: Up at the top of
// a section changes nothing and lets the screen settle first.
const char settle[] = "key Up\nwait 200\n";

}  // namespace

TEST_F(SpravTest, SubstitutionIsOneToOneAboveTheControlBytes) {
    bool seen[256] = {};
    for (int c = 0; c < 256; c++) {
        uint8_t s = sprav_code((uint8_t)c);
        EXPECT_EQ(sprav_plain(s), c);
        if (c < 32) {
            EXPECT_EQ(s, c);
        } else {
            EXPECT_GE(s, 32);
        }
        EXPECT_FALSE(seen[s]);
        seen[s] = true;
    }
    int changed = 0;
    for (int c = 32; c < 256; c++) changed += sprav_code((uint8_t)c) != c;
    EXPECT_GT(changed, 200) << "the text does not stand in clear";
    char key[6];
    sprav_key(BORON, key);
    EXPECT_EQ(std::string(key, 6), "3 B   ");
    sprav_key(AL, key);
    EXPECT_EQ(std::string(key, 6), "3Al   ");
}

TEST_F(SpravTest, SectionsAreMadeOnDemandWithTheirIndex) {
    begin(std::string(settle) + "dump al.txt\nkey Esc\n" + settle + "dump cu.txt\nkey Esc\n");
    lines_of(AL);
    lines_of(CU);
    std::vector<std::string> r = records();
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(r[0], header("3Al   "));
    EXPECT_EQ(r[4], header("3Cu   "));
    EXPECT_EQ(r[1], r[5]);
    EXPECT_EQ(r[1], rec("  Длина     Рекомендуемая    Относительная     Относительная"));
    EXPECT_EQ(r[3].substr(0, 2), " ─");
    EXPECT_EQ(read_file("sprav.ind"), index_line("3Al   ", 1) + index_line("3Cu   ", 5));

    std::string al = read_file("al.txt");
    EXPECT_NE(row_of(al, 2).find(u8s("АЛЬТЕРНАТИВНЫЕ СПЕКТРАЛЬНЫЕ ЛИНИИ ПО ЭЛЕМЕНТУ Al")), std::string::npos) << al;
    EXPECT_NE(row_of(al, 4).find(u8s("Длина     Рекомендуемая")), std::string::npos) << al;
    EXPECT_NE(row_of(al, 5).find(u8s("волны,нм   ширина щели,мм")), std::string::npos) << al;
    EXPECT_NE(row_of(al, 24).find(u8s("PgDn-следующий лист")), std::string::npos) << al;
    EXPECT_NE(row_of(read_file("cu.txt"), 2).find(u8s("ЭЛЕМЕНТУ Cu")), std::string::npos);

    // A missing index is rebuilt to the same bytes.
    std::string index = read_file("sprav.ind");
    std::filesystem::remove(path("sprav.ind"));
    ASSERT_EQ(chdir(start_.c_str()), 0);
    sprav_index();
    EXPECT_EQ(read_file("sprav.ind"), index);
}

TEST_F(SpravTest, InsertAndDeleteKeepTheOtherSection) {
    write_book({header("3Al   "), rec("Al 1"), rec("Al 2"), header("3Cu   "), rec("Cu 1"), rec("Cu 2"), rec("Cu 3")});
    std::vector<std::string> first = records();
    std::vector<std::string> cu(first.begin() + 3, first.end());
    // Typing on the line after the last makes a new line; F2 opens a blank line
    // at the cursor.
    begin("key F2\nkey Down\nkey Down\ntext Al 309.3\nkey Up\nkey F2\nkey Home\ntext new\nkey Esc\n" + std::string(settle) +
          "dump after.txt\nkey Esc\n");
    lines_of(AL);
    std::vector<std::string> r = records();
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[1], rec("Al 1"));
    EXPECT_EQ(r[2], rec("new"));
    EXPECT_EQ(r[3], rec("Al 2"));
    EXPECT_EQ(r[4], rec("Al 309.3"));
    EXPECT_EQ(std::vector<std::string>(r.begin() + 5, r.end()), cu) << "the next section moved on, whole";
    EXPECT_FALSE(std::filesystem::exists(path("sprav.ind"))) << "deleted after the edit";
    EXPECT_NE(row_of(read_file("after.txt"), 7).find("Al 309.3"), std::string::npos) << read_file("after.txt");

    // The index is rebuilt at the next opening, pointing to the moved section;
    // deleting the two new lines gives the first book back byte for byte.
    TearDown();
    SetUp();
    write_book({header("3Al   "), rec("Al 1"), rec("new"), rec("Al 2"), rec("Al 309.3"), header("3Cu   "),
                rec("Cu 1"), rec("Cu 2"), rec("Cu 3")});
    begin(std::string(settle) + "key Esc\n" + "key F2\nkey Down\nkey F3\nkey Down\nkey Enter\nkey Down\nkey F3\nkey Down\n"
          "key Enter\nkey Esc\nkey Esc\n");
    lines_of(CU);
    EXPECT_EQ(read_file("sprav.ind"), index_line("3Al   ", 1) + index_line("3Cu   ", 6));
    lines_of(AL);
    r = records();
    ASSERT_EQ(r.size(), 7u);
    EXPECT_EQ(r[1], rec("Al 1"));
    EXPECT_EQ(r[2], rec("Al 2"));
    EXPECT_EQ(std::vector<std::string>(r.begin() + 3, r.end()), cu);
    EXPECT_EQ(std::filesystem::file_size(path("sprav.dat")), 7u * SPRAV_RECORD);
}

TEST_F(SpravTest, EditingKeysWithinALine) {
    write_book({header("3Al   "), rec("abcdef")});
    // Del at column 2, Backspace at column 4, insert mode before column 1, End
    // and a character on column 78.
    begin("key F2\nkey Right\nkey Del\nkey Right\nkey Right\nkey Backspace\nkey Home\nkey Ins\ntext X\nkey End\n"
          "text Z\nkey Esc\nkey Esc\n");
    lines_of(AL);
    std::vector<std::string> r = records();
    ASSERT_EQ(r.size(), 2u) << "the cursor moved on to the line after the last; no record without text";
    std::string want = rec("Xacef");
    want[77] = 'Z';
    EXPECT_EQ(r[1], want);
}

TEST_F(SpravTest, ViewerPagesWithinTheSection) {
    std::vector<std::string> book = {header("3Al   ")};
    for (int i = 1; i <= 25; i++) book.push_back(rec("Al line " + std::to_string(i)));
    book.push_back(header("3Cu   "));
    book.push_back(rec("Cu line"));
    write_book(book);
    begin(std::string(settle) + "dump p1.txt\nkey PgDn\nwait 300\ndump p2.txt\nkey Down\nkey PgDn\nwait 300\n"
          "dump p3.txt\nkey PgUp\nkey Down\nwait 300\ndump p4.txt\nkey Esc\n");
    lines_of(AL);
    EXPECT_NE(row_of(read_file("p1.txt"), 4).find("Al line 1 "), std::string::npos);
    EXPECT_NE(row_of(read_file("p1.txt"), 22).find("Al line 19"), std::string::npos);
    std::string p2 = read_file("p2.txt");
    EXPECT_NE(row_of(p2, 4).find("Al line 20"), std::string::npos) << p2;
    EXPECT_NE(row_of(p2, 9).find("Al line 25"), std::string::npos) << p2;
    EXPECT_EQ(row_of(p2, 10).find("Cu"), std::string::npos) << "the page ends before the next section";
    EXPECT_EQ(read_file("p3.txt"), p2) << "a short page moves no further";
    std::string p4 = read_file("p4.txt");
    EXPECT_NE(row_of(p4, 4).find("Al line 2 "), std::string::npos) << p4;
}

TEST_F(SpravTest, StaleIndexAndDamagedTail) {
    // The index names Cu's place for Al, and the file ends in half a record:
    // Al is found in the book itself, the index rebuilt, the tail kept.
    write_book({header("3Al   "), rec("Al 1"), header("3Cu   "), rec("Cu 1")});
    std::string tail = "half";
    write_file("sprav.dat", read_file("sprav.dat") + tail);
    write_file("sprav.ind", index_line("3Al   ", 3) + index_line("3Cu   ", 3));
    begin(std::string(settle) + "dump al.txt\nkey F2\ntext B\nkey Esc\nkey Esc\n");
    lines_of(AL);
    EXPECT_NE(row_of(read_file("al.txt"), 4).find("Al 1"), std::string::npos) << read_file("al.txt");
    std::vector<std::string> r = records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[1], rec("Bl 1"));
    EXPECT_EQ(r[3], rec("Cu 1"));
    std::string bytes = read_file("sprav.dat");
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
}

TEST_F(SpravTest, FailedWriteLeavesTheBookAsItWas) {
    // A full disk (the file size limit stands in for it): the insert does not
    // reach the file, and nothing is doubled or lost there.
    std::vector<std::string> book = {header("3Al   ")};
    for (int i = 0; i < 40; i++) book.push_back(rec("Al " + std::to_string(i)));
    book.push_back(header("3Cu   "));
    book.push_back(rec("Cu 1"));
    write_book(book);
    std::string before = read_file("sprav.dat");
    begin("key F2\nkey F2\nkey Esc\n" + std::string(settle) + "dump after.txt\nkey Esc\n");
    {
        korvan_test::file_size_limit full((rlim_t)before.size() - 100);
        lines_of(AL);
    }
    EXPECT_EQ(read_file("sprav.dat"), before);
    // The viewer shows what the file holds.
    EXPECT_NE(row_of(read_file("after.txt"), 4).find("Al 0"), std::string::npos) << read_file("after.txt");
    int temps = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_)) temps += e.path().filename().string()[0] == '.';
    EXPECT_EQ(temps, 0);
}

TEST_F(SpravTest, NoElementOpensNothing) {
    begin("");
    lines_of(NO_ELEMENT);
    EXPECT_FALSE(std::filesystem::exists(path("sprav.dat")));
    EXPECT_FALSE(std::filesystem::exists(path("sprav.ind")));
}

TEST_F(SpravTest, EditorClicks) {
    // A click below the page stops on the line after the last; the Esc label
    // ends the editor.
    write_book({header("3Al   "), rec("Al 1"), rec("Al 2")});
    auto click = [](int col, int row) {
        std::string at = std::to_string((col - 1) * 8 + 4) + " " + std::to_string((row - 1) * 14 + 7);
        return "mouse " + at + " 1\nwait 300\nmouse " + at + " 0\nwait 300\n";
    };
    begin("key F2\nwait 300\n" + click(5, 15) + "text x\n" + click(44, 24) + "key Esc\n");
    lines_of(AL);
    std::vector<std::string> r = records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[3], rec("   x"));
}
