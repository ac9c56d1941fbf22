// The stored measurements grafic.dtk: one record a single measurement of a
// work-table row (row id: its record number in tabl.dtk, 0 the scratch row),
// with its curve. Every user opens it through grafic_table.
#pragma once

#include <cstdint>

#include "core/tables/areas.h"
#include "db.h"

constexpr const char* GRAFIC_FILE = "grafic.dtk";
constexpr const char* GRAFIC_LAYOUT = "4N 277F";
// Curve points kept with a single measurement.
constexpr int16_t GRAFIC_MAX_POINTS = 270;

enum grafic_field : int16_t {
    GRAFIC_ROW = 1,          // N row id
    GRAFIC_NUMBER = 2,       // N the measurement's number in its row, from 0
    GRAFIC_TIME = 3,         // N recording time, s
    GRAFIC_POINTS = 4,       // N curve points kept
    GRAFIC_PEAK = 5,         // F peak less the blank
    GRAFIC_AREA = 6,         // F area less the blank
    GRAFIC_MEAN = 7,         // F mean less the blank
    GRAFIC_BLANK_PEAK = 8,   // F the blanks in force
    GRAFIC_BLANK_AREA = 9,   // F
    GRAFIC_BLANK_MEAN = 10,  // F
    GRAFIC_CURVE = 11,       // F the curve's points from here on (11..280; 281 is unused)
    GRAFIC_FIELDS = 281,
};

// A measurement without its curve.
struct grafic_row {
    int16_t row_id, number, time, points;
    float peak, area, mean;
    float blank_peak, blank_area, blank_mean;
};
// Fields 1 to 10 of the current record, read whole.
grafic_row grafic_read();
// Fields 2 to 10 of the row (field 1, the row id, is the record's key and
// stays as it is) and row.points points of the curve into rec; the curve's
// fields after them keep what rec holds.
void grafic_put(db_record& rec, const grafic_row& row, const float* curve);

// grafic.dtk open in a work area (the first free one, or the one given) while
// the guard lives, that area current; the caller's area current afterwards.
class grafic_table : public table_scope {
public:
    grafic_table() : table_scope(GRAFIC_FILE) {}
    explicit grafic_table(int16_t area) : table_scope(GRAFIC_FILE, area) {}
};

// The field of a processing (param[P_PROCESSING]): peak, area or mean, the
// mean of multiple recordings being a mean too; its blank's field.
int16_t grafic_value_field(int16_t processing);
int16_t grafic_blank_field(int16_t processing);

// The row id of the current record.
int16_t grafic_row_id();
// Moves to the record of measurement `number` of a row; eof when there is none.
// A record whose row id or number never reached the file is no measurement.
void grafic_find(int16_t row_id, int16_t number);

// The measurements follow a row inserted at record r of tabl.dtk (those of
// row r and after move one row on) or deleted at record r (its own are erased,
// those after move one row back); grafic.dtk is opened in the scratch area
// meanwhile.
void grafic_renumber_insert(int32_t r);
void grafic_renumber_delete(int32_t r);
