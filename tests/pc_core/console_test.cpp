// Console text on the 80 x 25 screen: windows, control characters, wrapping,
// scrolling, rectangles; the cell shadow and the text rows read back.
#include <cstring>
#include <vector>

#include "fixture.h"

namespace {

// The characters of a screen row, columns c1..c2.
std::string row_text(int row, int c1 = 1, int c2 = 80) {
    std::string s;
    for (int c = c1; c <= c2; c++) s += char(text_screen_memory()[((row - 1) * 80 + c - 1) * 2]);
    return s;
}

uint8_t attr_at(int col, int row) { return text_screen_memory()[((row - 1) * 80 + col - 1) * 2 + 1]; }

TEST_F(machine_test, starts_blank_in_grey_on_black) {
    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.winleft, 1);
    EXPECT_EQ(ti.winright, 80);
    EXPECT_EQ(ti.winbottom, 25);
    EXPECT_EQ(ti.attribute, 0x07);
    EXPECT_EQ(ti.curx, 1);
    for (int i = 0; i < 2000; i++) {
        ASSERT_EQ(text_screen_memory()[i * 2], ' ');
        ASSERT_EQ(text_screen_memory()[i * 2 + 1], 0x07);
    }
    EXPECT_EQ(pc_current_frame().cursor_type, _NORMALCURSOR);
    EXPECT_STREQ(pc_backend_name(), "headless");
}

TEST_F(machine_test, line_feed_carriage_return_and_backspace) {
    gotoxy(5, 1);
    cputs("ab\ncd");   // LF only moves down
    EXPECT_EQ(row_text(1, 5, 6), "ab");
    EXPECT_EQ(row_text(2, 7, 8), "cd");
    cputs("\rX");
    EXPECT_EQ(row_text(2, 1, 1), "X");
    cputs("yz\b\bQ");   // BS moves left without erasing
    EXPECT_EQ(row_text(2, 1, 4), "XQz ");
    EXPECT_EQ(wherex(), 3);
    gotoxy(1, 3);
    cputs("\b");   // stays in the first column
    EXPECT_EQ(wherex(), 1);
    cputs("bell\a");   // beeps, writes nothing
    EXPECT_EQ(row_text(3, 1, 5), "bell ");
}

TEST_F(machine_test, window_wraps_scrolls_and_clips) {
    window(10, 5, 14, 7);   // 5 x 3
    textattr(0x1E);
    clrscr();
    cputs("abcdefg");
    EXPECT_EQ(row_text(5, 10, 14), "abcde");
    EXPECT_EQ(row_text(6, 10, 14), "fg   ");
    EXPECT_EQ(wherex(), 3);
    EXPECT_EQ(wherey(), 2);
    cputs("\r\nline3");   // fills the last row: the cursor wraps and the window scrolls
    EXPECT_EQ(row_text(5, 10, 14), "fg   ");
    EXPECT_EQ(row_text(6, 10, 14), "line3");
    EXPECT_EQ(row_text(7, 10, 14), "     ");
    EXPECT_EQ(wherey(), 3);
    cputs("next\r\n");
    EXPECT_EQ(row_text(5, 10, 14), "line3");
    EXPECT_EQ(row_text(6, 10, 14), "next ");
    EXPECT_EQ(row_text(7, 10, 14), "     ");
    EXPECT_EQ(attr_at(14, 7), 0x1E);   // the new line in the current attribute
    // Nothing outside the window was touched.
    EXPECT_EQ(row_text(4, 1, 80), std::string(80, ' '));
    EXPECT_EQ(row_text(6, 1, 9), std::string(9, ' '));
    EXPECT_EQ(row_text(6, 15, 80), std::string(66, ' '));
    EXPECT_EQ(attr_at(15, 6), 0x07);
    EXPECT_EQ(row_text(8), std::string(80, ' '));
    // The cursor is relative to the window; positions outside it are ignored.
    gotoxy(2, 2);
    gotoxy(6, 1);
    gotoxy(1, 4);
    EXPECT_EQ(wherex(), 2);
    EXPECT_EQ(wherey(), 2);
    int col, row, type;
    pc_text_cursor(&col, &row, &type);
    EXPECT_EQ(col, 11);
    EXPECT_EQ(row, 6);
    clreol();
    EXPECT_EQ(row_text(6, 10, 14), "n    ");
    // A bad window is ignored.
    window(0, 1, 10, 10);
    window(5, 5, 4, 6);
    window(1, 1, 81, 25);
    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.winleft, 10);
    EXPECT_EQ(ti.winbottom, 7);
}

