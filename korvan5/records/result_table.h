// The results table printout: the work table as a boxed text report, with the
// measurement conditions, the spectral block and the furnace's temperature
// program on request, to the printer, a file or the screen preview.
#pragma once

// Prints tabl.dtk, open in the current work area; the temperature program is
// read from atomizat.dtk, which the caller keeps open in the scratch area.
void print_result_table();
