// Dose correction: the screen of the dose table (the volume the doser
// delivers for each request of 5 .. 100 ul, and the instrument number), edited
// behind the service password, printed, and tried with test doses.
#pragma once

#include <cstdint>

// Draws the screen with the correction state of the test doses (1 on).
void doz_table_display(int16_t correction);
// The screen until Esc. Leaving after a change asks whether to keep it: the
// table is then written to dozator.dat, or read back from it.
void doz_table_edit();
// Prints the table to the output chosen.
void doz_table_print();
