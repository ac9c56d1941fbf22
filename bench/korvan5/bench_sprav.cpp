// The reference book's edits on a book of 2100 records (30 sections of 70): a
// line put in at the first section and one taken out, each written whole, and
// the index rebuilt from the file as the next opening does.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>

#include "bench_scratch.h"
#include "core/settings.h"
#include "pc.h"
#include "setup/sprav.h"

namespace {

// The book written in the current directory; false when that failed.
bool setup(sprav_book* book) {
    book->text.clear();
    for (int s = 0; s < 30; s++) {
        char key[6];
        sprav_key((int16_t)s, key);
        sprav_append_section(book, key);
        for (int i = 0; i < 66; i++) {
            std::string line = "  " + std::to_string(200 + s) + "." + std::to_string(i) + "   0.7   1.0   100";
            line.resize(SPRAV_RECORD, ' ');
            book->text += line;
        }
    }
    return book->records() == 2100 && sprav_save(*book);
}

void BM_InsertAtTheFirstSection(benchmark::State& state) {
    std::string dir = bench_scratch_dir("bench-sprav");
    std::string back = std::filesystem::current_path();
    sprav_book book;
    if (dir.empty() || chdir(dir.c_str()) != 0 || !setup(&book)) {
        state.SkipWithError("cannot write the book in a scratch directory");
        return;
    }
    for (auto _ : state) {
        sprav_insert_blank(&book, 1);
        bool ok = sprav_save(book);
        sprav_index();
        sprav_erase(&book, 1);
        ok = sprav_save(book) && ok;
        sprav_index();
        if (!ok) state.SkipWithError("write failed");
    }
    state.counters["records"] = (double)book.records();
    if (chdir(back.c_str()) != 0) state.SkipWithError("cannot return");
    bench_scratch_remove(dir);
}
BENCHMARK(BM_InsertAtTheFirstSection)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
