// Boxes: saving and restoring a cell rectangle, shadows, frames and lines.
#include "boxes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "colors.h"
#include "keys.h"
#include "screen.h"

// Draws pop-up boxes over a cell-addressed screen and puts back what lay beneath them, in graphics
// or text mode as graph_mode says. A caller passes a saved_window to save_window (open_box and
// prompt_box do so themselves), draws, and later hands the same record and rectangle to
// restore_window. In graphics the pixels go into heap strips or, when those cannot be had, into a
// numbered file, while a parallel cell shadow records characters and colour slots. Drawing uses
// the current colours, so set_color must come before clearing or framing. The frame and line
// routines pair pixel drawing with character cells, so both views of the screen stay in step.
int box_strip_budget = -1;

namespace {
// Indexed by file number, 0 to 98. A number is taken once its file is fully written and given back
// when restore_screen_file starts, so nested boxes never share a file.
bool scr_held[99];  // screen-save file numbers in use by open boxes

// Limits a rectangle to columns 1..80 and rows 1..25. One wholly off the screen comes out inverted
// (columns 85..90 become 85..80), so callers must test c2 < c1 and r2 < r1 before using it.
void clip_cells(int* c1, int* r1, int* c2, int* r2) {
    *c1 = std::max(*c1, 1);
    *r1 = std::max(*r1, 1);
    *c2 = std::min(*c2, 80);
    *r2 = std::min(*r2, 25);
}

// Cells off the screen are dropped one by one, so a frame partly outside still records its visible
// part. The current colour slot is stored with the character.
void shadow_char(int col, int row, uint8_t ch) {
    if (col >= 1 && col <= 80 && row >= 1 && row <= 25) cell_shadow_put(col, row, ch, (uint8_t)color_slot);
}

// Stores the clipped rectangle in rec even when it is empty, because save_window's text branch
// takes its coordinates from there.
void save_shadow(int c1, int r1, int c2, int r2, saved_window* rec) {
    clip_cells(&c1, &r1, &c2, &r2);
    rec->shadow = nullptr;
    rec->sc1 = c1, rec->sr1 = r1, rec->sc2 = c2, rec->sr2 = r2;
    if (c2 < c1 || r2 < r1) return;
    // Two bytes per cell: 10 columns by 3 rows take 60 bytes. If this allocation fails the shadow
    // stays null and restore_shadow later does nothing; it is not fatal.
    rec->shadow = (uint8_t*)malloc((size_t)(c2 - c1 + 1) * (r2 - r1 + 1) * 2);
    if (rec->shadow) cell_shadow_get(c1, r1, c2, r2, rec->shadow);
}

// Nulling the pointer after the free makes a second call harmless.
void restore_shadow(saved_window* rec) {
    if (rec->shadow) {
        cell_shadow_set(rec->sc1, rec->sr1, rec->sc2, rec->sr2, rec->shadow);
        free(rec->shadow);
        rec->shadow = nullptr;
    }
}

// The pixel rectangle of a cell rectangle, clipped to the screen.
void pixel_rect(int c1, int r1, int c2, int r2, int* x1, int* y1, int* x2, int* y2) {
    *x1 = std::max(cell_left(c1), 0);
    *y1 = std::max(cell_top(r1), 0);
    *x2 = std::min(cell_right(c2), getmaxx());
    *y2 = std::min(cell_bottom(r2), getmaxy());
}

// Strip i covers rows y1 + i * (t + 1) .. + t of the rectangle, t = height / 4,
// cut at y2 so that nothing outside the rectangle is saved or put back.
bool strip_rows(int y1, int y2, int i, int* ys, int* ye) {
    // With y1 = 0 and y2 = 349, t is 87 and the strips are rows 0-87, 88-175, 176-263 and 264-349,
    // the last one cut. Since 4 * (t + 1) always exceeds the height, four strips cover any
    // rectangle.
    int t = (y2 - y1 + 1) / 4;
    *ys = y1 + i * (t + 1);
    *ye = std::min(*ys + t, y2);
    // False means the strip starts below the rectangle: a height of 4 gives t = 1, so two strips
    // of two rows suffice and strip 2 is not needed.
    return *ys <= y2;
}

// All or nothing: returns true with the image held in rec->strip, or false with each strip freed
// and null, so the caller can fall back to a file. An empty rectangle counts as success with no
// strips.
bool take_strips(int x1, int y1, int x2, int y2, saved_window* rec) {
    for (int i = 0; i < 4; i++) rec->strip[i] = nullptr;
    if (x2 < x1 || y2 < y1) return true;
    for (int i = 0; i < 4; i++) {
        int ys, ye;
        if (!strip_rows(y1, y2, i, &ys, &ye)) break;
        void* block = nullptr;
        // A budget of 0 acts as a failed malloc; a negative one is never counted down.
        if (box_strip_budget != 0) block = malloc(imagesize(x1, ys, x2, ye));
        if (block && box_strip_budget > 0) box_strip_budget--;
        if (!block) {
            // The strips already taken are released here, since a partial image is of no use and
            // the memory is short.
            for (int k = i - 1; k >= 0; k--) {
                free(rec->strip[k]);
                rec->strip[k] = nullptr;
            }
            return false;
        }
        getimage(x1, ys, x2, ye, block);
        rec->strip[i] = block;
    }
    return true;
}

// Recomputes each strip's top row from y1 and y2, so the rectangle must be the one given to
// take_strips. Each block is freed whether or not it was drawn, which leaves the record empty.
void put_strips(int x1, int y1, int x2, int y2, saved_window* rec) {
    for (int i = 0; i < 4; i++) {
        int ys, ye;
        if (rec->strip[i] && strip_rows(y1, y2, i, &ys, &ye)) putimage(x1, ys, rec->strip[i], COPY_PUT);
        free(rec->strip[i]);
        rec->strip[i] = nullptr;
    }
}
}  // namespace

