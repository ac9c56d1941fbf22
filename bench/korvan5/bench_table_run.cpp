// A table run (F6, without questions) of 20 rows of 3 measurements each in
// the furnace with automatic dosing, against the simulator in process under
// the virtual clock: every wait on the instrument costs no real time, so what
// the run costs is the program's own work.
//
// Counters, per measurement: cpu_ms (the processor time of the process: the
// program and the simulator it talks to, so an upper bound of the program's
// own), instrument_s (the program clock's time: what the run takes on a real
// instrument), and measurements (stored in grafic.dtk; a run that stores fewer
// than 60 is an error). Each repetition starts on a new machine, data directory
// and simulator.
#include <benchmark/benchmark.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench_scratch.h"
#include "core/data_dir.h"
#include "core/link.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "core/tp_table.h"
#include "db.h"
#include "measure/row_runs.h"
#include "pc.h"
#include "sim.h"
#include "startup.h"
#include "toolkit.h"

namespace {

double cpu_s() {
    timespec ts;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

constexpr int32_t MEASUREMENTS = 20 * 3;

sim_peer g_peer;
std::vector<float> g_graph;
std::string g_dir;

void put_step(int16_t temp, int16_t time, int16_t gas, int16_t registration) {
    append_blank();
    putN(TP_F_TEMP, temp);
    putN(TP_F_TYPE, HT_HOLD);
    putN(TP_F_TIME, time);
    putN(TP_F_GAS, gas);
    putN(TP_F_AFTER_SAMPLE, 0);
    putN(TP_F_AFTER_MODIFIER, 0);
    putN(TP_F_REGISTRATION, registration);
}

// The machine with its data directory: the program (dry, register, clean),
// 20 rows (a blank, three standards, sixteen samples), the settings of a
// furnace with automatic dosing in concentration mode; F6 answered with
// "without questions".
bool setup() {
    if (!g_dir.empty()) {
        close_all_db();
        if (chdir("/") != 0) return false;
        bench_scratch_remove(g_dir);
    }
    // pc_init sets the program clock back to 0: a simulator left at the end of
    // the last run would answer only when its own clock came round again.
    g_peer.model = sim_model();
    start_dir[0] = 0;   // the last run's, which the colour file is read from
    g_dir = bench_scratch_dir("korvan5-table-run");
    const std::string& dir = g_dir;
    if (dir.empty() || chdir(dir.c_str()) != 0) return false;
    std::ofstream(dir + "/keys.txt") << "wait 1000\nkey Down\nkey Enter\nwait 100000000\n";
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    setenv("KORVAN_KEYS", (dir + "/keys.txt").c_str(), 1);
    pc_init("bench_korvan5_table_run", PC_DISPLAY_WINDOW);
    reset_korvan5();
    init_screen();
    init_graph();
    g_graph.assign((size_t)char_w * 30, 0.0f);
    graph_buffer = g_graph.data();
    graph_buffer_len = (int32_t)g_graph.size();
    init_data_dir();
    empty_float = -9.0;
    empty_int = -9;
    empty_long = -9;

    {
        table_scope program(PROGRAM_FILE, AREA_FRONT);
        put_step(150, 1, 10, 0);
        put_step(2400, 2, 0, 1);
        put_step(2600, 1, 10, 0);
    }

    open_work_table();
    const float standards[3] = {2.0f, 4.0f, 8.0f};
    for (int i = 0; i < 20; i++) {
        const bool standard = i >= 1 && i < 4;
        append_record(tabl_record({"          ", (int16_t)(i == 0 ? SOL_ZERO : standard ? SOL_STANDARD : SOL_SAMPLE), 3,
                                   standard ? standards[i - 1] : NO_VALUE_F, NO_VALUE_F, NO_VALUE_F, 0,
                                   (int16_t)(standard ? i : 0), 1.0f, (int16_t)(i + 1), 10, 1}));
        g_peer.model.set_cup_concentration(i + 1, i == 0 ? 0.0 : i < 4 ? standards[i - 1] : 0.5 + 0.4 * i);
    }

    param[P_ATOMIZER] = 0;
    param[P_DOSING] = 0;
    param[P_QUANTITY] = 1;
    param[P_PROCESSING] = 0;
    param[P_CALIBRATION] = 0;
    param[P_TIME] = 2;
    param[P_DELAY] = 0;
    param[P_SMOOTHING] = param[P_MEDIAN] = 1;
    param[P_LOG_METHOD] = 1;
    param[P_ELEMENT] = 70;
    accept_delay = 1;
    spectro_type = 0;
    emulation = EMU_INSTRUMENT;
    g_peer.model.set_adc_bits(12);   // the board of spectro_type 0
    g_peer.model.set_adc(0, 3000);
    g_peer.model.set_adc(1, 3000);
    g_peer.model.set_adc(2, 801);
    g_peer.model.set_sensitivity(0.01);
    serial_attach_fake(0, &g_peer);
    init_rs();
    read_table_page();
    show_main_screen();
    return true;
}

int32_t stored_measurements() {
    grafic_table t;
    return rec_count();
}

void TableRunTwentyRowsOfThree(benchmark::State& state) {
    if (!setup()) {
        state.SkipWithError("no machine");
        return;
    }
    double cpu = 0, instrument = 0;
    int32_t measured = 0;
    for (auto _ : state) {
        const double c0 = cpu_s();
        const uint64_t v0 = pc_micros();
        int16_t row = 1, col = 1;
        run_table(&row, &col);
        cpu += cpu_s() - c0;
        instrument += (double)(pc_micros() - v0) / 1e6;
        measured = stored_measurements();
    }
    if (measured != MEASUREMENTS) state.SkipWithError("the run did not store its 60 measurements");
    const double n = measured > 0 ? (double)measured : 1.0;
    state.counters["measurements"] = measured;
    state.counters["cpu_ms"] = cpu * 1000.0 / n;
    state.counters["instrument_s"] = instrument / n;
}
BENCHMARK(TableRunTwentyRowsOfThree)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
