// OVENMON
#include "pc.h"

int main() {
    pc_init("OVENMON", PC_DISPLAY_TERMINAL);
    cputs("OVENMON");
    bios_key_read();
    pc_exit(0);
}