// Fills rec from scratch, so it may be uninitialised on entry; a record still holding a saved
// image would lose its pointers. The resulting kind tells restore_window which way back to take.
void save_window(int c1, int r1, int c2, int r2, saved_window* rec) {
    rec->kind = 0;
    rec->cells = nullptr;
    rec->file_name = nullptr;
    rec->file_number = -1;
    for (auto& s : rec->strip) s = nullptr;
    // Must precede the text branch, which reads the clipped rectangle this call stores in rec.
    save_shadow(c1, r1, c2, r2, rec);
    if (!graph_mode) {
        // Text mode: a copy of the covered cells, sized to the rectangle.
        int a = rec->sc1, b = rec->sr1, c = rec->sc2, d = rec->sr2;
        // Set even for an empty rectangle; cells then stays null and restore_window skips the
        // puttext.
        rec->kind = 3;
        if (c >= a && d >= b) {
            rec->cells = (uint8_t*)malloc((size_t)(c - a + 1) * (d - b + 1) * 2);
            if (!rec->cells) fatal_exit("\nНе могу распределить память для сохранения экрана в файле!", 1);
            gettext(a, b, c, d, rec->cells);
        }
        return;
    }
    // The pointer is hidden while pixels are read, or its image would be saved as part of the
    // background.
    mouse_hide_ptr();
    int x1, y1, x2, y2;
    pixel_rect(c1, r1, c2, r2, &x1, &y1, &x2, &y2);
    if (take_strips(x1, y1, x2, y2, rec))
        rec->kind = 1;
    else
        save_screen_file(x1, y1, x2, y2, rec);
    mouse_show_ptr();
}

// In text mode the rectangle comes from rec and the arguments are not used; in graphics they must
// equal those given to save_window, because the pixel rectangle is worked out again from them.
// Afterwards kind is 0 and the buffers are released, so calling again changes nothing.
void restore_window(int c1, int r1, int c2, int r2, saved_window* rec) {
    if (rec->kind == 3) {
        if (rec->cells) puttext(rec->sc1, rec->sr1, rec->sc2, rec->sr2, rec->cells);
        free(rec->cells);
        rec->cells = nullptr;
        restore_shadow(rec);
        rec->kind = 0;
        return;
    }
    if (rec->kind == 0) {
        restore_shadow(rec);
        return;
    }
    mouse_hide_ptr();
    int x1, y1, x2, y2;
    pixel_rect(c1, r1, c2, r2, &x1, &y1, &x2, &y2);
    if (rec->kind == 2)
        restore_screen_file(x1, y1, x2, y2, rec);
    else
        put_strips(x1, y1, x2, y2, rec);
    restore_shadow(rec);
    rec->kind = 0;
    mouse_show_ptr();
}

