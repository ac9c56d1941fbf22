// Colour slots and colour schemes.
#include "colors.h"

#include <cstdio>
#include <string>

#include "files.h"
#include "messages.h"
#include "screen.h"

// Turns a slot number into drawing colours and keeps the colour scheme the slots draw on.
// set_color looks the slot up in slots, which holds entry numbers rather than colours, and takes
// the values from the graphics or text half of color_table as graph_mode says. load_colors and
// save_colors carry the active half from and to a file in the start directory, in the order of
// file_order and not of memory. color_slot follows the last slot set, and note_colors with
// restore_colors brackets drawing that must leave the colours as they were.
color_table_t color_table = {
    {0, 7, 11, 5, 4, 11, 8, 11, 4, 14,
     15, 9, 11, 5, 10, 14, 5, 1, 10, 10,
     13, 0, 13, 0, 10, 14, 6, 0, 3, 14,
     4, 0, 3, 14, 11, 1, 14, 4, 10, 5,
     14, 6, 9,
     1, 9, 7, 1, 9, 1, 9, 1, 1,
     1, 9, 1, 1, 1, 9, 9, 9, 1},
    {15, 1, 14, 4, 12, 15, 1, 14, 4, 12,
     15, 1, 14, 4, 12, 0, 11, 11, 4, 10,
     10, 11, 5, 0, 10, 14, 6, 0, 0, 14,
     4, 0, 3, 14, 0, 7, 14, 4, 0, 7,
     14, 4},
};

int16_t color_slot = 2;

namespace {
// Per slot: graphics colour, fill colour, pattern; text foreground, background.
struct slot_entries {
    // color, fill and pattern index color_table.g; fg and bg index color_table.t. With the
    // built-in scheme, slot 0 draws in g[23] = 0 on fill g[24] = 10 with pattern g[51] = 1.
    int8_t color, fill, pattern, fg, bg;
};
// The -1 pair of slot 24 is never used as an index, since set_text_color refuses slots above 23.
const slot_entries slots[25] = {
    {23, 24, 51, 23, 24}, {25, 26, 52, 25, 26}, {0, 1, 43, 0, 1},    {2, 3, 44, 2, 3},
    {27, 28, 55, 27, 28}, {20, 6, 45, 20, 1},   {21, 22, 56, 21, 22}, {29, 30, 53, 29, 30},
    {31, 32, 54, 31, 32}, {15, 16, 49, 15, 16}, {17, 18, 50, 17, 18}, {33, 1, 43, 33, 1},
    {34, 35, 57, 34, 35}, {36, 37, 58, 36, 37}, {4, 1, 43, 4, 1},     {5, 6, 45, 5, 6},
    {7, 8, 46, 7, 8},     {10, 11, 47, 10, 11}, {12, 13, 48, 12, 13}, {19, 6, 45, 19, 1},
    {38, 39, 59, 38, 39}, {40, 41, 60, 40, 41}, {9, 6, 45, 9, 6},     {14, 11, 47, 14, 11},
    {42, 1, 43, -1, -1},
};

// The entry order of color.cfg (all 61) and color.cft (the first 42).
const int8_t file_order[61] = {
    0,  1,  2,  3,  15, 16, 17, 18, 19, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
    20, 33, 34, 35, 36, 37, 4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 38, 39, 40, 41,
    43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 42,
};
// The pieces in which the files are written.
const int pieces[10] = {6, 5, 6, 6, 5, 5, 5, 4, 9, 10};

const char* scheme_file() { return graph_mode ? "color.cfg" : "color.cft"; }
// The first 42 places of file_order hold just the entries 0 to 41, so text mode stays inside t;
// entry 42, which t lacks, comes last. File index 4, for instance, is entry 15.
int16_t* scheme_entry(int file_index) {
    int e = file_order[file_index];
    return graph_mode ? &color_table.g[e] : &color_table.t[e];
}
}  // namespace

void set_text_color(int slot) {
    if (slot < 0 || slot > 23) return;
    textbackground(color_table.t[slots[slot].bg]);
    textcolor(color_table.t[slots[slot].fg]);
    color_slot = (int16_t)slot;
}

