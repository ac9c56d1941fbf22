// Boxes: save and restore, screen-save files, shadows, frames and lines.
#include "toolkit_fixture.h"

#include <cstring>

namespace {
// Opens a box as the dialogs do: save, clear, shadow, frame.
void open_box(int c1, int r1, int c2, int r2, int slot, saved_window* rec) {
    // The rectangle saved is three columns wider and two rows taller than the box, because the
    // shadow falls outside the frame. It must be saved before anything is drawn, or closing would
    // bring back part of the box itself.
    save_window(c1, r1, c2 + 3, r2 + 2, rec);
    set_color(slot);
    clear_window(c1, r1, c2, r2);
    window_shadow(c1, r1, c2, r2);
    frame_double(c1, r1, c2, r2);
    out_text(c1 + 1, r1 + 1, "text");
}
// Takes the corners of the box, not of the saved area, and widens them as open_box does; the two
// margins must stay equal, since rec describes the larger rectangle.
void close_box(int c1, int r1, int c2, int r2, saved_window* rec) { restore_window(c1, r1, c2 + 3, r2 + 2, rec); }

struct nest_case {
    const char* name;
    bool graphics;
    int strip_budget;  // -1: memory enough; 0: every box goes to a screen-save file
};
class NestedBoxes : public ToolkitTest, public ::testing::WithParamInterface<nest_case> {};
}  // namespace

// The boxes overlap, so the record of a later one holds parts of an earlier one, and only closing
// in reverse order gives the first screen back.
TEST_P(NestedBoxes, ClosedInReverseLeaveTheScreenAsItWas) {
    const nest_case& c = GetParam();
    start(c.graphics);
    if (c.graphics) noise();
    set_color(2);
    out_text(1, 1, "screen beneath");
    // The text is exactly 80 characters (10 + 26 + 10 + 26 + 8) and neighbouring cells differ, so
    // a restore that is one column off would show.
    for (int r = 2; r <= 25; r++) out_text(1, r, "0123456789abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567");
    std::vector<uint8_t> before = c.graphics ? pixels() : text_cells();
    std::vector<uint8_t> shadow_before = shadow();
    box_strip_budget = c.strip_budget;

    // A stale screen-save file from an earlier run is left alone.
    write_file("0.scr", "old");
    saved_window a, b, d;
    open_box(5, 3, 40, 12, 7, &a);
    open_box(30, 8, 79, 23, 9, &b);   // its saved rectangle reaches past column 80 and row 25
    open_box(60, 20, 78, 24, 17, &d);
    // 0.scr is taken, so the saves use the next free numbers in the order of opening: 1 for a, 2
    // for b, 3 for d.
    if (c.strip_budget == 0) {
        EXPECT_EQ(read_file("0.scr"), "old");
        EXPECT_TRUE(exists("1.scr"));
        EXPECT_TRUE(exists("2.scr"));
        EXPECT_TRUE(exists("3.scr"));
    }
    // Without this check, boxes that drew nothing would also pass the comparison after closing.
    EXPECT_NE(c.graphics ? pixels() : text_cells(), before);
    close_box(60, 20, 78, 24, &d);
    if (c.strip_budget == 0) {
        EXPECT_FALSE(exists("3.scr"));
    }
    close_box(30, 8, 79, 23, &b);
    close_box(5, 3, 40, 12, &a);
    EXPECT_EQ(c.graphics ? pixels() : text_cells(), before);
    EXPECT_EQ(shadow(), shadow_before);
    EXPECT_FALSE(exists("1.scr"));
    EXPECT_FALSE(exists("2.scr"));
    EXPECT_EQ(read_file("0.scr"), "old");
}

