// Primitives against small golden pictures: fills, lines, rectangles, circles,
// flood fill, images, clipping.
#include "gfx_fixture.h"

#include <vector>

namespace {

// The library's standard fill patterns, row by row, bit 7 the leftmost pixel.
const uint8_t k_patterns[12][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00}, {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},
    {0xE0, 0xC1, 0x83, 0x07, 0x0E, 0x1C, 0x38, 0x70}, {0xF0, 0x78, 0x3C, 0x1E, 0x0F, 0x87, 0xC3, 0xE1},
    {0xA5, 0xD2, 0x69, 0xB4, 0x5A, 0x2D, 0x96, 0x4B}, {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81}, {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00}, {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},
};

// The pattern number is also the row of k_patterns, so the table must keep the order of the fill
// constants. The 41 x 41 area compared is larger than the bar, so a pixel spilled past an edge
// fails too.
TEST_F(Gfx, BarFillsEveryPatternOpaqueAndScreenAligned) {
    for (int p = EMPTY_FILL; p <= CLOSE_DOT_FILL; p++) {
        SCOPED_TRACE("pattern " + std::to_string(p));
        setfillstyle(SOLID_FILL, 9);
        bar(0, 0, 40, 40);  // a background the pattern must overwrite
        setfillstyle(p, 14);
        bar(21, 19, 3, 5);  // corners in either order, inclusive
        for (int y = 0; y <= 40; y++)
            for (int x = 0; x <= 40; x++) {
                int want = 9;
                // The pattern is anchored at screen (0, 0), not at the bar's corner. With pattern
                // 3, whose row 5 is 0x20, pixel (10, 5) tests 0x80 >> 2 = 0x20 and is 14, while
                // (3, 5) tests 0x10 and is 0. A clear bit paints 0 and does not leave the old 9.
                if (x >= 3 && x <= 21 && y >= 5 && y <= 19)
                    want = (k_patterns[p][y & 7] & (0x80 >> (x & 7))) ? 14 : 0;
                ASSERT_EQ(getpixel(x, y), want) << x << "," << y;
            }
    }
}

TEST_F(Gfx, BarGoldenSlashAndUserPattern) {
    setfillstyle(LTSLASH_FILL, 2);
    bar(2, 1, 9, 4);
    // Row 1 of the pattern is 0x02, which is screen column 6 and so column 4 of a picture starting
    // at x = 2. Each lower row moves the stroke one pixel left.
    EXPECT_EQ(pic(2, 1, 8, 4),
              "....2...\n"
              "...2....\n"
              "..2.....\n"
              ".2......\n");
    // The bar covers screen rows 6 and 7, so it shows bytes 6 and 7: nothing, then 0x0F as the
    // right half. If byte 0 (0xF0) appeared, the pattern would be starting at the bar's top.
    const char user[8] = {char(0xF0), 0, 0, 0, 0, 0, 0, char(0x0F)};
    setfillpattern(user, 5);
    bar(0, 6, 7, 7);
    EXPECT_EQ(pic(0, 6, 8, 2), "........\n....5555\n");
}

TEST_F(Gfx, LineStylesAndThickness) {
    setcolor(7);
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    line(0, 0, 17, 0);
    EXPECT_EQ(pic(0, 0, 18, 1), "77..77..77..77..77\n");

    // Bit 15 falls on x = 0 and bit 0 on x = 15; the pattern then starts again, so x = 16 is set
    // and x = 17 is not.
    setlinestyle(USERBIT_LINE, 0x8001, NORM_WIDTH);
    line(0, 2, 17, 2);
    EXPECT_EQ(pic(0, 2, 18, 1), "7..............77.\n");  // bit 15 first, restarting

    // Thickness widens a line only across its direction: the first covers x 2 to 8 and y 5 to 7,
    // the second x 11 to 13 and y 5 to 7. The ends do not grow.
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    line(2, 6, 8, 6);   // horizontal: three rows
    line(12, 5, 12, 7); // vertical: three columns
    EXPECT_EQ(pic(0, 4, 15, 5),
              "...............\n"
              "..7777777..777.\n"
              "..7777777..777.\n"
              "..7777777..777.\n"
              "...............\n");
}

