// KORVAN5's run state: the port and the instrument mode of the run, the graph
// buffer with its scale and value format, the shared message texts, and the
// end of the run (the settings written back, the work abandoned).
#pragma once

#include <cstdint>

// Serial port index, 0 = COM1, 1 = COM2 (system.cfg, then the command line).
extern int16_t com_port;
// What the program drives (the values are the stored ones).
enum emulation_mode : int16_t {
    EMU_INSTRUMENT = 0,  // a controller on the serial port
    EMU_NONE = 1,        // no instrument: synthesised signals (command line "3")
};
extern int16_t emulation;

// One float per pixel column of the measurement graph, char_w * 30 of them.
extern float* graph_buffer;
// The points of graph_buffer's curve, of the last measurement or the last one
// loaded; -1 none.
extern int16_t graph_points;
// Full-scale optical density of the measurement graphs.
extern float graph_scale;
// Width.precision of measured values: 7.3, 7.4 or 7.5.
extern float value_format;

// The fifty shared message texts, by index.
extern const char* const msg_table[50];

// Set once the start-up has passed the link test.
extern int16_t run_started;

// graph_scale and value_format of a measuring range 0..4.
void set_range_scale(int16_t range);
// The run's settings written back: system.cfg and the current element's records;
// false when system.cfg could not be written (the box has said so).
bool save_run_settings();
// A fatal message of the start-up: in a box on the screen and on stderr, with
// the detail (the system's reason; may be null) there, for a log or a terminal.
void fatal_message(const char* text, const char* detail = nullptr);
// The analyst stopped the work at the link test: the run's settings are saved
// when the run was under way, the work areas closed, and the program ends with
// a non-zero code.
[[noreturn]] void abort_work();

// The run state as a new program has it (tests).
void reset_state();
