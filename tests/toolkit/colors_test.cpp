// Colour slots and the colour files.
#include "toolkit_fixture.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>

namespace {
// The compiled schemes as the program writes them.
const char* default_cfg =
    "0 7 11 5 14 5 1 10 10 0 13 0 10 14 6 0 3 14 4 0 3 13 14 11 1 14 4 4 11 8 11 4 14 15 9 11 5 10 10 5 14 6 "
    "1 9 7 1 9 1 9 1 1 1 9 1 1 1 9 9 9 1 9";
// Every number here has a blank after it, even the last, while default_cfg ends on its last digit.
// The files are compared byte for byte, so the difference matters.
const char* default_cft =
    "15 1 14 4 0 11 11 4 10 11 5 0 10 14 6 0 0 14 4 0 3 10 14 0 7 14 4 12 15 1 14 4 12 15 1 14 4 12 0 7 14 4 ";
}  // namespace

TEST_F(ToolkitTest, SchemesWrittenInFileOrderAndReadBack) {
    start(true);
    save_colors();
    // File order is not table order: G42 goes to the very end. After the first 42 numbers the file
    // has 1, which is G43, and the 9 of G42 closes it.
    EXPECT_EQ(read_file("color.cfg"), default_cfg);
    // Changed values survive a write and a read, byte for byte.
    for (int i = 0; i < 61; i++) color_table.g[i] = (int16_t)((i * 7) % 16);
    // The values run 0, 7, 14, 5 and so on, so neighbours always differ and a shifted or swapped
    // entry is noticed.
    color_table_t changed = color_table;
    save_colors();
    std::string written = read_file("color.cfg");
    // Cleared so that the values compared below have to come from the file.
    memset(color_table.g, 0, sizeof color_table.g);
    load_colors();
    EXPECT_EQ(0, memcmp(color_table.g, changed.g, sizeof changed.g));
    save_colors();
    EXPECT_EQ(read_file("color.cfg"), written);

    // Text mode: color.cft, 42 numbers each followed by a blank.
    graph_mode = 0;
    // graph_mode picks both the file and the half of the table: G with color.cfg, T with
    // color.cft.
    save_colors();
    EXPECT_EQ(read_file("color.cft"), default_cft);
    color_table_t before = color_table;
    memset(color_table.t, 0, sizeof color_table.t);
    load_colors();
    EXPECT_EQ(0, memcmp(color_table.t, before.t, sizeof before.t));
}

// A scheme that cannot be written whole (a full disk) leaves the old one in place.
TEST_F(ToolkitTest, SchemeThatCannotBeWrittenKeepsTheOldOne) {
    start(true, "key Enter\n");
    save_colors();
    std::string old = read_file("color.cfg");
    for (int i = 0; i < 61; i++) color_table.g[i] = 9;
    struct rlimit old_limit, limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    limit = old_limit;
    // The new scheme needs 121 bytes (61 digits and 60 blanks) and cannot fit in 10. Only the soft
    // limit is lowered, because an ordinary process may raise that again but not a lowered hard
    // limit.
    limit.rlim_cur = 10;
    // By default this signal ends the process; ignored, it lets the write fail with an error that
    // save_colors can handle.
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    save_colors();
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(read_file("color.cfg"), old);
}

TEST_F(ToolkitTest, ShortOrBrokenSchemeKeepsLaterEntries) {
    start(true);
    std::string forty_two;
    for (int i = 0; i < 42; i++) forty_two += "3 ";
    write_file("color.cfg", forty_two);
    load_colors();
    // 42 numbers reach exactly G0 to G41; entries the file does not get to keep the values they
    // had.
    for (int i = 0; i <= 41; i++) EXPECT_EQ(color_table.g[i], 3) << "G" << i;
    EXPECT_EQ(color_table.g[42], 9);   // last in the file: kept
    EXPECT_EQ(color_table.g[43], 1);   // patterns kept
    EXPECT_EQ(color_table.g[45], 7);

    // Reading stops at the first token that is not a number.
    graph_mode = 0;
    write_file("color.cft", "2 3 x 5");
    color_table_t before = color_table;
    load_colors();
    EXPECT_EQ(color_table.t[0], 2);
    EXPECT_EQ(color_table.t[1], 3);
    EXPECT_EQ(color_table.t[2], before.t[2]);
    // T2 to T41 are the other 40 entries: the 5 behind the x must not reach any of them.
    EXPECT_EQ(0, memcmp(color_table.t + 2, before.t + 2, sizeof(int16_t) * 40));
}

TEST_F(ToolkitTest, ColoursComeFromTheStartDirectory) {
    // Written before start, because start is what loads the scheme.
    write_file("color.cft", "9 9 9");
    start(false);
    EXPECT_EQ(color_table.t[0], 9);
    mkdir(path("data").c_str(), 0755);
    ASSERT_EQ(change_dir(path("data").c_str()), 1);
    graph_mode = 1;
    save_colors();
    // The file goes to the directory the program started in, although data is now the current one,
    // and saving leaves the current directory alone.
    EXPECT_TRUE(exists("color.cfg"));
    EXPECT_FALSE(exists("data/color.cfg"));
    EXPECT_EQ(dos_getcwd(), path("data"));
    graph_mode = 0;
}

TEST_F(ToolkitTest, SlotOutsideItsRangeChangesNothing) {
    start(false);
    set_color(5);
    int attr = gettextattr();
    // Slot 24 exists in graphics only, so the text mode refuses it just like 25 and -1.
    for (int slot : {24, 25, -1}) {
        set_color(slot);
        EXPECT_EQ(gettextattr(), attr) << slot;
        EXPECT_EQ(color_slot, 5);
    }
    // Text-mode slot 5 takes the area 1 background T1.
    EXPECT_EQ(attr & 0x70, (color_table.t[1] & 7) << 4);
}

TEST_F(ToolkitTest, GraphicsSlotsSetFillAndColour) {
    start(true);
    set_color(24);
    fillsettingstype fs;
    getfillsettings(&fs);
    // Slot 24 gathers its parts from separate entries: colour from G42, fill from G1, pattern from
    // G43.
    EXPECT_EQ(getcolor(), color_table.g[42]);
    EXPECT_EQ(fs.color, color_table.g[1]);
    EXPECT_EQ(fs.pattern, color_table.g[43]);
    set_color(25);
    set_color(-3);
    EXPECT_EQ(getcolor(), color_table.g[42]);
    EXPECT_EQ(color_slot, 24);
}

TEST_F(ToolkitTest, MonoSchemeIsBlackAndWhite) {
    start(true);
    set_mono_colors();
    // These 11 slots draw black (0) on white (15), the other 14 white on black, all with a solid
    // fill.
    const int black_on_white[] = {0, 1, 3, 4, 6, 7, 9, 12, 16, 18, 20};
    for (int slot = 0; slot <= 24; slot++) {
        set_color(slot);
        fillsettingstype fs;
        getfillsettings(&fs);
        bool bw = std::find(std::begin(black_on_white), std::end(black_on_white), slot) != std::end(black_on_white);
        EXPECT_EQ(getcolor(), bw ? 0 : 15) << slot;
        EXPECT_EQ(fs.color, bw ? 15 : 0) << slot;
        EXPECT_EQ(fs.pattern, SOLID_FILL) << slot;
    }
    // The mono scheme changes only the table in memory; no scheme file is written.
    EXPECT_FALSE(exists("color.cfg"));
}
