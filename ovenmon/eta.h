// ETA: the atomizer commands: start and stop heating, one step's set-up, and the
// power and signal reads. Every routine returns a code of common.h and prints nothing.
#pragma once

#include <cstdint>

namespace ovenmon {

// Set by start_heat once its start command (0x88) has gone out: from then on the
// furnace may be heated and the caller must stop it, whatever fails later.
extern bool heat_started;

uint16_t stop_heat();
uint16_t start_heat(uint16_t angle, uint16_t power, uint8_t period, uint8_t lock_flag);
uint16_t fast_heat_control(uint16_t angle, uint16_t power, uint8_t period, uint8_t lock_flag);

uint16_t power_read_heat(uint8_t lock_flag, uint8_t regulator_flag, uint16_t& power);
uint16_t Isignal_read_heat(uint8_t lock_flag, uint8_t regulator_flag, uint16_t& signal);
uint16_t power_angle_read_heat(uint8_t lock_flag, uint8_t regulator_flag, uint16_t& power, uint16_t& angle);
uint16_t WCsignal_read_heat(uint8_t lock_flag, uint8_t regulator_flag, uint16_t& working, uint16_t& comparison);

}  // namespace ovenmon
