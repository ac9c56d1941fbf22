// Frames as RGB (text and graphics, cursor, pointer) and PNG dumps.
#include "gfx_fixture.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Builds a pc_frame by hand, so the renderer is tested without opening a graphics mode. The frame
// points at text, so a test can change cells in place and call render again.
struct Render : ::testing::Test {
    uint8_t text[80 * 25 * 2];
    // Large enough for 640 x 480; the text frames use 640 x 400 of it and the graphics frames 640
    // x 350.
    std::vector<uint32_t> out = std::vector<uint32_t>(640 * 480);
    pc_frame f{};

    void SetUp() override {
        for (int i = 0; i < 80 * 25; i++) {
            text[i * 2] = ' ';
            text[i * 2 + 1] = 0x07;
        }
        f.graphics = false;
        f.text = text;
        f.cursor_type = _NOCURSOR;
        // Cursor positions count from 1, while the cells in text count from 0.
        f.cursor_col = f.cursor_row = 1;
    }
    // The row length is fixed at 640, so this holds only for frames of that width.
    uint32_t at(int x, int y) const { return out[size_t(y) * 640 + size_t(x)]; }
    void render(bool pointer = true) {
        int w = 0, h = 0;
        pc_render_frame_rgb(f, out.data(), &w, &h, pointer);
        if (f.graphics) {
            EXPECT_EQ(w, f.width);
            EXPECT_EQ(h, f.height);
        } else {
            EXPECT_EQ(w, 640);
            EXPECT_EQ(h, 400);
        }
    }
};

TEST_F(Render, TextCellsColoursBlinkAndCursor) {
    text[0] = 'A';
    text[1] = 0x1E;      // yellow on blue
    // 0x9E is 1001 1110 in binary: bit 7 is blink, bits 4 to 6 give background 1 and the low four
    // bits foreground 14.
    text[3] = 0x9E;      // blink bit: same background, no bright colour
    // Row 1, column 2 from 0, the cell under the cursor set below. Its character stays blank, so
    // any pixel of colour 12 there comes from the cursor.
    text[(80 + 2) * 2 + 1] = 0x0C;
    f.cursor_type = _NORMALCURSOR;
    f.cursor_col = 3;
    f.cursor_row = 2;
    render();
    const uint8_t* g = pc_font8x16_rows + 'A' * 16;
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 8; c++) ASSERT_EQ(at(c, r), (g[r] & (0x80 >> c)) ? pc_palette[14] : pc_palette[1]);
    EXPECT_EQ(at(8, 0), pc_palette[1]);
    EXPECT_EQ(at(16, 16 + 13), pc_palette[0]);  // above the underline
    // The cell starts at y = 16, and the normal cursor takes its last two rows, 14 and 15. The
    // solid one below starts at row 0.
    EXPECT_EQ(at(16, 16 + 14), pc_palette[12]);
    EXPECT_EQ(at(23, 16 + 15), pc_palette[12]);

    f.cursor_type = _SOLIDCURSOR;
    render();
    EXPECT_EQ(at(16, 16), pc_palette[12]);
    f.cursor_type = _NOCURSOR;
    render();
    EXPECT_EQ(at(16, 16 + 15), pc_palette[0]);
}

TEST_F(Render, TextPointerInvertsItsCell) {
    f.mouse_visible = true;
    f.mouse_x = 5 * 8 + 3;  // virtual 640 x 200: cell (5, 2), 0-based
    // A virtual row is 8 high but a drawn one 16, so y = 23 means row 2, which starts at pixel 32.
    f.mouse_y = 2 * 8 + 7;
    render();
    EXPECT_EQ(at(5 * 8, 2 * 16), pc_palette[7]);  // a blank in grey on black turns grey
    EXPECT_EQ(at(4 * 8, 2 * 16), pc_palette[0]);
    render(false);
    EXPECT_EQ(at(5 * 8, 2 * 16), pc_palette[0]);
}

TEST_F(Render, GraphicsPaletteTwoColoursAndPointer) {
    std::vector<uint8_t> px(640 * 350, 0);
    px[0] = 4;
    px[1] = 15;
    f.graphics = true;
    f.width = 640;
    f.height = 350;
    f.max_color = 15;
    f.pixels = px.data();
    render();
    EXPECT_EQ(at(0, 0), pc_palette[4]);
    EXPECT_EQ(at(1, 0), 0xFFFFFFu);
    EXPECT_EQ(pc_palette[14], 0xFFFF55u);

    // With two colours, 1 means white and not palette entry 1.
    f.max_color = 1;
    px[0] = 1;
    render();
    EXPECT_EQ(at(0, 0), 0xFFFFFFu);
    EXPECT_EQ(at(2, 0), 0x000000u);

    f.mouse_visible = true;
    f.mouse_x = 100;
    f.mouse_y = 100;
    // The pixels under the arrow are the opposite of what it draws there, so a missing arrow
    // cannot pass.
    px[size_t(101) * 640 + 100] = 1;
    px[size_t(102) * 640 + 101] = 0;
    render();
    EXPECT_EQ(at(100, 101), 0x000000u);  // outline over a white pixel
    EXPECT_EQ(at(101, 102), 0xFFFFFFu);  // white inside
    render(false);
    EXPECT_EQ(at(100, 101), 0xFFFFFFu);
    EXPECT_EQ(at(101, 102), 0x000000u);

    f.mouse_x = 635;  // the arrow is cut at the edge
    f.mouse_y = 345;
    render();
}

// PNG stores numbers with the high byte first. The first byte is widened before the shift, since
// 0x80 or more shifted by 24 does not fit in an int.
uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

TEST(PngDump, WritesTheCurrentFrameOrFailsCleanly) {
    start_graphics(VGA, VGAMED);
    // mkstemp writes the final name into this array, so it cannot be a string constant.
    char path[] = "/tmp/pc_graphics_png_XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(pc_dump_png(path));
    FILE* fp = std::fopen(path, "rb");
    ASSERT_NE(fp, nullptr);
    // The 8-byte signature plus the whole IHDR chunk: 4 for length, 4 for type, 13 for data and 4
    // for checksum. Width starts at byte 16 and height at 20.
    uint8_t head[33];
    ASSERT_EQ(std::fread(head, 1, sizeof head, fp), sizeof head);
    std::fclose(fp);
    std::remove(path);
    EXPECT_EQ(std::memcmp(head, "\x89PNG\r\n\x1a\n", 8), 0);
    EXPECT_EQ(std::memcmp(head + 12, "IHDR", 4), 0);
    EXPECT_EQ(be32(head + 16), 640u);
    EXPECT_EQ(be32(head + 20), 350u);

    EXPECT_FALSE(pc_dump_png("/nonexistent-dir/screen.png"));
    EXPECT_FALSE(pc_dump_png("/tmp"));  // a directory
    closegraph();
}

}  // namespace
