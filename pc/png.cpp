// PNG screen dumps of the current frame (without the mouse pointer).
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <string>
#include <vector>

#include "internal.h"

namespace {

// Writes rows of RGB into an open file; false on any libpng or write error.
bool write_png(FILE* fp, const std::vector<uint8_t>& rgb, int w, int h) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Built before setjmp, so a libpng error that jumps back there skips no destructor, and the
    // failure return still frees the rows.
    std::vector<png_bytep> rows(size_t(h > 0 ? h : 1));
    // With no error handlers given, libpng reports a failure in any call below by jumping back
    // here, where setjmp then returns non-zero.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, fp);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Rows point into rgb without copying: at w = 640, row 2 starts at byte 3840.
    for (int y = 0; y < h; y++) rows[size_t(y)] = const_cast<png_bytep>(&rgb[size_t(y) * size_t(w) * 3]);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

bool pc_dump_png(const char* path) {
    if (!path) return false;
    static uint32_t frame[640 * 480];
    int w = 0, h = 0;
    pc_render_frame_rgb(pc_current_frame(), frame, &w, &h, false);
    if (w <= 0 || h <= 0) return false;
    std::vector<uint8_t> rgb(size_t(w) * size_t(h) * 3);
    for (size_t i = 0; i < size_t(w) * size_t(h); i++) {
        rgb[i * 3] = uint8_t(frame[i] >> 16);
        rgb[i * 3 + 1] = uint8_t(frame[i] >> 8);
        rgb[i * 3 + 2] = uint8_t(frame[i]);
    }
    // Written beside its name and renamed, as the text dumps are: the file
    // appears whole, and no half-written one is left behind.
    const std::string part = std::string(path) + ".part";
    FILE* fp = std::fopen(part.c_str(), "wb");
    if (!fp) return false;
    bool ok = write_png(fp, rgb, w, h);
    if (std::fclose(fp) != 0) ok = false;
    if (ok && std::rename(part.c_str(), path) != 0) ok = false;
    if (!ok) std::remove(part.c_str());
    return ok;
}
