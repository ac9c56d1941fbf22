// The tuning menu: the settings of the instrument and the calculation that an
// analyst changes rarely (the two correction tables, the heating power
// coefficient, the program settings, the result interval, zero compensation,
// the calibration line, the logarithm method, the background corrector).
#pragma once

#include "core/table_page.h"

// The menu until Esc; the caller saves the method's words and system.cfg.
// Returns what the caller is to draw again of the main screen.
screen_change nastr_menu();
