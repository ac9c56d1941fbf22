// The protocol header of protoc.dtk's records.
#include "core/tables/set_dirs.h"

// Carries a protocol's header between a protoc.dtk record and protoc_row. Reading takes the
// current record of the current area; writing only fills the record it is given, which the caller
// then stores.
protoc_row protoc_read() {
    db_record rec;
    rec.read();
    protoc_row r;
    rec.getN(PROTOC_KIND, &r.kind);
    rec.getStr(PROTOC_TEXT, r.text, sizeof r.text);
    rec.getN(PROTOC_COUNT, &r.count);
    rec.getN(PROTOC_UNITS, &r.units);
    for (int i = 0; i < PROTOC_COLUMNS; i++) {
        rec.getF((int16_t)(PROTOC_FORMAT + i), &r.format[i]);
        rec.getN((int16_t)(PROTOC_ELEMENT + i), &r.element[i]);
    }
    return r;
}

// All PROTOC_COLUMNS formats and elements are written, whatever row.count says, so the entries
// past the count must be set as well. The text is put without a length and must end in a NUL.
void protoc_put(db_record& rec, const protoc_row& row) {
    rec.putN(PROTOC_KIND, row.kind);
    rec.putStr(PROTOC_TEXT, row.text);
    rec.putN(PROTOC_COUNT, row.count);
    rec.putN(PROTOC_UNITS, row.units);
    for (int i = 0; i < PROTOC_COLUMNS; i++) rec.putF((int16_t)(PROTOC_FORMAT + i), row.format[i]);
    for (int i = 0; i < PROTOC_COLUMNS; i++) rec.putN((int16_t)(PROTOC_ELEMENT + i), row.element[i]);
}
