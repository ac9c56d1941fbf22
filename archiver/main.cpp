// archiver: copies saved sets between the work database and an archive.
// Its panels are not built yet: it starts its screen, waits for a key and ends.
#include "pc.h"
#include "toolkit.h"

int main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    pc_init("archiver", PC_DISPLAY_WINDOW);
    init_screen();
    init_graph();
    set_color(2);
    clear_window(1, 1, 80, 25);
    get_key();
    exit_program();
}
