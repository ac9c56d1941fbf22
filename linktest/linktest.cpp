// LINKTEST
#include "pc.h"

int main() {
    pc_init("LINKTEST", PC_DISPLAY_TERMINAL);
    cputs("LINKTEST");
    bios_key_read();
    pc_exit(0);
}
