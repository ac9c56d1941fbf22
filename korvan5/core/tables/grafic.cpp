// The stored measurements' shared routines.
#include "core/tables/grafic.h"

namespace {

// r points to the int32_t row number that grafic_renumber_delete hands to erase_where.
int erase_row_test(void* r) { return grafic_row_id() == *(int32_t*)r; }

// Every stored measurement of a row from r on moves by step.
void shift_rows(int32_t r, int16_t step) {
    // One pass over the table visits a record once, so it moves by a single step. Measurements of
    // the scratch row, id 0, stay put for any r from 1 up.
    for (go_top(); !eof(); skip(1)) {
        int16_t id = grafic_row_id();
        if (id >= r) putN(GRAFIC_ROW, (int16_t)(id + step));
    }
}

// Processings 0, 1 and 2 are offsets from the peak field; any other value counts as the mean, so 3
// gives field 7 for the value and 10 for its blank.
int16_t quantity(int16_t processing) { return processing >= 0 && processing <= 2 ? processing : 2; }

}  // namespace

grafic_row grafic_read() {
    db_record rec;
    rec.read();
    grafic_row r;
    rec.getN(GRAFIC_ROW, &r.row_id);
    rec.getN(GRAFIC_NUMBER, &r.number);
    rec.getN(GRAFIC_TIME, &r.time);
    rec.getN(GRAFIC_POINTS, &r.points);
    rec.getF(GRAFIC_PEAK, &r.peak);
    rec.getF(GRAFIC_AREA, &r.area);
    rec.getF(GRAFIC_MEAN, &r.mean);
    rec.getF(GRAFIC_BLANK_PEAK, &r.blank_peak);
    rec.getF(GRAFIC_BLANK_AREA, &r.blank_area);
    rec.getF(GRAFIC_BLANK_MEAN, &r.blank_mean);
    return r;
}

void grafic_put(db_record& rec, const grafic_row& row, const float* curve) {
    rec.putN(GRAFIC_NUMBER, row.number);
    rec.putN(GRAFIC_TIME, row.time);
    rec.putN(GRAFIC_POINTS, row.points);
    rec.putF(GRAFIC_PEAK, row.peak);
    rec.putF(GRAFIC_AREA, row.area);
    rec.putF(GRAFIC_MEAN, row.mean);
    rec.putF(GRAFIC_BLANK_PEAK, row.blank_peak);
    rec.putF(GRAFIC_BLANK_AREA, row.blank_area);
    rec.putF(GRAFIC_BLANK_MEAN, row.blank_mean);
    // Point i goes to field 11 + i, so point 269 fills field 280. The caller must keep row.points
    // within GRAFIC_MAX_POINTS and supply at least that many curve values.
    for (int i = 0; i < row.points; i++) rec.putF((int16_t)(GRAFIC_CURVE + i), curve[i]);
}

int16_t grafic_value_field(int16_t processing) { return (int16_t)(GRAFIC_PEAK + quantity(processing)); }

int16_t grafic_blank_field(int16_t processing) { return (int16_t)(GRAFIC_BLANK_PEAK + quantity(processing)); }

int16_t grafic_row_id() {
    int16_t id = 0;
    getN(GRAFIC_ROW, &id);
    return id;
}

void grafic_find(int16_t row_id, int16_t number) {
    db_record rec;
    for (go_top(); !eof(); skip(1)) {
        rec.read();
        // Row 0 and measurement 0 are real keys, so a blank field must be ruled out before its
        // number is compared with them.
        if (rec.blank(GRAFIC_ROW) || rec.blank(GRAFIC_NUMBER)) continue;
        int16_t r = 0, m = 0;
        rec.getN(GRAFIC_ROW, &r);
        rec.getN(GRAFIC_NUMBER, &m);
        if (r == row_id && m == number) return;
    }
}

void grafic_renumber_insert(int32_t r) {
    grafic_table t(AREA_SCRATCH);
    shift_rows(r, 1);
}

void grafic_renumber_delete(int32_t r) {
    grafic_table t(AREA_SCRATCH);
    // Erasing comes before shifting: on deleting row 3, row 4's measurements take the id 3 and
    // would be erased too if they moved first.
    erase_where(erase_row_test, &r);
    shift_rows(r + 1, -1);
}
