// The archiver's copy of a method set of 161 MiB (its measurements file holds
// nearly all of it) from the work database to the archive, against cp of the
// same files followed by sync, on the same file system. Each copy starts with
// the files in the page cache and nothing else waiting to be written.
//
// Counters: archiver_s and cp_sync_s, the medians of the rounds, and ratio,
// archiver_s / cp_sync_s.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archiver.h"
#include "bench_scratch.h"
#include "db.h"
#include "pc.h"
#include "sets_fixture.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

constexpr uint64_t SET_BYTES = 161ull << 20;
constexpr int32_t SET_ID = 3;
constexpr int ROUNDS = 5;

std::string g_dir, g_work, g_arch, g_cp;

double now_s() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

std::vector<std::string> set_files() {
    std::vector<std::string> out;
    std::string prefix = std::to_string(SET_ID + 70);
    for (const auto& e : fs::directory_iterator(g_work)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) out.push_back(e.path().string());
    }
    return out;
}

// The record file of the set's measurements grown to make the set SET_BYTES
// (less a part of a record): its header with the new count, then its first
// record again and again.
bool grow_measurements() {
    uint64_t others = 0;
    for (const std::string& f : set_files()) others += fs::file_size(f);
    std::string grf = g_work + "/" + std::to_string(SET_ID + 70) + ".grf";
    select_area(18);
    open_db(grf.c_str());
    const int32_t count = rec_count(), length = rec_length();
    close_db_area(18);
    FILE* f = std::fopen(grf.c_str(), "r+b");
    if (!f || count < 1) return false;
    const long header = (long)fs::file_size(grf) - (long)count * length;
    std::vector<char> record((size_t)length);
    bool ok = std::fseek(f, header, SEEK_SET) == 0 && std::fread(record.data(), 1, record.size(), f) == record.size();
    const uint64_t grf_bytes = SET_BYTES - (others - fs::file_size(grf));
    const int32_t want = (int32_t)((grf_bytes - (uint64_t)header) / (uint64_t)length);
    if (want > DB_MAX_RECORDS) return false;
    char text[12];
    std::snprintf(text, sizeof text, "%5d", (int)want);
    ok = ok && std::fseek(f, 0, SEEK_SET) == 0 && std::fwrite(text, 1, 5, f) == 5;
    ok = ok && std::fseek(f, header + (long)count * length, SEEK_SET) == 0;
    for (int32_t i = count; ok && i < want; i++) ok = std::fwrite(record.data(), 1, record.size(), f) == record.size();
    return std::fclose(f) == 0 && ok;
}

bool setup() {
    static int state = 0;
    if (state) return state > 0;
    state = -1;
    g_dir = bench_scratch_dir("bench_archiver");
    if (g_dir.empty() || chdir(g_dir.c_str()) != 0) return false;
    g_work = g_dir + "/work";
    g_arch = g_dir + "/arch";
    g_cp = g_dir + "/cp";
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    unsetenv("KORVAN_KEYS");
    pc_init("bench_archiver", PC_DISPLAY_WINDOW);
    init_screen();
    init_graph();
    korvan_test::make_work_db(g_work);
    korvan_test::add_method(g_work, SET_ID, "Pb", 7);
    fs::create_directories(g_arch);
    fs::create_directories(g_cp);
    if (!grow_measurements()) return false;
    archiver_reset();
    work_path = g_work;
    archive_path = g_arch;
    data_kind = 1;
    if (open_kind() != 1) return false;
    state = 1;
    return true;
}

uint64_t bytes_in(const std::string& dir) {
    uint64_t n = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) n += e.file_size();
    return n;
}

uint64_t set_bytes() {
    uint64_t n = 0;
    for (const std::string& f : set_files()) n += fs::file_size(f);
    return n;
}

// The set copied to the archive and taken out of it again; the copy's time,
// -1 when the set's bytes did not all reach the archive.
double archiver_copy() {
    active_panel = WORK_PANEL;
    std::string name = "Pb";
    name.resize(40, ' ');
    uint64_t before = bytes_in(g_arch);
    sync();
    double t0 = now_s();
    copy_set(1, name.c_str());
    double t = now_s() - t0;
    if (bytes_in(g_arch) < before + set_bytes()) return -1;
    select_area(2);
    active_panel = ARCHIVE_PANEL;
    delete_set(rec_count());
    active_panel = WORK_PANEL;
    return t;
}

// cp of the set's files and sync; the time of both, -1 when cp failed.
double cp_and_sync() {
    std::vector<std::string> files = set_files();
    std::vector<char*> argv = {(char*)"cp", (char*)"--"};
    for (std::string& f : files) argv.push_back(f.data());
    argv.push_back(g_cp.data());
    argv.push_back(nullptr);
    sync();
    double t0 = now_s();
    pid_t pid = fork();
    if (pid == 0) {
        execvp("cp", argv.data());
        _exit(127);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    sync();
    double t = now_s() - t0;
    bool ok = WIFEXITED(st) && WEXITSTATUS(st) == 0 && bytes_in(g_cp) == set_bytes();
    for (const auto& e : fs::directory_iterator(g_cp)) fs::remove(e.path());
    return ok ? t : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_CopyOfA161MiBSet(benchmark::State& state) {
    if (!setup()) {
        state.SkipWithError("the work database could not be made");
        return;
    }
    std::vector<double> archiver, cp;
    for (auto _ : state) {
        for (int r = 0; r < ROUNDS; r++) {
            double a = archiver_copy();
            if (a < 0) {
                state.SkipWithError("the archiver's copy did not reach the archive");
                return;
            }
            double c = cp_and_sync();
            if (c < 0) {
                state.SkipWithError("cp failed");
                return;
            }
            archiver.push_back(a);
            cp.push_back(c);
        }
        state.SetIterationTime(median(archiver));
    }
    state.counters["archiver_s"] = median(archiver);
    state.counters["cp_sync_s"] = median(cp);
    state.counters["ratio"] = median(archiver) / median(cp);
    state.counters["set_MiB"] = (double)set_bytes() / (1 << 20);
}
BENCHMARK(BM_CopyOfA161MiBSet)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