TEST_F(machine_test, full_screen_scrolls_at_the_bottom) {
    for (int i = 1; i <= 26; i++) cprintf("%02d\r\n", i);
    // 26 lines and a final line feed: rows show 03..26 and an empty last row.
    EXPECT_EQ(row_text(1, 1, 2), "03");
    EXPECT_EQ(row_text(24, 1, 2), "26");
    EXPECT_EQ(row_text(25, 1, 2), "  ");
    EXPECT_EQ(wherey(), 25);
}

TEST_F(machine_test, put_cell_neither_moves_the_cursor_nor_scrolls) {
    gotoxy(3, 4);
    put_cell(80, 25, 0xBC, 0x1F);
    put_cell(81, 1, 'x', 0x1F);   // off the screen: ignored
    put_cell(1, 0, 'x', 0x1F);
    EXPECT_EQ(text_screen_memory()[3998], 0xBC);
    EXPECT_EQ(text_screen_memory()[3999], 0x1F);
    EXPECT_EQ(row_text(1), std::string(80, ' '));
    EXPECT_EQ(wherex(), 3);
    EXPECT_EQ(wherey(), 4);
}

TEST_F(machine_test, gettext_puttext_round_trip) {
    for (int r = 1; r <= 25; r++) {
        textattr(r);
        gotoxy(1, r);
        cprintf("%02d%s", r, std::string(70, char('a' + r % 26)).c_str());
    }
    std::vector<uint8_t> before(text_screen_memory(), text_screen_memory() + 4000);
    std::vector<uint8_t> saved(11 * 6 * 2);
    ASSERT_EQ(gettext(70, 20, 80, 25, saved.data()), 1);
    EXPECT_EQ(saved[0], 'u');   // column 70 of row 20
    EXPECT_EQ(saved[1], 20);
    textattr(0x70);
    window(65, 18, 80, 25);
    clrscr();
    ASSERT_EQ(puttext(70, 20, 80, 25, saved.data()), 1);
    // Only the rows and columns the clrscr covered outside the rectangle changed.
    for (int r = 1; r <= 25; r++)
        for (int c = 1; c <= 80; c++) {
            size_t i = size_t((r - 1) * 80 + c - 1) * 2;
            bool cleared = r >= 18 && c >= 65 && !(r >= 20 && c >= 70);
            if (!cleared) {
                ASSERT_EQ(memcmp(&before[i], &text_screen_memory()[i], 2), 0) << c << "," << r;
            }
        }
    const int bad[][4] = {{0, 1, 5, 5}, {1, 1, 81, 5}, {5, 5, 4, 6}, {1, 20, 5, 26}};
    for (const auto& b : bad) {
        EXPECT_EQ(gettext(b[0], b[1], b[2], b[3], saved.data()), 0);
        EXPECT_EQ(puttext(b[0], b[1], b[2], b[3], saved.data()), 0);
    }
}

TEST_F(machine_test, text_colours_like_the_library) {
    const struct {
        int start;
        char op;   // 'c' textcolor, 'b' textbackground
        int value;
        int expect;
    } cases[] = {
        {0x1E, 'c', 4, 0x14},      {0x9E, 'c', 2, 0x92},   // keeps background and blink
        {0x1E, 'c', 0x8C, 0x9C},   // BLINK added
        {0x1E, 'b', 4, 0x4E},      {0x9E, 'b', 0x0F, 0xFE},   // keeps foreground and blink
    };
    for (const auto& c : cases) {
        textattr(c.start);
        if (c.op == 'c')
            textcolor(c.value);
        else
            textbackground(c.value);
        EXPECT_EQ(gettextattr(), c.expect) << std::hex << c.start << c.op << c.value;
    }
}

