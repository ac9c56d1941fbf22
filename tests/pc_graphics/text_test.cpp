// Text in the default and the small stroked font, and the compiled glyph tables.
#include "gfx_fixture.h"

#include <cstring>

namespace {

bool glyph_bit(uint8_t ch, int row, int col) { return pc_font8x8_rows[ch * 8 + row] & (0x80 >> col); }

// The bounding box of pixels of colour c in a region; false when there are none.
bool ink_box(int x0, int y0, int x1, int y1, int c, int* l, int* t, int* r, int* b) {
    *l = *t = 1 << 30;
    *r = *b = -1;
    for (int y = y0; y <= y1; y++)
        for (int x = x0; x <= x1; x++)
            if (getpixel(x, y) == c) {
                *l = std::min(*l, x);
                *t = std::min(*t, y);
                *r = std::max(*r, x);
                *b = std::max(*b, y);
            }
    return *r >= 0;
}

TEST_F(Gfx, DefaultFontDrawsTheGlyphsScaledAndTransparent) {
    setfillstyle(SOLID_FILL, 1);
    bar(0, 0, 60, 30);
    setcolor(14);
    outtextxy(10, 10, "A");
    for (int r = 0; r < 8; r++)
        for (int c = 0; c < 8; c++) ASSERT_EQ(getpixel(10 + c, 10 + r), glyph_bit('A', r, c) ? 14 : 1);

    settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
    EXPECT_EQ(textwidth("AB"), 32);
    EXPECT_EQ(textheight("AB"), 16);
    outtextxy(20, 0, "\x80");  // Cyrillic A
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 16; c++)
            ASSERT_EQ(getpixel(20 + c, r), glyph_bit(0x80, r / 2, c / 2) ? 14 : 1);
}

TEST_F(Gfx, JustificationDirectionAndCurrentPosition) {
    setcolor(2);
    outtextxy(100, 10, "Hi");
    std::string left = pic(100, 10, 16, 8);
    cleardevice();
    settextjustify(RIGHT_TEXT, TOP_TEXT);
    outtextxy(116, 10, "Hi");
    EXPECT_EQ(pic(100, 10, 16, 8), left);
    cleardevice();
    settextjustify(CENTER_TEXT, CENTER_TEXT);
    outtextxy(108, 14, "Hi");
    EXPECT_EQ(pic(100, 10, 16, 8), left);

    // Vertical: the horizontal picture turned 90 degrees counter-clockwise.
    cleardevice();
    settextjustify(LEFT_TEXT, TOP_TEXT);
    outtextxy(10, 10, "L");
    settextstyle(DEFAULT_FONT, VERT_DIR, 1);
    outtextxy(50, 50, "L");
    for (int u = 0; u < 8; u++)
        for (int v = 0; v < 8; v++) ASSERT_EQ(getpixel(50 + v, 57 - u), getpixel(10 + u, 10 + v)) << u << "," << v;

    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    moveto(200, 100);
    outtext("abc");
    EXPECT_EQ(getx(), 224);
    EXPECT_EQ(gety(), 100);
}

// The toolkit draws a digit of a cell in the small font, size 3, at
// y + (textheight("A") - 1) - textheight("1"), y the cell's text origin.
TEST_F(Gfx, SmallFontDigitsSitOnTheBaseLineInsideTheirCell) {
    int base_line = 7;  // the lowest ink row of the 8 x 8 digits
    while (base_line > 0 && !pc_font8x8_rows['1' * 8 + base_line]) base_line--;
    for (int mode : {VGALO, VGAMED, VGAHI}) {
        SCOPED_TRACE(mode);
        closegraph();
        start_graphics(VGA, mode);
        const int char_w = 8, char_h = (getmaxy() + 1) / 25;
        int y = char_h + (char_h - textheight("A")) / 2;  // text origin of cell row 2
        int base_h = textheight("A");
        settextstyle(SMALL_FONT, HORIZ_DIR, 3);
        int h = textheight("1");
        EXPECT_EQ(h, 7);
        int yd = y + (base_h - 1) - h;
        setcolor(15);
        for (int d = 0; d < 10; d++) {
            char s[2] = {char('0' + d), 0};
            outtextxy(d * char_w, yd, s);
            int l, t, r, b;
            SCOPED_TRACE(s);
            ASSERT_TRUE(ink_box(0, 0, 200, 60, 15, &l, &t, &r, &b));
            EXPECT_GE(l, d * char_w);
            EXPECT_LT(r, (d + 1) * char_w);
            EXPECT_GE(t, char_h);
            EXPECT_LT(b, 2 * char_h);
            EXPECT_EQ(b, y + base_line);  // on the base line of the 8 x 8 glyphs
            cleardevice();
        }
    }
}

