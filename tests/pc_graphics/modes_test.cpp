// Adapters, drivers, modes, errors and the drawing state that can be read back.
#include "gfx_fixture.h"

#include <cstring>

namespace {

// One call of initgraph and what it must lead to. When result is an error, the fields after it are
// not compared and stay 0.
struct mode_case {
    const char* adapter;
    int driver, mode;
    int result;       // graphresult after initgraph
    // The size of one cell when the screen is divided into 80 columns and 25 rows. The division
    // drops the rest, so 480 lines give 19 with 5 left over.
    int cell_w, cell_h;
    int maxcolor;
};

TEST(GraphicsModes, InitgraphPerAdapterDriverAndMode) {
    // A driver may be older than the adapter, as with EGA on "vga", but not newer. A mode outside
    // the driver's own set gives grInvalidMode, which is a different error from an adapter that
    // cannot run the driver.
    const mode_case cases[] = {
        {"vga", VGA, VGALO, grOk, 8, 8, 15},
        {"vga", VGA, VGAMED, grOk, 8, 14, 15},
        {"vga", VGA, VGAHI, grOk, 8, 19, 15},
        {"vga", EGA, EGAHI, grOk, 8, 14, 15},
        {"vga", CGA, CGAHI, grOk, 8, 8, 1},
        {"ega", EGA, EGALO, grOk, 8, 8, 15},
        {"ega", EGA64, EGA64HI, grOk, 8, 14, 3},
        {"ega", EGAMONO, EGAMONOHI, grOk, 8, 14, 1},
        {"ega", VGA, VGAHI, grNotDetected, 0, 0, 0},
        {"cga", EGA, EGAHI, grNotDetected, 0, 0, 0},
        {"cga", CGA, 0, grInvalidMode, 0, 0, 0},  // 320-wide modes are refused
        {"cga", CGA, 3, grInvalidMode, 0, 0, 0},
        {"vga", VGA, 3, grInvalidMode, 0, 0, 0},
        {"vga", EGAMONO, 1, grInvalidMode, 0, 0, 0},
        {"vga", 7, 0, grInvalidDriver, 0, 0, 0},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(std::string(c.adapter) + " driver " + std::to_string(c.driver) + " mode " +
                     std::to_string(c.mode));
        // Each row starts from closed graphics; otherwise the mode of the row before could still
        // be active when a failing row checks pc_graphics_active.
        closegraph();
        setenv("KORVAN_ADAPTER", c.adapter, 1);
        int d = c.driver, m = c.mode;
        initgraph(&d, &m, "");
        EXPECT_EQ(graphresult(), c.result);
        EXPECT_EQ(graphresult(), grOk);  // read once, then reset
        if (c.result != grOk) {
            // On failure initgraph also writes the error code into the caller's driver variable.
            // No mode is active then, so the size and colour checks below are skipped.
            EXPECT_EQ(d, c.result);
            EXPECT_FALSE(pc_graphics_active());
            continue;
        }
        EXPECT_TRUE(pc_graphics_active());
        EXPECT_TRUE(pc_gfx_active());
        EXPECT_EQ((getmaxx() + 1) / 80, c.cell_w);
        EXPECT_EQ((getmaxy() + 1) / 25, c.cell_h);
        EXPECT_EQ(getmaxcolor(), c.maxcolor);
        EXPECT_EQ(pc_gfx_width(), getmaxx() + 1);
        EXPECT_EQ(pc_gfx_height(), getmaxy() + 1);
        EXPECT_EQ(getgraphmode(), c.mode);
    }
    closegraph();
    unsetenv("KORVAN_ADAPTER");
}

TEST(GraphicsModes, DetectGivesTheAdaptersHighestMode) {
    const struct {
        const char* adapter;
        int driver, mode, w, h;
    } cases[] = {
        {"vga", VGA, VGAHI, 640, 480},
        {"ega", EGA, EGAHI, 640, 350},
        {"cga", CGA, CGAHI, 640, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adapter);
        setenv("KORVAN_ADAPTER", c.adapter, 1);
        // Neither -1 is an expected result, so detectgraph must write both values to pass.
        int d = -1, m = -1;
        detectgraph(&d, &m);
        EXPECT_EQ(d, c.driver);
        EXPECT_EQ(m, c.mode);
        // DETECT makes initgraph choose for itself and write back its choice, so m = 0 is only a
        // placeholder: on "vga" it becomes VGAHI. The null path must be accepted just like the
        // empty one used elsewhere.
        d = DETECT;
        m = 0;
        initgraph(&d, &m, nullptr);
        ASSERT_EQ(graphresult(), grOk);
        EXPECT_EQ(d, c.driver);
        EXPECT_EQ(m, c.mode);
        EXPECT_EQ(getmaxx() + 1, c.w);
        EXPECT_EQ(getmaxy() + 1, c.h);
        closegraph();
    }
    unsetenv("KORVAN_ADAPTER");
}

TEST(GraphicsModes, ModeRangesAndErrorTexts) {
    int lo, hi;
    getmoderange(VGA, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 2);
    // The range reports only its end here. A mode below CGAHI can still be refused, as initgraph
    // does with CGA modes 0 and 3.
    getmoderange(CGA, &lo, &hi);
    EXPECT_EQ(hi, CGAHI);
    // This driver has a single mode, so both ends are equal and the range does not start at 0.
    getmoderange(EGAMONO, &lo, &hi);
    EXPECT_EQ(lo, EGAMONOHI);
    EXPECT_EQ(hi, EGAMONOHI);
    // An unknown driver is reported twice, by -1 in lo and through graphresult.
    getmoderange(42, &lo, &hi);
    EXPECT_EQ(lo, -1);
    EXPECT_EQ(graphresult(), grInvalidDriver);

    EXPECT_STREQ(grapherrormsg(grOk), "No error");
    EXPECT_STREQ(grapherrormsg(grNotDetected), "Graphics hardware not detected");
    EXPECT_STREQ(grapherrormsg(grInvalidMode), "Invalid graphics mode for selected driver");
    // An unknown code must still give some text, so a caller can print the message without
    // checking the code first.
    EXPECT_STRNE(grapherrormsg(-99), "");
    EXPECT_EQ(register_linked_graphics(), 0);
}

TEST_F(Gfx, TwoColourModesDrawEveryNonZeroColourAsOne) {
    // The fixture has already opened a VGA screen, so it is closed before the adapter changes.
    // TearDown closes the new one and clears the variable.
    closegraph();
    start_graphics(CGA, CGAHI, "cga");
    setcolor(14);
    // The colour is reduced when it is set, not just when it is drawn. The colours 14, 8 and 2
    // used in this test are all even, so keeping only the lowest bit would give 0 instead of 1.
    EXPECT_EQ(getcolor(), 1);
    putpixel(3, 3, 8);
    line(0, 0, 4, 0);
    EXPECT_EQ(getpixel(3, 3), 1);
    EXPECT_EQ(getpixel(2, 0), 1);
    setfillstyle(SOLID_FILL, 2);
    bar(10, 10, 11, 11);
    EXPECT_EQ(getpixel(11, 11), 1);
}

TEST_F(Gfx, ModeSwitchingClearsAndResetsTheState) {
    // Each setting is moved away from its default first, so that the checks after the switch can
    // tell a reset from a value that was never changed.
    setcolor(4);
    setfillstyle(HATCH_FILL, 3);
    setlinestyle(DOTTED_LINE, 0, THICK_WIDTH);
    settextstyle(SMALL_FONT, VERT_DIR, 3);
    moveto(10, 10);
    putpixel(5, 5, 9);

    restorecrtmode();
    EXPECT_FALSE(pc_gfx_active());
    // restorecrtmode leaves the driver loaded, so setgraphmode can return to graphics without
    // initgraph, even in another mode than before.
    setgraphmode(VGAMED);
    EXPECT_EQ(graphresult(), grOk);
    EXPECT_TRUE(pc_gfx_active());
    EXPECT_EQ(getmaxy(), 349);
    EXPECT_EQ(getpixel(5, 5), 0);
    EXPECT_EQ(getcolor(), 15);
    fillsettingstype fs;
    getfillsettings(&fs);
    EXPECT_EQ(fs.pattern, SOLID_FILL);
    EXPECT_EQ(fs.color, 15);
    linesettingstype ls;
    getlinesettings(&ls);
    EXPECT_EQ(ls.linestyle, SOLID_LINE);
    EXPECT_EQ(ls.thickness, NORM_WIDTH);
    textsettingstype ts;
    gettextsettings(&ts);
    EXPECT_EQ(ts.font, DEFAULT_FONT);
    EXPECT_EQ(ts.direction, HORIZ_DIR);
    EXPECT_EQ(ts.charsize, 1);
    EXPECT_EQ(getx(), 0);

    // VGA modes run from 0 to 2. The refused call must leave the screen size as it was.
    setgraphmode(5);
    EXPECT_EQ(graphresult(), grInvalidMode);
    EXPECT_EQ(getmaxy(), 349);  // the mode in force stays

    closegraph();
    // After closegraph no driver is loaded, so even a valid mode fails, unlike the switch after
    // restorecrtmode above.
    setgraphmode(VGAHI);
    EXPECT_EQ(graphresult(), grNoInitGraph);
}

TEST_F(Gfx, SettingsReadBackAndBadValuesAreRefused) {
    setfillstyle(XHATCH_FILL, 6);
    setbkcolor(1);
    EXPECT_EQ(getbkcolor(), 1);
    // A refused call changes nothing, not even the valid part: the colour stays 6 and does not
    // become 2.
    setfillstyle(USER_FILL, 2);  // only through setfillpattern
    EXPECT_EQ(graphresult(), grError);
    fillsettingstype fs;
    getfillsettings(&fs);
    EXPECT_EQ(fs.pattern, XHATCH_FILL);
    EXPECT_EQ(fs.color, 6);
    const char user[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Besides storing the eight bytes, this call selects USER_FILL as the current pattern.
    setfillpattern(user, 5);
    getfillsettings(&fs);
    EXPECT_EQ(fs.pattern, USER_FILL);

    setlinestyle(USERBIT_LINE, 0x1234, THICK_WIDTH);
    // Only NORM_WIDTH and THICK_WIDTH are accepted. The valid style in the same call is dropped as
    // well, so the user pattern 0x1234 survives.
    setlinestyle(DASHED_LINE, 0, 2);  // bad thickness
    EXPECT_EQ(graphresult(), grError);
    linesettingstype ls;
    getlinesettings(&ls);
    EXPECT_EQ(ls.linestyle, USERBIT_LINE);
    EXPECT_EQ(ls.upattern, 0x1234u);
    EXPECT_EQ(ls.thickness, THICK_WIDTH);

    settextstyle(TRIPLEX_FONT, HORIZ_DIR, 2);  // not linked in
    EXPECT_EQ(graphresult(), grFontNotFound);
    // A size above 10 is not an error but is cut to 10, as charsize shows below.
    settextstyle(SMALL_FONT, VERT_DIR, 12);
    settextjustify(CENTER_TEXT, BOTTOM_TEXT);
    textsettingstype ts;
    gettextsettings(&ts);
    EXPECT_EQ(ts.font, SMALL_FONT);
    EXPECT_EQ(ts.direction, VERT_DIR);
    EXPECT_EQ(ts.charsize, 10);
    EXPECT_EQ(ts.horiz, CENTER_TEXT);
    EXPECT_EQ(ts.vert, BOTTOM_TEXT);

    int xasp, yasp;
    getaspectratio(&xasp, &yasp);
    EXPECT_EQ(xasp, yasp);  // 640 x 480: square pixels
    closegraph();
    start_graphics(VGA, VGAMED);
    getaspectratio(&xasp, &yasp);
    // 350 lines fill the height of 480, so a pixel is about 480 / 350 = 1.37 times as tall as
    // wide.
    EXPECT_GT(double(yasp) / xasp, 1.3);  // taller than wide
}

}  // namespace
