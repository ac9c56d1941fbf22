// KORVAN5's settings: the program-wide settings file system.cfg, the current
// method's words (param) with their per-key records in param.dtk, the current
// element's spectral conditions (uslov) in uslov.dtk, the atomizer program
// copies of a key (.atz), and the single measurements of grafic.dtk.
//
// A key is an element index 0..69 or the file number of a saved method.
#pragma once

#include <cstdint>
#include <string>

#include "core/tables/element_records.h"
#include "core/tables/grafic.h"

// A number field that is not set.
constexpr int16_t NO_VALUE = -10;
constexpr float NO_VALUE_F = -10.0f;
// A concentration at or below -4000 is a result below the limit; the limit is
// the value plus this offset.
constexpr float BELOW_LIMIT_OFFSET = 5000.0f;
// The element index that means no element.
constexpr int16_t NO_ELEMENT = 70;

// The words of the current method by their numbers (the number is the word's
// place in param): the fourteen that param.dtk keeps, and the logarithm method
// and keyboard lock that system.cfg keeps. The run's words have owners of their
// own: the curve points (graph_points, core/state.h), the automaton homed
// (klv_homed, core/drives.h), the signal source (signal_source, core/link.h),
// the tube's cycles (tube_cycles, core/heating.h); numbers 3 and 17 are fixed
// words that nothing changes (no fallback dose of the automaton run-through,
// one measurement for a row that names none), written where they act. Those
// six numbers hold no word here.
enum param_index : int {
    P_GRAPH = 1,           // atomization graph shown during a measurement
    P_ATOMIZER = 6,        // 0 furnace, 1 flame
    P_DOSING = 7,          // 0 automatic, 1 manual
    P_UNITS = 8,           // 0 мкг/л, 1 мг/л
    P_QUANTITY = 9,        // 0 optical density, 1 concentration, 2 emission level
    P_PROCESSING = 10,     // 0 peak, 1 area, 2 mean of one recording, 3 mean of multiple recordings
    P_CALIBRATION = 11,    // 0 least squares, 1 standard additions, 2 bracketing
    P_METHOD = 12,         // 0 absorption, 1 emission
    P_DELAY = 13,          // delay before recording, s
    P_TIME = 14,           // recording time, s
    P_SMOOTHING = 15,      // moving-average width
    P_MEDIAN = 16,         // running-median width
    P_RANGE = 18,          // measuring range 0..4
    P_ELEMENT = 19,        // element index, 70 none
    P_LOG_METHOD = 20,     // 1 hardware logarithm, 0 computed
    P_KB_LOCK = 21,        // keyboard lock around controller exchanges
    PARAM_WORDS = 22,
};
extern int16_t param[PARAM_WORDS];
// Spectrophotometer model: not 0 means a 10-bit ADC board (codes scaled up).
extern int16_t spectro_type;
// 1: the comparison channel is not measured and taken as the code 3481.
extern int16_t ref_fixed;

// system.cfg values that have no other home (the toolkit keeps button_3D,
// mouse_flag, kb_mode, print_mode, print_screen_bios, page_lines, dump_mag).
extern float k_absorb;        // optical density correction coefficient
extern int16_t accept_delay;  // seconds before the result screen accepts
extern int16_t klv_variant;   // dosing automaton type 0 or 1
extern int16_t through_zero;  // least-squares line through the origin
extern int16_t wash_cup;      // cup the doser is washed in, 0 none
extern float power_coef;      // multiplier of the furnace power code

// Correction coefficient of least-squares concentrations (param.dtk f16).
extern float k_conc;

// The ten spectral-block conditions of the current element.
extern uslov_record uslov;

// Element symbols by element index; entry 70 (two blanks) is no element.
extern const char* const element_table[71];

// The blanks in force, which single measurements carry, and the blank of the
// current quantity, which is shown and never subtracted.
extern float blank_peak, blank_area, blank_mean;
extern float blank_value;

// Floats that graph_buffer holds (it is allocated at the start).
extern int32_t graph_buffer_len;

// The settings at their compiled values (tests; the start loads over them).
void reset_settings();
void read_system_cfg();
// The text of system.cfg for the settings as they stand.
std::string system_cfg_text();
// Writes system.cfg whole or leaves the old file; false (after a box and a line
// on stderr that say why) when it could not be written.
bool write_system_cfg();
// The power coefficient kept by the tuning menu and read from system.cfg: a
// finite value from 0.01 that its field (5 characters, 3 decimals) can show;
// anything else takes the default 1.0. One rule for both, so that a value
// entered in the menu is read back at the next start.
constexpr float POWER_COEF_MIN = 0.01f;
constexpr float POWER_COEF_FIELD = 5.3f;
// The first value whose whole part no longer fits the field's 5 characters.
constexpr float POWER_COEF_TOO_WIDE = 100000.0f;
bool power_coef_valid(float v);
// The optical density coefficient read from system.cfg: above 0 and at most
// this, else the default 1.0.
constexpr float K_ABSORB_MAX = 100.0f;
// Parses the text of system.cfg into the settings; values after the last one
// read keep theirs. Used by read_system_cfg.
void parse_system_cfg(const char* text);

void load_param(int16_t key);
void save_param(int16_t key);
void delete_param(int32_t key);
void load_uslov(int16_t key);
void save_uslov(int16_t key);
void delete_uslov(int16_t key);
void restore_atz(int16_t key);
void save_atz(int16_t key);

void save_grafic(int16_t row_id, int16_t number, int16_t points, float peak, float mean, float area);
// Measurement number of row_id into graph_buffer, its curve points, its time
// into param[P_TIME] and its blank into blank_value; the value of the current
// quantity, or NO_VALUE_F (curve points -1, the rest as it was) when there is
// no such measurement.
float load_grafic(int16_t row_id, int16_t number);
void delete_grafic(int16_t row_id);
