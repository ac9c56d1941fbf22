// KV-ROZ: the console of the electrothermal atomizer ("ETA>"): heating tests at a
// constant phase angle or a constant power with their readouts.
#pragma once

#include <cstdint>

namespace kvroz {

int run_ETA();
void help_ETA();
int c_angle();                     // U: constant angle, measured power
int c_angle_UI();                  // F: constant angle, current and voltage
int c_angle_s(uint8_t signal);     // W, C, I: constant angle, one optical signal (0x10, 0x20, 0x40)
int c_power();                     // P: constant power, power and angle
int c_power_s();                   // A: constant power, working and comparison signals

}  // namespace kvroz
