// Build-time generator of the compiled-in fonts of the PC layer.
//
//   mkfonts <8x8 psf.gz> <8x16 psf.gz> <hershey .jhf> <out.cpp>
//
// The two PSF console fonts carry a Unicode table; every CP866 byte takes the
// glyph of its code point (cp866_to_unicode, compiled in from ../cp866.cpp).
// The Hershey file gives the strokes of the small font for ASCII 32..126.
// Any missing input or glyph is an error that names what to install.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

uint32_t cp866_to_unicode(uint8_t c);

namespace {

[[noreturn]] void fail(const std::string& why) {
    std::fprintf(stderr, "mkfonts: %s\n", why.c_str());
    std::exit(1);
}

struct psf_font {
    int height = 0;
    std::vector<uint8_t> glyphs;           // height bytes a glyph
    std::map<uint32_t, int> by_codepoint;  // Unicode -> glyph index
};

std::vector<uint8_t> read_gz(const char* path) {
    gzFile f = gzopen(path, "rb");
    if (!f)
        fail(std::string("cannot open ") + path +
             " (install the Debian package console-setup-linux: scripts/install-deps)");
    std::vector<uint8_t> data;
    uint8_t buf[65536];
    int n;
    while ((n = gzread(f, buf, sizeof buf)) > 0) data.insert(data.end(), buf, buf + n);
    bool bad = n < 0;
    gzclose(f);
    if (bad) fail(std::string("cannot read ") + path);
    return data;
}

// PSF version 1 and 2, both with a Unicode table.
psf_font read_psf(const char* path, int want_height) {
    std::vector<uint8_t> d = read_gz(path);
    psf_font font;
    size_t count, size, pos;
    bool v2;
    if (d.size() >= 4 && d[0] == 0x36 && d[1] == 0x04) {
        v2 = false;
        int mode = d[2];
        font.height = d[3];
        size = font.height;
        count = (mode & 1) ? 512 : 256;
        if (!(mode & 2)) fail(std::string(path) + ": no Unicode table");
        pos = 4;
    } else if (d.size() >= 32 && d[0] == 0x72 && d[1] == 0xB5 && d[2] == 0x4A && d[3] == 0x86) {
        v2 = true;
        auto u32 = [&](size_t at) {
            return uint32_t(d[at]) | uint32_t(d[at + 1]) << 8 | uint32_t(d[at + 2]) << 16 |
                   uint32_t(d[at + 3]) << 24;
        };
        uint32_t header = u32(8), flags = u32(12);
        count = u32(16);
        size = u32(20);
        font.height = int(u32(24));
        if (u32(28) != 8) fail(std::string(path) + ": not 8 pixels wide");
        if (!(flags & 1)) fail(std::string(path) + ": no Unicode table");
        pos = header;
    } else {
        fail(std::string(path) + ": not a PSF font");
    }
    if (font.height != want_height || size != size_t(want_height))
        fail(std::string(path) + ": expected an 8x" + std::to_string(want_height) + " font");
    if (d.size() < pos + count * size) fail(std::string(path) + ": truncated");
    font.glyphs.assign(d.begin() + long(pos), d.begin() + long(pos + count * size));
    pos += count * size;

    // Unicode table: per glyph, code points until the terminator; sequences
    // (after the sequence marker) are skipped.
    for (size_t g = 0; g < count && pos < d.size(); g++) {
        bool in_seq = false;
        while (pos < d.size()) {
            uint32_t cp;
            if (!v2) {
                if (pos + 2 > d.size()) break;
                cp = uint32_t(d[pos]) | uint32_t(d[pos + 1]) << 8;
                pos += 2;
                if (cp == 0xFFFF) break;
                if (cp == 0xFFFE) {
                    in_seq = true;
                    continue;
                }
            } else {
                uint8_t b = d[pos];
                if (b == 0xFF) {
                    pos++;
                    break;
                }
                if (b == 0xFE) {
                    pos++;
                    in_seq = true;
                    continue;
                }
                int len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : 4;
                cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
                for (int k = 1; k < len && pos + size_t(k) < d.size(); k++)
                    cp = cp << 6 | (d[pos + size_t(k)] & 0x3F);
                pos += size_t(len);
            }
            if (!in_seq && !font.by_codepoint.count(cp)) font.by_codepoint[cp] = int(g);
        }
    }
    return font;
}

// Code points a console font may carry in place of the PC glyph.
uint32_t alternate_codepoint(uint32_t cp) {
    switch (cp) {
    case 0x25BA: return 0x25B6;  // black right-pointing pointer / triangle
    case 0x25C4: return 0x25C0;  // black left-pointing pointer / triangle
    default: return 0;
    }
}

// The glyph rows of every CP866 byte. A glyph the font lacks is taken, when
// fallback8 is given, from the 8x8 rows with every row doubled; otherwise (or
// when that too is blank) it is an error for 0x20..0xFF.
std::vector<uint8_t> cp866_rows(const psf_font& font, const char* path,
                                const std::vector<uint8_t>* fallback8) {
    std::vector<uint8_t> rows(size_t(256 * font.height), 0);
    for (int c = 0; c < 256; c++) {
        if (c == 0) continue;  // a blank cell
        uint32_t cp = cp866_to_unicode(uint8_t(c));
        auto it = font.by_codepoint.find(cp);
        if (it == font.by_codepoint.end() && alternate_codepoint(cp))
            it = font.by_codepoint.find(alternate_codepoint(cp));
        uint8_t* dst = &rows[size_t(c * font.height)];
        if (it != font.by_codepoint.end()) {
            std::memcpy(dst, &font.glyphs[size_t(it->second * font.height)], size_t(font.height));
            continue;
        }
        bool found = false;
        if (fallback8 && font.height == 16) {
            for (int r = 0; r < 16; r++) {
                dst[r] = (*fallback8)[size_t(c * 8 + r / 2)];
                if (dst[r]) found = true;
            }
        }
        if (!found && c >= 0x20 && c != 0x20 && c != 0xFF) {
            char why[160];
            std::snprintf(why, sizeof why, "%s: no glyph for CP866 0x%02X (U+%04X)", path, c,
                          unsigned(cp));
            fail(why);
        }
    }
    return rows;
}

struct hershey_glyph {
    int left, right;
    std::vector<std::pair<int, int>> points;  // (-128, -128): pen up
};

std::vector<hershey_glyph> read_jhf(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f)
        fail(std::string("cannot open ") + path +
             " (install the Debian package hershey-fonts-data: scripts/install-deps)");
    std::string text;
    int ch;
    while ((ch = std::fgetc(f)) != EOF) text += char(ch);
    std::fclose(f);

