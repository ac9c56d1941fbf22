// System figures: free memory.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "internal.h"

// The memory available for a new program: MemAvailable of /proc/meminfo in
// bytes; the free pages when the kernel does not give it.
uint64_t pc_free_memory() {
    if (FILE* f = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kb = 0;
        bool found = false;
        while (std::fgets(line, sizeof line, f)) {
            if (std::sscanf(line, "MemAvailable: %llu kB", &kb) == 1) {
                found = true;
                break;
            }
        }
        std::fclose(f);
        if (found) return (uint64_t)kb * 1024u;
    }
    long pages = sysconf(_SC_AVPHYS_PAGES);
    long size = sysconf(_SC_PAGESIZE);
    if (pages < 0 || size < 0) return 0;
    return (uint64_t)pages * (uint64_t)size;
}
