// Stored results made through the engine, for the tests and the benchmarks:
// result i (from 0) on day i from 01.01.2000 (28-day months are enough), code
// "R<i>", element 14, concentration i / 10 in мкг/л, undiluted, not marked.
#pragma once

#include <cstdio>
#include <string>

#include "db.h"

inline std::string day_date(int i) {
    char d[24];
    snprintf(d, sizeof d, "%02d.%02d.%04d", i % 28 + 1, i / 28 % 12 + 1, 2000 + i / 336);
    return d;
}

// Appends n results to baza.dtk through work area 9; the area in use stays current.
inline void append_results(int n, std::string (*date_of)(int) = day_date) {
    int16_t caller = current_area();
    select_area(9);
    open_db("baza.dtk");
    buffered_on();
    for (int i = 0; i < n; i++) {
        append_blank();
        char code[24];
        snprintf(code, sizeof code, "R%-9d", i);
        std::string d = date_of(i);
        putStr(1, d.c_str(), 11);
        putN(2, 14);
        putStr(3, code, 11);
        putF(4, 0.1f);
        putF(5, (float)i / 10.0f);
        putN(6, 0);
        putF(7, 1.0f);
        putN(8, 0);
    }
    buffered_off();
    close_db();
    select_area(caller);
}