INSTANTIATE_TEST_SUITE_P(Boxes, NestedBoxes,
                         ::testing::Values(nest_case{"text", false, -1}, nest_case{"graphics", true, -1},
                                           nest_case{"screen_files", true, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ToolkitTest, ScreenSaveFileLayoutAndFallbackMidway) {
    start(true);
    // Three columns, three rows: per column the pairs (y, y+1) then (y+2, -).
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 3; y++) putpixel(10 + x, 20 + y, x * 3 + y + 1);
    saved_window rec;
    // The colours run from 1 to 9 down the columns, two pixels to a byte with the upper one in the
    // high half. The first column, 1 2 3, gives 0x12 and 0x30: an odd last pixel takes a byte with
    // a zero low half.
    save_screen_file(10, 20, 12, 22, &rec);
    std::string bytes = read_file("0.scr");
    EXPECT_EQ(bytes, std::string("\x12\x30\x45\x60\x78\x90", 6));
    bar(0, 0, 50, 50);
    restore_screen_file(10, 20, 12, 22, &rec);
    for (int x = 0; x < 3; x++)
        for (int y = 0; y < 3; y++) EXPECT_EQ(getpixel(10 + x, 20 + y), x * 3 + y + 1);
    EXPECT_FALSE(exists("0.scr"));

    // Memory running out after two strips: the strips taken are given back and
    // the whole rectangle goes to the file.
    noise();
    std::vector<uint8_t> before = pixels();
    box_strip_budget = 2;
    saved_window w;
    save_window(3, 3, 20, 9, &w);
    EXPECT_TRUE(exists("0.scr"));
    // 18 columns of 8 pixels make 144 pixel columns; 7 rows of 14 make 98 pixels, or 49 bytes a
    // column: 7056 bytes. The full size shows that the file holds the two strips first taken in
    // memory as well.
    EXPECT_EQ(read_file("0.scr").size(), 18u * 8 * (7 * 14 / 2));
    set_color(7);
    clear_window(3, 3, 20, 9);
    restore_window(3, 3, 20, 9, &w);
    EXPECT_EQ(pixels(), before);
    EXPECT_FALSE(exists("0.scr"));
}

TEST_F(ToolkitTest, TextShadowCells) {
    start(false);
    set_color(2);
    clear_window(1, 1, 80, 25);
    window_shadow(10, 5, 30, 8);
    const uint8_t shade = 0xB2;
    for (int r = 1; r <= 25; r++)
        for (int c = 1; c <= 80; c++) {
            // The shadow is the box moved one cell right and down, less the box itself; its two
            // arms share the corner (31, 9).
            bool in = (r == 9 && c >= 11 && c <= 31) || (c == 31 && r >= 6 && r <= 9);
            ASSERT_EQ(cell_shadow_char(c, r), in ? shade : ' ') << c << "," << r;
            if (in) {
                EXPECT_EQ(cell_shadow_slot(c, r), 4);
            }
        }
    EXPECT_EQ(color_slot, 2);
    // At the right edge nothing wraps into the next row.
    window_shadow(70, 12, 80, 14);
    EXPECT_EQ(cell_shadow_char(1, 13), ' ');
    // Column 81 of row 14 would land here if cells were addressed row by row with no check at the
    // edge.
    EXPECT_EQ(cell_shadow_char(1, 15), ' ');
}

TEST_F(ToolkitTest, FramesAndLinesInBothModes) {
    for (bool graphics : {false, true}) {
        SCOPED_TRACE(graphics ? "graphics" : "text");
        start(graphics);
        set_color(2);
        clear_window(1, 1, 80, 25);
        frame_single(2, 2, 6, 5);
        frame_double(10, 2, 14, 4);
        EXPECT_EQ(cell_shadow_char(2, 2), ch("┌"));
        EXPECT_EQ(cell_shadow_char(6, 5), ch("┘"));
        EXPECT_EQ(cell_shadow_char(4, 2), ch("─"));
        EXPECT_EQ(cell_shadow_char(2, 3), ch("│"));
        EXPECT_EQ(cell_shadow_char(10, 2), ch("╔"));
        EXPECT_EQ(cell_shadow_char(12, 4), ch("═"));
        EXPECT_EQ(cell_shadow_char(14, 3), ch("║"));
        EXPECT_EQ(cell_shadow_char(4, 3), ' ');

        // A slanted line: pixels in graphics, nothing in the text mode.
        std::vector<uint8_t> before = graphics ? pixels() : text_cells();
        std::vector<uint8_t> sh = shadow();
        set_color(3);
        line_single(3, 8, 7, 9);
        if (graphics) {
            EXPECT_NE(pixels(), before);
            // Slots count from 1 and the table from 0, so slot 3 is g[2]. The line runs between
            // the centres of its end cells.
            EXPECT_EQ(getpixel(cell_cx(3), cell_cy(8)), color_table.g[2]);
            EXPECT_EQ(getpixel(cell_cx(7), cell_cy(9)), color_table.g[2]);
        } else {
            EXPECT_EQ(text_cells(), before);
        }
        EXPECT_EQ(shadow(), sh);
        line_double(20, 10, 20, 12);
        for (int r = 10; r <= 12; r++) EXPECT_EQ(cell_shadow_char(20, r), ch("║"));
        pc_reset_for_tests();
        graph_mode = 0;
    }
}
