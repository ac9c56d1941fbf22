// The tuning menu: the settings of the instrument and the calculation that an
// analyst changes rarely (the two correction tables, the heating power
// coefficient, the program settings, the result interval, zero compensation,
// the calibration line, the logarithm method, the background corrector).
#pragma once

// The menu until Esc; the caller saves the method's words and system.cfg.
void nastr_menu();
