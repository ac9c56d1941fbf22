// The protocol templates: how a file is read into the editor's lines and
// written back, and the editor by keys.
#include <filesystem>

#include "fixture.h"
#include "records/template.h"

namespace {

class TemplateTest : public K5Test {
protected:
    char lines[TEMPLATE_LINES][TEMPLATE_WIDTH + 1];
    std::string line(int n) { return std::string(lines[n - 1]); }
    static std::string padded(const std::string& s) { return s + std::string(TEMPLATE_WIDTH - s.size(), ' '); }
};

TEST_F(TemplateTest, ALoadSaveCycleKeepsTheFileByteForByte) {
    start(false);
    std::string full(80, 'X');
    std::string file = "ЛАБОРАТОРИЯ ^\r\n" + full + "\r\n\r\n@ results\r\n";
    write_file("forma.dat", u8s("") + file);
    ASSERT_TRUE(load_template(path("forma.dat").c_str(), lines));
    EXPECT_EQ(line(2), full);
    EXPECT_EQ(line(3), padded("")) << "a full line keeps its own line end";
    EXPECT_EQ(line(4), padded("@ results"));
    ASSERT_TRUE(save_template(path("forma.dat").c_str(), lines));
    EXPECT_EQ(read_file("forma.dat"), file);
}

TEST_F(TemplateTest, LongLinesControlCharactersAndTheLineLimit) {
    start(false);
    std::string file = std::string(100, 'a') + "\n" + "tab\there\n";
    for (int i = 0; i < 30; i++) file += "line " + std::to_string(i + 3) + "\n";
    write_file("forma1.dat", file);
    ASSERT_TRUE(load_template(path("forma1.dat").c_str(), lines));
    EXPECT_EQ(line(1), std::string(80, 'a'));
    EXPECT_EQ(line(2), padded(std::string(20, 'a')));
    EXPECT_EQ(line(3), padded("tab here"));
    EXPECT_EQ(line(23), padded("line 22")) << "only 23 lines are kept";
    // Lines 1 and 3 hold text: three lines, the second empty.
    for (auto& l : lines) memset(l, ' ', TEMPLATE_WIDTH);
    lines[0][0] = 'A';
    lines[2][4] = 'C';
    ASSERT_TRUE(save_template(path("forma1.dat").c_str(), lines));
    EXPECT_EQ(read_file("forma1.dat"), "A\r\n\r\n    C\r\n");
    for (auto& l : lines) memset(l, ' ', TEMPLATE_WIDTH);
    ASSERT_TRUE(save_template(path("forma1.dat").c_str(), lines));
    EXPECT_EQ(read_file("forma1.dat"), "") << "no text: an empty file";
}

TEST_F(TemplateTest, EditingByKeys) {
    write_file("forma.dat", "head\r\nfoot\r\n");
    // Line 1: F3 puts '@' over 'h'; "x" overwrites 'e'. Ins, then "yz" is
    // inserted at column 3. Line 2: End, Right, F2 types '^' after "foot",
    // Enter at column 2 of line 2 splits it. Esc, and Да saves.
    start(true,
          "key F3\ntext x\nkey Ins\ntext yz\nkey Down\nkey End\nkey Right\nkey F2\nkey Home\nkey Right\nkey Enter\n"
          "key Esc\nkey Down\nkey Enter\n");
    forma_edit(1);
    EXPECT_EQ(read_file("forma.dat"), "@xyzad\r\nf\r\noot^\r\n");
}

TEST_F(TemplateTest, LeavingWithoutAChangeAsksNothing) {
    write_file("forma.dat", "head   \r\n");
    start(true, "key Down\nkey Right\nkey Esc\nkey a\n");
    forma_edit(1);
    EXPECT_EQ(read_file("forma.dat"), "head   \r\n") << "untouched, trailing blanks and all";
    EXPECT_EQ(bios_key_read() & 0xFF, 'a') << "no question took a key";
    // A change answered "Нет" leaves the file as it was too.
    restart("text q\nkey Esc\nkey Enter\n");
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    forma_edit(1);
    EXPECT_EQ(read_file("forma.dat"), "head   \r\n");
}

}  // namespace