TEST_F(Gfx, BresenhamDiagonalAndDirectionsAreInclusive) {
    setcolor(1);
    line(0, 0, 7, 3);
    EXPECT_EQ(pic(0, 0, 8, 4),
              "11......\n"
              "..11....\n"
              "....11..\n"
              "......11\n");
    // The diagonal passes through (3, 1) and (5, 2), so it must go before the next picture. The
    // vertical line is drawn upwards and must still include both ends, eight pixels in all.
    cleardevice();
    line(3, 7, 3, 0);
    line(5, 2, 5, 2);  // a single point
    EXPECT_EQ(pic(3, 0, 3, 8), std::string("1..\n1..\n1.1\n") + "1..\n1..\n1..\n1..\n1..\n");
}

TEST_F(Gfx, XorLinesUndoThemselvesAndLinetoMovesThePosition) {
    setfillstyle(SOLID_FILL, 5);
    bar(0, 0, 20, 20);
    setwritemode(XOR_PUT);
    setcolor(3);
    line(0, 10, 20, 10);
    EXPECT_EQ(getpixel(4, 10), 5 ^ 3);
    line(0, 10, 20, 10);
    // All 441 pixels are counted because one that was XORed an odd number of times, such as an end
    // point, would keep the wrong colour.
    EXPECT_EQ(count_pixels(5), 21 * 21);
    // Copy mode must be back before the lineto calls: both lines contain (6, 30), and XOR would
    // turn that shared corner back to 0.
    setwritemode(COPY_PUT);

    moveto(2, 30);
    lineto(6, 30);
    EXPECT_EQ(getx(), 6);
    EXPECT_EQ(gety(), 30);
    lineto(6, 32);
    EXPECT_EQ(pic(2, 30, 5, 3), "33333\n....3\n....3\n");
}

TEST_F(Gfx, RectangleIsFourLines) {
    setcolor(12);
    rectangle(1, 1, 5, 4);
    // The picture has a margin of one pixel on each side, so a side that overshoots its corner
    // would show.
    EXPECT_EQ(pic(0, 0, 7, 6),
              ".......\n"
              ".CCCCC.\n"
              ".C...C.\n"
              ".C...C.\n"
              ".CCCCC.\n"
              ".......\n");
}

TEST_F(Gfx, CircleAndFilledEllipse) {
    setcolor(15);
    circle(20, 20, 5);
    for (auto [x, y] : {std::pair{25, 20}, {15, 20}, {20, 25}, {20, 15}}) EXPECT_EQ(getpixel(x, y), 15);
    EXPECT_EQ(getpixel(20, 20), 0);
    EXPECT_EQ(getpixel(26, 20), 0);
    EXPECT_EQ(getpixel(20, 26), 0);
    // Symmetric outline, no pixel twice as far as the radius.
    for (int y = 12; y <= 28; y++)
        for (int x = 12; x <= 28; x++) {
            // The centre is (20, 20), so 40 - x and 40 - y are the mirrored coordinates, and the
            // scan from 12 to 28 maps onto itself.
            EXPECT_EQ(getpixel(x, y), getpixel(40 - x, y));
            EXPECT_EQ(getpixel(x, y), getpixel(x, 40 - y));
        }

    setfillstyle(SOLID_FILL, 4);
    fillellipse(60, 20, 8, 4);
    EXPECT_EQ(getpixel(60, 20), 4);
    // With a horizontal radius of 8, x = 67 is the last filled pixel and x = 68 the outline.
    // Vertically the outline is at 20 - 4 = 16.
    EXPECT_EQ(getpixel(67, 20), 4);
    EXPECT_EQ(getpixel(68, 20), 15);  // outline in the drawing colour
    EXPECT_EQ(getpixel(60, 16), 15);
    EXPECT_EQ(getpixel(60, 15), 0);
    EXPECT_EQ(getpixel(69, 20), 0);

    // 640 x 350: the circle is drawn lower than wide so it looks round.
    closegraph();
    start_graphics(VGA, VGAMED);
    // No setcolor follows the new start, so this circle relies on 15 being the colour a fresh mode
    // begins with.
    circle(50, 50, 10);
    EXPECT_EQ(getpixel(60, 50), 15);
    EXPECT_EQ(getpixel(50, 40), 0);
    EXPECT_EQ(getpixel(50, 43), 15);  // 10 * 0.729 rounds to 7
}

