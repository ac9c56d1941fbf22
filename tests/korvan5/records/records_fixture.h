// A data directory for the records tests, started with a key script, and
// the small table helpers they share.
#pragma once

#include <string>
#include <vector>

#include "core/tables/areas.h"
#include "core/tables/work_table.h"
#include "e2e.h"
#include "fixture.h"
#include "setstore.h"

class RecordsTest : public K5Test {
protected:
    // Graphics, the key script (written in the sources' CP866), the data
    // directory entered, area 1 current.
    void go(const std::string& script) {
        start(true, cp866_to_utf8(script));
        top_ = dir_;
        data_dir();
        select_area(1);
    }
    // A file the script wrote (dumps land in the start directory).
    std::string script_file(const std::string& name) const { return korvan_test::slurp(top_ + "/" + name); }
    bool exists(const std::string& name) const { return file_exists(name.c_str()) != 0; }

    // Appends records to a table: each a list of field texts or numbers set by
    // the caller through the callback (area 9 is used and closed).
    template <typename F>
    void append_to(const char* table, int n, F fill) {
        table_scope t(table, 9);
        for (int i = 0; i < n; i++) {
            append_blank();
            fill(i);
        }
    }
    // Directory table records: name and id.
    void add_entries(const char* table, const std::vector<std::pair<std::string, int32_t>>& entries) {
        append_to(table, (int)entries.size(), [&](int i) {
            putStr(SET_DIR_NAME, entries[(size_t)i].first.c_str(), entries[(size_t)i].first.size() + 1);
            putL(SET_DIR_ID, entries[(size_t)i].second);
        });
    }
    // Runs read() on record r of a table (area 9, closed again).
    template <typename F>
    void at(const char* table, int32_t r, F read) {
        table_scope t(table, 9);
        go_to(r);
        read();
    }
    // Work table rows, every field given.
    struct table_row {
        const char* code;
        int16_t type, count;
        float conc, value, sko;
        int16_t done, standard;
        float dilution;
        int16_t cup, dose, doses;
    };
    void add_table(const std::vector<table_row>& rows) {
        table_scope t(TABL_FILE, 9);
        for (const table_row& r : rows) {
            tabl_row row = {{}, r.type, r.count, r.conc, r.value, r.sko, r.done, r.standard, r.dilution, r.cup, r.dose,
                            r.doses};
            snprintf(row.code, sizeof row.code, "%-10s", r.code);
            append_record(tabl_record(row));
        }
    }
    int32_t records(const char* table) {
        int32_t n = 0;
        at(table, 1, [&] { n = rec_count(); });
        return n;
    }
    std::string text(const char* table, int32_t r, int16_t f) {
        char buf[256] = {};
        at(table, r, [&] { getStr(f, buf); });
        return buf;
    }
    int16_t n16(const char* table, int32_t r, int16_t f) {
        int16_t v = 0;
        at(table, r, [&] { getN(f, &v); });
        return v;
    }
    float f32(const char* table, int32_t r, int16_t f) {
        float v = 0;
        at(table, r, [&] { getF(f, &v); });
        return v;
    }

    std::string top_;
};
