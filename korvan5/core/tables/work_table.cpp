// The work table's records.
#include "core/tables/work_table.h"

#include <cstring>

#include "core/tables/areas.h"
#include "core/tables/grafic.h"

// Reads, builds and inserts rows of the work table. A row's record number is also the key of its
// measurements, so an insertion in the middle has to renumber those in the same group of changes.
// The functions work on the current area, which open_work_table sets.
tabl_row tabl_read() {
    db_record rec;
    rec.read();
    tabl_row r;
    rec.getStr(TABL_CODE, r.code, sizeof r.code);
    rec.getN(TABL_TYPE, &r.type);
    rec.getN(TABL_COUNT, &r.count);
    rec.getF(TABL_CONC, &r.conc);
    rec.getF(TABL_VALUE, &r.value);
    rec.getF(TABL_SKO, &r.sko);
    rec.getN(TABL_DONE, &r.done);
    rec.getN(TABL_STANDARD, &r.standard);
    rec.getF(TABL_DILUTION, &r.dilution);
    rec.getN(TABL_CUP, &r.cup);
    rec.getN(TABL_DOSE, &r.dose);
    rec.getN(TABL_DOSES, &r.doses);
    return r;
}

db_record tabl_record(const tabl_row& row) {
    db_record r;
    r.putStr(TABL_CODE, row.code, 10);
    r.putN(TABL_TYPE, row.type);
    r.putN(TABL_COUNT, row.count);
    r.putF(TABL_CONC, row.conc);
    r.putF(TABL_VALUE, row.value);
    r.putF(TABL_SKO, row.sko);
    r.putN(TABL_DONE, row.done);
    r.putN(TABL_STANDARD, row.standard);
    r.putF(TABL_DILUTION, row.dilution);
    r.putN(TABL_CUP, row.cup);
    r.putN(TABL_DOSE, row.dose);
    r.putN(TABL_DOSES, row.doses);
    return r;
}

void open_work_table() {
    select_area(AREA_WORK_TABLE);
    open_db(TABL_FILE);
}

// With five records and r = 3, the measurements of rows 3 to 5 become those of 4 to 6 and the new
// row takes record 3. With r = 6 or more the row is appended as record 6 and no measurement moves.
void insert_tabl_record(db_group& group, int32_t r, const db_record& row) {
    if (rec_count() >= r) {
        // grafic.dtk joins the group before its first change, so that the renumbering belongs to
        // the same group as the new row.
        group.join(GRAFIC_FILE);
        grafic_renumber_insert(r);
        // The renumbering opens grafic.dtk in another area and gives this one back, so the move
        // and the insertion act on tabl.dtk.
        go_to(r);
        insert_blank();
        write_record(row);
    } else {
        append_record(row);
    }
}
