// Graphics library (stub; filled in next).
#include <cstdint>
#include <cstring>

#include "internal.h"


// Answers graphics queries with fixed values for a 640 x 480, 16-colour screen, while the drawing
// calls return without touching a pixel or any state. No call affects a later one, so order does
// not matter. The mode reports itself inactive even after initgraph, which keeps the screen dumps
// reading the text cells. The buffer holds one byte per pixel and stays zero.
static uint8_t g_pixels[640 * 480];
bool pc_gfx_active() { return false; }
int pc_gfx_width() { return 640; }
int pc_gfx_height() { return 480; }
int pc_gfx_maxcolor() { return 15; }
const uint8_t* pc_gfx_pixels() { return g_pixels; }

// Overwrites both arguments whatever the caller asked for, so neither pointer may be null; the
// third argument is ignored.
void initgraph(int* driver, int* mode, const char*) { *driver = VGA; *mode = VGAHI; }
void closegraph() {}
int graphresult() { return grOk; }
const char* grapherrormsg(int) { return "No error"; }
void detectgraph(int* driver, int* mode) { *driver = VGA; *mode = VGAHI; }
void getmoderange(int, int* lo, int* hi) { *lo = 0; *hi = 2; }
int getgraphmode() { return VGAHI; }
void setgraphmode(int) {}
void restorecrtmode() {}
int register_linked_graphics() { return 0; }
bool pc_graphics_active() { return false; }
int getmaxx() { return 639; }
int getmaxy() { return 479; }
int getmaxcolor() { return 15; }
void getaspectratio(int* x, int* y) { *x = 10000; *y = 10000; }
void cleardevice() {}
void setbkcolor(int) {}
int getbkcolor() { return 0; }
void setcolor(int) {}
int getcolor() { return 15; }
void setfillstyle(int, int) {}
void setfillpattern(const char*, int) {}
void getfillsettings(fillsettingstype* fs) { *fs = fillsettingstype{SOLID_FILL, 15}; }
void setlinestyle(int, unsigned, int) {}
void getlinesettings(linesettingstype* ls) { *ls = linesettingstype{SOLID_LINE, 0xFFFF, 1}; }
void setwritemode(int) {}
void putpixel(int, int, int) {}
int getpixel(int, int) { return 0; }
void line(int, int, int, int) {}
void moveto(int, int) {}
void lineto(int, int) {}
int getx() { return 0; }
int gety() { return 0; }
void rectangle(int, int, int, int) {}
void bar(int, int, int, int) {}
void circle(int, int, int) {}
void fillellipse(int, int, int, int) {}
void floodfill(int, int, int) {}
// Both corners count, at one byte per pixel after 4 extra bytes: (0, 0, 9, 9) gives 4 + 10 * 10 =
// 104.
unsigned imagesize(int l, int t, int r, int b) { return 4 + unsigned((r - l + 1) * (b - t + 1)); }
void getimage(int, int, int, int, void*) {}
void putimage(int, int, const void*, int) {}
void settextstyle(int, int, int) {}
void settextjustify(int, int) {}
void gettextsettings(textsettingstype* ts) { *ts = textsettingstype{0, 0, 1, 0, 2}; }
void outtextxy(int, int, const char*) {}
void outtext(const char*) {}
// Counts bytes, 8 pixels each, whatever settextstyle was given: "abc" is 24 wide.
int textwidth(const char* t) { return 8 * int(strlen(t)); }
int textheight(const char*) { return 8; }
