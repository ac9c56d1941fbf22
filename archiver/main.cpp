// archiver: copies saved sets between the work database and an archive.
#include "pc.h"

int main(int argc, char** argv) {
    pc_init("archiver", PC_DISPLAY_WINDOW);
    cputs("archiver");
    bios_key_read();
    pc_exit(0);
}
