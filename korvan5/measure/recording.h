// One recording of a measurement: the flame recording (zero, prompt, delay,
// the timed recording) and the furnace's atomization cycle (modifier and
// sample doses with their drying runs, every step of the temperature program,
// the registration step with its zero). The samples go to the recording
// buffers for the series to process.
#pragma once

#include <cstdint>

// The zero level is measured before each recording (the tuning menu sets it).
extern int16_t zero_compensation;
// Program steps that the drying runs repeat: those after each sample dose (at
// least 1) and those after the modifier dose; counted by the series before a
// furnace series.
extern int16_t dose_dry_steps, modifier_dry_steps;

// Flame: non-zero when at least one sample was recorded; 0 when the analyst
// aborted, the link was lost or nothing came.
int16_t record_signal();
// Furnace: 1 when the whole program ran (a modifier row: when it was dosed and
// dried), 0 when the analyst aborted or a step failed.
int16_t atomization_cycle(int16_t slot);


// zero_level at (74,16) in its frame.
void show_zero_level();

void reset_recording();
