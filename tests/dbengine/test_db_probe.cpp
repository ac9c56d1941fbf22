// probe_db: a record file looked at against the fields it should have, with no
// question, no write and no end of the program, whatever the file holds.
#include "db_test_util.h"

namespace {

class DbProbe : public DbTest {};

const char* codes3[3] = {"D   ", "N   ", "A10 "};
const std::string head3 = "    2   26    3D       0N      10A10    16";
std::string rec(char c) { return std::string(26, c); }

TEST_F(DbProbe, ReasonsAndNothingWritten) {
    std::string good = head3 + rec('a') + rec('b');
    std::filesystem::create_directory("dir.dtk");
    struct pc {
        const char* what;
        std::string bytes;   // the file t.dtk ("-" none)
        const char* path;
        db_probe_result want;
    } cases[] = {
        {"sound", good, "t.dtk", DB_SOUND},
        {"sound, another case of the name", good, "T.DTK", DB_SOUND},
        {"count left-aligned", "2    " + good.substr(5), "t.dtk", DB_SOUND},
        {"an append cut short before its count", good + rec('c'), "t.dtk", DB_SOUND},
        {"missing", "-", "t.dtk", DB_MISSING},
        {"missing directory", "-", "no/t.dtk", DB_MISSING},
        {"a directory", "-", "dir.dtk", DB_UNREADABLE},
        {"empty", "", "t.dtk", DB_DAMAGED_HEADER},
        {"cut inside the descriptors", good.substr(0, 30), "t.dtk", DB_DAMAGED_HEADER},
        {"unknown code", "    2   26    3D       0X      10A10    16" + rec('a') + rec('b'), "t.dtk", DB_DAMAGED_HEADER},
        {"cut in half", good.substr(0, 42 + 26), "t.dtk", DB_SIZE_DIFFERS},
        {"more than one record too many", good + rec('c') + "x", "t.dtk", DB_SIZE_DIFFERS},
        {"other fields", "    2   26    4D       0N      10A5     16A5     21" + rec('a') + rec('b'), "t.dtk",
         DB_LAYOUT_DIFFERS},
        {"fewer fields", "    0   16    2D       0N      10", "t.dtk", DB_LAYOUT_DIFFERS},
    };
    for (const pc& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("t.dtk");
        if (c.bytes != "-") spit("t.dtk", c.bytes);
        spit("t.dtk.tmp", "left by a stop");
        db_ui_log_clear();
        EXPECT_EQ(probe_db(c.path, 3, codes3), c.want);
        EXPECT_EQ(db_ui_log_count(), 0) << "nothing asked or told";
        EXPECT_EQ(free_area(), 0);
        if (c.bytes != "-") {
            EXPECT_EQ(slurp("t.dtk"), c.bytes);
        }
        EXPECT_TRUE(std::filesystem::exists("t.dtk.tmp"));
    }
}

// A table open in an area is probed as its file stands, and the area goes on.
TEST_F(DbProbe, AnOpenTable) {
    create_db("t.dtk", 3, codes3);
    select_area(4);
    open_db("t.dtk");
    append_blank();
    putStr(3, "abc");
    EXPECT_EQ(probe_db("t.dtk", 3, codes3), DB_SOUND);
    EXPECT_EQ(rec_count(), 1);
    char b[11];
    getStr(3, b);
    EXPECT_STREQ(b, "abc       ");
}

}  // namespace
