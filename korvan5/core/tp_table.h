// The atomizer temperature program: its record file atomizat.dtk (one record a
// step, in execution order), the ten-row window tp_table that the program screen
// edits and whose entry 0 is the step a heating call runs, the check a furnace
// series makes before it starts, and the parking of the program in sv_atom.dtk
// while one of its steps is measured alone.
#pragma once

#include <cstdint>

constexpr const char* PROGRAM_FILE = "atomizat.dtk";
constexpr const char* PARKED_PROGRAM_FILE = "sv_atom.dtk";
constexpr const char* TP_LAYOUT = "7N";

// Fields of atomizat.dtk (all N).
enum tp_field : int16_t {
    TP_F_TEMP = 1,            // step temperature, C: 40..3070, empty -10
    TP_F_TYPE = 2,            // heating_type, empty 0
    TP_F_TIME = 3,            // step time, s: 0..999, empty -10
    TP_F_GAS = 4,             // protective gas flow, l/h: 0..30, empty -10
    TP_F_AFTER_SAMPLE = 5,    // run after each dose of the sample: 0, 1
    TP_F_AFTER_MODIFIER = 6,  // run after the modifier dose: 0, 1
    TP_F_REGISTRATION = 7,    // the signal registration step: 0, 1
    TP_FIELDS = 7,
};

// heating_type: a ramp from the previous step's temperature, or a hold at the
// step temperature.
enum heating_type_value : int16_t { HT_NONE = 0, HT_RAMP = 1, HT_HOLD = 2 };

constexpr int16_t TP_TEMP_MIN = 40, TP_TEMP_MAX = 3070;
constexpr int16_t TP_TIME_MAX = 999;
constexpr int16_t TP_GAS_MAX = 30;

constexpr int TP_ROWS = 10;
struct tp_table_t {
    int16_t temp[TP_ROWS];
    int16_t type[TP_ROWS];
    int16_t time[TP_ROWS];
    int16_t gas[TP_ROWS];
    int16_t after_sample[TP_ROWS];
    int16_t after_modifier[TP_ROWS];
    int16_t registration[TP_ROWS];
};
extern tp_table_t tp_table;

// Labels of heating_type 0..2: " ", "П", "Б".
extern const char* const heating_type_labels[3];

// The window as a new program has it: every row empty (tests).
void reset_tp_table();
// Slot's row set to the empty values -10, 0, -10, -10, 0, 0, 0.
void tp_empty_row(int slot);
// Whether the first four fields of the slot's row are all empty.
bool tp_row_empty(int slot);
// One record of atomizat.dtk.
struct tp_row {
    int16_t temp, type, time, gas, after_sample, after_modifier, registration;
};
// The current record of the current work area (atomizat.dtk open there), read whole.
tp_row tp_read_row();
// The current record into slot; and the slot's seven fields written back one
// after another.
void tp_read_record(int slot);
void tp_write_record(int slot);

// Checks the program in the current work area (atomizat.dtk open there) from its
// first record: 1 when it can run, else 0 after a box. Registration rows become
// hold rows without the after-dose flags, negative gas flows become 0 (both
// written back); exactly one registration row is needed. The last row read
// stays in entry 0.
int16_t tp_table_check();

// atomizat.dtk (closed) copied whole to sv_atom.dtk: true when the copy is
// there and equal to it. A failed copy has shown its box and left no copy.
bool park_program();
// sv_atom.dtk put back over atomizat.dtk (closed); sv_atom.dtk is deleted only
// when atomizat.dtk is equal to it. False when it could not be put back: the
// program then stays in sv_atom.dtk for the next start.
bool unpark_program();
// At start-up: a program left parked by a run that did not come back is put
// back in place.
void restore_parked_program();
