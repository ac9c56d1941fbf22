// The main work-table screen: a full redraw (screen, status panel, key bar,
// table page read and drawn) on the headless backend, a page of a long table,
// and the processor time of the idle screen without an instrument.
//
// Counters of IdleScreenWithoutInstrument: cpu_share, the program's processor
// time over the real time it sat idle (0.02 = 2 % of one core).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_scratch.h"
#include "core/data_dir.h"
#include "db.h"
#include "core/state.h"
#include "core/settings.h"
#include "core/link.h"
#include "screen/main_screen.h"
#include "pc.h"
#include "core/settings.h"
#include "core/table_page.h"
#include "toolkit.h"

namespace {

std::string g_dir;

// The machine in graphics with a data directory of `rows` records in a
// scratch directory; once per run.
bool setup(int rows) {
    static int state = 0;
    if (state) return state > 0;
    state = -1;
    g_dir = bench_scratch_dir("korvan5-bench");
    if (g_dir.empty() || chdir(g_dir.c_str()) != 0) return false;
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    pc_init("bench_korvan5_main", PC_DISPLAY_WINDOW);
    init_screen();
    init_data_dir();
    init_graph();
    open_work_table();
    for (int i = 0; i < rows; i++) {
        append_blank();
        char code[16];
        snprintf(code, sizeof code, "P%-9d", i % 100000);
        putStr(TABL_CODE, code, 11);
        putN(TABL_TYPE, 1);
        putN(TABL_COUNT, 3);
        putF(TABL_CONC, 0.5f);
        putF(TABL_VALUE, 0.123f);
        putF(TABL_SKO, 0.004f);
        putN(TABL_CUP, (int16_t)(i % 44));
    }
    empty_float = -9.0;
    empty_int = -9;
    empty_long = -9;
    state = 1;
    return true;
}

void FullMainScreenRedraw(benchmark::State& state) {
    if (!setup(20000)) {
        state.SkipWithError("no machine");
        return;
    }
    page_first_rec = 1;
    for (auto _ : state) show_main_screen();
}
BENCHMARK(FullMainScreenRedraw)->Unit(benchmark::kMicrosecond);

void PageDownThroughALongTable(benchmark::State& state) {
    if (!setup(20000)) {
        state.SkipWithError("no machine");
        return;
    }
    page_first_rec = 1;
    for (auto _ : state) {
        page_first_rec += TABLE_ROWS;
        if (page_first_rec > 20000) page_first_rec = 1;
        read_table_page();
        show_table_rows();
    }
}
BENCHMARK(PageDownThroughALongTable)->Unit(benchmark::kMicrosecond);

double seconds_of(const timeval& t) { return (double)t.tv_sec + (double)t.tv_usec / 1e6; }

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

// korvan5 without an instrument on the real clock: the title screen ends at
// once, the main screen sits idle for `idle_ms`, then Esc and "Да " end it.
void IdleScreenWithoutInstrument(benchmark::State& state) {
    const int idle_ms = 3000;
    for (auto _ : state) {
        std::string dir = bench_scratch_dir("korvan5-idle");
        if (dir.empty()) {
            state.SkipWithError("no scratch directory");
            return;
        }
        std::ofstream(dir + "/keys.txt") << "key Enter\nwait 1500\nwait " << idle_ms
                                         << "\nkey Esc\nkey Down\nkey Enter\n";
        double t0 = now_s();
        pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(126);
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 2);
            setenv("KORVAN_DISPLAY", "headless", 1);
            unsetenv("KORVAN_CLOCK");
            setenv("KORVAN_KEYS", "keys.txt", 1);
            execl(KORVAN_BIN_DIR "/korvan5", "korvan5", "3", (char*)nullptr);
            _exit(127);
        }
        int st = 0;
        rusage ru{};
        wait4(pid, &st, 0, &ru);
        double wall = now_s() - t0;
        double cpu = seconds_of(ru.ru_utime) + seconds_of(ru.ru_stime);
        state.SetIterationTime(wall);
        state.counters["cpu_share"] = cpu / wall;
        state.counters["cpu_s"] = cpu;
        bench_scratch_remove(dir);
    }
}
BENCHMARK(IdleScreenWithoutInstrument)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
