// KV-ROZ
#include "pc.h"

int main() {
    pc_init("KV-ROZ", PC_DISPLAY_TERMINAL);
    cputs("KV-ROZ");
    bios_key_read();
    pc_exit(0);
}
