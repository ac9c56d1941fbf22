// The protocol in hand.
#include "records/protocol_state.h"

int16_t prot_elem_list[PROT_COLUMNS];
int16_t prot_elem_count = 15;
int16_t prot_units = 0;
float prot_elem_format[PROT_COLUMNS];

void reset_protocol_state() {
    for (int i = 0; i < PROT_COLUMNS; i++) {
        prot_elem_list[i] = -1;
        prot_elem_format[i] = 8.4f;
    }
    prot_elem_count = 15;
    prot_units = 0;
}

namespace {
// The compiled values: no columns chosen, formats 8.4.
const bool compiled_state = (reset_protocol_state(), true);
}  // namespace
