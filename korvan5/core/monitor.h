// The live signal monitor: the idle step of the screens that show the status
// panel. It reads and smooths the two optical signals, shows their levels and
// the optical density, draws the two traces in the signal window, and on the
// idle work table switches the Alt and Shift key bars. Also the zero level and
// the balance check before a measurement.
#pragma once

#include <cstdint>

// What monitor_signal returns while Alt is held or after a tap of Alt
// (the key word 0xE890).
constexpr int16_t MONITOR_ALT = -6000;

extern float zero_level;       // optical density taken as zero
// The optical density of the monitor's last step, after correction and zero,
// as shown at (74, 17).
extern float work_value;
extern int16_t monitor_count;  // readings averaged per step of the monitor
extern int16_t trace_x;        // pixel column of the next trace point
extern int16_t trace_last_y[2];

// The pixel column where the traces start.
int16_t trace_start();
// A segment of a live trace in the current colour, as far as it lies inside
// the signal window's frame: a level above full scale (or below zero) never
// draws over the table, the status panel or the key bar.
void trace_line(int x0, int y0, int x1, int y1);

// The monitor as a new program has it (tests).
void reset_monitor();
// One step of n readings: 0 after it, or a key, or MONITOR_ALT. When the two
// channels are not the signal source it reads nothing and gives 0 at once.
// With 0, *density (when given) gets work_value: this step's density, or the
// last step's when nothing was read.
int16_t monitor_signal(int16_t n, float* density = nullptr);
void set_null();
int16_t check_balance();
