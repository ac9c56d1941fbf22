// keylog: shows a test screen and writes every key word, shift-state change and
// mouse change it gets to a log file, one a line ("key 3B00", "shift 08",
// "mouse 320 100 1"). F10 ends it, keeping the screen on a terminal.
//
//   keylog LOGFILE [text|graphics|cga] [window|terminal]
#include <cstdio>
#include <cstring>

#include "pc.h"

namespace {

// Draws the fixed text page and leaves attribute 0x1F set. The last-key label starts at column 3
// of row 12 and is 19 characters long, so main prints the key word at column 22; moving or
// rewording the label means changing that position too.
void text_screen() {
    textattr(0x1F);
    clrscr();
    cputs("╔══════════════════════════════════════════════════════════════════════════════╗");
    for (int r = 2; r <= 23; r++) {
        gotoxy(1, r);
        cputs("║");
        gotoxy(80, r);
        cputs("║");
    }
    gotoxy(1, 24);
    cputs("╚══════════════════════════════════════════════════════════════════════════════╝");
    gotoxy(3, 3);
    cputs("Проверка клавиатуры и экрана   F10 - выход");
    gotoxy(3, 5);
    cputs("┌─────────┬─────────┐  Цвета:");
    gotoxy(3, 6);
    cputs("│ Текст   │ Text    │  ");
    for (int c = 0; c < 16; c++) {
        // The colour number goes in the high four bits, with a white digit on 0 to 7 and a black
        // one on 8 to 15: 1 gives 0x1F, 8 gives 0x80.
        textattr(c << 4 | (c < 8 ? 0x0F : 0x00));
        cprintf("%X", c);
    }
    textattr(0x1F);
    gotoxy(3, 7);
    cputs("└─────────┴─────────┘");
    textattr(0x4E);
    gotoxy(3, 9);
    cputs(" Жёлтый на красном ");
    textattr(0x1F);
    gotoxy(3, 12);
    cputs("Последняя клавиша: ");
    _setcursortype(_NORMALCURSOR);
}

// The mode is taken by value because initgraph wants a pointer to it.
void graphics_screen(int mode) {
    int driver = VGA;
    initgraph(&driver, &mode, "");
    setbkcolor(0);
    cleardevice();
    int mx = getmaxx(), my = getmaxy();
    setcolor(15);
    rectangle(0, 0, mx, my);
    for (int c = 0; c < 16; c++) {
        setfillstyle(SOLID_FILL, c);
        bar(20 + c * 36, 20, 20 + c * 36 + 30, 60);
    }
    for (int p = 0; p < 12; p++) {
        // Runs through the predefined fill patterns 0 to 11; 12 is USER_FILL, which needs a
        // pattern of its own.
        setfillstyle(p, 14);
        bar(20 + p * 50, 80, 60 + p * 50, 120);
    }
    setcolor(12);
    circle(mx / 2, my * 2 / 3, my / 5);
    line(0, my, mx, 0);
    setcolor(15);
    outtextxy(20, 140, "Графический режим: проверка");
    mouse_reset();
    mouse_show();
}

// The shutdown handler takes no arguments, so it reaches the log through this pointer, which main
// sets before registering it.
FILE* g_log = nullptr;

// Closing the window, Ctrl-C or a signal: the log says so and the program ends.
void quit() {
    fprintf(g_log, "quit\n");
    fclose(g_log);
    pc_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const char* log_path = argc > 1 ? argv[1] : "keylog.txt";
    const char* screen = argc > 2 ? argv[2] : "text";
    bool terminal = argc > 3 && strcmp(argv[3], "terminal") == 0;
    FILE* log = fopen(log_path, "a");
    if (!log) {
        perror(log_path);
        return 1;
    }
    // Line buffering hands each line over at its newline, so the log can be followed while the
    // program runs.
    setvbuf(log, nullptr, _IOLBF, 0);
    g_log = log;
    pc_init("keylog", terminal ? PC_DISPLAY_TERMINAL : PC_DISPLAY_WINDOW);
    bool graphics = strcmp(screen, "graphics") == 0 || strcmp(screen, "cga") == 0;
    if (graphics)
        graphics_screen(strcmp(screen, "cga") == 0 ? VGALO : VGAHI);
    else
        text_screen();
    fprintf(log, "start %s\n", pc_backend_name());
    pc_set_shutdown(quit);

    // A shift state already held at the start is the baseline and is not logged until it changes.
    uint16_t shift = bios_shift_state();
    int mb = 0, mx = 0, my = 0;
    for (;;) {
        // A wake-up with nothing new writes nothing, since the checks below compare with the last
        // values seen.
        pc_wait_event(1000);
        uint16_t s = bios_shift_state();
        if (s != shift) {
            fprintf(log, "shift %02X\n", s);
            shift = s;
        }
        if (graphics) {
            int b, x, y;
            mouse_get(&b, &x, &y);
            if (b != mb || x != mx || y != my) {
                fprintf(log, "mouse %d %d %d\n", x, y, b);
                mb = b;
                mx = x;
                my = y;
            }
        }
        // Empties the key queue before waiting again; a shift change found in the same pass is
        // logged ahead of these keys.
        while (bios_key_ready()) {
            uint16_t w = bios_key_read();
            fprintf(log, "key %04X\n", w);
            if (!graphics) {
                gotoxy(22, 12);
                cprintf("%04X", w);
            }
            // F10 is logged like other keys first, so the file ends with "key 4400" and "end".
            if (w == KEY_F10) {
                fprintf(log, "end\n");
                fclose(log);
                pc_keep_screen_at_exit(true);
                if (graphics) closegraph();
                pc_exit(0);
            }
        }
    }
}
