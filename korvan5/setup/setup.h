// The entry header of the set-up screens: what the records screens may call of
// them (the rest of setup/ is reached from the main screen only).
#pragma once

// The atomizer temperature program printed (atomizat.dtk open in the current
// work area).
void tp_table_print();
