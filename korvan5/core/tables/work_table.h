// The work table tabl.dtk: one record a row of the main screen's table, in
// the table's order (a row's record number is its row id in grafic.dtk).
#pragma once

#include <cstdint>

#include "db.h"

constexpr const char* TABL_FILE = "tabl.dtk";
constexpr const char* TABL_LAYOUT = "A10 2N 3F 2N F 3N";

enum tabl_field : int16_t {
    TABL_CODE = 1,       // A10 sample code
    TABL_TYPE = 2,       // N   solution type (SOL_*)
    TABL_COUNT = 3,      // N   measurements of the series
    TABL_CONC = 4,       // F   concentration (at or below -4000: below the limit)
    TABL_VALUE = 5,      // F   measured value
    TABL_SKO = 6,        // F   standard deviation
    TABL_DONE = 7,       // N   done mark
    TABL_STANDARD = 8,   // N   standard number of a calibration standard
    TABL_DILUTION = 9,   // F   dilution
    TABL_CUP = 10,       // N   cup of the automaton
    TABL_DOSE = 11,      // N   dose
    TABL_DOSES = 12,     // N   doses
    TABL_FIELDS = 12,
};

struct tabl_row {
    char code[11];
    int16_t type, count;
    float conc, value, sko;
    int16_t done, standard;
    float dilution;
    int16_t cup, dose, doses;
};

// The current record of the current area (tabl.dtk open there), read whole.
tabl_row tabl_read();
// The row as one record of tabl.dtk, the current area's table, to be written whole.
db_record tabl_record(const tabl_row& row);

// tabl.dtk opened in the work table's area, which is current afterwards.
void open_work_table();

// The record of a new row put before record r of tabl.dtk (the current area),
// the measurements of grafic.dtk of row r and after moving on with their rows
// (grafic.dtk joins the group then); appended when the table holds fewer than
// r records. The current area is the same afterwards.
void insert_tabl_record(db_group& group, int32_t r, const db_record& row);
