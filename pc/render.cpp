// Frames as RGB pixels (stub; filled in next).
#include "internal.h"

const uint32_t pc_palette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

void pc_render_frame_rgb(const pc_frame& f, uint32_t* out, int* w, int* h, bool) {
    *w = 640;
    *h = 400;
    for (int i = 0; i < 640 * 400; i++) out[i] = 0;
    (void)f;
}
