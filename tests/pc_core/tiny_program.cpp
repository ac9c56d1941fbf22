// A tiny program for the headless runs: a title, four keys read, their words and
// the time on row 2, then the exit routine with code 3.
//
// With the argument "ending" it stands for a program asked to end from outside:
// it notes "ready", then waits for keys for ever and ignores Esc (as an end
// question does); its exit hook and its shutdown note themselves in the file
// named by TINY_LOG.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc.h"

namespace {

void note(const char* what) {
    const char* path = getenv("TINY_LOG");
    if (!path) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s;", what);
    fclose(f);
}

void hook(void*) { note("hook"); }

void shutdown() {
    note("shutdown");
    pc_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    pc_init("pc_core_tiny", PC_DISPLAY_WINDOW);
    if (argc > 1 && strcmp(argv[1], "ending") == 0) {
        pc_add_exit_hook(hook, nullptr);
        pc_set_shutdown(shutdown);
        note("ready");
        for (;;) bios_key_read();
    }
    cputs("фл ready");
    gotoxy(1, 2);
    uint64_t t0 = pc_millis();
    for (int i = 0; i < 4; i++) cprintf("%04X ", bios_key_read());
    cprintf("%llu ms", static_cast<unsigned long long>(pc_millis() - t0));
    pc_exit(3);
}
