// Start-up pieces: the command line, the range table, the logo, the title
// screen and the free-space and memory check.
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "core/data_dir.h"
#include "fixture.h"

namespace {

// The start as a new program makes it: with an instrument, the 3D labels not
// yet chosen.
class StartupTest : public K5Test {
protected:
    void SetUp() override {
        K5Test::SetUp();
        emulation = EMU_INSTRUMENT;
        button_3D = -1;
        // The program's end frees the graph buffer: these tests give it none.
        graph_buffer = nullptr;
        graph_buffer_len = 0;
    }
};

bool logo_bit(int row, int col) { return logo_rows[row][col / 16] & (0x8000u >> (col % 16)); }

// The pixel rows of a drawn logo (scale 1 at the top left), each as 64 bits.
std::vector<std::vector<bool>> drawn_rows() {
    std::vector<std::vector<bool>> rows;
    for (int y = 0; y <= getmaxy(); y++) {
        std::vector<bool> r(64);
        bool any = false;
        for (int x = 0; x < 64; x++) any |= r[x] = getpixel(x, y) != 0;
        if (any) rows.resize(y + 1), rows[y] = r;
    }
    return rows;
}

}  // namespace

TEST_F(StartupTest, CommandLine) {
    struct row {
        std::vector<const char*> args;
        int16_t port_before, port, emul;
    };
    const row rows[] = {
        {{}, 1, 1, 0},
        {{"1"}, 1, 0, 0},
        {{"2"}, 0, 1, 0},
        {{"3"}, 1, 1, 1},         // the port stays as the settings gave it
        {{" 2"}, 0, 1, 0},        // leading blanks
        {{"+3"}, 0, 0, 1},        // a sign
        {{"2x"}, 0, 1, 0},        // conversion stops at a non-digit
        {{"4"}, 1, 1, 0},
        {{"-1"}, 1, 1, 0},
        {{""}, 1, 1, 0},
        {{"x1"}, 1, 1, 0},
        {{"99999999999999999999"}, 1, 1, 0},
        {{"1", "3"}, 1, 0, 0},    // only the first argument counts
        {{"3", "2"}, 0, 0, 1},
    };
    for (const row& r : rows) {
        std::vector<char*> argv{(char*)"korvan5"};
        for (const char* a : r.args) argv.push_back((char*)a);
        argv.push_back(nullptr);
        com_port = r.port_before;
        emulation = 0;
        read_command_line((int)argv.size() - 1, argv.data());
        std::string what = r.args.empty() ? "(none)" : r.args[0];
        EXPECT_EQ(com_port, r.port) << what;
        EXPECT_EQ(emulation, r.emul) << what;
    }
}

TEST_F(StartupTest, MeasuringRangeSetsTheDecimalsOfMeasuredValues) {
    start(false);
    // A density shown in the format of each range: three decimals up to 1 Б
    // full scale, four at 0.5 Б, five below; a range outside 0..4 keeps the last.
    const char* shown[6] = {"  0.123", "  0.123", " 0.1235", "0.12346", "0.12346", "0.12346"};
    for (int16_t r = 0; r <= 5; r++) {
        set_range_scale(r);
        out_float(1, 1, 0.123456f, value_format);
        std::string cells;
        for (int c = 1; c <= 7; c++) cells += (char)cell_shadow_char(c, 1);
        EXPECT_EQ(cells, shown[r]) << "range " << r;
    }
    set_range_scale(0);
    EXPECT_FLOAT_EQ(graph_scale, 2.0f) << "range 0 is 2 Б full scale";
    set_range_scale(4);
    EXPECT_FLOAT_EQ(graph_scale, 0.1f);
}

TEST_F(StartupTest, LogoOnSquarePixelsIsTheImageRowForRow) {
    std::ofstream(path("regim.dat")) << "9 2";  // VGA 640 x 480
    start(true);
    ASSERT_EQ(getmaxy(), 479);
    cleardevice();
    setcolor(15);
    draw_logo(1, 1, 1);
    for (int y = 0; y < LOGO_ROWS + 2; y++)
        for (int x = 0; x < 66; x++)
            ASSERT_EQ(getpixel(x, y) != 0, y < LOGO_ROWS && x < 64 && logo_bit(y, x)) << x << "," << y;

    // Scale 2 at cell (3, 2): every bit a 2 x 2 block.
    cleardevice();
    draw_logo(3, 2, 2);
    int x0 = 2 * char_w, y0 = char_h;
    for (int y = 0; y < 2 * LOGO_ROWS; y++)
        for (int x = 0; x < 128; x++)
            ASSERT_EQ(getpixel(x0 + x, y0 + y) != 0, logo_bit(y / 2, x / 2)) << x << "," << y;
}

