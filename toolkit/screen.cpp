// Screen start-up and text cells.
#include "screen.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "boxes.h"
#include "colors.h"
#include "files.h"
#include "keys.h"

// Starts the screen in text mode or graphics, draws text on a grid of 80 x 25 cells, and ends the
// program. init_screen sets up text mode and records the start directory; init_graph picks a
// driver and derives the cell size that later pixel positions rest on. out_text serves both modes,
// through put_char_video into text memory or through out_text_px as pixels, and notes each visible
// cell in the cell shadow. The exit functions leave graphics before the program ends.
int16_t graph_mode = 0;
int16_t char_w = 8, char_h = 8;
// -1 means undecided: init_graph turns it into 1, while init_screen sets 0, which a later
// init_graph keeps.
int16_t button_3D = -1;
int16_t kb_mode = 1;
int16_t digits_small = 0;
uint8_t font_8x8[2048];
char today[11];
char start_dir[4096];

namespace {
// The constructor runs before main, so the built-in glyphs are in place when init_screen lays
// font.fnt over them.
struct font_init {
    font_init() { memcpy(font_8x8, pc_font8x8_columns, sizeof font_8x8); }
} font_init_once;
}  // namespace

// Asks the library whether graphics is active instead of relying on graph_mode, so it also works
// midway through start-up. The text is in code page 866 for the screen and is converted for
// stderr.
[[noreturn]] void fatal_exit(const char* text, int code) {
    if (pc_graphics_active()) closegraph();
    cputs(text);
    std::string u = cp866_to_utf8(text);
    fprintf(stderr, "%s\n", u.c_str());
    pc_exit(code);
}

void init_screen() {
    load_colors();
    if (mouse_flag) mouse_init();
    button_3D = 0;
    set_today();
    _setcursortype(_NOCURSOR);
    std::string cwd = dos_getcwd();
    // Kept for exit_program_code, which returns here, and for output files named by the user.
    snprintf(start_dir, sizeof start_dir, "%s", cwd.c_str());
    if (file_exists("font.fnt")) {
        FILE* f = dos_fopen("font.fnt", "rb");
        if (f) {
            // A shorter file replaces only the glyphs it holds.
            size_t got = fread(font_8x8, 1, sizeof font_8x8, f);
            (void)got;
            fclose(f);
        }
    }
}

void init_graph() {
    if (button_3D == -1) button_3D = 1;
    int reg = register_linked_graphics();
    if (reg < 0) {
        char msg[200];
        snprintf(msg, sizeof msg, "Ошибка: %s\n", grapherrormsg(reg));
        cputs(msg);
        fprintf(stderr, "%s", cp866_to_utf8(msg).c_str());
        pc_exit(1);
    }
    int driver = DETECT, mode = 0;
    bool have_file = false;
    FILE* f = dos_fopen("regim.dat", "r");
    if (f) {
        have_file = true;
        // A file with one number leaves mode at 0, and one without a readable number falls back to
        // detection. Either way have_file stays true, so the 640 x 350 step below is skipped.
        if (fscanf(f, "%d%d", &driver, &mode) < 1) driver = DETECT;
        fclose(f);
    }
    initgraph(&driver, &mode, "");
    int err = graphresult();
    if (err != grOk) {
        char msg[200];
        snprintf(msg, sizeof msg, "\nОшибка графической системы: %s", grapherrormsg(err));
        cputs(msg);
        fprintf(stderr, "%s\n", cp866_to_utf8(msg).c_str());
        exit_program();
    }
    if (!have_file && driver == VGA) {
        // A VGA runs in 640 x 350 unless regim.dat asks for 640 x 480.
        int lo = 0, hi = 0;
        getmoderange(VGA, &lo, &hi);
        // VGAMED is mode 1, so it is set only if the driver's highest mode reaches it.
        if (hi >= 1) setgraphmode(VGAMED);
    }
    // Reading graphresult clears it, so this second check covers the mode change and not the
    // start-up already checked above.
    err = graphresult();
    if (err != grOk) {
        char msg[200];
        snprintf(msg, sizeof msg, "\nОшибка графической системы: %s", grapherrormsg(err));
        cputs(msg);
        fprintf(stderr, "%s\n", cp866_to_utf8(msg).c_str());
        exit_program();
    }
    graph_mode = 1;
    // Must follow the final mode choice, because the size comes from the resolution then in force,
    // and the button test below compares against it.
    set_cell_size();
    load_colors();
    if (getmaxcolor() < 15) set_mono_colors();
    // Raised keys need 5 pixels beyond the letter height: with 8-pixel letters a cell of 14 keeps
    // them, a cell of 8 does not.
    if (textheight("A") + 5 > char_h) button_3D = 0;
    if (mouse_flag) mouse_init();
    set_today();
}

void set_cell_size() {
    // Integer division leaves spare pixels unused: 640 x 350 gives cells of 8 x 14 exactly, while
    // 640 x 480 gives 8 x 19 and leaves 5 rows at the bottom.
    char_w = (int16_t)((getmaxx() + 1) / 80);
    char_h = (int16_t)((getmaxy() + 1) / 25);
}

[[noreturn]] void exit_program() { exit_program_code(0); }