TEST_F(Gfx, FloodFillStopsAtTheBorder) {
    setcolor(15);
    rectangle(0, 0, 9, 6);
    line(5, 0, 5, 3);  // a wall that the fill goes round
    setfillstyle(SOLID_FILL, 4);
    // The wall ends at y = 3, so the fill reaches the right half only through rows 4 and 5.
    floodfill(2, 2, 15);
    EXPECT_EQ(pic(0, 0, 11, 8),
              "FFFFFFFFFF.\n"
              "F4444F444F.\n"
              "F4444F444F.\n"
              "F4444F444F.\n"
              "F44444444F.\n"
              "F44444444F.\n"
              "FFFFFFFFFF.\n"
              "...........\n");

    // A pattern in the border colour still ends, and only the inside changes.
    cleardevice();
    rectangle(0, 0, 9, 6);
    setfillstyle(HATCH_FILL, 15);
    // Pixels painted here look like the border, and the pattern's gaps stay 0 like unfilled
    // ground. The colour on screen therefore cannot tell which places have been visited.
    floodfill(4, 4, 15);
    for (int y = 1; y <= 5; y++)
        for (int x = 1; x <= 8; x++)
            EXPECT_EQ(getpixel(x, y), (k_patterns[HATCH_FILL][y & 7] & (0x80 >> (x & 7))) ? 15 : 0);
    EXPECT_EQ(getpixel(10, 3), 0);

    // A seed on the border colour fills nothing; an open screen fills it all
    // (no recursion: the whole 640 x 480 screen on the stack would overflow).
    setfillstyle(SOLID_FILL, 2);
    // The rectangle from the pattern check is still there, so (0, 0) is a border pixel.
    floodfill(0, 0, 15);
    EXPECT_EQ(count_pixels(2), 0);
    cleardevice();
    floodfill(320, 240, 15);
    EXPECT_EQ(count_pixels(2), 640 * 480);
    floodfill(-1, 5, 15);  // outside: nothing
}

TEST_F(Gfx, ImageRoundTripWithEveryOperation) {
    for (int i = 0; i < 12; i++) putpixel(10 + i % 4, 20 + i / 4, i + 1);
    unsigned size = imagesize(10, 20, 13, 22);
    // A header of 4 bytes, then one byte a pixel: 4 x 3 pixels make 16 bytes.
    ASSERT_EQ(size, 4u + 4 * 3);
    std::vector<uint8_t> img(size);
    getimage(10, 20, 13, 22, img.data());
    // The header holds width - 1 and height - 1, low byte first: 13 - 10 = 3 and 22 - 20 = 2.
    EXPECT_EQ(img[0] | img[1] << 8, 3);
    EXPECT_EQ(img[2] | img[3] << 8, 2);
    const std::string original = pic(10, 20, 4, 3);

    cleardevice();
    putimage(100, 50, img.data(), COPY_PUT);
    EXPECT_EQ(pic(100, 50, 4, 3), original);
    putimage(100, 50, img.data(), XOR_PUT);
    EXPECT_EQ(pic(100, 50, 4, 3), "....\n....\n....\n");

    setfillstyle(SOLID_FILL, 6);
    bar(0, 0, 3, 2);
    putimage(0, 0, img.data(), OR_PUT);
    EXPECT_EQ(getpixel(0, 0), 6 | 1);
    // The operations build on each other. Pixel (1, 0) was 6, OR with image colour 2 left 6, and
    // AND with 2 now gives 2.
    putimage(0, 0, img.data(), AND_PUT);
    EXPECT_EQ(getpixel(1, 0), (6 | 2) & 2);
    putimage(0, 0, img.data(), NOT_PUT);
    // NOT_PUT replaces the pixel with the inverted image colour. Image pixel (3, 2) is 12, and the
    // mask 15 keeps four bits of the inverse: 3.
    EXPECT_EQ(getpixel(3, 2), ~12 & 15);

    std::vector<uint8_t> big(imagesize(0, 0, 639, 479));
    // 307,204 bytes do not fit in 16 bits, so the size must not be cut to that width.
    EXPECT_EQ(big.size(), 4u + 640 * 480);
}

