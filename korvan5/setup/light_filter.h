// Light-filter correction: the table of light filters of known optical density
// in korr.dtk, each measured in the light path to a correction coefficient
// (nominal / measured density), and the mean of the coefficients offered as
// k_absorb, the factor of every measured optical density.
#pragma once

// The screen, behind the service password. While it is open k_absorb is 1.0
// (the filters are measured uncorrected); on every way out it becomes the
// coefficient kept in the screen's own field or the accepted mean, and the
// method's words changed for the measurements are loaded back. The caller
// writes system.cfg.
void korr_table_edit();
// The mean of the coefficients of korr.dtk (open in the current work area)
// over the records that have one; NO_VALUE_F when none has.
float korr_average();

