// The protocol in hand's two layouts.
#include "core/tables/prot_table.h"

#include "db.h"
#include "pc.h"
#include "setstore.h"

// Describes the protocol table's two layouts and creates it afresh. Any kind other than 1 is
// treated as kind 2, here and in prot_cell_field.
const char* prot_layout(int kind) { return kind == 1 ? "A10 N 71F A19 N" : "D 70F"; }

int16_t prot_cell_field(int kind, int c) {
    const int16_t first = kind == 1 ? (int16_t)PROT_FLOW_CELLS : (int16_t)PROT_ANALYSIS_CELLS;
    // Columns count from 1: column 70 is field 73 in kind 1 and field 71 in kind 2.
    return (int16_t)(first + c - 1);
}

void create_prot(int kind) {
    // Kind 1 has the longer layout, 75 fields, so its last field number sizes the arrays for both
    // kinds.
    static char codes[PROT_NUMBER][5];
    static const char* ptrs[PROT_NUMBER];
    int16_t n = layout_codes(prot_layout(kind), codes, ptrs, PROT_NUMBER);
    dos_remove(PROT_FILE);
    create_db(PROT_FILE, n, ptrs);
    open_db(PROT_FILE);
}
