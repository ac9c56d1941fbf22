// Shared helpers of the graphics tests: a fresh VGA 640 x 480 screen and a small
// picture of a screen region, one character a pixel ('.' for 0, hex otherwise).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "internal.h"
#include "pc.h"

inline void start_graphics(int driver = VGA, int mode = VGAHI, const char* adapter = "vga") {
    setenv("KORVAN_ADAPTER", adapter, 1);
    int d = driver, m = mode;
    initgraph(&d, &m, "");
    ASSERT_EQ(graphresult(), grOk);
}

inline std::string pic(int x, int y, int w, int h) {
    std::string s;
    for (int j = 0; j < h; j++) {
        for (int i = 0; i < w; i++) {
            int p = getpixel(x + i, y + j);
            s += p ? "0123456789ABCDEF"[p] : '.';
        }
        s += '\n';
    }
    return s;
}

inline int count_pixels(int color) {
    int n = 0;
    for (int y = 0; y <= getmaxy(); y++)
        for (int x = 0; x <= getmaxx(); x++) n += getpixel(x, y) == color;
    return n;
}

struct Gfx : ::testing::Test {
    void SetUp() override { start_graphics(); }
    void TearDown() override {
        closegraph();
        unsetenv("KORVAN_ADAPTER");
    }
};
