// KORVAN5's work areas by what they hold, and the guards that select one for a
// while and give the area current before back on every way out.
#pragma once

#include <cstdint>

// Each screen opens its tables in fixed areas; a routine that reads a table for
// a moment opens it in the first free one (table_scope).
enum work_area : int16_t {
    AREA_SCRATCH = 0,     // a table for one pass: grafic.dtk while rows move, atomizat.dtk while the results print
    AREA_WORK_TABLE = 1,  // tabl.dtk, open while the main screen runs
    AREA_RESULTS = 2,     // baza.dtk with baza.ind, while the stored results are open
    AREA_SCREEN = 2,      // the same area for the table of a screen in front of the work table: uslov.dtk,
                          // atomizat.dtk on the program screen, a point file, the measurements of a row
    AREA_FRONT = 3,       // a table opened over those: prot.dtk, a sample table, the program of a series
    AREA_AUX = 4,         // the sample table that a protocol build reads beside prot.dtk
};

// Selects an area (or keeps the current one) and selects the area current at
// its making again when it ends.
class area_guard {
public:
    area_guard();
    explicit area_guard(int16_t area);
    ~area_guard();
    area_guard(const area_guard&) = delete;
    area_guard& operator=(const area_guard&) = delete;

private:
    int16_t caller_;
};

// The area argument of table_scope that asks for the first free area.
constexpr int16_t ANY_FREE_AREA = -1;

// A table opened in a work area for the life of the guard, that area current
// meanwhile; then the table is closed and the caller's area selected again.
// Without an area (or with ANY_FREE_AREA) the first free one serves; no free
// area ends the program with a message.
class table_scope {
public:
    explicit table_scope(const char* name);
    table_scope(const char* name, int16_t area);
    ~table_scope();
    table_scope(const table_scope&) = delete;
    table_scope& operator=(const table_scope&) = delete;
    int16_t area() const { return area_; }

private:
    area_guard back_;
    int16_t area_;
};
