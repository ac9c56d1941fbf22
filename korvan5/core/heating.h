// Furnace heating: the furnace calibration table (atomiz.dat, or the built-in
// table) that maps a temperature to the power code, phase-angle code and skip
// period of the power supply; fast_heat, which holds one temperature for a
// program step (or one second of a ramp) while it polls the controller for the
// power and the optical signals, plots them and records them during the
// registration step; and slow_heat, a ramp step run as one-second steps.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int ATOMIZ_MAX_ROWS = 90;
constexpr int ATOMIZ_BUILT_IN_ROWS = 78;
constexpr int16_t FURNACE_T_MIN = 40, FURNACE_T_MAX = 3100;

struct atomiz_row {
    uint16_t power;   // power code
    uint16_t angle;   // phase-angle code
    int16_t temp;     // C
    int16_t period;   // skip period, the byte after 0x1D
};
extern atomiz_row atomiz_table[ATOMIZ_MAX_ROWS];
extern int16_t atomiz_count;
extern const atomiz_row atomiz_built_in[ATOMIZ_BUILT_IN_ROWS];

// What one temperature is heated with.
struct heat_setting {
    uint16_t power;  // already multiplied by power_coef
    uint16_t angle;
    uint8_t period;
};
// The table's setting for temperature t (clamped to 40..3100): the first row of
// that temperature, else the interpolation between the first row above t and
// the row before it, with that lower row's period; below the first row its
// setting, above the last row the last row's.
heat_setting atomiz_lookup(int16_t t);

// Puts the built-in table in atomiz_table, then reads atomiz.dat of the data
// directory over it (the built-in table stays when there is none). More than 90 lines or none at all end the program
// after a box.
void read_atomiz();

// Atomization cycles of the installed furnace tube (system.cfg value 6): one
// more after every registration step that ran to its end.
extern int16_t tube_cycles;

// Run words of a furnace measurement (the atomization cycle sets them).
// registration_phase: 1 outside the registration step, 0 just before it, 2 once
// its first sample is recorded.
extern int16_t registration_phase;
// One-second steps of the running ramp after the current one.
extern int16_t ramp_steps_left;
// Set before the first step of a program: the next fast_heat sends the phase
// angle and starts the heating, and clears it.
extern int16_t heat_start;

// The recording: raw codes of the working (or information) channel and of the
// comparison channel, one a sample. fast_heat allocates them for a registering
// step and leaves them to its caller; a flame recording may use them too.
extern int16_t* meas_buffer;
extern int16_t* ref_buffer;
extern int32_t sample_count;
extern int32_t recording_capacity;  // entries of each buffer
// Zero-filled buffers of n entries (ref_buffer only with two channels), freeing
// any earlier ones; false when the memory is not there (nothing is kept).
bool alloc_recording(int32_t n, bool two_channels);
// Frees both buffers (the comparison buffer first); sample_count stays.
void free_recording();

// Modes of fast_heat's b.
enum heat_mode : int16_t {
    HEAT_LAST = 0,        // the last step of the program: the heating stops at its end
    HEAT_MORE = 1,        // a further step follows: the heating stays on
    HEAT_RAMP = 2,        // a one-second ramp step other than the last
    HEAT_RAMP_LAST = 4,   // the last ramp step of a last step
    HEAT_RAMP_MORE = 5,   // the last ramp step of a step with more to follow
};
// Slot added to a's tp_table slot when the step is recorded.
constexpr int16_t HEAT_RECORD = 20;

// Runs tp_table slot a (plus HEAT_RECORD to record it) at temperature t in mode
// b. 1 when the step ran to its end, 0 when it was aborted: every abort stops
// the heating (0x04, then all valves off) and has said why.
int16_t fast_heat(int16_t a, int16_t b, int16_t t);
// A ramp from t0 to the slot's temperature over the slot's time in one-second
// steps (a of HEAT_RECORD or more is taken less HEAT_RECORD). 1 or 0 as fast_heat.
int16_t slow_heat(int16_t a, int16_t b, int16_t t0);

// The text of a controller_status in place of a heating reply (0xA0 has its
// own text only on a recording step).
void heating_status_text(uint8_t status, bool recording, char* text, size_t size);

// Whether a heating run has the furnace heated (from its first command until the
// stop of its last step or an abort).
extern int16_t heating_on;
// Stops the heating at once if a run has it on: 0x04 and all valves off, without
// a box, giving up when the stop cannot be sent. A heating run registers it as
// an exit hook of the PC layer, so a program ended by a close, a signal or a
// fatal error switches the furnace off first.
void heating_emergency_stop();

// The heating as a new program has it: the built-in table, the run words at
// their start values, no recording (tests).
void reset_heating();
