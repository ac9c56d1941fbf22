// Drawing and rendering costs of the graphics layer on a 640 x 350 screen.
#include <benchmark/benchmark.h>

#include <vector>

#include "internal.h"
#include "pc.h"

namespace {

// Times drawing and frame-rendering calls one by one; the benchmarks that need a graphics screen
// open the 640 x 350 VGA mode through this helper and leave it with closegraph() after the timed
// loop, so mode changes stay out of the measured time. The two frame benchmarks call the renderer
// directly on a frame they fill themselves, one from the live graphics pixels and one from a plain
// text buffer.
void start() {
    int d = VGA, m = VGAMED;
    initgraph(&d, &m, "");
}

void BM_BarFullScreenPattern(benchmark::State& st) {
    start();
    setfillstyle(HATCH_FILL, 3);
    for (auto _ : st) bar(0, 0, 639, 349);
    closegraph();
}
BENCHMARK(BM_BarFullScreenPattern);

// One text row of 80 cells as the toolkit writes it: cell background, then the glyph.
void BM_TextRow80Cells(benchmark::State& st) {
    start();
    setcolor(15);
    setfillstyle(SOLID_FILL, 1);
    char s[2] = {'A', 0};
    for (auto _ : st)
        for (int c = 0; c < 80; c++) {
            bar(c * 8, 14, c * 8 + 7, 27);
            outtextxy(c * 8, 17, s);
        }
    closegraph();
}
BENCHMARK(BM_TextRow80Cells);

void BM_FloodFillFullScreen(benchmark::State& st) {
    start();
    setfillstyle(SOLID_FILL, 2);
    int color = 2;
    for (auto _ : st) {
        setfillstyle(SOLID_FILL, color);
        floodfill(320, 175, 15);
        // Colour 15 is never drawn, so no border stops the fill; alternating 2 and 4 makes each
        // pass change pixels instead of repainting their own colour.
        color = color == 2 ? 4 : 2;
    }
    closegraph();
}
BENCHMARK(BM_FloodFillFullScreen);

void BM_ImageSaveRestoreQuarter(benchmark::State& st) {
    start();
    std::vector<uint8_t> img(imagesize(0, 0, 319, 174));
    for (auto _ : st) {
        getimage(0, 0, 319, 174, img.data());
        putimage(320, 175, img.data(), COPY_PUT);
    }
    closegraph();
}
BENCHMARK(BM_ImageSaveRestoreQuarter);

void BM_RenderGraphicsFrame(benchmark::State& st) {
    start();
    std::vector<uint32_t> out(640 * 480);
    pc_frame f{};
    f.graphics = true;
    f.width = pc_gfx_width();
    f.height = pc_gfx_height();
    f.max_color = pc_gfx_maxcolor();
    // The frame borrows the live pixels, so closegraph() has to wait until the last render.
    f.pixels = pc_gfx_pixels();
    int w, h;
    for (auto _ : st) pc_render_frame_rgb(f, out.data(), &w, &h, true);
    closegraph();
}
BENCHMARK(BM_RenderGraphicsFrame);

void BM_RenderTextFrame(benchmark::State& st) {
    // 80 x 25 cells of two bytes each, a character and its attribute, both 0x41 here.
    std::vector<uint8_t> text(4000, 0x41);
    std::vector<uint32_t> out(640 * 480);
    pc_frame f{};
    f.text = text.data();
    f.cursor_type = _NORMALCURSOR;
    f.cursor_col = f.cursor_row = 1;
    int w, h;
    for (auto _ : st) pc_render_frame_rgb(f, out.data(), &w, &h, true);
}
BENCHMARK(BM_RenderTextFrame);

}  // namespace

BENCHMARK_MAIN();
