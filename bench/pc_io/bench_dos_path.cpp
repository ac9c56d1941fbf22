// dos_path on every file open: an exact name, a name in another case, a new
// name, in a directory of 500 files on a mapped drive.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "bench_scratch.h"
#include "pc.h"

namespace {

std::string make_drive() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = bench_scratch_dir("bench_dos");
    if (dir.empty()) std::abort();
    mkdir((dir + "/DTK").c_str(), 0755);
    for (int i = 0; i < 500; i++) {
        char name[64];
        std::snprintf(name, sizeof name, "/DTK/FILE%03d.DTK", i);
        if (FILE* f = std::fopen((dir + name).c_str(), "w")) std::fclose(f);
    }
    setenv("KORVAN_DRIVE_D", dir.c_str(), 1);
    return dir;
}

void run(benchmark::State& state, const char* path) {
    make_drive();
    for (auto _ : state) benchmark::DoNotOptimize(dos_path(path));
}

void BM_exact(benchmark::State& s) { run(s, "D:\\DTK\\FILE250.DTK"); }
void BM_other_case(benchmark::State& s) { run(s, "d:\\dtk\\file250.dtk"); }
void BM_new_name(benchmark::State& s) { run(s, "D:\\DTK\\new.dtk"); }

BENCHMARK(BM_exact);
BENCHMARK(BM_other_case);
BENCHMARK(BM_new_name);

}  // namespace

BENCHMARK_MAIN();