// Packs the rectangle two pixels to a byte and writes it to a file named by a free number, from
// 0.scr to 98.scr. The record becomes kind 2 only after the file has been closed without error.
void save_screen_file(int x1, int y1, int x2, int y2, saved_window* rec) {
    // The smallest number without a file; when every file exists, the highest
    // number that no open box holds (a stale file from an earlier run).
    int n = -1;
    // Numbers held by open boxes are passed over without probing; an existing file that no box
    // holds also counts as taken in this first search.
    for (int i = 0; i <= 98 && n < 0; i++) {
        if (scr_held[i]) continue;
        char name[16];
        snprintf(name, sizeof name, "%d.scr", i);
        FILE* probe = dos_fopen(name, "rb");
        if (!probe)
            n = i;
        else
            fclose(probe);
    }
    for (int i = 98; i >= 0 && n < 0; i--)
        if (!scr_held[i]) n = i;
    if (n < 0) fatal_exit("\nНе могу открыть файл для сохранения экрана в файле!", 1);
    char name[16];
    snprintf(name, sizeof name, "%d.scr", n);
    // The full path is kept so that the file is still found if the current directory changes while
    // the box is open.
    std::string path = dos_getcwd() + "/" + dos_path(name);
    rec->file_name = strdup(path.c_str());
    if (!rec->file_name) fatal_exit("\nНе могу распределить память для сохранения экрана в файле!", 1);
    FILE* f = fopen(rec->file_name, "w+b");
    if (!f) fatal_exit("\nНе могу открыть файл для сохранения экрана в файле!", 1);
    std::vector<uint8_t> bytes;
    // Each column takes half its height in bytes, rounded up: rows 0 to 4 are 5 pixels and need 3
    // bytes.
    if (x2 >= x1 && y2 >= y1) bytes.reserve((size_t)(x2 - x1 + 1) * ((y2 - y1 + 2) / 2));
    for (int x = x1; x <= x2; x++)
        for (int y = y1; y <= y2; y += 2) {
            // The upper pixel goes in the high four bits and the one below in the low four: colour
            // 12 above colour 5 gives 0xC5. With an odd height the last low half is 0.
            int lo = y + 1 <= y2 ? getpixel(x, y + 1) : 0;
            bytes.push_back((uint8_t)((getpixel(x, y) << 4) | (lo & 15)));
        }
    bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Buffered data may reach the disk only at the close, so a failure here counts as a failed
    // write.
    if (fclose(f) != 0) ok = false;
    if (!ok) {
        remove(rec->file_name);
        fatal_exit("\nНе могу открыть файл для сохранения экрана в файле!", 1);
    }
    scr_held[n] = true;
    rec->file_number = n;
    rec->kind = 2;
}

// Reads back in the order save_screen_file wrote, column by column, so the same pixel rectangle is
// required; another height would shift the pixels. The caller resets kind.
void restore_screen_file(int x1, int y1, int x2, int y2, saved_window* rec) {
    // Copied first, because the name is freed before the file is opened and is needed again to
    // delete it.
    std::string path = rec->file_name ? rec->file_name : "";
    free(rec->file_name);
    rec->file_name = nullptr;
    if (rec->file_number >= 0 && rec->file_number <= 98) scr_held[rec->file_number] = false;
    rec->file_number = -1;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) fatal_exit("\nНе могу открыть файл для восстановления экрана!", 1);
    for (int x = x1; x <= x2; x++)
        for (int y = y1; y <= y2; y += 2) {
            int b = fgetc(f);
            // A file that ends early yields colour 0 for the remaining pixels.
            if (b == EOF) b = 0;
            putpixel(x, y, (b >> 4) & 15);
            if (y + 1 <= y2) putpixel(x, y + 1, b & 15);
        }
    fclose(f);
    remove(path.c_str());
}

// Works in pixels and keeps no cell shadow. There is no fallback to a file: running out of memory
// ends in fatal_exit.
void save_screen_px(int x1, int y1, int x2, int y2, saved_window* rec) {
    rec->kind = 0;
    rec->cells = nullptr;
    rec->shadow = nullptr;
    rec->file_name = nullptr;
    rec->file_number = -1;
    if (!take_strips(x1, y1, x2, y2, rec)) fatal_exit("Error: not enough heap space in save_screen().\n", 1);
    rec->kind = 1;
}

void restore_screen_px(int x1, int y1, int x2, int y2, saved_window* rec) {
    put_strips(x1, y1, x2, y2, rec);
    rec->kind = 0;
}

