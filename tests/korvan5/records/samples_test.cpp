// The sample information editors: a record typed on the empty line, names on
// continuation lines, insert, delete and empty, read back from the tables.
#include "fixture.h"
#include "records/samples.h"

namespace {

class SamplesTest : public K5Test {
protected:
    // Every record of a table as text: fields joined by '|'.
    std::vector<std::string> records(const char* table, const char* kinds) {
        int16_t caller = current_area();
        select_area(9);
        open_db(table);
        std::vector<std::string> out;
        for (go_top(); !eof(); skip(1)) {
            std::string r;
            for (int f = 1; kinds[f - 1]; f++) {
                if (f > 1) r += "|";
                char b[32];
                if (kinds[f - 1] == 'A') {
                    getStr((int16_t)f, b, sizeof b);
                    r += cp866_to_utf8(b);
                } else if (kinds[f - 1] == 'N') {
                    int16_t v;
                    getN((int16_t)f, &v);
                    r += std::to_string(v);
                } else {
                    float v;
                    getF((int16_t)f, &v);
                    snprintf(b, sizeof b, "%.4f", (double)v);
                    r += b;
                }
            }
            out.push_back(r);
        }
        close_db();
        select_area(caller);
        return out;
    }
};

TEST_F(SamplesTest, TypingOnTheEmptyLineAddsADrySample) {
    // On the empty table the first character starts the code of a new record.
    start(true, "text A1\nkey Enter\nkey Right\ntext 25\nkey Enter\nkey Right\ntext 0.5\nkey Enter\nkey Esc\n");
    data_dir();
    select_area(2);
    edit_navecka();
    EXPECT_EQ(current_area(), 2);
    EXPECT_EQ(records("navecka.dtk", "ANFN"), (std::vector<std::string>{"A1        |25|0.5000|0"}));
}

TEST_F(SamplesTest, ANameGoesOnContinuationLines) {
    // After a name line the cursor is on the next row: a long name is typed line
    // by line; the code of a continuation line stays blank.
    start(true, u8s("text S1\nkey Enter\nkey Right\ntext Вода речная\nkey Enter\ntext из колодца N3\nkey Down\n"
                    "key Esc\n"));
    data_dir();
    select_area(2);
    edit_shifr();
    EXPECT_EQ(records("shifr.dtk", "AA"),
              (std::vector<std::string>{u8s("S1        |Вода речная        "), u8s("          |из колодца N3      ")}));
}

TEST_F(SamplesTest, InsertDeleteAndEmptyAnAirTable) {
    data_dir();
    select_area(9);
    open_db("vozd.dtk");
    for (int i = 1; i <= 3; i++) {
        append_blank();
        char code[11];
        snprintf(code, sizeof code, "V%-9d", i);
        putStr(VOZD_CODE, code, 11);
        for (int16_t f = 2; f <= 7; f++) putN(f, (int16_t)(10 * i + f));
        putN(VOZD_MARK, 0);
    }
    close_db();
    // F3 on row 3 inserts an empty record before the third; F2 on row 1 deletes
    // the first (Да is the second button).
    start(true, "key Down\nkey Down\nkey F3\nkey Up\nkey Up\nkey F2\nkey Down\nkey Enter\nkey Esc\n");
    select_area(2);
    edit_vozd();
    EXPECT_EQ(records("vozd.dtk", "ANNNNNNN"),
              (std::vector<std::string>{"V2        |22|23|24|25|26|27|0", "          |-10|-10|-10|-10|-10|-10|0",
                                        "V3        |32|33|34|35|36|37|0"}));
    // The fifth column is field 5, the temperature at the start of sampling.
    restart("key Right\nkey Right\nkey Right\nkey Right\ntext -15\nkey Enter\nkey Esc\n");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    select_area(2);
    edit_vozd();
    EXPECT_EQ(records("vozd.dtk", "ANNNNNNN")[0], "V2        |22|23|24|-15|26|27|0");
    // F4 after its question empties the table.
    restart("key F4\nkey Down\nkey Enter\nkey Esc\n");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    select_area(2);
    edit_vozd();
    EXPECT_TRUE(records("vozd.dtk", "ANNNNNNN").empty());
}

}  // namespace
