// KORVAN5's shared globals: the run's port and instrument mode, the method
// settings, the graph buffer and its scale, and the shared message texts.
#pragma once

#include <cstdint>

// Serial port index, 0 = COM1, 1 = COM2 (system.cfg, then the command line).
extern int16_t com_port;
// 0: an instrument is connected; 1: work without one (command line "3"). Other
// screens give it further values while they are open (above 50: a saved
// protocol is viewed).
extern int16_t emulation;

// The 22 words of the current method and of the run (see the settings file).
// [4] signal source of the ADC reads, [18] measuring range, [19] element,
// [21] keyboard lock.
extern int16_t param[22];
// Spectrophotometer model: not 0 means a 10-bit ADC board (codes scaled up).
extern int16_t spectro_type;
// 1: the comparison channel is not measured and taken as the code 3481.
extern int16_t ref_fixed;

// One float per pixel column of the measurement graph, char_w * 30 of them.
extern float* graph_buffer;
// Full-scale optical density of the measurement graphs.
extern float graph_scale;
// Width.precision of measured values: 7.3, 7.4 or 7.5.
extern float value_format;

// The fifty shared message texts, by index.
extern const char* const msg_table[50];

// The last working and comparison readings (ADC codes).
extern int16_t meas_signal, ref_signal;
// The ADC code of the information channel in the dark, and of every read
// without an instrument.
extern int16_t dark_level;
// Set while the keyboard is masked around ADC reads.
extern int16_t kb_lock_flag;
