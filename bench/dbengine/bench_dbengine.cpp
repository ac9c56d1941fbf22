// The record engine on stored-results tables (baza.dtk, date key) of 1,000,
// 10,000 and 99,999 records against SQLite (C library, write-ahead log) doing
// the same work on the same rows in the same run, in a file on the same disk.
//
// Durability is matched per operation: appends, field writes and look-ups stay
// in place without a sync, like SQLite in WAL mode with synchronous=NORMAL; an
// erase rewrites the table through a synced temporary file, like SQLite in WAL
// mode with synchronous=FULL, which syncs at every commit. Each operation is one
// SQLite transaction, as each engine call stands on its own. Beside the erase
// stands the floor of the engine's format: the copy of the table alone into a
// temporary file, its sync, the rename over the table and the directory's sync,
// taken after each erase on a table of the same size.
//
// The paired figures are the median of 5 repetitions; the ratios (engine time
// over SQLite's, the erase also over the floor) are printed at the end.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/data_dir.h"
#include "core/settings.h"
#include "core/tables/baza_table.h"
#include "db.h"
#include "db_internal.h"
#include "db_ui.h"
#include "pc.h"
#include "pc_test.h"
#include "records/baza.h"
#include "records/protocol.h"
#include "setstore.h"
#include "toolkit.h"

namespace {

const int N = 99999;
const int REPS = 5;
const int16_t date_key[1] = {BAZA_DATE};

// Stays empty until the masters are made, so it also tells make_masters whether its work is done.
std::string g_dir;

// Day i of the data, dates rising with some disorder, as results come in.
void date_of(int i, char* out) {
    int day = i / 40 + (int)((unsigned)(i * 2654435761u) % 5);
    int y = 1995 + day / 360, m = day / 30 % 12 + 1, d = day % 30 + 1;
    char b[40];
    std::snprintf(b, sizeof b, "%02d.%02d.%04d", d, m, y);
    std::memcpy(out, b, 11);
}
int date_num(const char* s) { return std::atoi(s + 6) * 10000 + std::atoi(s + 3) * 100 + std::atoi(s); }

// Row i of the stored results.
baza_row row_of(int i) {
    baza_row r;
    date_of(i, r.date);
    char b[40];
    std::snprintf(b, sizeof b, "S%-9d", i % 5000);
    std::memcpy(r.code, b, 11);
    r.element = (int16_t)(i % 70);
    r.value = 0.001f * (float)(i % 997);
    r.conc = 1.5f + (float)(i % 13);
    r.units = (int16_t)(i % 2);
    r.dilution = 1.0f;
    r.mark = 1;
    return r;
}

void put_row(int i) { baza_put(row_of(i)); }

// The eight fields of the current record, read as the browser reads them, and
// the same columns of a SQLite row, summed so that nothing is left unread.
double eight_fields() {
    char d[11], code[11];
    int16_t el, u, mark;
    float x, c, dil;
    getStr(BAZA_DATE, d);
    getN(BAZA_ELEMENT, &el);
    getStr(BAZA_CODE, code);
    getF(BAZA_VALUE, &x);
    getF(BAZA_CONC, &c);
    getN(BAZA_UNITS, &u);
    getF(BAZA_DILUTION, &dil);
    getN(BAZA_MARK, &mark);
    return x + c + dil + el + u + mark + d[0] + code[0];
}
double eight_columns(sqlite3_stmt* st) {
    const unsigned char* d = sqlite3_column_text(st, 0);
    const unsigned char* code = sqlite3_column_text(st, 2);
    return sqlite3_column_double(st, 3) + sqlite3_column_double(st, 4) + sqlite3_column_double(st, 6) +
           sqlite3_column_int(st, 1) + sqlite3_column_int(st, 5) + sqlite3_column_int(st, 7) + d[0] + code[0];
}

// Into the scratch directory, made at the first call and removed at the end.
void in_scratch() {
    if (g_dir.empty()) {
        char t[] = "/tmp/korvan_bench_XXXXXX";
        g_dir = mkdtemp(t);
        std::atexit([] { std::filesystem::remove_all(g_dir); });
    }
    std::filesystem::current_path(g_dir);
}

std::string name_of(const char* what, int n, const char* ext) {
    char b[64];
    std::snprintf(b, sizeof b, "%s%d%s", what, n, ext);
    return b;
}

void sqlite_table(sqlite3* db) {
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL;"
                 "CREATE TABLE baza(dkey INT, d TEXT, el INT, code TEXT, x REAL, c REAL, u INT, dil REAL, mark INT);",
                 nullptr, nullptr, nullptr);
}