TEST_F(StartupTest, LogoOnTallPixelsIsThinnedAndKeepsItsThinStrokes) {
    start(true);  // VGA 640 x 350: pixels taller than wide
    ASSERT_EQ(getmaxy(), 349);
    int xasp, yasp;
    getaspectratio(&xasp, &yasp);
    double r = (double)yasp / xasp;
    ASSERT_GT(r, 1.2);
    cleardevice();
    setcolor(15);
    draw_logo(1, 1, 1);
    auto rows = drawn_rows();
    int height = (int)rows.size();
    EXPECT_NEAR(height, LOGO_ROWS / r, 1.5);
    // Every stroke of the image is in some drawn row: the one-pixel beam and base
    // line included.
    for (int s = 0; s < LOGO_ROWS; s++) {
        bool found = false;
        for (const auto& d : rows) {
            if (d.empty()) continue;
            bool all = true;
            for (int x = 0; x < 64 && all; x++)
                if (logo_bit(s, x) && !d[x]) all = false;
            found |= all;
        }
        EXPECT_TRUE(found) << "logo row " << s << " lost";
    }
}

TEST_F(StartupTest, TitleScreenEndsOnAKeyAClickOrAfter180Ticks) {
    struct row {
        const char* why;
        const char* script;
        uint32_t min_ticks, max_ticks;
    };
    // Whatever ends the title, the key that comes next is the first the program
    // reads: the key or click that ended it is taken, also while the button
    // stays held.
    const row rows[] = {{"a key", "key a\nkey b\n", 0, 2},
                        {"a click", "wait 2000\nmouse 100 100 1\nwait 5000\nkey b\n", 36, 39},
                        {"the time", "wait 30000\nkey b\n", 181, 183}};
    for (const row& r : rows) {
        start(true, r.script);
        uint32_t t0 = bios_ticks();
        title_screen();
        uint32_t ticks = bios_ticks() - t0;
        EXPECT_GE(ticks, r.min_ticks) << r.why;
        EXPECT_LE(ticks, r.max_ticks) << r.why;
        EXPECT_EQ(get_key() & 0xFF, 'b') << r.why;
        TearDown();
        SetUp();
    }
}

TEST_F(StartupTest, TitleScreenPicture) {
    start(true, "wait 500\nkey a\n");
    title_screen();
    // The yellow frame about the grid, the blue panel of the logo, the yellow
    // band on it, the blue interleaved background.
    EXPECT_EQ(getpixel(0, 0), 14);
    EXPECT_EQ(getpixel(639, 349), 14);
    EXPECT_EQ(getpixel(char_w + 1, 6 * char_h), 1);
    EXPECT_EQ(getpixel(char_w + 1, (int)(1.5 * char_h) + 1), 14);
    std::set<int> background;
    for (int x = 600; x < 604; x++)
        for (int y = 320; y < 322; y++) background.insert(getpixel(x, y));
    EXPECT_EQ(background, (std::set<int>{0, 1}));
    // The product name is there, in the colours of a later pass (not the red
    // shadow alone).
    int x = (getmaxx() - textwidth("КОРВАН")) / 2;
    std::set<int> name;
    for (int y = 13 * char_h; y < 17 * char_h; y++)
        for (int i = x; i < x + 300; i++) name.insert(getpixel(i, y));
    EXPECT_TRUE(name.count(4)) << "the red shadow";
    EXPECT_TRUE(name.count(14) || name.count(10));
}

TEST_F(StartupTest, TitleScreenWithTwoColours) {
    start(true, "wait 300\nkey a\n", "cga");
    ASSERT_LT(getmaxcolor(), 15);
    title_screen();
    bool logo = false;
    for (int y = 0; y < 40 && !logo; y++)
        for (int x = 0; x < 64 && !logo; x++) logo = getpixel(x, y) == 1;
    EXPECT_TRUE(logo) << "the logo at cell (1, 1) in colour 1";
}

TEST_F(StartupTest, ResourceWarnings) {
    const uint64_t big = 1ull << 40;
    const std::string full = u8s("НА ДИСКЕ НЕТ СВОБОДНОГО МЕСТА!");
    const std::string low = u8s("На диске мало свободного места!");
    struct row {
        uint64_t disk, memory;
        std::vector<std::string> boxes;
    };
    const std::vector<row> rows = {
        {4999, big, {full}},
        {5000, big, {low}},
        {49999, big, {low}},
        {50000, big, {}},
        {(1ull << 32) + 100, big, {}},  // a large disk whose low 32 bits are small
        {big, 89999, {u8s("МАЛО ОПЕРАТИВНОЙ ПАМЯТИ! (89999 байт)")}},
        {big, 10000, {u8s("(10000 байт)")}},
        {big, 9999, {u8s("(9999 байт)")}},
        {big, 90000, {}},
        {0, 0, {full, u8s("(0 байт)")}},
    };
    std::string script;
    for (int i = 0; i < 20; i++) script += "dump box" + std::to_string(i) + ".txt\nkey Enter\n";
    start(false, script);
    mouse_flag = 0;  // no pointer reads while a box draws: each dump shows a whole box
    int next = 0;
    for (const row& r : rows) {
        check_resources_for(r.disk, r.memory);
        std::vector<std::string> seen;
        while (std::filesystem::exists(path("box" + std::to_string(next) + ".txt")))
            seen.push_back(read_file("box" + std::to_string(next++) + ".txt"));
        ASSERT_EQ(seen.size(), r.boxes.size()) << "disk " << r.disk << " memory " << r.memory;
        for (size_t i = 0; i < seen.size(); i++)
            EXPECT_NE(seen[i].find(r.boxes[i]), std::string::npos) << r.boxes[i] << "\n" << seen[i];
    }
}
