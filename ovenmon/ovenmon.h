// OVENMON, the furnace heating monitor: the screen's attributes, the program
// table and the editor loop.
#pragma once

#include <cstdint>

namespace ovenmon {

// Text attributes.
extern uint8_t bg_color, window_color, border_color, shadow_color, select_color;
extern uint8_t e_window_color, e_border_color, e_shadow_color;  // error box
extern uint8_t h_window_color, h_border_color, h_shadow_color;  // message boxes
extern uint8_t bar_color;
extern uint16_t message_wait;  // ms a message stays

constexpr int TP_ROWS = 10;

// Start values of the temperature program: all zero, but a ramp in row 1 and the
// registration mark in row 5.
void tp_start_values(uint16_t* temps, uint16_t* types, uint16_t* times, uint16_t* gases, uint16_t* marks);

// The editor loop on the program table until Esc; F5 and F6 run the program.
void edit_program(uint16_t* temps, uint16_t* types, uint16_t* times, uint16_t* gases, uint16_t* marks);

}  // namespace ovenmon