// Draws to the right of and below the box, so the caller must save at least one column and row
// beyond it. The graphics branch leaves the cell shadow untouched, and both branches put the
// current colours back.
void window_shadow(int c1, int r1, int c2, int r2) {
    if (graph_mode) {
        mouse_hide_ptr();
        fillsettingstype fs;
        getfillsettings(&fs);
        int color = getcolor();
        setfillstyle(INTERLEAVE_FILL, 0);
        setcolor(0);
        // The lower bar begins one cell in from the left and is about half a cell high; the next
        // bar begins half a cell below the top. These offsets make the shadow look cast down and
        // to the right.
        bar(cell_left(c1) + char_w, r2 * char_h, c2 * char_w + char_w - 1, r2 * char_h + char_h / 2);
        bar(c2 * char_w, cell_top(r1) + char_h / 2, c2 * char_w + char_w - 1, r2 * char_h + char_h / 2);
        setfillstyle(fs.pattern, fs.color);
        setcolor(color);
        mouse_show_ptr();
        return;
    }
    color_note note;
    note_colors(&note);
    set_color(4);
    static const char shade[2] = {(char)0xB2, 0};
    // For a box over (10, 5)-(20, 8) this fills row 9 from column 11 to 21, and the next loop
    // column 21 from row 6 to 9, meeting at the corner.
    for (int c = c1 + 1; c <= c2 + 1; c++) out_text(c, r2 + 1, shade);
    for (int r = r1 + 1; r <= r2 + 1; r++) out_text(c2 + 1, r, shade);
    restore_colors(&note);
}

void clear_window(int c1, int r1, int c2, int r2) {
    if (graph_mode) {
        mouse_hide_ptr();
        bar(cell_left(c1), cell_top(r1), cell_right(c2), cell_bottom(r2));
        mouse_show_ptr();
    }
    // Clipping comes after the bar, which works from the unclipped cells; window and the cell
    // shadow get coordinates on the screen.
    clip_cells(&c1, &r1, &c2, &r2);
    if (c2 < c1 || r2 < r1) return;
    if (!graph_mode) {
        window(c1, r1, c2, r2);
        clrscr();
        // Back to the full screen, or later text output would stay confined to the cleared
        // rectangle.
        window(1, 1, 80, 25);
    }
    cell_shadow_clear(c1, r1, c2, r2, (uint8_t)color_slot);
}

void fill_box(int c1, int r1, int c2, int r2) {
    if (!graph_mode) {
        clear_window(c1, r1, c2, r2);
        return;
    }
    mouse_hide_ptr();
    // Takes the same corner points as frame_single, so the fill ends on the frame line instead of
    // at the outer cell edges as in clear_window.
    bar(cell_cx(c1), cell_cy(r1), cell_cx(c2), cell_cy(r2));
    mouse_show_ptr();
    clip_cells(&c1, &r1, &c2, &r2);
    if (c2 >= c1 && r2 >= r1) cell_shadow_clear(c1, r1, c2, r2, (uint8_t)color_slot);
}

void prompt_box(int slot, int c1, int r1, int c2, int r2, const char* prompt, saved_window* rec) {
    // Saved before anything is drawn. The two extra columns and rows take in the shadow, which in
    // text mode reaches c2 + 1 and r2 + 1. The colour slot set next stays current on return.
    save_window(c1, r1, c2 + 2, r2 + 2, rec);
    mouse_hide_ptr();
    set_color(slot);
    clear_window(c1, r1, c2, r2);
    window_shadow(c1, r1, c2, r2);
    frame_single(c1, r1, c2, r2);
    out_text(c1 + 1, r1 + 1, prompt);
    mouse_show_ptr();
}

// Outlines the outer edges of the cells, in graphics only, and records nothing in the cell shadow.
void rect_box(int c1, int r1, int c2, int r2) {
    if (!graph_mode) return;
    mouse_hide_ptr();
    rectangle(cell_left(c1), cell_top(r1), cell_right(c2), cell_bottom(r2));
    mouse_show_ptr();
}

namespace {
// Box characters of a frame or line: corners tl, tr, bl, br, horizontal, vertical.
struct frame_chars {
    uint8_t tl, tr, bl, br, h, v;
};
const frame_chars double_chars = {201, 187, 200, 188, 205, 186};
const frame_chars single_chars = {218, 191, 192, 217, 196, 179};

// The characters of a frame: in text mode on the screen, in graphics in the
// cell shadow only (the frame itself is drawn with lines).
void frame_cells(int c1, int r1, int c2, int r2, const frame_chars& fc) {
    auto put = [](int c, int r, uint8_t ch) {
        if (graph_mode)
            shadow_char(c, r, ch);
        else
            put_char_video(c, r, ch);
    };
    put(c1, r1, fc.tl);
    put(c2, r1, fc.tr);
    put(c1, r2, fc.bl);
    put(c2, r2, fc.br);
    // The sides run strictly between the corners: columns 5 to 8 put horizontals at 6 and 7, and a
    // frame two cells wide has none.
    for (int c = c1 + 1; c <= c2 - 1; c++) {
        put(c, r1, fc.h);
        put(c, r2, fc.h);
    }
    for (int r = r1 + 1; r <= r2 - 1; r++) {
        put(c1, r, fc.v);
        put(c2, r, fc.v);
    }
}

// Accepts the ends in either order. A slanted line or a single point writes no characters, though
// line_single and line_double still draw it in graphics.
void line_cells(int c1, int r1, int c2, int r2, const frame_chars& fc) {
    auto put = [](int c, int r, uint8_t ch) {
        if (graph_mode)
            shadow_char(c, r, ch);
        else
            put_char_video(c, r, ch);
    };
    if (c1 != c2 && r1 == r2) {
        for (int c = std::min(c1, c2); c <= std::max(c1, c2); c++) put(c, r1, fc.h);
    } else if (c1 == c2 && r1 != r2) {
        for (int r = std::min(r1, r2); r <= std::max(r1, r2); r++) put(c1, r, fc.v);
    }
}
}  // namespace

