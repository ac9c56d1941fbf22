// Redrawing the whole screen and presenting it on the headless backend.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "internal.h"

namespace {

void start_headless() {
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    unsetenv("KORVAN_KEYS");
    unsetenv("KORVAN_DUMP");
    pc_set_exit_throws(true);
    pc_init("bench_pc_core", PC_DISPLAY_WINDOW);
}

// All 2000 cells with cputs (the last cell wraps and scrolls once, as on the PC),
// then a present.
void text_screen_redraw(benchmark::State& state) {
    start_headless();
    std::string screen;
    for (int i = 0; i < 2000; i++) screen += char('A' + i % 26);
    for (auto _ : state) {
        gotoxy(1, 1);
        cputs(screen.c_str());
        pc_present_now();
    }
    state.SetItemsProcessed(state.iterations() * 2000);
    pc_reset_for_tests();
}
BENCHMARK(text_screen_redraw);

void text_screen_row_dump(benchmark::State& state) {
    start_headless();
    for (auto _ : state) benchmark::DoNotOptimize(pc_screen_text_utf8());
    pc_reset_for_tests();
}
BENCHMARK(text_screen_row_dump);

// A bar over the whole 640 x 480 graphics screen, then a present.
void graphics_screen_bar(benchmark::State& state) {
    start_headless();
    int driver = VGA, mode = VGAHI;
    initgraph(&driver, &mode, "");
    if (!pc_graphics_active()) {
        state.SkipWithError("graphics not available");
        return;
    }
    int colour = 0;
    for (auto _ : state) {
        setfillstyle(SOLID_FILL, colour = (colour + 1) & 15);
        bar(0, 0, getmaxx(), getmaxy());
        pc_present_now();
    }
    state.SetItemsProcessed(state.iterations() * 640 * 480);
    closegraph();
    pc_reset_for_tests();
}
BENCHMARK(graphics_screen_bar);

}  // namespace

BENCHMARK_MAIN();
