// The stored results baza.dtk: one record a sample code, element and day of
// measurement, kept in date order by its key index baza.ind (key: the date),
// so that while the index is open every position counts in date order.
#pragma once

#include <cstdint>

class db_record;

constexpr const char* BAZA_FILE = "baza.dtk";
constexpr const char* BAZA_INDEX = "baza.ind";
constexpr const char* BAZA_LAYOUT = "D N A10 2F N F N";

enum baza_field : int16_t {
    BAZA_DATE = 1,      // D   date of measurement, "dd.mm.yyyy"
    BAZA_ELEMENT = 2,   // N   element index
    BAZA_CODE = 3,      // A10 sample code
    BAZA_VALUE = 4,     // F   measured value
    BAZA_CONC = 5,      // F   concentration (at or below -4000: below the limit, the limit being the value + 5000)
    BAZA_UNITS = 6,     // N   units
    BAZA_DILUTION = 7,  // F   dilution
    BAZA_MARK = 8,      // N   1: the result takes part in protocols
    BAZA_FIELDS = 8,
};

struct baza_row {
    char date[11];
    int16_t element;
    char code[11];
    float value;
    float conc;
    int16_t units;
    float dilution;
    int16_t mark;
};

// The current record of the current area, read whole; the date and the code
// are ten characters.
baza_row baza_read();
// The date of the current record.
void baza_read_date(char* date);
// The row over the current record, in one write.
void baza_put(const baza_row& row);
// The row as one record of baza.dtk, to be written or appended whole.
db_record baza_record(const baza_row& row);

// baza.dtk opened in the stored results' area, which is current afterwards,
// with its date index (built when it is missing, or when its header is
// damaged).
void open_baza();
// The first position in date order whose date is not earlier than date
// (rec_count() + 1 when there is none), baza.dtk open with its index in the
// current area.
int32_t baza_first_not_before(const char* date);