void frame_single(int c1, int r1, int c2, int r2) {
    if (graph_mode) {
        mouse_hide_ptr();
        rectangle(cell_cx(c1), cell_cy(r1), cell_cx(c2), cell_cy(r2));
        mouse_show_ptr();
    }
    frame_cells(c1, r1, c2, r2, single_chars);
}

void frame_double(int c1, int r1, int c2, int r2) {
    if (graph_mode) {
        mouse_hide_ptr();
        int X1 = cell_cx(c1), Y1 = cell_cy(r1), X2 = cell_cx(c2), Y2 = cell_cy(r2);
        // One rectangle a pixel outside the path of frame_single and one a pixel inside: for X1 =
        // 100 the left sides lie at 99 and 101, with a gap between.
        rectangle(X1 - 1, Y1 - 1, X2 + 1, Y2 + 1);
        rectangle(X1 + 1, Y1 + 1, X2 - 1, Y2 - 1);
        mouse_show_ptr();
    }
    frame_cells(c1, r1, c2, r2, double_chars);
}

void line_single(int c1, int r1, int c2, int r2) {
    if (graph_mode) {
        mouse_hide_ptr();
        line(cell_cx(c1), cell_cy(r1), cell_cx(c2), cell_cy(r2));
        mouse_show_ptr();
    }
    line_cells(c1, r1, c2, r2, single_chars);
}

void line_double(int c1, int r1, int c2, int r2) {
    if (graph_mode) {
        mouse_hide_ptr();
        int X1 = cell_cx(c1), Y1 = cell_cy(r1), X2 = cell_cx(c2), Y2 = cell_cy(r2);
        // Shifting both x and y lets the same two calls serve horizontal and vertical lines: at Y1
        // = 50 a horizontal pair lies at 49 and 51.
        line(X1 - 1, Y1 - 1, X2 - 1, Y2 - 1);
        line(X1 + 1, Y1 + 1, X2 + 1, Y2 + 1);
        mouse_show_ptr();
    }
    line_cells(c1, r1, c2, r2, double_chars);
}

void line_text(int c1, int r1, int c2, int r2, uint8_t mid, uint8_t first, uint8_t last) {
    // Writes the text screen memory in either mode.
    auto put = [](int c, int r, uint8_t ch) {
        if (c < 1 || c > 80 || r < 1 || r > 25) return;
        uint8_t* mem = text_screen_memory();
        // A row is 80 cells of two bytes, character then attribute: column 3 of row 2 is at 160 +
        // 4 = 164.
        int off = (r - 1) * 160 + (c - 1) * 2;
        mem[off] = ch;
        mem[off + 1] = (uint8_t)gettextattr();
    };
    if (c1 != c2 && r1 == r2) {
        put(c1, r1, first);
        // Runs upwards only, so c1 must be the smaller column for mid to appear; the vertical case
        // likewise needs r1 above r2.
        for (int c = c1 + 1; c <= c2 - 1; c++) put(c, r1, mid);
        put(c2, r1, last);
    } else if (c1 == c2 && r1 != r2) {
        put(c1, r1, first);
        for (int r = r1 + 1; r <= r2 - 1; r++) put(c1, r, mid);
        put(c1, r2, last);
    } else {
        return;
    }
    text_screen_touched();
}

// save_c2 and save_r2 must reach past the box far enough to hold its shadow, or restore_window
// leaves part of the shadow behind.
void open_box(int slot, int c1, int r1, int c2, int r2, int save_c2, int save_r2, saved_window* rec) {
    set_color(slot);
    save_window(c1, r1, save_c2, save_r2, rec);
    clear_window(c1, r1, c2, r2);
    frame_single(c1, r1, c2, r2);
    window_shadow(c1, r1, c2, r2);
}
