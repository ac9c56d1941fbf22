// A frame as RGB pixels (0xRRGGBB), shared by the PNG dump and the window.
#include <algorithm>
#include <cstring>

#include "internal.h"

// The EGA/VGA default palette.
const uint32_t pc_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

constexpr int TEXT_W = 640, TEXT_H = 400;

// The 4-colour mode shows black, cyan, magenta and white.
const uint32_t k_four_colors[4] = {0x000000, 0x00AAAA, 0xAA00AA, 0xFFFFFF};

// The mouse arrow, 11 x 16: 'B' black outline, 'W' white, '.' transparent.
const char* const k_arrow[16] = {
    "B..........", "BB.........", "BWB........", "BWWB.......",
    "BWWWB......", "BWWWWB.....", "BWWWWWB....", "BWWWWWWB...",
    "BWWWWWWWB..", "BWWWWWWWWB.", "BWWWWWBBBBB", "BWWBWWB....",
    "BWB.BWWB...", "BB..BWWB...", "B....BWWB..", ".....BBB...",
};

void draw_arrow(uint32_t* out, int w, int h, int x0, int y0) {
    for (int r = 0; r < 16; r++)
        for (int c = 0; c < 11; c++) {
            char k = k_arrow[r][c];
            int x = x0 + c, y = y0 + r;
            if (k == '.' || x < 0 || y < 0 || x >= w || y >= h) continue;
            out[y * w + x] = k == 'W' ? 0xFFFFFF : 0x000000;
        }
}

void draw_cell(uint32_t* out, int col, int row, uint8_t ch, uint8_t attr) {
    uint32_t fg = pc_palette[attr & 15], bg = pc_palette[(attr >> 4) & 7];
    const uint8_t* glyph = pc_font8x16_rows + ch * 16;
    for (int r = 0; r < 16; r++) {
        uint32_t* p = out + (row * 16 + r) * TEXT_W + col * 8;
        for (int c = 0; c < 8; c++) p[c] = (glyph[r] & (0x80 >> c)) ? fg : bg;
    }
}

}  // namespace

void pc_render_frame_rgb(const pc_frame& f, uint32_t* out, int* w, int* h, bool draw_pointer) {
    if (f.graphics) {
        int fw = f.width > 640 ? 640 : f.width < 0 ? 0 : f.width;
        int fh = f.height > 480 ? 480 : f.height < 0 ? 0 : f.height;
        *w = fw;
        *h = fh;
        for (int i = 0; i < fw * fh; i++) {
            uint8_t p = f.pixels ? f.pixels[i] : 0;
            if (f.max_color == 1)
                out[i] = p ? 0xFFFFFF : 0x000000;
            else if (f.max_color == 3)
                out[i] = k_four_colors[p & 3];
            else
                out[i] = pc_palette[p & 15];
        }
        if (draw_pointer && f.mouse_visible) draw_arrow(out, fw, fh, f.mouse_x, f.mouse_y);
        return;
    }

    *w = TEXT_W;
    *h = TEXT_H;
    if (!f.text) {
        std::fill(out, out + TEXT_W * TEXT_H, 0u);
        return;
    }
    // The mouse pointer of the text mode inverts the colours of its cell.
    int mcol = -1, mrow = -1;
    if (draw_pointer && f.mouse_visible) {
        mcol = f.mouse_x / 8;
        mrow = f.mouse_y / 8;
    }
    for (int row = 0; row < 25; row++)
        for (int col = 0; col < 80; col++) {
            uint8_t ch = f.text[(row * 80 + col) * 2], attr = f.text[(row * 80 + col) * 2 + 1];
            if (col == mcol && row == mrow) attr ^= 0x77;
            draw_cell(out, col, row, ch, attr);
        }
    // The cursor, without blinking: two underline rows or the whole cell in the
    // cell's foreground colour.
    int cc = f.cursor_col - 1, cr = f.cursor_row - 1;
    if (f.cursor_type != _NOCURSOR && cc >= 0 && cc < 80 && cr >= 0 && cr < 25) {
        uint32_t fg = pc_palette[f.text[(cr * 80 + cc) * 2 + 1] & 15];
        int first = f.cursor_type == _SOLIDCURSOR ? 0 : 14;
        for (int r = first; r < 16; r++)
            for (int c = 0; c < 8; c++) out[(cr * 16 + r) * TEXT_W + cc * 8 + c] = fg;
    }
}