    std::vector<hershey_glyph> glyphs;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && (text[pos] == '\n' || text[pos] == '\r')) pos++;
        if (pos + 8 > text.size()) break;
        int count = std::atoi(text.substr(pos + 5, 3).c_str());
        pos += 8;
        std::string pairs;
        // A long glyph continues on the next lines.
        while (pairs.size() < size_t(count) * 2 && pos < text.size()) {
            if (text[pos] != '\n' && text[pos] != '\r') pairs += text[pos];
            pos++;
        }
        if (count < 1 || pairs.size() < size_t(count) * 2) fail(std::string(path) + ": damaged glyph");
        hershey_glyph g;
        g.left = pairs[0] - 'R';
        g.right = pairs[1] - 'R';
        for (int i = 1; i < count; i++) {
            char a = pairs[size_t(2 * i)], b = pairs[size_t(2 * i + 1)];
            if (a == ' ' && b == 'R')
                g.points.push_back({-128, -128});
            else
                g.points.push_back({a - 'R', b - 'R'});
        }
        glyphs.push_back(g);
    }
    if (glyphs.size() < 95) fail(std::string(path) + ": fewer than 95 glyphs");
    return glyphs;
}

void put_bytes(FILE* out, const char* decl, const std::vector<uint8_t>& bytes) {
    std::fprintf(out, "%s = {\n", decl);
    for (size_t i = 0; i < bytes.size(); i++)
        std::fprintf(out, "0x%02X,%s", bytes[i], (i % 16 == 15) ? "\n" : "");
    std::fprintf(out, "};\n\n");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6)
        fail("usage: mkfonts <8x8 psf.gz> <8x16 psf.gz> <font.jhf> <out.cpp> <8x8 Cyrillic psf.gz>");
    psf_font f8 = read_psf(argv[1], 8);
    // The Uni2 8x8 font shares some Cyrillic capitals (Г, П, Ф) with Greek
    // glyphs that it draws as box pieces; those letters come from a font drawn
    // for Cyrillic.
    psf_font cyr = read_psf(argv[5], 8);
    std::set<int> greek_glyphs, ascii_glyphs;
    for (const auto& [cp, glyph] : f8.by_codepoint) {
        if (cp >= 0x0370 && cp <= 0x03FF) greek_glyphs.insert(glyph);
        if (cp < 0x80) ascii_glyphs.insert(glyph);
    }
    for (const auto& [cp, glyph] : cyr.by_codepoint) {
        if (cp < 0x0400 || cp > 0x04FF) continue;
        auto own = f8.by_codepoint.find(cp);
        if (own != f8.by_codepoint.end() &&
            (!greek_glyphs.count(own->second) || ascii_glyphs.count(own->second)))
            continue;
        int g = int(f8.glyphs.size() / 8);
        f8.glyphs.insert(f8.glyphs.end(), cyr.glyphs.begin() + long(glyph * 8),
                         cyr.glyphs.begin() + long(glyph * 8 + 8));
        f8.by_codepoint[cp] = g;
    }
    psf_font f16 = read_psf(argv[2], 16);
    std::vector<uint8_t> rows8 = cp866_rows(f8, argv[1], nullptr);
    std::vector<uint8_t> rows16 = cp866_rows(f16, argv[2], &rows8);
    std::vector<hershey_glyph> strokes = read_jhf(argv[3]);

    // Column layout of font.fnt: byte j of a glyph is pixel column j, bit 7 the top row.
    std::vector<uint8_t> columns(2048, 0);
    for (int c = 0; c < 256; c++)
        for (int r = 0; r < 8; r++)
            for (int j = 0; j < 8; j++)
                if (rows8[size_t(c * 8 + r)] & (0x80 >> j)) columns[size_t(c * 8 + j)] |= uint8_t(0x80 >> r);

    std::string tmp = std::string(argv[4]) + ".tmp";
    FILE* out = std::fopen(tmp.c_str(), "w");
    if (!out) fail(std::string("cannot write ") + tmp);
    std::fprintf(out, "// Generated by pc/tools/mkfonts from %s, %s and %s. Do not edit.\n", argv[1],
                 argv[2], argv[3]);
    std::fprintf(out, "#include <cstdint>\n\n");
    put_bytes(out, "extern const uint8_t pc_font8x8_columns[2048];\nconst uint8_t pc_font8x8_columns[2048]",
              columns);
    put_bytes(out, "extern const uint8_t pc_font8x8_rows[2048];\nconst uint8_t pc_font8x8_rows[2048]", rows8);
    put_bytes(out, "extern const uint8_t pc_font8x16_rows[4096];\nconst uint8_t pc_font8x16_rows[4096]",
              rows16);

    // The small stroked font: ASCII 32..126. Per glyph: left, right, first point,
    // point count; points are (x, y) in font units, baseline y = 9, cap top y = -12;
    // x = -128 lifts the pen.
    std::vector<std::pair<int, int>> all;
    std::fprintf(out, "extern const int16_t pc_small_font_glyphs[95][4];\n");
    std::fprintf(out, "const int16_t pc_small_font_glyphs[95][4] = {\n");
    for (int i = 0; i < 95; i++) {
        const hershey_glyph& g = strokes[size_t(i)];
        std::fprintf(out, "{%d,%d,%zu,%zu},\n", g.left, g.right, all.size(), g.points.size());
        all.insert(all.end(), g.points.begin(), g.points.end());
    }
    std::fprintf(out, "};\n\n");
    std::fprintf(out, "extern const int8_t pc_small_font_points[%zu][2];\n", all.size());
    std::fprintf(out, "const int8_t pc_small_font_points[%zu][2] = {\n", all.size());
    for (size_t i = 0; i < all.size(); i++)
        std::fprintf(out, "{%d,%d},%s", all[i].first, all[i].second, (i % 8 == 7) ? "\n" : "");
    std::fprintf(out, "};\n");
    if (std::fclose(out) != 0 || std::rename(tmp.c_str(), argv[4]) != 0)
        fail(std::string("cannot write ") + argv[4]);
    return 0;
}
