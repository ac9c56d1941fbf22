// Key-script pieces of a whole analysis on the work table: the keys an analyst
// types to fill a table of solutions, cell by cell, from the first cell on.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace analysis_keys {

// One row of the table; 0 leaves a cell as the program fills it.
struct table_row {
    int16_t type;  // solution_type 1..5
    int16_t std;   // standard number (type 4)
    double conc;   // given concentration (type 4)
    int16_t cup, dose;
};

inline std::string key_list(std::initializer_list<const char*> keys) {
    std::string s;
    for (const char* k : keys) s += std::string("key ") + k + "\n";
    return s;
}

inline std::string repeat_key(const char* key, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += std::string("key ") + key + "\n";
    return s;
}

// A number typed into the cell under the cursor: its first digit opens the editor.
inline std::string typed(const std::string& text) { return "text " + text + "\nkey Enter\n"; }

inline std::string number_text(double v) {
    char buf[32];
    snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The rows typed from the cursor on row 1, column 1; the cursor ends on the
// line after them.
inline std::string table_keys(const std::vector<table_row>& rows) {
    std::string s;
    for (const table_row& r : rows) {
        int col = 1;
        auto go = [&](int to) {
            s += to > col ? repeat_key("Right", to - col) : repeat_key("Left", col - to);
            col = to;
        };
        if (r.cup) s += typed(std::to_string(r.cup));
        go(3);
        s += "key Enter\n" + repeat_key("Down", r.type - 1) + "key Enter\n";
        if (r.type == 4) s += typed(std::to_string(r.std));
        if (r.dose) {
            go(4);
            s += typed(std::to_string(r.dose));
        }
        if (r.type == 4) {
            go(7);
            s += typed(number_text(r.conc));
        }
        go(1);
        s += "key Down\n";
    }
    return s;
}

}  // namespace analysis_keys
