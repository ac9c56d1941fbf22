// Stored results made through the engine, for the tests and the benchmarks:
// result i (from 0) on day i from 01.01.2000 (28-day months are enough), code
// "R<i>", element 14, concentration i / 10 in мкг/л, undiluted, not marked.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "core/tables/areas.h"
#include "core/tables/baza_table.h"
#include "db.h"

inline std::string day_date(int i) {
    char d[24];
    snprintf(d, sizeof d, "%02d.%02d.%04d", i % 28 + 1, i / 28 % 12 + 1, 2000 + i / 336);
    return d;
}

// Appends n results to baza.dtk through work area 9; the area in use stays current.
inline void append_results(int n, std::string (*date_of)(int) = day_date) {
    table_scope t(BAZA_FILE, 9);
    buffered_on();
    for (int i = 0; i < n; i++) {
        append_blank();
        char code[24];
        snprintf(code, sizeof code, "R%-9d", i);
        baza_row r = {{}, 14, {}, 0.1f, (float)i / 10.0f, 0, 1.0f, 0};
        memcpy(r.code, code, 10);
        snprintf(r.date, sizeof r.date, "%s", date_of(i).c_str());
        baza_put(r);
    }
    buffered_off();
}
