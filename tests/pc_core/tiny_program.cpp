// A tiny program for the headless runs: a title, four keys read, their words and
// the time on row 2, then the exit routine with code 3.
#include <cstdio>

#include "pc.h"

int main() {
    pc_init("pc_core_tiny", PC_DISPLAY_WINDOW);
    cputs("фл ready");
    gotoxy(1, 2);
    uint64_t t0 = pc_millis();
    for (int i = 0; i < 4; i++) cprintf("%04X ", bios_key_read());
    cprintf("%llu ms", static_cast<unsigned long long>(pc_millis() - t0));
    pc_exit(3);
}
