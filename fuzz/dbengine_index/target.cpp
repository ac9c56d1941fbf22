// Fuzz target: any bytes as the key index of a small stored-results table. The
// first byte gives the number of records, the next ones their dates; the rest is
// the index file. Opening either ends on unusable keys or leaves an index that is
// the table's own; upkeep through erase, append and a key write keeps it so.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "db.h"
#include "db_internal.h"
#include "db_ui.h"
#include "pc.h"
#include "pc_test.h"

namespace {

std::string scratch() {
    static std::string dir;
    if (dir.empty()) {
        char t[] = "/tmp/korvan_fuzz_index_XXXXXX";
        if (!mkdtemp(t)) std::abort();
        dir = t;
        std::atexit([] { std::filesystem::remove_all(dir); });
    }
    return dir;
}

std::string slurp(const std::string& path) {
    std::string b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return b;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.append(buf, n);
    std::fclose(f);
    return b;
}

const char* const codes[8] = {"D   ", "N   ", "A10 ", "F   ", "F   ", "N   ", "F   ", "N   "};
const char* const dates[8] = {"          ", "05.03.1998", "01.12.1997", "31.12.1999",
                              "01.01.2000", "1x.0y.2000", "-1.-2.-003", "99.99.9999"};

// The index that a fresh build with the current key list gives.
std::string reference(const std::string& dir) {
    int16_t keys[DB_MAX_KEYS];
    int16_t n = key_count;
    for (int i = 0; i < n; i++) keys[i] = key_field[i];
    std::string ref = dir + "/ref.ind";
    index(ref.c_str(), n, keys);
    return slurp(ref);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    pc_set_exit_throws(true);
    db_reset_for_tests();
    db_ui_clear_answers();
    std::string dir = scratch();
    std::string dtk = dir + "/baza.dtk", ind = dir + "/baza.ind";
    size_t nrec = data[0] % 16;
    size_t used = 1;
    try {
        create_db(dtk.c_str(), 8, codes);
        select_area(2);
        open_db(dtk.c_str());
        for (size_t i = 0; i < nrec; i++) {
            append_blank();
            uint8_t b = used < size ? data[used++] : 0;
            putStr(1, dates[b & 7], 10);
            putN(2, (int16_t)(b >> 3));
        }
        FILE* f = std::fopen(ind.c_str(), "wb");
        if (!f) std::abort();
        if (size > used) std::fwrite(data + used, 1, size - used, f);
        std::fclose(f);
        open_index(ind.c_str());
        for (go_top(); !eof(); skip(1)) {
            char d[11];
            getStr(1, d);
        }
        go_to(2);
        erase();
        append_blank();
        putStr(1, "02.02.1999", 10);
        go_top();
        insert_blank();
        putStr(1, "03.03.1997", 10);
        close_index();
        std::string got = slurp(ind);
        std::string want = reference(dir);
        // The header stands as it was read; the entries must be the table's.
        if (got.size() != want.size() || got.compare(300, std::string::npos, want, 300, std::string::npos) != 0)
            std::abort();
    } catch (const pc_exit_exception&) {
    }
    db_reset_for_tests();
    std::remove(ind.c_str());
    return 0;
}