// Leaves graphics first, since the colour, clearing and cursor calls after it work on the text
// screen.
[[noreturn]] void exit_program_code(int code) {
    if (graph_mode) {
        closegraph();
        graph_mode = 0;
    }
    textbackground(0);
    textcolor(15);
    clrscr();
    _setcursortype(_NORMALCURSOR);
    change_dir(start_dir);
    pc_exit(code);
}

static bool cell_on_screen(int col, int row) { return col >= 1 && col <= 80 && row >= 1 && row <= 25; }

void put_char_video(int col, int row, uint8_t ch) {
    if (!cell_on_screen(col, row)) return;
    uint8_t* mem = text_screen_memory();
    // A text row takes 160 bytes, a character and an attribute for each of 80 cells, so row 2,
    // column 3 lies at 164. Cells off the grid were turned away above, which keeps the write
    // inside the screen.
    int off = (row - 1) * 160 + (col - 1) * 2;
    mem[off] = ch;
    mem[off + 1] = (uint8_t)gettextattr();
    text_screen_touched();
    cell_shadow_put(col, row, ch, (uint8_t)color_slot);
}

void out_text(int col, int row, const char* text) {
    int n = (int)strlen(text);
    if (!graph_mode) {
        bool hidden = false;
        if (mouse_flag) {
            int b, x, y;
            mouse_position(&b, &x, &y);
            mouse_buttons = (int16_t)b;
            mouse_x = (int16_t)x;
            mouse_y = (int16_t)y;
            // The pointer is hidden only when it is on or just after the text; writing beneath a
            // visible one would be undone when its saved cell is put back.
            if (y == row && x >= col && x <= col + n) {
                mouse_hide_ptr();
                hidden = true;
            }
        }
        for (int i = 0; i < n; i++) put_char_video(col + i, row, (uint8_t)text[i]);
        if (hidden) mouse_show_ptr();
        return;
    }
    if (n == 0) return;   // no cells: clearing "col..col-1" would paint a stripe
    // The glyphs set only their own pixels, so the old contents must be cleared first.
    clear_window(col, row, col + n - 1, row);
    int tw = textwidth("A"), th = textheight("A");
    int x = (int)((col - 1) * char_w + (char_w - tw) / 2.0);
    // Centres the letter in its cell: 8 pixels in a height of 14 start 3 pixels down.
    int y = (int)((row - 1) * char_h + (char_h - th) / 2.0);
    if (!digits_small) {
        out_text_px(x, y, text);
    } else {
        char one[2] = {0, 0};
        for (int i = 0; i < n; i++) {
            one[0] = text[i];
            if (text[i] >= '0' && text[i] <= '9') {
                settextstyle(SMALL_FONT, HORIZ_DIR, 3);
                // Small digits are shorter than the letters, so they are moved down to share a
                // bottom line. The default font is set again after each digit because the next
                // character may be a letter.
                int yd = (int)(y + (th - 1) - textheight("1"));
                out_text_px(x + i * char_w, yd, one);
                settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
            } else {
                out_text_px(x + i * char_w, y, one);
            }
        }
    }
    for (int i = 0; i < n; i++)
        if (cell_on_screen(col + i, row)) cell_shadow_put(col + i, row, (uint8_t)text[i], (uint8_t)color_slot);
}

void out_char(int col, int row, char ch) {
    static char buf[2];
    buf[0] = ch;
    buf[1] = 0;
    out_text(col, row, buf);
}

void out_text_px(int x, int y, const char* text) {
    int n = (int)strlen(text);
    bool hidden = false;
    if (mouse_flag) {
        int b, mx, my;
        mouse_position(&b, &mx, &my);
        // The zone reaches beyond the text on the upper and left sides, as the pointer's picture
        // extends down and right from its position. With y = 100 and char_h = 14, rows 73 to 113
        // count.
        if (y - 2 * char_h < my && my < y + char_h && x - char_w <= mx && mx < x + n * char_w) {
            mouse_hide_ptr();
            hidden = true;
        }
    }
    if (kb_mode == 0 || digits_small) {
        outtextxy(x, y, text);
    } else {
        textsettingstype ts;
        gettextsettings(&ts);
        int s = ts.charsize < 1 ? 1 : ts.charsize;
        int c = getcolor();
        for (int i = 0; i < n; i++) {
            const uint8_t* g = font_8x8 + (uint8_t)text[i] * 8;
            for (int j = 0; j < 8; j++) {
                for (int k = 0; k < 8; k++) {
                    // Glyphs are stored by column: byte j is column j and bit 7 its top row. Clear
                    // bits are skipped, so the background shows through.
                    if (!(g[j] & (0x80 >> k))) continue;
                    // Characters advance by the cell width times the scale, not by the 8 glyph
                    // columns, so they stay on the grid in wider cells.
                    int px = x + i * char_w * s + j * s, py = y + k * s;
                    for (int dy = 0; dy < s; dy++)
                        for (int dx = 0; dx < s; dx++) putpixel(px + dx, py + dy, c);
                }
            }
        }
    }
    if (hidden) mouse_show_ptr();
}

void set_today() {
    dos_date_t d;
    dos_get_date(&d);
    char buf[32];
    snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day, d.month, d.year);
    memcpy(today, buf, 10);
    today[10] = 0;
}

void put_pixel_CGA(int x, int y, int on) {
    // Points outside 640 x 200 are dropped, whatever the size of the current mode.
    if (x < 0 || x > 639 || y < 0 || y > 199) return;
    putpixel(x, y, on > 0 ? 1 : 0);
}