TEST_F(Gfx, EverythingIsClippedToTheScreen) {
    // Each of these would write outside the framebuffer without clipping.
    setcolor(3);
    putpixel(-1, 0, 3);
    putpixel(640, 479, 3);
    putpixel(0, 480, 3);
    EXPECT_EQ(getpixel(-1, 0), 0);
    EXPECT_EQ(count_pixels(3), 0);

    line(-100000, 5, 100000, 5);  // far off both sides: the visible row only
    EXPECT_EQ(count_pixels(3), 640);
    cleardevice();
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    line(0, 0, 639, 0);
    line(639, 0, 639, 479);
    // The rows give 1280 pixels and the columns 960; the 2 x 2 corner they share is counted once,
    // which leaves 2236.
    EXPECT_EQ(count_pixels(3), 640 * 2 + 480 * 2 - 4);  // rows 0-1 and columns 638-639
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    cleardevice();

    setfillstyle(SOLID_FILL, 3);
    bar(630, 470, 700, 500);
    bar(-50, -50, -1, -1);
    // Only x 630 to 639 and y 470 to 479 of the first bar are visible, and the second bar adds
    // nothing.
    EXPECT_EQ(count_pixels(3), 10 * 10);
    cleardevice();

    circle(0, 0, 30);
    circle(639, 479, 2000000000);  // too large to draw
    fillellipse(639, 479, 40, 40);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 10);
    outtextxy(600, 450, "WW");
    settextstyle(SMALL_FONT, VERT_DIR, 10);
    outtextxy(5, 5, "WW");

    std::vector<uint8_t> img(imagesize(0, 0, 19, 19));
    for (int i = 0; i < 20; i++) putpixel(i, i, 9);
    // Image pixel (i, j) comes from screen (i - 10, j - 10), so the diagonal of 9s begins at image
    // (10, 10), which is screen (0, 0).
    getimage(-10, -10, 9, 9, img.data());  // partly outside: those pixels read 0
    EXPECT_EQ(img[4], 0);
    EXPECT_EQ(img[4 + 10 * 20 + 10], 9);
    putimage(630, 470, img.data(), COPY_PUT);
    EXPECT_EQ(getpixel(639, 479), 0);  // image (9, 9) was read outside: 0
    putimage(-15, -15, img.data(), XOR_PUT);  // image (15..19) covers screen 0..4
    EXPECT_EQ(getpixel(0, 0), 0);
    EXPECT_EQ(getpixel(4, 4), 0);
    EXPECT_EQ(getpixel(5, 5), 9);
    // Image (15, 15) to (19, 19) hold 9 and land on the first five diagonal pixels, where 9 ^ 9 is
    // 0. Of the 20 set, 15 remain.
    EXPECT_EQ(count_pixels(9), 15);
}

TEST_F(Gfx, NothingIsDrawnOutsideGraphicsMode) {
    putpixel(1, 1, 4);
    restorecrtmode();
    setfillstyle(SOLID_FILL, 4);
    bar(0, 0, 10, 10);
    line(0, 0, 10, 10);
    outtextxy(0, 0, "A");
    setgraphmode(VGAHI);
    // The pixel set at (1, 1) before leaving graphics counts too: neither it nor the bar may show
    // after setgraphmode.
    EXPECT_EQ(count_pixels(4), 0);
}

}  // namespace
