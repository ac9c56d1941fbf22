// Named sets and the work-table services on the headless backend: saving and
// loading a method whose measurements take about 4 MB (1000 single
// measurements of 270 points, 100 rows), and an average row put into the
// middle of a 2000-row table with 2000 stored measurements to renumber.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench_scratch.h"
#include "core/data_dir.h"
#include "core/settings.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "setstore.h"
#include "db.h"
#include "pc.h"
#include "records/named_sets.h"
#include "records/table_services.h"
#include "toolkit.h"

namespace {

constexpr int SET_RUNS = 20;

// The machine in graphics over a scratch data directory, with the chooser's
// keys for every run: each save answers the overwrite question, each load
// takes the first entry.
bool setup() {
    static int state = 0;
    if (state) return state > 0;
    state = -1;
    std::string dir = bench_scratch_dir("korvan5-bench-sets");
    if (dir.empty() || chdir(dir.c_str()) != 0) return false;
    std::ofstream keys("keys.txt");
    for (int i = 0; i < SET_RUNS; i++) keys << "key F2\nkey Down\nkey Enter\n";
    for (int i = 0; i < SET_RUNS; i++) keys << "key F2\n";
    keys.close();
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    setenv("KORVAN_KEYS", (dir + "/keys.txt").c_str(), 1);
    pc_init("bench_korvan5_records", PC_DISPLAY_WINDOW);
    init_screen();
    init_data_dir();
    init_graph();
    empty_float = -9.0;
    empty_int = -9;
    empty_long = -9;
    open_work_table();
    for (int i = 0; i < 100; i++) {
        append_blank();
        putStr(TABL_CODE, "M1        ", 11);
        putN(TABL_TYPE, 1);
        putF(TABL_VALUE, 0.1f);
    }
    {
        grafic_table t(AREA_FRONT);
        for (int i = 0; i < 1000; i++) {
            append_blank();
            putN(GRAFIC_ROW, (int16_t)(i / 10 + 1));
            putN(GRAFIC_POINTS, GRAFIC_MAX_POINTS);
            for (int16_t f = GRAFIC_CURVE; f < GRAFIC_CURVE + GRAFIC_MAX_POINTS; f++) putF(f, 0.001f * (float)f);
        }
    }
    {
        table_scope t("metodika.dtk", AREA_SCREEN);
        append_blank();
        putStr(SET_DIR_NAME, "bench", 6);
        putL(SET_DIR_ID, 1);
    }
    state = 1;
    return true;
}

void MethodSave(benchmark::State& state) {
    if (!setup()) {
        state.SkipWithError("no machine");
        return;
    }
    // The first save makes the set, the timed ones write over it.
    copy_file("tabl.dtk", "71.tbl");
    for (auto _ : state) save_metodika();
}
BENCHMARK(MethodSave)->Iterations(SET_RUNS)->Unit(benchmark::kMillisecond);

void MethodLoad(benchmark::State& state) {
    if (!setup()) {
        state.SkipWithError("no machine");
        return;
    }
    for (auto _ : state) load_metodika();
}
BENCHMARK(MethodLoad)->Iterations(SET_RUNS)->Unit(benchmark::kMillisecond);

// 2000 rows of 50 codes, all marked, and one stored measurement a row.
void average_tables() {
    close_db_area(AREA_WORK_TABLE);
    open_work_table();
    zap();
    for (int i = 0; i < 2000; i++) {
        append_blank();
        char code[16];
        snprintf(code, sizeof code, "P%-9d", i % 50);
        putStr(TABL_CODE, code, 11);
        putN(TABL_TYPE, 1);
        putF(TABL_VALUE, 0.001f * (float)i);
        putN(TABL_DONE, 1);
        putF(TABL_DILUTION, 1.0f);
    }
    close_db_area(AREA_WORK_TABLE);
    {
        grafic_table t(AREA_FRONT);
        zap();
        for (int i = 0; i < 2000; i++) {
            append_blank();
            putN(GRAFIC_ROW, (int16_t)(i + 1));
        }
    }
    copy_file(TABL_FILE, "avg_tabl.dtk");
    copy_file(GRAFIC_FILE, "avg_grafic.dtk");
}

void AverageRowInTheMiddle(benchmark::State& state) {
    if (!setup()) {
        state.SkipWithError("no machine");
        return;
    }
    average_tables();
    param[P_QUANTITY] = 0;
    for (auto _ : state) {
        state.PauseTiming();
        close_db_area(AREA_WORK_TABLE);
        copy_file("avg_tabl.dtk", TABL_FILE);
        copy_file("avg_grafic.dtk", GRAFIC_FILE);
        open_work_table();
        state.ResumeTiming();
        // Rows 901 to 1000: the 1000 rows after them and their measurements move.
        add_average_row(nullptr, 901, 1000);
    }
}
BENCHMARK(AverageRowInTheMiddle)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
