// The entry header of the set-up screens: what the records screens may call of
// them (the rest of setup/ is reached from the main screen only).
#pragma once

#include <cstdint>

// The element chooser: the 70 element symbols as a grid over the screen (not
// saved: the caller redraws its screen). The picked element index 0..69, or
// after Esc the element current at entry.
int16_t select_element();

// The atomizer temperature program printed (atomizat.dtk open in the current
// work area).
void tp_table_print();
