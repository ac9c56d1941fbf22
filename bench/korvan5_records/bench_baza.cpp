// The stored results at the engine's limit of 99,999 records: opening the
// browser over all of them and paging a screen, saving a work table of 13
// accepted rows that are all already stored today (each one searched for and
// passed over), and deleting half of the records as one period.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"
#include "bench_scratch.h"
#include "core/data_dir.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "core/tables/baza_table.h"
#include "db.h"
#include "pc.h"
#include "records/baza.h"
#include "records/protocol.h"
#include "records/baza_rows.h"
#include "toolkit.h"

namespace {

constexpr int SAVED_ROWS = 13;

// baza.dtk with n results on consecutive days and no index yet.
void fill_baza(int n) {
    {
        table_scope t(BAZA_FILE, 9);
        zap();
    }
    append_results(n);
    dos_remove(BAZA_INDEX);
}

// A work table of 13 accepted samples in area 1.
void fill_table() {
    open_work_table();
    zap();
    for (int i = 0; i < SAVED_ROWS; i++) {
        append_blank();
        char code[11];
        snprintf(code, sizeof code, "T%-9d", i);
        putStr(TABL_CODE, code, 11);
        putN(TABL_TYPE, SOL_SAMPLE);
        putF(TABL_CONC, 1.0f);
        putF(TABL_VALUE, 0.1f);
        putN(TABL_DONE, 1);
        putF(TABL_DILUTION, 1.0f);
    }
}

bool setup() {
    static int state = 0;
    if (state) return state > 0;
    state = -1;
    std::string dir = bench_scratch_dir("korvan5-bench-baza");
    if (dir.empty() || chdir(dir.c_str()) != 0) return false;
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    unsetenv("KORVAN_KEYS");
    pc_init("bench_korvan5_records", PC_DISPLAY_WINDOW);
    init_screen();
    init_data_dir();
    init_graph();
    mouse_flag = 0;
    param[P_ELEMENT] = 14;
    state = 1;
    return true;
}

void BM_OpenBrowserAndPage(benchmark::State& st) {
    if (!setup()) return st.SkipWithError("no scratch directory");
    fill_baza(DB_MAX_RECORDS);
    open_baza();  // the index is built once, as at the first visit
    close_db();
    fill_table();
    for (auto _ : st) {
        pc_post_key(KEY_PGDN);
        pc_post_key(KEY_ESC);
        view_baza();
    }
    close_all_db();
}
BENCHMARK(BM_OpenBrowserAndPage)->Unit(benchmark::kMillisecond);

void BM_OpenBrowserBuildingTheIndex(benchmark::State& st) {
    if (!setup()) return st.SkipWithError("no scratch directory");
    fill_baza(DB_MAX_RECORDS);
    fill_table();
    for (auto _ : st) {
        st.PauseTiming();
        dos_remove(BAZA_INDEX);
        st.ResumeTiming();
        pc_post_key(KEY_ESC);
        view_baza();
    }
    close_all_db();
}
BENCHMARK(BM_OpenBrowserBuildingTheIndex)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SaveThirteenDuplicatesAtTheCap(benchmark::State& st) {
    if (!setup()) return st.SkipWithError("no scratch directory");
    fill_baza(DB_MAX_RECORDS - SAVED_ROWS);
    fill_table();
    save_baza();  // now 99,999 records, the 13 of today among them
    for (auto _ : st) {
        // Each row is found again; "Не записывать" passes it over.
        for (int i = 0; i < SAVED_ROWS; i++) {
            pc_post_key(KEY_DOWN);
            pc_post_key(KEY_ENTER);
        }
        save_baza();
    }
    close_all_db();
}
BENCHMARK(BM_SaveThirteenDuplicatesAtTheCap)->Unit(benchmark::kMillisecond);

int in_first_half(void*) {
    char d[11];
    baza_read_date(d);
    return compare_dates(d, day_date(DB_MAX_RECORDS / 2).c_str()) == 2;
}

void BM_DeleteHalfAsAPeriod(benchmark::State& st) {
    if (!setup()) return st.SkipWithError("no scratch directory");
    for (auto _ : st) {
        st.PauseTiming();
        fill_baza(DB_MAX_RECORDS);
        open_baza();
        st.ResumeTiming();
        int32_t gone = erase_where(in_first_half, nullptr);
        benchmark::DoNotOptimize(gone);
        st.PauseTiming();
        close_db();
        st.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteHalfAsAPeriod)->Unit(benchmark::kMillisecond)->Iterations(3);

// 99,999 results of 1,429 samples over the 70 elements, all marked: a flow
// protocol of 1,429 rows and 70 columns in мкг/л.
void BM_BuildFlowProtocolOfAllResults(benchmark::State& st) {
    if (!setup()) return st.SkipWithError("no scratch directory");
    {
        table_scope results(BAZA_FILE, 9);
        zap();
        buffered_on();
        for (int i = 0; i < DB_MAX_RECORDS; i++) {
            append_blank();
            char code[11];
            snprintf(code, sizeof code, "P%-9d", i / 70);
            std::string d = day_date(i / 70);
            putStr(BAZA_DATE, d.c_str(), 11);
            putN(BAZA_ELEMENT, (int16_t)(i % 70));
            putStr(BAZA_CODE, code, 11);
            putF(BAZA_CONC, 1.0f + (float)(i % 100));
            putN(BAZA_UNITS, 1);
            putF(BAZA_DILUTION, 1.0f);
            putN(BAZA_MARK, 1);
        }
        buffered_off();
    }
    dos_remove(BAZA_INDEX);
    for (auto _ : st) {
        open_baza();
        srok_first_rec = 1;
        memcpy(srok_end, "31.12.9999", 11);
        prot_elem_count = 70;
        for (int16_t e = 0; e < 70; e++) prot_elem_list[e] = e;
        prot_units = PU_UG_L;
        if (make_prot_potok() != 1) st.SkipWithError("the build was refused");
        close_db_area(AREA_RESULTS);
    }
}
BENCHMARK(BM_BuildFlowProtocolOfAllResults)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