void set_color(int slot) {
    if (!graph_mode) {
        set_text_color(slot);
        return;
    }
    if (slot < 0 || slot > 24) return;
    const slot_entries& s = slots[slot];
    setfillstyle(color_table.g[s.pattern], color_table.g[s.fill]);
    setcolor(color_table.g[s.color]);
    color_slot = (int16_t)slot;
}

void load_colors() {
    // The scheme is opened by its bare name, so the directory changes for this call and is put
    // back at the end.
    std::string here = dos_getcwd();
    change_dir(start_dir);
    FILE* f = dos_fopen(scheme_file(), "r");
    if (f) {
        int count = graph_mode ? 61 : 42;
        // Reading stops at the first token that is not a number; later entries keep
        // their values.
        for (int i = 0; i < count; i++) {
            // fscanf skips line breaks as well as blanks. A file "1 2 x" sets the first two
            // entries in file order and leaves the rest.
            int v;
            if (fscanf(f, "%d", &v) != 1) break;
            *scheme_entry(i) = (int16_t)v;
        }
        fclose(f);
    }
    change_dir(here.c_str());
}

bool save_colors() {
    std::string here = dos_getcwd();
    change_dir(start_dir);
    // Written beside the scheme and put in its place only when whole, so a full
    // disk never leaves a short scheme in place of the old one.
    std::string target = dos_path(scheme_file());
    pc_replace r;
    FILE* f = pc_replace_open(&r, target.c_str());
    bool ok = f != nullptr;
    if (!f) {
        message_box("Не могу открыть файл COLOR.CNF!", 1, button_list);
    } else {
        int count = graph_mode ? 61 : 42;
        int i = 0;
        // The pieces add up to 61; the first eight make 42, where i < count ends the text scheme.
        for (int p = 0; p < 10 && i < count; p++) {
            for (int k = 0; k < pieces[p] && i < count; k++, i++) {
                bool last = graph_mode && i == count - 1;
                fprintf(f, last ? "%d" : "%d ", *scheme_entry(i));
            }
        }
        if (!pc_replace_commit(&r)) {
            ok = false;
            message_box("Не могу записать файл COLOR.CNF!", 1, button_list);
        }
    }
    change_dir(here.c_str());
    return ok;
}

void set_mono_colors() {
    // Slots 0, 1, 3, 4, 6, 7, 9, 12, 16, 18 and 20 black on white, the others
    // white on black; entry 42 (third graph line) exists in graphics only.
    static const struct { int8_t entry, value; } mono[43] = {
        {23, 0},  {24, 15}, {25, 0},  {26, 15}, {0, 15},  {1, 0},   {2, 0},   {3, 15},  {5, 15},
        {6, 0},   {7, 0},   {8, 15},  {10, 15}, {11, 0},  {12, 0},  {13, 15}, {27, 0},  {28, 15},
        {21, 0},  {22, 15}, {20, 15}, {19, 15}, {29, 0},  {30, 15}, {31, 15}, {32, 0},  {15, 0},
        {16, 15}, {17, 15}, {18, 0},  {33, 15}, {34, 0},  {35, 15}, {36, 15}, {37, 0},  {38, 0},
        {39, 15}, {40, 15}, {41, 0},  {4, 15},  {9, 15},  {14, 15}, {42, 15},
    };
    for (auto& m : mono) {
        if (graph_mode)
            color_table.g[m.entry] = m.value;
        else if (m.entry < 42)
            color_table.t[m.entry] = m.value;
    }
    // With pattern 1, a solid fill, no two-colour pattern lies behind the text.
    if (graph_mode)
        for (int i = 43; i <= 60; i++) color_table.g[i] = 1;
}

void note_colors(color_note* n) {
    fillsettingstype fs;
    getfillsettings(&fs);
    n->fill_pattern = fs.pattern;
    n->fill_color = fs.color;
    n->color = getcolor();
    n->text_attr = gettextattr();
    n->slot = color_slot;
}

void restore_colors(const color_note* n) {
    if (graph_mode) {
        setfillstyle(n->fill_pattern, n->fill_color);
        setcolor(n->color);
    } else {
        textattr(n->text_attr);
    }
    // Set directly, because set_color would replace the noted colours with the slot's own, which
    // may differ.
    color_slot = (int16_t)n->slot;
}
