// The text viewer: pages, scrolling and the sideways shift over a file, read
// back from the screen dumps the key script takes at each wait for a key.
#include <fstream>
#include <sstream>

#include "fixture.h"
#include "records/viewer.h"

namespace {

class ViewerTest : public K5Test {
protected:
    // The number at the start of text row r (screen row r + 1) of a dump, -1 none.
    static int line_number(const std::string& dump, int r) {
        std::string row = row_of(dump, r + 1);
        size_t at = row.find("line ");
        return at == std::string::npos ? -1 : atoi(row.c_str() + at + 5);
    }
};

TEST_F(ViewerTest, PagesOfAHundredLines) {
    std::ostringstream text;
    for (int i = 1; i <= 100; i++) text << "line " << i << "\r\n";
    write_file("report.txt", text.str());
    // At 640 x 350 the viewer has 43 rows: the title, 41 text rows, the key hints.
    start(true, "wait 1\ndump p1.txt\nkey PgDn\nwait 1\ndump p2.txt\nkey PgDn\nwait 1\ndump p3.txt\nkey PgDn\nwait 1\ndump p4.txt\n"
                "key PgUp\nwait 1\ndump p5.txt\nkey Up\nwait 1\ndump p6.txt\nkey Down\nwait 1\ndump p7.txt\nkey Esc\n");
    // Each dump waits for the next poll of the keys: the screen is drawn whole.
    int16_t cell_height = char_h;
    view_file(path("report.txt").c_str(), "Отчет");
    EXPECT_EQ(char_h, cell_height) << "the cell height comes back";
    // The first line of each page: PgDn twice, a third PgDn on the last page
    // changes nothing, PgUp goes back a full page from there (lines 19-59),
    // Up starts the page one line higher, Down one line lower.
    struct page {
        const char* dump;
        int first;
    };
    const page pages[] = {{"p1.txt", 1}, {"p2.txt", 42}, {"p3.txt", 83}, {"p4.txt", 83},
                          {"p5.txt", 19}, {"p6.txt", 18}, {"p7.txt", 19}};
    for (const page& p : pages) EXPECT_EQ(line_number(read_file(p.dump), 1), p.first) << p.dump;
    EXPECT_EQ(line_number(read_file("p3.txt"), 19), -1) << "the last page ends after line 100";
}

TEST_F(ViewerTest, ALongLineShiftsSidewaysAndAClickOnEscCloses) {
    std::string line;
    for (int i = 0; i < 120; i++) line += (char)('A' + i % 26);
    write_file("wide.txt", "first\n" + line + "\n");
    std::string keys = "wait 1\ndump left.txt\n";
    for (int i = 0; i < 30; i++) keys += "key Right\n";
    keys += "wait 1\ndump shifted.txt\nkey Home\nwait 1\ndump home.txt\n";
    // "Esc-выход" on the key row (row 43 of 8 pixels at 640 x 350).
    keys += "mouse 380 340 0\nwait 10\nmouse 380 340 1\nwait 10\nmouse 380 340 0\nwait 5000\nkey Enter\n";
    start(true, keys);
    view_file(path("wide.txt").c_str(), "Отчет");
    EXPECT_EQ(row_of(read_file("left.txt"), 3), line.substr(0, 79) + " ");
    EXPECT_EQ(row_of(read_file("shifted.txt"), 2), std::string(80, ' ')) << "\"first\" is shorter than the shift";
    EXPECT_EQ(row_of(read_file("shifted.txt"), 3), line.substr(30, 79) + " ");
    EXPECT_EQ(row_of(read_file("home.txt"), 2), "first" + std::string(75, ' '));
    EXPECT_EQ(bios_key_read() & 0xFF, 0x0D) << "the click closed the viewer before the Enter";
}

}  // namespace
