// Samples a second during a registration step of fast_heat against the paced
// simulator, with the real clock: in process (the simulator behind the PC
// layer's fake port) and against ctlsim on a pseudo-terminal.
//
// The bound the bytes on the wire set, at 11 bits a byte (1.146 ms at 9600
// baud 8N2): a two-channel signal poll is 8 byte-times (19 B1, then two
// triples), a power poll 5 (19 85 and one triple), one power poll to ten
// signal polls: 85 byte-times for 10 samples, 102.7 samples/s. One channel:
// 5 byte-times a signal poll, 55 for 10 samples, 158.7 samples/s.
//
// Counters: samples_per_s (signal polls answered), share (of the bound).
#include <benchmark/benchmark.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "bench_scratch.h"
#include "core/heating.h"
#include "core/link.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tp_table.h"
#include "ctlsim_child.h"
#include "pc.h"
#include "sim.h"
#include "toolkit.h"

namespace {

constexpr double BYTE_S = 11.0 / 9600.0;
constexpr int16_t STEP_S = 3;

ctlsim_child g_sim;
sim_peer g_peer;
std::string g_dir;   // the key script and ctlsim's byte logs

// The machine headless with the real clock and a key script that holds every
// key back, ctlsim beside it, the simulator on COM2 in process.
bool setup() {
    static int state = 0;
    if (state) return state > 0;
    state = -1;
    if (!g_sim.start()) return false;
    g_dir = bench_scratch_dir("bench_heating");
    if (g_dir.empty()) return false;
    std::string keys = g_dir + "/keys.txt";
    if (!(std::ofstream(keys) << "wait 86400000\n")) return false;
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_KEYS", keys.c_str(), 1);
    unsetenv("KORVAN_CLOCK");
    pc_init("bench_korvan5_heating", PC_DISPLAY_WINDOW);
    init_screen();
    init_graph();
    if (!serial_attach_device(0, g_sim.slave.c_str())) return false;
    serial_attach_fake(1, &g_peer);
    emulation = EMU_INSTRUMENT;
    spectro_type = 0;
    reset_heating();
    draw_signal_window();
    state = 1;
    return true;
}

// Signal polls answered in the PC->CTL bytes of a ctlsim log table.
long signal_polls_in_table(const std::string& table, uint8_t mode) {
    std::istringstream in(table);
    std::string line;
    long n = 0;
    bool after_op = false;
    char want[8];
    snprintf(want, sizeof want, "%02X", mode);
    while (std::getline(in, line)) {
        if (line.find("PC->CTL") == std::string::npos) continue;
        std::string b = line.substr(line.size() - 2);
        if (after_op && b == want) n++;
        after_op = b == "19";
    }
    return n;
}

long signal_polls_in_process(uint8_t mode) {
    long n = 0;
    std::vector<uint8_t> b = sim_log_bytes(g_peer.model.log(), SIM_FROM_PC);
    for (size_t i = 0; i + 1 < b.size(); i++)
        if (b[i] == OP_HEATING_MODE && b[i + 1] == mode) n++;
    return n;
}

long signal_polls_on_the_pty(uint8_t mode) {
    std::string file = g_dir + "/log.txt";
    if (g_sim.cmd("log " + file) != "ok") return -1;
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    std::remove(file.c_str());
    return signal_polls_in_table(s.str(), mode);
}

void run(benchmark::State& st, bool two_channels, bool in_process) {
    if (!setup()) {
        st.SkipWithError("ctlsim or its pseudo-terminal did not start");
        return;
    }
    com_port = in_process ? 1 : 0;
    init_rs();
    param[P_LOG_METHOD] = two_channels ? 0 : 1;
    signal_source = two_channels ? SOURCE_TWO_CHANNELS : SOURCE_ABSORPTION;
    param[P_DELAY] = 0;
    param[P_TIME] = STEP_S;
    tp_table.temp[0] = 2000;
    tp_table.type[0] = HT_HOLD;
    tp_table.time[0] = STEP_S;
    tp_table.gas[0] = 10;
    const uint8_t mode = two_channels ? 0xB1 : 0xC1;
    auto polls = [&] { return in_process ? signal_polls_in_process(mode) : signal_polls_on_the_pty(mode); };
    if (in_process) g_peer.model.clear_log();
    long before = polls();
    double seconds = 0;
    int failed = 0;
    for (auto _ : st) {
        heat_start = 1;
        registration_phase = 0;
        uint64_t t0 = pc_micros();
        int16_t r = fast_heat(HEAT_RECORD, HEAT_LAST, 2000);
        seconds += (double)(pc_micros() - t0) / 1e6;
        if (!r) failed++;
        free_recording();
    }
    long n = polls() - before;
    if (failed) st.SkipWithError("a heating step failed");
    double rate = seconds > 0 ? (double)n / seconds : 0;
    double bound = two_channels ? 1.0 / (8.5 * BYTE_S) : 1.0 / (5.5 * BYTE_S);
    st.counters["samples_per_s"] = rate;
    st.counters["bound_per_s"] = bound;
    st.counters["share"] = rate / bound;
}

void BM_registration_two_channels_in_process(benchmark::State& st) { run(st, true, true); }
void BM_registration_one_channel_in_process(benchmark::State& st) { run(st, false, true); }
void BM_registration_two_channels_pty(benchmark::State& st) { run(st, true, false); }
void BM_registration_one_channel_pty(benchmark::State& st) { run(st, false, false); }

BENCHMARK(BM_registration_two_channels_in_process)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_registration_one_channel_in_process)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_registration_two_channels_pty)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_registration_one_channel_pty)->UseRealTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The waits for the paced bytes wake when the bytes are due, as ctlsim's do.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    return run_benchmarks_then_finish(g_sim, argc, argv);
}