TEST_F(machine_test, long_cprintf_is_written_whole) {
    std::string s(1500, 'x');
    EXPECT_EQ(cprintf("%s!", s.c_str()), 1501);
    EXPECT_EQ(row_text(19, 1, 61), std::string(60, 'x') + "!");   // 1501 = 18 rows + 61
    EXPECT_EQ(cputs("end"), 'd');
}

TEST_F(machine_test, screen_rows_as_utf8) {
    put_cell(1, 1, 0x00, 7);      // NUL: a blank
    put_cell(2, 1, 0x8F, 7);      // П
    put_cell(3, 1, 0xFB, 7);      // √
    put_cell(4, 1, '\n', 7);      // a control byte shows its glyph, never a line break
    put_cell(5, 1, 0xCD, 7);      // ═
    std::string row = pc_screen_row_utf8(1);
    EXPECT_EQ(row.substr(0, 13), " \xd0\x9f\xe2\x88\x9a\xe2\x97\x99\xe2\x95\x90 ");
    EXPECT_EQ(pc_screen_row_utf8(0), "");
    EXPECT_EQ(pc_screen_row_utf8(26), "");
    std::string all = pc_screen_text_utf8();
    EXPECT_EQ(all.substr(all.size() - 81), std::string(80, ' ') + "\n");
    EXPECT_FALSE(pc_dump_text("/nonexistent-dir/x.txt"));
}

TEST_F(machine_test, cell_shadow_rectangles_keep_their_layout_off_the_screen) {
    cell_shadow_clear(1, 1, 80, 25, 3);
    cell_shadow_put(79, 25, 'A', 5);
    cell_shadow_put(81, 1, 'X', 5);   // ignored
    EXPECT_EQ(cell_shadow_char(79, 25), 'A');
    EXPECT_EQ(cell_shadow_slot(79, 25), 5);
    EXPECT_EQ(cell_shadow_slot(1, 1), 3);
    EXPECT_EQ(cell_shadow_char(0, 0), ' ');
    // A box at the screen's corner saves (78,24)-(81,26): 4 x 3 cells.
    uint8_t saved[4 * 3 * 2];
    cell_shadow_get(78, 24, 81, 26, saved);
    EXPECT_EQ(saved[(1 * 4 + 1) * 2], 'A');   // (79,25)
    EXPECT_EQ(saved[(1 * 4 + 3) * 2 + 1], 0);   // (81,25) is off the screen
    cell_shadow_clear(70, 20, 80, 25, 9);
    cell_shadow_set(78, 24, 81, 26, saved);
    EXPECT_EQ(cell_shadow_char(79, 25), 'A');
    EXPECT_EQ(cell_shadow_slot(78, 24), 3);
    EXPECT_EQ(cell_shadow_slot(77, 24), 9);
    pc_cell_shadow_reset();
    EXPECT_EQ(cell_shadow_char(79, 25), ' ');
    EXPECT_EQ(cell_shadow_slot(79, 25), 0);
}

TEST_F(machine_test, graphics_rows_come_from_the_shadow) {
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, "");
    if (!pc_graphics_active()) GTEST_SKIP() << "graphics not built in yet";
    cell_shadow_put(1, 2, 0x80, 4);   // А
    put_cell(1, 2, 'T', 7);           // the text screen is not what shows now
    EXPECT_EQ(pc_screen_row_utf8(2).substr(0, 3), "\xd0\x90 ");
    EXPECT_TRUE(pc_current_frame().graphics);
    closegraph();
    initgraph(&driver, &mode, "");
    EXPECT_EQ(cell_shadow_char(1, 2), ' ');   // blank again at the next start
    closegraph();
    EXPECT_EQ(pc_screen_row_utf8(2).substr(0, 1), "T");
}

}  // namespace
