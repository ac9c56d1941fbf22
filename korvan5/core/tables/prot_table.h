// The protocol in hand prot.dtk, made afresh by each build in one of two kinds.
// A cell: 0 empty, OVER_LIMIT above the limit, below -4000 below the detection
// limit (the value + 5000), above 0 the value in the protocol's units.
#pragma once

#include <cstdint>

constexpr const char* PROT_FILE = "prot.dtk";

// Kind 1, the flow of samples: one record a row.
enum prot_flow_field : int16_t {
    PROT_CODE = 1,        // A10 sample code (blank in a continuation row)
    PROT_VOLUME = 2,      // N   flask volume
    PROT_MASS = 3,        // F   mass, or the air coefficient K
    PROT_FLOW_CELLS = 4,  // F   4..73 the cells of columns 1..70
    PROT_TEXT = 74,       // A19 row text
    PROT_NUMBER = 75,     // N   row number (NO_VALUE in a continuation row)
};
// Kind 2, the analysis of one sample: one record a date.
enum prot_analysis_field : int16_t {
    PROT_DATE = 1,            // D the date
    PROT_ANALYSIS_CELLS = 2,  // F 2..71 the cells of columns 1..70
};

// The field codes of prot.dtk of a kind (1 or 2), written short as
// layout_codes reads them.
const char* prot_layout(int kind);
// The field of column c (from 1) of a kind.
int16_t prot_cell_field(int kind, int c);
// prot.dtk of a kind made afresh, empty, and opened in the current area.
void create_prot(int kind);
