// KV-ROZ: the console of the sample preparation and dosing automaton ("KLV>")
// and its command files (.klv).
#pragma once

#include <cstdint>

namespace kvroz {

constexpr int CUPS = 45;   // 0..43 cups, 44 the position over the furnace
extern const int16_t tab_povr[CUPS];   // drive 4 (rotation), steps from home
extern const int16_t tab_vdv[CUPS];    // drive 2 (forward/back), steps from home

int run_KLV();
void help_KLV();
int set_sm(int drive, int16_t steps);
int set_v_sm(int drive, uint8_t factor);
int go_sm(int drive);
int init_sm(int drive);
int idti(int cup);
int rd_DNP();
int but_work();

}  // namespace kvroz
