// Screen start-up, cell geometry, fonts and text output.
#include "toolkit_fixture.h"

#include <algorithm>
#include <vector>

#include <unistd.h>

#include <cstring>

namespace {
struct geometry_case {
    const char* adapter;
    const char* regim;     // contents of regim.dat, or nullptr for none
    int16_t button_before; // button_3D between init_screen and init_graph
    int w, h, maxx, maxy;
    int16_t button_after;
    bool mono;
};

const geometry_case geometry_cases[] = {
    {"vga", nullptr, -1, 8, 14, 639, 349, 1, false},   // a VGA without regim.dat: 640 x 350
    {"vga", "9 2", -1, 8, 19, 639, 479, 1, false},     // regim.dat asks for 640 x 480
    {"vga", "", -1, 8, 19, 639, 479, 1, false},        // a file without numbers: highest mode
    {"vga", nullptr, 0, 8, 14, 639, 349, 0, false},    // archiver: init_screen's 0 stays
    {"cga", nullptr, -1, 8, 8, 639, 199, 0, true},     // 640 x 200, 2 colours
    {"ega", "3 0", -1, 8, 8, 639, 199, 0, false},      // 640 x 200 with 16 colours
};

class Geometry : public ToolkitTest, public ::testing::WithParamInterface<geometry_case> {};
}  // namespace

TEST_P(Geometry, CellsButtonsAndScheme) {
    const geometry_case& c = GetParam();
    if (c.regim) write_file("regim.dat", c.regim);
    setenv("KORVAN_ADAPTER", c.adapter, 1);
    pc_init("toolkit-test", PC_DISPLAY_WINDOW);
    init_screen();
    EXPECT_EQ(button_3D, 0);
    button_3D = c.button_before;
    init_graph();
    EXPECT_EQ(graph_mode, 1);
    EXPECT_EQ(getmaxx(), c.maxx);
    EXPECT_EQ(getmaxy(), c.maxy);
    EXPECT_EQ(char_w, c.w);
    EXPECT_EQ(char_h, c.h);
    EXPECT_EQ(button_3D, c.button_after);
    if (c.mono) {
        for (int i = 0; i <= 42; i++) EXPECT_TRUE(color_table.g[i] == 0 || color_table.g[i] == 15) << "G" << i;
        for (int i = 43; i <= 60; i++) EXPECT_EQ(color_table.g[i], 1) << "G" << i;
        EXPECT_EQ(color_table.g[42], 15);
    } else {
        EXPECT_EQ(color_table.g[1], 7);
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, Geometry, ::testing::ValuesIn(geometry_cases));

TEST_F(ToolkitTest, StartKeepsDateDirectoryAndHalfFont) {
    // A 1024-byte font.fnt replaces glyphs 0-127 only.
    write_file("font.fnt", std::string(1024, '\x5A'));
    start(false);
    for (int i = 0; i < 1024; i++) ASSERT_EQ(font_8x8[i], 0x5A) << i;
    EXPECT_EQ(0, memcmp(font_8x8 + 1024, pc_font8x8_columns + 1024, 1024));
    dos_date_t d;
    dos_get_date(&d);
    char expect[16];
    snprintf(expect, sizeof expect, "%02d.%02d.%04d", d.day, d.month, d.year);
    EXPECT_STREQ(today, expect);
    EXPECT_EQ(std::string(start_dir), dos_getcwd());
}

TEST_F(ToolkitTest, TextModeOutputUsesAttributeAndShadowAndClips) {
    start(false);
    set_color(3);  // area 1 selected: T2 on T3
    out_text(78, 4, "ABCDE");
    const uint8_t* mem = text_screen_memory();
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(mem[(3 * 80 + 77 + i) * 2], 'A' + i);
        EXPECT_EQ(mem[(3 * 80 + 77 + i) * 2 + 1], (color_table.t[3] << 4 | color_table.t[2]) & 0x7F);
        EXPECT_EQ(cell_shadow_char(78 + i, 4), 'A' + i);
        EXPECT_EQ(cell_shadow_slot(78 + i, 4), 3);
    }
    // Nothing wraps into the next row.
    EXPECT_EQ(mem[(4 * 80 + 0) * 2], ' ');
    EXPECT_EQ(mem[(4 * 80 + 1) * 2], ' ');
}

TEST_F(ToolkitTest, EmptyTextDrawsNothing) {
    start(true);
    set_color(2);
    std::vector<uint8_t> before(pc_gfx_pixels(), pc_gfx_pixels() + pc_gfx_width() * pc_gfx_height());
    out_text(10, 10, "");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), pc_gfx_pixels()));
}

