// The record engine on a full stored-results table (99,999 records of baza.dtk,
// date key) against SQLite doing the same work in the same run, in a file on the
// same disk.
//
// Durability is matched per operation: appends and field writes stay in place
// without a sync, like SQLite in WAL mode with synchronous=NORMAL; an erase
// rewrites the table through a synced temporary file, like SQLite in WAL mode with
// synchronous=FULL, which syncs at every commit. Each operation is one SQLite
// transaction, as each engine call stands on its own.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "db.h"
#include "db_internal.h"
#include "db_ui.h"
#include "pc.h"
#include "pc_test.h"

namespace {

const int N = 99999;
// The field order is shared with put_row and the engine walk, which address fields by number from
// 1: date, number, ten-character code, two floats, number, float, number.
const char* const codes[8] = {"D   ", "N   ", "A10 ", "F   ", "F   ", "N   ", "F   ", "N   "};
const int16_t date_key[1] = {1};

// Stays empty until the masters are made, so it also tells make_masters whether its work is done.
std::string g_dir;

// Day i of the data, dates rising with some disorder, as results come in.
void date_of(int i, char* out) {
    // Forty rows share a base day, and the wrapping unsigned product adds 0 to 4 days. Row 0 gets
    // day 0, row 1 day 1 and row 3 day 2.
    int day = i / 40 + (int)((unsigned)(i * 2654435761u) % 5);
    // Counts in years of 360 days and months of 30: day 400 gives year 1996, month 2, day 11,
    // written 11.02.1996.
    int y = 1995 + day / 360, m = day / 30 % 12 + 1, d = day % 30 + 1;
    std::snprintf(out, 11, "%02d.%02d.%04d", d, m, y);
}
// atoi stops at each dot, so 11.02.1996 becomes 19960211. Comparing these integers orders the
// dates, which the text form would not do; SQLite sorts and deletes by this key.
int date_num(const char* s) { return std::atoi(s + 6) * 10000 + std::atoi(s + 3) * 100 + std::atoi(s); }

// Writes into the current record, so a record must have been appended or selected first. The
// values depend on i alone, which makes the rows repeatable.
void put_row(int i) {
    char d[11], code[11];
    date_of(i, d);
    // Left-justified in nine places, the code is ten characters long whatever the number: row 5042
    // gives S42 followed by seven blanks.
    std::snprintf(code, sizeof code, "S%-9d", i % 5000);
    putStr(1, d, 10);
    putN(2, (int16_t)(i % 70));
    putStr(3, code, 10);
    putF(4, 0.001f * (float)(i % 997));
    putF(5, 1.5f + (float)(i % 13));
    putN(6, (int16_t)(i % 2));
    putF(7, 1.0f);
    putN(8, 1);
}

// The master copies, made once: baza.dtk with n records and its index, and the
// same rows in SQLite.
void make_masters() {
    // Every benchmark calls this first, so any subset can be run alone; only the first call does
    // the work.
    if (!g_dir.empty()) return;
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char t[] = "/tmp/korvan_bench_XXXXXX";
    g_dir = mkdtemp(t);
    // Registered after g_dir was constructed, so it runs before that string is destroyed and the
    // name is still there to remove.
    std::atexit([] { std::filesystem::remove_all(g_dir); });
    // All the later file names are relative and rely on this directory staying current.
    std::filesystem::current_path(g_dir);
    create_db("m.dtk", 8, codes);
    select_area(2);
    open_db("m.dtk");
    for (int i = 0; i < N; i++) {
        append_blank();
        put_row(i);
    }
    // Built once over the filled table, so the appends above have no index to maintain.
    index("m.ind", 1, date_key);
    close_db();

    sqlite3* db;
    sqlite3_open("m.sqlite", &db);
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL;"
                 "CREATE TABLE baza(dkey INT, d TEXT, el INT, code TEXT, x REAL, c REAL, u INT, dil REAL, mark INT);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO baza VALUES(?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    for (int i = 0; i < N; i++) {
        char d[11], code[11];
        date_of(i, d);
        std::snprintf(code, sizeof code, "S%-9d", i % 5000);
        sqlite3_bind_int(st, 1, date_num(d));
        // SQLITE_TRANSIENT makes SQLite take its own copy, as d and code are locals of this pass
        // of the loop.
        sqlite3_bind_text(st, 2, d, 10, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, i % 70);
        sqlite3_bind_text(st, 4, code, 10, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 5, 0.001 * (i % 997));
        sqlite3_bind_double(st, 6, 1.5 + i % 13);
        sqlite3_bind_int(st, 7, i % 2);
        sqlite3_bind_double(st, 8, 1.0);
        sqlite3_bind_int(st, 9, 1);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    // The statement has to be finalized before the close; sqlite3_close refuses while one is
    // outstanding.
    sqlite3_finalize(st);
    // The truncating checkpoint moves everything from the write-ahead log into m.sqlite, so
    // fresh_sqlite gets the whole database by copying that one file.
    sqlite3_exec(db, "COMMIT; CREATE INDEX baza_date ON baza(dkey); PRAGMA wal_checkpoint(TRUNCATE);", nullptr,
                 nullptr, nullptr);
    sqlite3_close(db);
}

// Gives each benchmark an unmodified table in area 2. The engine's state is reset before the files
// are overwritten, and the caller closes the table.
void fresh_engine(bool with_index) {
    db_reset_for_tests();
    std::filesystem::copy_file("m.dtk", "baza.dtk", std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file("m.ind", "baza.ind", std::filesystem::copy_options::overwrite_existing);
    select_area(2);
    open_db("baza.dtk");
    if (with_index) open_index("baza.ind");
}

sqlite3* fresh_sqlite(const char* sync) {
    // A log left by the previous benchmark belongs to the old b.sqlite and must not be found
    // beside the new copy. Removing a file that does not exist is no error here.
    std::filesystem::remove("b.sqlite-wal");
    std::filesystem::remove("b.sqlite-shm");
    std::filesystem::copy_file("m.sqlite", "b.sqlite", std::filesystem::copy_options::overwrite_existing);
    sqlite3* db;
    sqlite3_open("b.sqlite", &db);
    // WAL mode is recorded in the database file, but synchronous holds only for the connection and
    // must be set after each open.
    std::string p = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") + sync + ";";
    sqlite3_exec(db, p.c_str(), nullptr, nullptr, nullptr);
    return db;
}

// ---- append with the index: a blank record, then its eight fields ----

void BM_engine_append(benchmark::State& state) {
    make_masters();
    fresh_engine(true);
    // The number of records freed matches the Iterations(1000) of the registration below; raise
    // both together. The SQLite side drops its first 1000 rows too, so both start at the same
    // size.
    erase_where([](void*) { return recno() <= 1000 ? 1 : 0; }, nullptr);   // room for 1000 more
    int i = 0;
    for (auto _ : state) {
        append_blank();
        // Row numbers go on from N, so the new dates fall at the late end of the index.
        put_row(N + i++);
    }
    close_db();
}

void BM_sqlite_append(benchmark::State& state) {
    make_masters();
    sqlite3* db = fresh_sqlite("NORMAL");
    sqlite3_exec(db, "DELETE FROM baza WHERE rowid <= 1000;", nullptr, nullptr, nullptr);
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "INSERT INTO baza VALUES(?,?,?,?,?,?,?,?,?)", -1, &st, nullptr);
    int i = 0;
    // No BEGIN is issued, so each step commits by itself and the loop measures one transaction per
    // row.
    for (auto _ : state) {
        char d[11], code[11];
        date_of(N + i, d);
        std::snprintf(code, sizeof code, "S%-9d", i % 5000);
        sqlite3_bind_int(st, 1, date_num(d));
        sqlite3_bind_text(st, 2, d, 10, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, i % 70);
        sqlite3_bind_text(st, 4, code, 10, SQLITE_TRANSIENT);
        sqlite3_bind_double(st, 5, 0.001 * (i % 997));
        sqlite3_bind_double(st, 6, 1.5 + i % 13);
        sqlite3_bind_int(st, 7, i % 2);
        sqlite3_bind_double(st, 8, 1.0);
        sqlite3_bind_int(st, 9, 1);
        sqlite3_step(st);
        sqlite3_reset(st);
        i++;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// ---- erase of the oldest record (first in date order) ----

void BM_engine_erase_oldest(benchmark::State& state) {
    make_masters();
    fresh_engine(true);
    for (auto _ : state) {
        // With the index open the first record is the one with the earliest date. Each pass erases
        // it, so the next pass finds another and the table shrinks by one.
        go_top();
        erase();
    }
    close_db();
}

void BM_sqlite_erase_oldest(benchmark::State& state) {
    make_masters();
    sqlite3* db = fresh_sqlite("FULL");
    sqlite3_stmt* st;
    // Rows with equal dates are told apart by rowid, so exactly one definite row goes at each
    // step.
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
// Kept in a global because the engine's callback captures nothing. Row 49999 falls on day 1252, so
// the cut is 23.06.1998.
void half_cut() {
    date_of(N / 2, g_cut);
}

void BM_engine_erase_half(benchmark::State& state) {
    make_masters();
    half_cut();
    for (auto _ : state) {
        // The erase uses up its data, so every pass needs a new copy; copying, opening and closing
        // are kept out of the measured time.
        state.PauseTiming();
        fresh_engine(true);
        state.ResumeTiming();
        int32_t n = erase_where(
            [](void*) {
                char d[11];
                getStr(1, d);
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
    make_masters();
    half_cut();
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3* db = fresh_sqlite("FULL");
        // The comparison is strict, so rows dated on the cut day itself stay.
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
    make_masters();
    // Opened without its index, so that the build alone is measured; each pass builds under the
    // same file name.
    fresh_engine(false);
    for (auto _ : state) index("baza.ind", 1, date_key);
    close_db();
}

void BM_sqlite_index_build(benchmark::State& state) {
    make_masters();
    sqlite3* db = fresh_sqlite("NORMAL");
    // The copied master already has this index, and CREATE INDEX would fail on an existing name.
    // For the same reason it is dropped again, untimed, after each pass.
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
    make_masters();
    fresh_engine(true);
    for (auto _ : state) {
        double sum = 0;
        for (go_top(); !eof(); skip(1)) {
            char d[11], code[11];
            int16_t el, u, mark;
            float x, c, dil;
            getStr(1, d);
            getN(2, &el);
            getStr(3, code);
            getF(4, &x);
            getF(5, &c);
            getN(6, &u);
            getF(7, &dil);
            getN(8, &mark);
            // Every field goes into the sum, which is then handed to DoNotOptimize, so the
            // compiler cannot leave out any of the reads.
            sum += x + c + dil + el + u + mark + d[0] + code[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    close_db();
}

void BM_sqlite_walk(benchmark::State& state) {
    make_masters();
    sqlite3* db = fresh_sqlite("NORMAL");
    sqlite3_stmt* st;
    sqlite3_prepare_v2(db, "SELECT d, el, code, x, c, u, dil, mark FROM baza ORDER BY dkey, rowid", -1, &st,
                       nullptr);
    for (auto _ : state) {
        double sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            // These pointers hold only until the next step or reset, so the characters are used
            // within the same row.
            const unsigned char* d = sqlite3_column_text(st, 0);
            const unsigned char* code = sqlite3_column_text(st, 2);
            sum += sqlite3_column_double(st, 3) + sqlite3_column_double(st, 4) + sqlite3_column_double(st, 6) +
                   sqlite3_column_int(st, 1) + sqlite3_column_int(st, 5) + sqlite3_column_int(st, 7) + d[0] +
                   code[0];
        }
        // Rewinds the query; the next pass walks the table from its first row again.
        sqlite3_reset(st);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
}

}  // namespace

// The iteration counts are fixed because appends and single erases change the table as they run: a
// count chosen by the library would give the two sides different amounts of work.
BENCHMARK(BM_engine_append)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_sqlite_append)->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_engine_erase_oldest)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sqlite_erase_oldest)->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_erase_half)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sqlite_erase_half)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_index_build)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sqlite_index_build)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_engine_walk)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sqlite_walk)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    pc_set_exit_throws(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
