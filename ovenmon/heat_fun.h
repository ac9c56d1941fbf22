// HEAT-FUN: the furnace calibration table and the heating runs of one step (F5)
// and of the whole program (F6).
#pragma once

#include <cstdint>

namespace ovenmon {

constexpr int ATOMIZ_ROWS = 100;

// Row i of ATOMIZ.DAT is entry i of the four; entries the file does not fill are 0.
extern uint16_t power_table[ATOMIZ_ROWS];
extern uint16_t angle_table[ATOMIZ_ROWS];
extern uint16_t temperature_table[ATOMIZ_ROWS];
extern uint16_t period_table[ATOMIZ_ROWS];
// Complete rows read from ATOMIZ.DAT. Without one the tables hold nothing to heat
// by (every value 0 would be the strongest firing): F5 and F6 are refused.
extern int atomiz_rows;

int read_atomiz();
uint16_t parameter_select(uint16_t temperature, uint16_t& power, uint16_t& angle, uint16_t& period);
uint16_t step_valve_word(uint16_t gas);  // gas-flow code and the heating bit

uint16_t run_row(uint16_t start, uint16_t temperature, uint16_t type, uint16_t time, uint16_t gas);
uint16_t run_table(const uint16_t* temps, const uint16_t* times, const uint16_t* gases, const uint16_t* types);
uint16_t fast_heat(uint16_t time, uint16_t temperature);
uint16_t slow_heat(uint16_t time, uint16_t start, uint16_t stop);

}  // namespace ovenmon