void sqlite_insert(sqlite3_stmt* st, const char* date, int el, const char* code, double x, double c, int u,
                   double dil, int mark) {
    sqlite3_bind_int(st, 1, date_num(date));
    sqlite3_bind_text(st, 2, date, 10, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, 3, el);
    sqlite3_bind_text(st, 4, code, 10, SQLITE_TRANSIENT);
    sqlite3_bind_double(st, 5, x);
    sqlite3_bind_double(st, 6, c);
    sqlite3_bind_int(st, 7, u);
    sqlite3_bind_double(st, 8, dil);
    sqlite3_bind_int(st, 9, mark);
    sqlite3_step(st);
    sqlite3_reset(st);
}

// The master copies of n records, made once: m<n>.dtk with its index m<n>.ind,
// and the same rows in m<n>.sqlite.
void make_masters(int n) {
    in_scratch();
    static std::map<int, bool> made;
    if (made[n]) return;
    made[n] = true;
    std::string dtk = name_of("m", n, ".dtk");
    db_reset_for_tests();
    char codes[BAZA_FIELDS][5];
    const char* ptrs[BAZA_FIELDS];
    create_db(dtk.c_str(), layout_codes(BAZA_LAYOUT, codes, ptrs, BAZA_FIELDS), ptrs);
    select_area(2);
    open_db(dtk.c_str());
    for (int i = 0; i < n; i++) append_record(baza_record(row_of(i)));
    index(name_of("m", n, ".ind").c_str(), 1, date_key);
    close_db();

    sqlite3* db;
    sqlite3_open(name_of("m", n, ".sqlite").c_str(), &db);
    sqlite_table(db);
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO baza VALUES(?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    for (int i = 0; i < n; i++) {
        baza_row r = row_of(i);
        sqlite_insert(st, r.date, r.element, r.code, r.value, r.conc, r.units, r.dilution, r.mark);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT; CREATE INDEX baza_date ON baza(dkey); PRAGMA wal_checkpoint(TRUNCATE);", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
}

// A copy of a master, on the disk before the timing starts: what the timed work
// syncs is its own.
void copy_synced(const std::string& from, const char* to) {
    std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    int fd = ::open(to, O_RDONLY);
    if (fd >= 0) ::fsync(fd);
    if (fd >= 0) ::close(fd);
}

void fresh_engine(int n, bool with_index) {
    make_masters(n);
    in_scratch();
    db_reset_for_tests();
    copy_synced(name_of("m", n, ".dtk"), "baza.dtk");
    copy_synced(name_of("m", n, ".ind"), "baza.ind");
    select_area(2);
    open_db("baza.dtk");
    if (with_index) open_index("baza.ind");
}

sqlite3* fresh_sqlite(int n, const char* sync) {
    make_masters(n);
    in_scratch();
    std::filesystem::remove("b.sqlite-wal");
    std::filesystem::remove("b.sqlite-shm");
    copy_synced(name_of("m", n, ".sqlite"), "b.sqlite");
    sqlite3* db;
    sqlite3_open("b.sqlite", &db);
    std::string p = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") + sync + ";";
    sqlite3_exec(db, p.c_str(), nullptr, nullptr, nullptr);
    return db;
}

// ---- append with the index: a blank record, then its eight fields ----

void BM_engine_append(benchmark::State& state) {
    fresh_engine(N, true);
    erase_where([](void*) { return recno() <= 1000 ? 1 : 0; }, nullptr);   // room for 1000 more
    int i = 0;
    for (auto _ : state) {
        append_blank();
        put_row(N + i++);
    }
    close_db();
}

void BM_sqlite_append(benchmark::State& state) {
    sqlite3* db = fresh_sqlite(N, "NORMAL");
    sqlite3_exec(db, "DELETE FROM baza WHERE rowid <= 1000;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO baza VALUES(?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    int i = 0;
    for (auto _ : state) {
        baza_row r = row_of(N + i++);
        sqlite_insert(st, r.date, r.element, r.code, r.value, r.conc, r.units, r.dilution, r.mark);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// ---- key look-up: the first record not earlier than a date, all its fields ----

// The dates looked up, the same for both: dates of the data in random order.
std::vector<std::string> lookup_dates(int n) {
    std::mt19937 rng(7);
    std::vector<std::string> out(4096);
    for (auto& d : out) {
        char b[11];
        date_of((int)(rng() % (unsigned)n), b);
        d = b;
    }
    return out;
}

// As the stored-results browser finds a period's start: a binary search over
// the index positions, one date read at each probe.
int32_t first_not_before(const char* date) {
    int32_t lo = 1, hi = rec_count() + 1;
    char d[11];
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        go_to(mid);
        getStr(BAZA_DATE, d, sizeof d);
        if (compare_dates(d, date) == 2)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

void BM_lookup_engine(benchmark::State& state) {
    int n = (int)state.range(0);
    fresh_engine(n, true);
    std::vector<std::string> dates = lookup_dates(n);
    size_t k = 0;
    double sum = 0;
    for (auto _ : state) {
        int32_t p = first_not_before(dates[k++ % dates.size()].c_str());
        if (p > rec_count()) continue;
        go_to(p);
        sum += eight_fields();
    }
    benchmark::DoNotOptimize(sum);
    close_db();
}

void BM_lookup_sqlite(benchmark::State& state) {
    int n = (int)state.range(0);
    sqlite3* db = fresh_sqlite(n, "NORMAL");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db,
                       "SELECT d, el, code, x, c, u, dil, mark FROM baza WHERE dkey >= ? ORDER BY dkey, rowid "
                       "LIMIT 1",
                       -1, &st, nullptr);
    std::vector<std::string> dates = lookup_dates(n);
    size_t k = 0;
    double sum = 0;
    for (auto _ : state) {
        sqlite3_bind_int(st, 1, date_num(dates[k++ % dates.size()].c_str()));
        if (sqlite3_step(st) == SQLITE_ROW) sum += eight_columns(st);
        sqlite3_reset(st);
    }
    benchmark::DoNotOptimize(sum);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// ---- erase of the oldest record (first in date order) ----

// The floor of one erase: a table of the same size (f.dtk) copied whole into a
// temporary file in 1 MiB blocks, the copy synced, renamed over the table, the
// directory synced. Seconds.
double now_s() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

double erase_floor(int dir, std::vector<char>& buf) {
    double t0 = now_s();
    int src = ::open("f.dtk", O_RDONLY);
    int dst = ::open("f.dtk.tmp", O_RDWR | O_CREAT | O_TRUNC, 0644);
    bool ok = src >= 0 && dst >= 0;
    for (off_t off = 0; ok;) {
        ssize_t r = ::pread(src, buf.data(), buf.size(), off);
        if (r <= 0) break;
        ok = ::pwrite(dst, buf.data(), (size_t)r, off) == r;
        off += r;
    }
    ok = ok && ::fsync(dst) == 0;
    ::close(dst);
    ::close(src);
    ok = ok && ::renameat(dir, "f.dtk.tmp", dir, "f.dtk") == 0 && ::fsync(dir) == 0;
    if (!ok) std::perror("f.dtk");
    return now_s() - t0;
}

// Each erase is followed, untimed, by the floor on a table of the same size, so
// that both meet the shared disk alike; the floor's mean is the counter floor_ms.
void BM_erase_engine(benchmark::State& state) {
    int n = (int)state.range(0);
    fresh_engine(n, true);
    copy_synced(name_of("m", n, ".dtk"), "f.dtk");
    int dir = ::open(".", O_RDONLY | O_DIRECTORY);
    std::vector<char> buf(1 << 20);
    double floor = 0;
    for (auto _ : state) {
        go_top();
        erase();
        state.PauseTiming();
        floor += erase_floor(dir, buf);
        state.ResumeTiming();
    }
    ::close(dir);
    state.counters["floor_ms"] = benchmark::Counter(floor * 1e3, benchmark::Counter::kAvgIterations);
    close_db();
}

void BM_erase_sqlite(benchmark::State& state) {
    sqlite3* db = fresh_sqlite((int)state.range(0), "FULL");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "DELETE FROM baza WHERE rowid = (SELECT rowid FROM baza ORDER BY dkey, rowid LIMIT 1)",
                       -1, &st, nullptr);
    for (auto _ : state) {
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// ---- bulk erase of the older half ----

char g_cut[11];

void BM_engine_erase_half(benchmark::State& state) {
    date_of(N / 2, g_cut);
    for (auto _ : state) {
        state.PauseTiming();
        fresh_engine(N, true);
        state.ResumeTiming();
        int32_t n = erase_where(
            [](void*) {
                char d[11];
                getStr(BAZA_DATE, d);
                return compare_dates(g_cut, d) == 1 ? 1 : 0;
            },
            nullptr);
        benchmark::DoNotOptimize(n);
        state.PauseTiming();
        close_db();
        state.ResumeTiming();
    }
}

void BM_sqlite_erase_half(benchmark::State& state) {
    date_of(N / 2, g_cut);
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = fresh_sqlite(N, "FULL");
        std::string q = "DELETE FROM baza WHERE dkey < " + std::to_string(date_num(g_cut)) + ";";
        state.ResumeTiming();
        sqlite3_exec(db, q.c_str(), nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_close(db);
        state.ResumeTiming();
    }
}

// ---- index build ----

void BM_engine_index_build(benchmark::State& state) {
    fresh_engine(N, false);
    for (auto _ : state) index("baza.ind", 1, date_key);
    close_db();
}

void BM_sqlite_index_build(benchmark::State& state) {
    sqlite3* db = fresh_sqlite(N, "NORMAL");
    sqlite3_exec(db, "DROP INDEX baza_date;", nullptr, nullptr, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "CREATE INDEX baza_date ON baza(dkey);", nullptr, nullptr, nullptr);
        state.PauseTiming();
        sqlite3_exec(db, "DROP INDEX baza_date;", nullptr, nullptr, nullptr);
        state.ResumeTiming();
    }
    sqlite3_close(db);
}

// ---- a full walk in date order reading all eight fields ----

void BM_engine_walk(benchmark::State& state) {
    fresh_engine(N, true);
    for (auto _ : state) {
        double sum = 0;
        for (go_top(); !eof(); skip(1)) {
            sum += eight_fields();
        }
        benchmark::DoNotOptimize(sum);
    }
    close_db();
}

void BM_sqlite_walk(benchmark::State& state) {
    sqlite3* db = fresh_sqlite(N, "NORMAL");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "SELECT d, el, code, x, c, u, dil, mark FROM baza ORDER BY dkey, rowid", -1, &st,
                       nullptr);
    for (auto _ : state) {
        double sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) sum += eight_columns(st);
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// ---- the flow protocol of all results ----
// 99,999 results of 1,429 samples over the 70 elements, all marked, in мг/л: a
// protocol of 1,429 rows and 70 columns in мкг/л, built by KORVAN5 from baza.dtk
// in its data directory, and by SQLite as one INSERT ... SELECT pivot of the
// same rows into a protocol table emptied first, in one transaction.

struct flow_row {
    char date[11], code[11];
    int16_t element;
    float conc;
};
flow_row flow_of(int i) {
    flow_row r;
    int day = i / 70;
    char b[40];
    std::snprintf(b, sizeof b, "%02d.%02d.%04d", day % 28 + 1, day / 28 % 12 + 1, 2000 + day / 336);
    std::memcpy(r.date, b, 11);
    std::snprintf(b, sizeof b, "P%-9d", i / 70);
    std::memcpy(r.code, b, 11);
    r.element = (int16_t)(i % 70);
    r.conc = 1.0f + (float)(i % 100);
    return r;
}

// KORVAN5 headless over a data directory under the scratch directory, its
// baza.dtk of the flow rows with the date index; flow.sqlite beside it.
std::string g_data_dir;

bool flow_setup() {
    static int done = 0;
    if (done) {
        if (done > 0) std::filesystem::current_path(g_data_dir);
        return done > 0;
    }
    done = -1;
    in_scratch();
    db_reset_for_tests();
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    unsetenv("KORVAN_KEYS");
    pc_init("bench_dbengine", PC_DISPLAY_WINDOW);
    init_screen();
    init_data_dir();
    init_graph();
    mouse_flag = 0;
    g_data_dir = std::filesystem::current_path();
    select_area(2);
    open_db("baza.dtk");
    zap();
    {
        db_record rec;
        for (int i = 0; i < N; i++) {
            flow_row r = flow_of(i);
            rec.clear();
            rec.putStr(BAZA_DATE, r.date, 11);
            rec.putN(BAZA_ELEMENT, r.element);
            rec.putStr(BAZA_CODE, r.code, 11);
            rec.putF(BAZA_CONC, r.conc);
            rec.putN(BAZA_UNITS, 1);
            rec.putF(BAZA_DILUTION, 1.0f);
            rec.putN(BAZA_MARK, 1);
            append_record(rec);
        }
    }
    dos_remove("baza.ind");
    index("baza.ind", 1, date_key);
    close_db();

    sqlite3* db;
    std::filesystem::remove(g_dir + "/flow.sqlite");
    sqlite3_open((g_dir + "/flow.sqlite").c_str(), &db);
    sqlite_table(db);
    std::string prot = "CREATE TABLE prot(code TEXT, v INT, m REAL";
    for (int k = 1; k <= 70; k++) prot += ", c" + std::to_string(k) + " REAL";
    prot += ", name TEXT, num INT);";
    sqlite3_exec(db, prot.c_str(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO baza VALUES(?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    for (int i = 0; i < N; i++) {
        flow_row r = flow_of(i);
        sqlite_insert(st, r.date, r.element, r.code, 0.0, r.conc, 1, 1.0, 1);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT; CREATE INDEX baza_date ON baza(dkey); PRAGMA wal_checkpoint(TRUNCATE);", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
    done = 1;
    return true;
}

void BM_flow_engine(benchmark::State& state) {
    if (!flow_setup()) return state.SkipWithError("no data directory");
    for (auto _ : state) {
        select_area(2);
        open_db("baza.dtk");
        open_index("baza.ind", 1, date_key);
        srok_first_rec = 1;
        std::memcpy(srok_end, "31.12.9999", 11);
        prot_elem_count = 70;
        for (int16_t e = 0; e < 70; e++) prot_elem_list[e] = e;
        prot_units = PU_UG_L;
        if (make_prot_potok() != 1) state.SkipWithError("the build was refused");
        select_area(2);
        close_db();
    }
}

void BM_flow_sqlite(benchmark::State& state) {
    if (!flow_setup()) return state.SkipWithError("no data directory");
    sqlite3* db;
    sqlite3_open((g_dir + "/flow.sqlite").c_str(), &db);
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    std::string q = "INSERT INTO prot SELECT code, 0, 0.0";
    for (int k = 0; k < 70; k++)
        q += ", SUM(CASE el WHEN " + std::to_string(k) + " THEN c * dil * (CASE u WHEN 1 THEN 1000 ELSE 1 END) ELSE 0 END)";
    q += ", code || '         ', ROW_NUMBER() OVER (ORDER BY MIN(rowid)) FROM baza"
         " WHERE mark = 1 AND dkey >= 0 AND dkey <= 99991231 GROUP BY code ORDER BY MIN(rowid);";
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, q.c_str(), -1, &st, nullptr);
    for (auto _ : state) {
        sqlite3_exec(db, "BEGIN; DELETE FROM prot;", nullptr, nullptr, nullptr);
        if (sqlite3_step(st) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
        sqlite3_reset(st);
        sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// ---- the ratios ----

// Keeps the median of each repeated benchmark, by name and argument, in seconds.
class ratio_reporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.run_type != Run::RT_Aggregate || r.aggregate_name != "median") continue;
            std::string key = r.run_name.function_name + "/" + r.run_name.args;
            medians[key] = r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit);
            auto f = r.counters.find("floor_ms");
            if (f != r.counters.end()) medians["floor/" + r.run_name.args] = f->second.value / 1e3;
        }
    }
    double get(const std::string& fn, const std::string& arg) const {
        auto it = medians.find(fn + "/" + arg);
        return it == medians.end() ? 0 : it->second;
    }
    std::map<std::string, double> medians;
};

void print_ratios(const ratio_reporter& rep) {
    std::printf("\nMedians of %d, engine / SQLite (the erase also over its floor):\n", REPS);
    auto line = [&](const char* what, const std::string& arg, const char* eng, const char* sql, double scale,
                    const char* unit) {
        double e = rep.get(eng, arg), s = rep.get(sql, arg);
        if (e <= 0 || s <= 0) return;
        std::printf("  %-13s %6s: engine %9.3f %s, SQLite %9.3f %s, ratio %5.2f", what, arg.c_str(), e * scale, unit,
                    s * scale, unit, e / s);
        double f = std::string(eng) == "BM_erase_engine" ? rep.get("floor", arg) : 0;
        if (f > 0) std::printf("; floor %8.3f %s, engine / floor %5.2f", f * scale, unit, e / f);
        std::printf("\n");
    };
    for (const char* n : {"1000", "10000", "99999"}) line("look-up", n, "BM_lookup_engine", "BM_lookup_sqlite", 1e6, "us");
    for (const char* n : {"1000", "10000", "99999"}) line("erase oldest", n, "BM_erase_engine", "BM_erase_sqlite", 1e3, "ms");
    line("flow protocol", "", "BM_flow_engine", "BM_flow_sqlite", 1e3, "ms");
}

}  // namespace

BENCHMARK(BM_engine_append)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sqlite_append)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lookup_engine)->Arg(1000)->Arg(10000)->Arg(N)->Iterations(20000)->Repetitions(REPS)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_lookup_sqlite)->Arg(1000)->Arg(10000)->Arg(N)->Iterations(20000)->Repetitions(REPS)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_erase_engine)->Arg(1000)->Arg(10000)->Arg(N)->Iterations(30)->Repetitions(REPS)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_erase_sqlite)->Arg(1000)->Arg(10000)->Arg(N)->Iterations(30)->Repetitions(REPS)
    ->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_erase_half)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sqlite_erase_half)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_index_build)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sqlite_index_build)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_walk)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sqlite_walk)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_flow_engine)->Iterations(1)->Repetitions(REPS)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_flow_sqlite)->Iterations(1)->Repetitions(REPS)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    pc_set_exit_throws(true);
    // The repetitions of all benchmarks in random order, so that a busy spell of
    // the shared disk falls on the engine, SQLite and the floor alike; a flag
    // given on the command line overrides it.
    std::vector<char*> args(argv, argv + argc);
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    args.insert(args.begin() + 1, interleave);
    int n = (int)args.size();
    args.push_back(nullptr);
    benchmark::Initialize(&n, args.data());
    ratio_reporter rep;
    benchmark::RunSpecifiedBenchmarks(&rep);
    print_ratios(rep);
    benchmark::Shutdown();
    return 0;
}
