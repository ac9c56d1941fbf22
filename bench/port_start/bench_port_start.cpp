// The programs with a port, from their start to their first screen and their
// end, with ctlsim on a pseudo-terminal as COM1 and the real clock: kvroz and
// ovenmon end on Esc at their first screen; korvan5 1 passes its title screen,
// opens the port, tests the link and ends from its main screen, whose one-second
// notice "Не забудьте выбрать элемент!" is left out of its figures. korvan5 3,
// the same without an instrument, is the reference without a port.
//
// Time: the mean of the runs, from the fork to the end of the process.
// Counters: median_ms and max_ms of the runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_scratch.h"
#include "ctlsim_child.h"

namespace {

ctlsim_child g_sim;

bool sim_running() {
    static int state = 0;
    if (!state) state = g_sim.start() ? 1 : -1;
    return state > 0;
}

double now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec * 1e3 + (double)ts.tv_nsec / 1e6;
}

// One run of the program in dir, headless on the real clock with the key
// script keys.txt there; its time in ms, or -1 when it failed or took over 10 s.
double run_once(const std::string& dir, const char* program, const char* arg) {
    double t0 = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        setenv("KORVAN_DISPLAY", "headless", 1);
        unsetenv("KORVAN_CLOCK");
        setenv("KORVAN_KEYS", "keys.txt", 1);
        setenv("KORVAN_COM1", g_sim.slave.c_str(), 1);
        std::string path = std::string(KORVAN_BIN_DIR) + "/" + program;
        execl(path.c_str(), program, arg, (char*)nullptr);
        _exit(127);
    }
    int st = 0;
    for (;;) {
        pid_t done = waitpid(pid, &st, WNOHANG);
        if (done == pid) break;
        if (done < 0 || now_ms() - t0 > 10000) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return -1;
        }
        usleep(200);
    }
    double ms = now_ms() - t0;
    return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? ms : -1;
}

// The main screen's notice at korvan5's start.
constexpr double KORVAN5_NOTICE_MS = 1000;

void start_and_end(benchmark::State& state, const char* program, const char* arg, const char* keys,
                   const char* atomiz, double fixed_ms = 0) {
    if (!sim_running()) {
        state.SkipWithError("ctlsim did not start");
        return;
    }
    std::string dir = bench_scratch_dir("bench_port_start");
    if (dir.empty()) {
        state.SkipWithError("no scratch directory");
        return;
    }
    std::ofstream(dir + "/keys.txt") << keys;
    if (atomiz) std::ofstream(dir + "/ATOMIZ.DAT") << atomiz;
    // The first start makes the data directory of korvan5; it is not measured.
    if (run_once(dir, program, arg) < 0) {
        state.SkipWithError("the program did not end well");
        return;
    }
    std::vector<double> runs;
    for (auto _ : state) {
        double ms = run_once(dir, program, arg);
        if (ms < 0) {
            state.SkipWithError("the program did not end well");
            break;
        }
        ms -= fixed_ms;
        state.SetIterationTime(ms / 1e3);
        runs.push_back(ms);
    }
    bench_scratch_remove(dir);
    if (runs.empty()) return;
    std::sort(runs.begin(), runs.end());
    state.counters["median_ms"] = runs[runs.size() / 2];
    state.counters["max_ms"] = runs.back();
}

const char* const k_atomiz = "0010 40a1 0040 07\n0100 2ecf 1000 00\n0360 173b 3100 00\n";

void BM_kvroz(benchmark::State& s) { start_and_end(s, "kvroz", nullptr, "key Esc\n", nullptr); }
void BM_ovenmon(benchmark::State& s) { start_and_end(s, "ovenmon", nullptr, "key Esc\n", k_atomiz); }
const char* const k_korvan5_keys = "key Enter\nkey Esc\nkey Down\nkey Enter\n";
void BM_korvan5_1(benchmark::State& s) { start_and_end(s, "korvan5", "1", k_korvan5_keys, nullptr, KORVAN5_NOTICE_MS); }
void BM_korvan5_3_without_instrument(benchmark::State& s) {
    start_and_end(s, "korvan5", "3", k_korvan5_keys, nullptr, KORVAN5_NOTICE_MS);
}

BENCHMARK(BM_kvroz)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ovenmon)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_korvan5_1)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_korvan5_3_without_instrument)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks_then_finish(g_sim, argc, argv); }
