// Stand-ins for the OVENMON routines that the furnace runs of heat_fun call and
// the target never reaches; reaching one ends the run.
#include <cstdint>
#include <cstdlib>

#include "display.h"
#include "edit_fun.h"
#include "ovenmon.h"

namespace ovenmon {

uint16_t message_wait = 1000;

void param_display(uint16_t, uint16_t, uint16_t, uint16_t, uint16_t) { std::abort(); }
void signal_display(uint16_t, uint16_t, int) { std::abort(); }
void power_display(uint16_t) { std::abort(); }
void error_handler(uint16_t) { std::abort(); }
int error_message(const char*, const char*) { std::abort(); }

}  // namespace ovenmon
