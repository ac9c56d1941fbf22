// The stored results' records and their date order.
#include "core/tables/baza_table.h"

#include "core/tables/areas.h"
#include "db.h"
#include "toolkit.h"

// Moves stored results between database records and baza_row, and finds a date's place among them.
// Reading and writing go through one db_record, so a row travels whole. open_baza has to run
// first: it makes the results' area current and puts the positions in date order, which the binary
// search of baza_first_not_before depends on.
baza_row baza_read() {
    db_record rec;
    rec.read();
    baza_row r;
    rec.getStr(BAZA_DATE, r.date, sizeof r.date);
    rec.getN(BAZA_ELEMENT, &r.element);
    rec.getStr(BAZA_CODE, r.code, sizeof r.code);
    rec.getF(BAZA_VALUE, &r.value);
    rec.getF(BAZA_CONC, &r.conc);
    rec.getN(BAZA_UNITS, &r.units);
    rec.getF(BAZA_DILUTION, &r.dilution);
    rec.getN(BAZA_MARK, &r.mark);
    return r;
}

// The buffer must hold 11 bytes; the last one is set to NUL here whatever the field read put
// there.
void baza_read_date(char* date) {
    getStr(BAZA_DATE, date, 11);
    date[10] = 0;
}

void baza_put(const baza_row& row) { write_record(baza_record(row)); }

db_record baza_record(const baza_row& row) {
    db_record rec;
    rec.putStr(BAZA_DATE, row.date, 11);
    rec.putN(BAZA_ELEMENT, row.element);
    rec.putStr(BAZA_CODE, row.code, 11);
    rec.putF(BAZA_VALUE, row.value);
    rec.putF(BAZA_CONC, row.conc);
    rec.putN(BAZA_UNITS, row.units);
    rec.putF(BAZA_DILUTION, row.dilution);
    rec.putN(BAZA_MARK, row.mark);
    return rec;
}

void open_baza() {
    select_area(AREA_RESULTS);
    open_db(BAZA_FILE);
    static const int16_t key[1] = {BAZA_DATE};
    // The index is built from the table just opened, so the area and the file have to come before
    // it.
    if (!file_exists(BAZA_INDEX)) index(BAZA_INDEX, 1, key);
    open_index(BAZA_INDEX, 1, key);
}

// With days 01, 03, 03, 07 stored and 03 sought, the probes are positions 3, 2 and 1, and the
// result is 2, the first of the equal dates. An empty table gives 1. The current record is left at
// the last probe, so the caller must still go to the returned position.
int32_t baza_first_not_before(const char* date) {
    // Positions are in date order, so a binary search finds the same record as
    // a walk from the first position.
    int32_t lo = 1, hi = rec_count() + 1;
    char d[11];
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        go_to(mid);
        baza_read_date(d);
        // A result of 2 means the record's date is the earlier one; an equal date moves hi down,
        // which keeps the first of several equals.
        if (compare_dates(d, date) == 2)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}