TEST_F(ToolkitTest, GraphicsGlyphStandsCentredInItsCell) {
    start(true);
    set_color(2);  // G0 black on G1 light grey, solid
    out_text(5, 3, "Ж");
    const uint8_t* px = pc_gfx_pixels();
    int w = pc_gfx_width();
    const uint8_t* glyph = font_8x8 + (uint8_t)"Ж"[0] * 8;
    // 8 x 14 cells: 3 pixel rows above the 8-pixel glyph.
    for (int y = 0; y < 14; y++)
        for (int x = 0; x < 8; x++) {
            int k = y - 3;
            bool ink = k >= 0 && k < 8 && (glyph[x] & (0x80 >> k));
            int expect = ink ? color_table.g[0] : color_table.g[1];
            ASSERT_EQ(px[(2 * 14 + y) * w + 4 * 8 + x], expect) << x << "," << y;
        }
    EXPECT_EQ(cell_shadow_char(5, 3), (uint8_t)"Ж"[0]);
    EXPECT_EQ(cell_shadow_slot(5, 3), 2);
}

// Small digits: each digit of a value is drawn in the stroked font in its own
// cell, standing on the base line of the letters beside it; the point, the blank
// and the unit stay the normal glyphs.
TEST_F(ToolkitTest, SmallDigitsStandOnTheBaseLine) {
    start(true);
    set_color(2);
    const char* text = "12.5 мг";
    out_text(1, 2, text);
    std::vector<uint8_t> plain = pixels();
    digits_small = 1;
    out_text(1, 2, text);
    digits_small = 0;
    std::vector<uint8_t> small = pixels();
    int w = pc_gfx_width();
    const int top = 14;                            // row 2 of 14-pixel cells
    uint8_t paper = small[(size_t)top * w];        // the cell's background
    // The ink of a cell: its lowest row (-1 for none) and its pixels.
    struct ink {
        int bottom = -1, top = 99;
        std::vector<uint8_t> px;
    };
    auto ink_of = [&](const std::vector<uint8_t>& p, int col) {
        ink k;
        for (int y = 0; y < 14; y++)
            for (int x = (col - 1) * 8; x < col * 8; x++) {
                uint8_t v = p[(size_t)(top + y) * w + x];
                k.px.push_back(v);
                if (v != paper) k.bottom = std::max(k.bottom, y), k.top = std::min(k.top, y);
            }
        return k;
    };
    int base = ink_of(plain, 6).bottom;   // "м": a letter without a descender
    ASSERT_GT(base, 0);
    for (int i = 0; text[i]; i++) {
        SCOPED_TRACE(std::string("cell ") + std::to_string(i + 1));
        ink a = ink_of(plain, i + 1), b = ink_of(small, i + 1);
        if (text[i] >= '0' && text[i] <= '9') {
            EXPECT_NE(b.px, a.px) << "drawn in the small font";
            EXPECT_EQ(b.bottom, base) << "on the base line";
            EXPECT_GE(b.top, 0);
        } else {
            EXPECT_EQ(b.px, a.px);
        }
        EXPECT_EQ(cell_shadow_char(i + 1, 2), (uint8_t)text[i]);
    }
    // Nothing is drawn outside the value's cells, and the text style is the
    // default one again.
    for (int y = 0; y < pc_gfx_height(); y++)
        for (int x = 0; x < w; x++)
            if (y < top || y >= top + 14 || x >= 7 * 8) {
                ASSERT_EQ(small[(size_t)y * w + x], plain[(size_t)y * w + x]);
            }
    textsettingstype ts;
    gettextsettings(&ts);
    EXPECT_EQ(ts.font, DEFAULT_FONT);
    EXPECT_EQ(ts.charsize, 1);
}

TEST_F(ToolkitTest, ExitProgramReturnsToStartDirectory) {
    start(true);
    mkdir(path("sub").c_str(), 0755);
    ASSERT_EQ(chdir(path("sub").c_str()), 0);
    try {
        exit_program();
        FAIL() << "exit_program returned";
    } catch (const pc_exit_exception& e) {
        EXPECT_EQ(e.code, 0);
    }
    EXPECT_EQ(graph_mode, 0);
    EXPECT_EQ(dos_getcwd(), dir_);
    EXPECT_EQ(gettextattr() & 0x7F, 0x0F);
}