TEST_F(Gfx, SmallFontHasEveryPrintableAsciiCharacter) {
    settextstyle(SMALL_FONT, HORIZ_DIR, 4);
    setcolor(15);
    for (int c = 0x21; c <= 0x7E; c++) {
        char s[2] = {char(c), 0};
        SCOPED_TRACE(c);
        EXPECT_GT(textwidth(s), 0);
        outtextxy(20, 20, s);
        int l, t, r, b;
        EXPECT_TRUE(ink_box(0, 0, 60, 60, 15, &l, &t, &r, &b));
        cleardevice();
    }
    EXPECT_EQ(textheight("A"), textheight("1"));
    int h4 = textheight("1"), w4 = textwidth("1234");
    settextstyle(SMALL_FONT, HORIZ_DIR, 8);
    EXPECT_GT(textheight("1"), h4);
    EXPECT_GT(textwidth("1234"), w4);
}

TEST(Fonts, EveryCp866CharacterHasAGlyphInBothFonts) {
    auto blank = [](const uint8_t* g, int n) {
        for (int i = 0; i < n; i++)
            if (g[i]) return false;
        return true;
    };
    for (int c = 0x21; c <= 0xFE; c++) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(blank(pc_font8x8_rows + c * 8, 8));
        EXPECT_FALSE(blank(pc_font8x16_rows + c * 16, 16));
    }
    EXPECT_TRUE(blank(pc_font8x8_rows + 0x20 * 8, 8));
    EXPECT_TRUE(blank(pc_font8x16_rows + 0x20 * 16, 16));
    // The PC glyphs below 0x20 that the screens draw (arrows).
    for (int c : {0x10, 0x11, 0x18, 0x19, 0x1E, 0x1F}) EXPECT_FALSE(blank(pc_font8x8_rows + c * 8, 8));

    EXPECT_EQ(std::memcmp(pc_font8x8_rows + 0x80 * 8, pc_font8x8_rows + 'A' * 8, 8), 0);
    EXPECT_EQ(std::memcmp(pc_font8x16_rows + 0x80 * 16, pc_font8x16_rows + 'A' * 16, 16), 0);
    EXPECT_NE(std::memcmp(pc_font8x8_rows + 0x81 * 8, pc_font8x8_rows + 'B' * 8, 8), 0);  // Б is not B
}

// No letter may come out as a piece of a frame: the 8x8 console font draws Г, П and
// Ф (which it shares with Greek) as box pieces.
TEST(Fonts, NoLetterIsDrawnAsABoxPiece) {
    for (int c = 0; c < 256; c++) {
        bool letter = (c >= 0x80 && c <= 0xAF) || (c >= 0xE0 && c <= 0xF7);
        if (!letter) continue;
        for (int b = 0xB0; b <= 0xDF; b++) {
            SCOPED_TRACE(c);
            EXPECT_NE(std::memcmp(pc_font8x8_rows + c * 8, pc_font8x8_rows + b * 8, 8), 0) << "box " << b;
            EXPECT_NE(std::memcmp(pc_font8x16_rows + c * 16, pc_font8x16_rows + b * 16, 16), 0) << "box " << b;
        }
    }
}

TEST(Fonts, ColumnLayoutIsTheTransposedRows) {
    for (int c = 0; c < 256; c++)
        for (int r = 0; r < 8; r++)
            for (int j = 0; j < 8; j++)
                ASSERT_EQ(bool(pc_font8x8_columns[c * 8 + j] & (0x80 >> r)), glyph_bit(uint8_t(c), r, j))
                    << c << " row " << r << " col " << j;
}

}  // namespace
