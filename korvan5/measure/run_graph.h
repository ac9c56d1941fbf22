// The signal curve of a single measurement on its time axis, and the viewer of
// a stored measurement; with the pieces the measurement screens share: the
// work frame, the scale ladder, the value header and the hard copy of the graph.
#pragma once

#include <cstdint>

#include "toolkit.h"

// Colour slot 11: the filled work part (1,2)-(59,19) with its double and single frame.
void work_frame();
// The axes, labels and curve from graph_buffer, graph_points, param[12], param[14]
// and graph_scale.
void draw_run_graph();
// Asks for a measurement number of the row in slot (14: the measurements made
// outside the table), loads it and shows it with its values; blank_value and
// param[14] are as at entry afterwards. The value shown, NO_VALUE_F when the
// row has no such measurement.
float show_run_graph(int16_t slot);

// The graph scale one step up or down the ladder 0.05 .. 2; a scale at either
// end, or off the ladder, stays.
float scale_up(float scale);
float scale_down(float scale);

// "ТЕКУЩАЯ ПРОБА   ХОЛОСТАЯ ПРОБА   РЕЗУЛЬТАТ" in colour slot 14.
void draw_value_header();
// The sample (value + blank), the blank and the value with their units in row 4.
void draw_values(float value, float blank, int slot);
// The graph area printed with the values, the date, the element and the
// sample code of slot beside it; the values are drawn again in slot 3.
void print_graph(float value, float blank, int16_t slot);
// The hard copy of the work part alone.
void print_work_area();
// The sample code of a slot, 10 characters.
const char* sample_code(int16_t slot);

// The scale label after the two arrow labels at (1, row) and (3, row).
void scale_label(int row, const char* text);
// The key wait of the screens that keep the live signal running: a key from
// the monitor (Alt held counts as none) and a new press of the mouse, its
// buttons in *buttons (0 none) at pixel (*x, *y).
uint16_t monitor_key(int* buttons, int* x, int* y);

