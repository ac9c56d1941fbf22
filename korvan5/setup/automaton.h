// The service screens of the dosing automaton: the set-up menu (adjustment,
// filling the doser, the acid rinse, the dosing dialog, the washing cup), the
// adjustment menu with its run-through check over a range of cups, and the
// dosing dialog that carries a volume from one cup to another.
#pragma once

#include <cstdint>

// The set-up menu; leaving it with Esc homes the automaton.
void setup_KLV();
// The adjustment menu: the needle over the rinse cup, a chosen cup or the
// furnace, lowered and raised; the run-through check.
void adjust_KLV();
// The run-through check: doses over the cups from a start to an end cup, a
// number of cycles.
void check_KLV();
// The dosing dialog starting with the dose given (ul): from a source cup into a
// target cup, the dose corrected by the dose table when correction is 1.
void dozir_sample(int16_t dose, int16_t correction);

// The dialogs' remembered values as a new program has them (tests).
void reset_automaton();
