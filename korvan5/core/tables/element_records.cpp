// The per-key records of a method.
#include "core/tables/element_records.h"

// Converts the settings and spectral conditions of a method between database records and plain
// structs. Both put functions leave field 1 alone, so the record passed in must already carry its
// key, as one from found_or_new does. They only fill the record in memory; storing it is the
// caller's step.
param_row param_read(const db_record& rec) {
    param_row r;
    // Fields 2 to 15 land in words 0 to 13: PARAM_UNITS, field 6, is word[4].
    for (int16_t f = PARAM_METHOD; f <= PARAM_RANGE; f++) rec.getN(f, &r.word[f - PARAM_METHOD]);
    rec.getF(PARAM_K_CONC, &r.k_conc);
    return r;
}

void param_put(db_record& rec, const param_row& row) {
    for (int16_t f = PARAM_METHOD; f <= PARAM_RANGE; f++) rec.putN(f, row.word[f - PARAM_METHOD]);
    rec.putF(PARAM_K_CONC, row.k_conc);
}

uslov_record uslov_read(const db_record& rec) {
    uslov_record r;
    rec.getN(USLOV_ILLUMINATION, &r.illumination);
    rec.getN(USLOV_BACKGROUND, &r.background);
    rec.getN(USLOV_GRATING, &r.grating);
    rec.getF(USLOV_WAVELENGTH, &r.wavelength);
    rec.getF(USLOV_DRUM, &r.drum);
    rec.getN(USLOV_LAMP_TYPE, &r.lamp_type);
    rec.getN(USLOV_LAMP_CURRENT, &r.lamp_current);
    rec.getN(USLOV_SIGNAL, &r.signal);
    rec.getN(USLOV_SENSITIVITY, &r.sensitivity);
    rec.getN(USLOV_TIME_CONSTANT, &r.time_constant);
    return r;
}

// Wavelength and drum go in as floats, the other eight as integers; each call must agree with the
// field's type in uslov_field and with uslov_read.
void uslov_put(db_record& rec, const uslov_record& row) {
    rec.putN(USLOV_ILLUMINATION, row.illumination);
    rec.putN(USLOV_BACKGROUND, row.background);
    rec.putN(USLOV_GRATING, row.grating);
    rec.putF(USLOV_WAVELENGTH, row.wavelength);
    rec.putF(USLOV_DRUM, row.drum);
    rec.putN(USLOV_LAMP_TYPE, row.lamp_type);
    rec.putN(USLOV_LAMP_CURRENT, row.lamp_current);
    rec.putN(USLOV_SIGNAL, row.signal);
    rec.putN(USLOV_SENSITIVITY, row.sensitivity);
    rec.putN(USLOV_TIME_CONSTANT, row.time_constant);
}
