// KORVAN5, the analyst's program.
#include "pc.h"

int main(int argc, char** argv) {
    pc_init("korvan5", PC_DISPLAY_WINDOW);
    cputs("KORVAN5");
    bios_key_read();
    pc_exit(0);
}
