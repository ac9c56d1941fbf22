// The sample rate of read_signals against ctlsim on a pseudo-terminal, with the
// real clock, as a share of what the line itself allows: a two-channel sample is
// 10 bytes on the line (0x5D, channel, status, low, high, twice), a sample of
// the information channel 5 bytes, each 1.146 ms at 9600 baud 8N2.
//
// Counters: samples_per_s, and line_share (1.0 = the line's own limit).
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/state.h"
#include "core/settings.h"
#include "core/link.h"
#include "ctlsim_child.h"
#include "pc.h"
#include "sim.h"
#include "toolkit.h"

namespace {

constexpr double BYTE_S = 11.0 / 9600.0;

ctlsim_child g_sim;

// Starts ctlsim and the machine on its slave; false when either fails.
bool setup() {
    static int state = 0;
    if (state) return state > 0;
    state = -1;
    if (!g_sim.start()) return false;
    setenv("KORVAN_DISPLAY", "headless", 1);
    unsetenv("KORVAN_CLOCK");
    pc_init("bench_korvan5_link", PC_DISPLAY_WINDOW);
    init_screen();
    if (!serial_attach_device(0, g_sim.slave.c_str())) return false;
    com_port = 0;
    emulation = 0;
    init_rs();
    state = 1;
    return true;
}

// The simulator in process on COM2, with the real clock: the PC side's own cost
// without a pseudo-terminal in between.
sim_peer g_peer;

void run(benchmark::State& st, int16_t source, int bytes, bool in_process) {
    if (!setup()) {
        st.SkipWithError("ctlsim or its pseudo-terminal did not start");
        return;
    }
    if (in_process) {
        static bool attached = false;
        if (!attached) {
            g_peer.model.set_adc_bits(10);
            serial_attach_fake(1, &g_peer);
            attached = true;
        }
        com_port = 1;
    } else {
        com_port = 0;
    }
    init_rs();
    param[4] = source;
    param[21] = 0;
    ref_fixed = 0;
    int failed = 0;
    uint64_t t0 = pc_micros();
    for (auto _ : st) {
        int16_t r = read_signals();
        if (r == ADC_FAILED) failed++;
        benchmark::DoNotOptimize(r);
    }
    if (failed) st.SkipWithError("a read failed");
    double seconds = (double)(pc_micros() - t0) / 1e6;
    double rate = seconds > 0 ? (double)st.iterations() / seconds : 0;
    st.counters["samples_per_s"] = rate;
    st.counters["line_share"] = rate * bytes * BYTE_S;
}

void BM_read_signals_two_channels(benchmark::State& st) { run(st, 2, 10, false); }
void BM_read_signals_information_channel(benchmark::State& st) { run(st, 1, 5, false); }
void BM_read_signals_two_channels_in_process(benchmark::State& st) { run(st, 2, 10, true); }
void BM_read_signals_information_channel_in_process(benchmark::State& st) { run(st, 1, 5, true); }

BENCHMARK(BM_read_signals_two_channels)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_read_signals_information_channel)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_read_signals_two_channels_in_process)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_read_signals_information_channel_in_process)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_sim.finish();
    return 0;
}
