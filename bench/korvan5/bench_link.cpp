// The sample rate of read_signals against ctlsim on a pseudo-terminal, with the
// real clock, as a share of what the line itself allows: a two-channel sample is
// 10 bytes on the line (0x5D, channel, status, low, high, twice), a sample of
// the information channel 5 bytes, each 1.146 ms at 9600 baud 8N2.
//
// Counters: samples_per_s, and line_share (1.0 = the line's own limit). The
// model's reply turnaround (0.1 ms an exchange) keeps the share below 0.983 even
// with no time lost anywhere; BM_pty_round_trip gives the pseudo-terminal's own
// cost of an exchange on this machine.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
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
    signal_source = source;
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

// The pseudo-terminal's own share of an exchange: one byte from the slave to an
// echoing process on the master and back, both sides waiting in poll as the
// program and ctlsim do. An exchange crosses the pseudo-terminal once each way,
// so this is the least an exchange over it costs beyond the line's own time.
void BM_pty_round_trip(benchmark::State& st) {
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        st.SkipWithError("no pseudo-terminal");
        return;
    }
    int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    pid_t echo = fork();
    if (echo == 0) {
        char c;
        for (;;) {
            pollfd p{master, POLLIN, 0};
            poll(&p, 1, -1);
            if (read(master, &c, 1) != 1 || write(master, &c, 1) != 1) _exit(0);
        }
    }
    for (auto _ : st) {
        char c = 'x';
        if (write(slave, &c, 1) != 1) break;
        pollfd p{slave, POLLIN, 0};
        poll(&p, 1, 1000);
        if (read(slave, &c, 1) != 1) break;
    }
    kill(echo, SIGKILL);
    waitpid(echo, nullptr, 0);
    close(slave);
    close(master);
}

void BM_read_signals_two_channels(benchmark::State& st) { run(st, 2, 10, false); }
void BM_read_signals_information_channel(benchmark::State& st) { run(st, 1, 5, false); }
void BM_read_signals_two_channels_in_process(benchmark::State& st) { run(st, 2, 10, true); }
void BM_read_signals_information_channel_in_process(benchmark::State& st) { run(st, 1, 5, true); }

BENCHMARK(BM_pty_round_trip)->UseRealTime()->MinTime(1.0);
BENCHMARK(BM_read_signals_two_channels)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_read_signals_information_channel)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_read_signals_two_channels_in_process)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_read_signals_information_channel_in_process)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) { return run_benchmarks_then_finish(g_sim, argc, argv); }
