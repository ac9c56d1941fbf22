// DISPLAY: the program table, the parameter box and the signal box.
#pragma once

#include <cstdint>

namespace ovenmon {

void tp_table_display();
void tp_display(const uint16_t* temps, const uint16_t* types, const uint16_t* times, const uint16_t* gases,
                const uint16_t* marks);
void param_table_display();
void param_display(uint16_t time, uint16_t temperature, uint16_t power, uint16_t angle, uint16_t period);
void signal_table_display();
void signal_display(uint16_t working, uint16_t comparison, int seconds);
void power_display(uint16_t power);

// The letter of a step kind: Б for hold (0), П for ramp (1).
char kind_letter(uint16_t type);

}  // namespace ovenmon
