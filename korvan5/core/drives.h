// The dosing automaton's drives: homing, relative moves, the doser wash
// valve, the dose correction, taking a dose from a cup and giving it into the
// furnace, washing the doser, and bringing the needle over a cup from the
// position tables of the two automaton types.
//
// Every routine returns 1 on success and 0 on failure; a failure has been shown
// (the link's notices, or the text of a status the drive sent back) and leaves
// the needle where the failing move left it: the callers home the drives before
// they dose again. Without an instrument (emulation 1) every routine but
// dose_correction and go_cup succeeds at once without an exchange.
#pragma once

#include <cstdint>

// Drive numbers: needle up/down (a positive step count lowers it), forward/back,
// fine forward/back, rotation, doser piston (a positive step count draws in).
enum drive_number : uint8_t { DRIVE_U = 1, DRIVE_F = 2, DRIVE_T = 3, DRIVE_L = 4, DRIVE_D = 5 };

// Cups 0..43; 44 is the position over the furnace, where doses are given.
constexpr int CUP_POSITIONS = 45;
constexpr int16_t FURNACE_CUP = 44;
// Steps of drive 5 per microlitre, and of drive 1 into a cup or the furnace.
constexpr double DOSER_STEPS_PER_UL = 43.0;
constexpr int16_t NEEDLE_STEPS = 1100;

// Rotation (drive 4) and forward/back (drive 2) positions of every cup, by
// automaton type 0 (five position sensors) and 1 (four).
extern const int16_t cup_rotation[2][CUP_POSITIONS];
extern const int16_t cup_forward[2][CUP_POSITIONS];

// The cups drives 2 and 4 stand at: 0 after homing, the target of the last
// completed go_cup.
extern int16_t cup_F, cup_L;
// 1 while the automaton is homed and ready to dose; a failed move or dose
// clears it, and the drives are homed before the next dose.
extern int16_t klv_homed;

// The dose correction table: entry i (1..20) the volume delivered when 5 x i ul
// is asked for; entry 0 always 0; entry 21 the instrument number.
constexpr int DOZ_ENTRIES = 22;
extern float doz_table[DOZ_ENTRIES];

// The drives as a new program has them: at cup 0, the built-in dose table (tests).
void reset_drives();

int16_t klv_ready();
int16_t init_sm_U();   // drive 1 home: the needle up
int16_t init_sm_FT();  // drive 2 home and, on type 0, drive 3; cup_F := 0
int16_t init_sm_L();   // drive 4 home; cup_L := 0
int16_t init_sm_D();   // drive 5 home: the doser empty
int16_t valve_wash_on();
int16_t valves_off();
int16_t move_sm_U(int16_t n);  // drive 1 by -n steps
int16_t move_sm_F(int16_t n);  // drive 2 by -n steps
int16_t move_sm_L(int16_t n);  // drive 4 by n steps
int16_t doser_take(float ul);
int16_t doser_give(float ul);
// The volume to ask for so that ul is delivered, 0..110.
float dose_correction(int16_t ul);
// Takes ul from the cup under the needle and gives it into the furnace.
int16_t dose_sample(int16_t ul);
// Washes the doser with ul of the wash cup's liquid (or at cup 0 without one).
int16_t wash_doser(int16_t ul);
int16_t go_cup(int16_t n);
