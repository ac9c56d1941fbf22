// Screen dumps as text: the text screen's characters in text mode, the cell shadow
// in graphics, every CP866 byte as its glyph in UTF-8 (0x00 as a blank), so a row
// is always 80 characters.
#include <cstdio>
#include <string>

#include "core.h"


std::string pc_screen_row_utf8(int row) {
    std::string out;
    if (row < 1 || row > 25) return out;
    bool graphics = pc_gfx_active();
    const uint8_t* cells = pc_text_cells() + (row - 1) * 160;
    out.reserve(240);
    for (int col = 1; col <= 80; col++) {
        uint8_t c = graphics ? cell_shadow_char(col, row) : cells[(col - 1) * 2];
        append_utf8(out, c == 0 ? uint32_t(' ') : cp866_to_unicode(c));
    }
    return out;
}

std::string pc_screen_text_utf8() {
    std::string out;
    for (int row = 1; row <= 25; row++) {
        out += pc_screen_row_utf8(row);
        out += '\n';
    }
    return out;
}

// A dump appears whole: it is written beside its name and renamed, so whoever
// waits for the file (a test watching the folder) never reads it half written.
bool pc_dump_text(const char* path) {
    const std::string part = std::string(path) + ".part";
    FILE* f = fopen(part.c_str(), "wb");
    if (f == nullptr) return false;
    std::string text = pc_screen_text_utf8();
    bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
    if (fclose(f) != 0) ok = false;
    if (ok && std::rename(part.c_str(), path) != 0) ok = false;
    if (!ok) std::remove(part.c_str());
    return ok;
}
