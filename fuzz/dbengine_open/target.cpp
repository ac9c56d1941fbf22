// Fuzz target: any bytes as a record file. Opened (the size question answered by
// the first byte) and walked with the accessor of every field, then changed; or
// checked against a work-table layout with every repair accepted, after which it
// must open without a question.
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
        char t[] = "/tmp/korvan_fuzz_open_XXXXXX";
        if (!mkdtemp(t)) std::abort();
        dir = t;
        std::atexit([] { std::filesystem::remove_all(dir); });
    }
    return dir;
}

void put_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

int64_t file_size(const std::string& path) {
    std::error_code ec;
    auto n = std::filesystem::file_size(path, ec);
    return ec ? -1 : (int64_t)n;
}

void walk_and_change() {
    db_shared* s = db_cur_file();
    int32_t seen = 0;
    for (go_top(); !eof() && seen < 300; skip(1), seen++) {
        for (int16_t f = 1; f <= field_count() && f <= 300; f++) {
            switch (s->fields[(size_t)f - 1].letter) {
            case 'N': { int16_t v = 0; getN(f, &v); break; }
            case 'L': { int32_t v = 0; getL(f, &v); break; }
            case 'F': { float v = 0; getF(f, &v); break; }
            case 'E': { double v = 0; getE(f, &v); break; }
            default: { char b[12] = {}; getStr(f, b); break; }
            }
        }
    }
    if (s->count >= 2000) return;   // keep a run short
    append_blank();
    for (int16_t f = 1; f <= field_count() && f <= 300; f++) {
        switch (s->fields[(size_t)f - 1].letter) {
        case 'N': putN(f, -12345); break;
        case 'L': putL(f, 1234567); break;
        case 'F': putF(f, -1.25e-3f); break;
        case 'E': putE(f, -1e-300); break;
        default: putStr(f, "0123456789ab"); break;
        }
    }
    go_top();
    insert_blank();
    skip(1);
    erase();
    if (file_size(s->path) != s->count * (int64_t)s->L + s->header_size()) std::abort();
    int16_t v = 0;
    getN(1, &v);   // field 1 read as N: ends on a type error unless it is one
}

const char* const work_codes[4][8] = {
    {"D   ", "N   ", "A10 ", "F   ", "F   ", "N   ", "F   ", "N   "},
    {"A40 ", "L   "},
    {"A10 ", "A19 "},
    {"F   ", "F   "},
};
const int16_t work_n[4] = {8, 2, 2, 2};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    pc_set_exit_throws(true);
    db_reset_for_tests();
    db_ui_clear_answers();
    db_ui_log_clear();
    std::string path = scratch() + "/f.dtk";
    uint8_t mode = data[0];
    put_file(path, data + 1, size - 1);
    try {
        if (mode & 0x80) {
            int t = mode & 3;
            for (int i = 0; i < 40; i++) db_ui_push_answer(2);
            check_db(path.c_str(), work_n[t], work_codes[t]);
            db_ui_clear_answers();
            db_ui_log_clear();
            open_db(path.c_str());   // no question may come now
            if (db_ui_log_count() != 0) std::abort();
            walk_and_change();
        } else {
            db_ui_push_answer(mode & 1 ? 2 : 1);
            open_db(path.c_str());
            walk_and_change();
        }
    } catch (const pc_exit_exception&) {
    }
    db_reset_for_tests();
    std::remove(path.c_str());
    std::remove((path + ".tmp").c_str());
    return 0;
}
