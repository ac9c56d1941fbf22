// The calibration graph window: the graph of the current calibration with the
// table of its points and the fixed zero point, the hard copy, and the points
// editor, which edits the point file of the current method in place. The live
// signal monitor is the key wait.
#pragma once

#include <cstdint>

// The analysed sample the window shows as the current one: its work-table slot
// (NO_VALUE: none), its value and its concentration (NO_VALUE: none).
struct current_sample {
    int16_t slot;
    float value, conc;
};

// Expects the method and key in param, blank_value and the work table's area
// current. The point file is open in the screen's area while it is shown. The
// page of points is held in the work table's concentration and value arrays
// (slots 0-9): the caller reads the work table again afterwards. After the
// points editor the graph is drawn again with the sample's value as the work
// table held it.
void grad_graph_window(const current_sample& sample);
// The page of ten points from record window_first_rec of the point file open
// in the current area, drawn on lines 2-11.
void show_grad_points();
// The points editor; the point file is open in the current area.
void edit_grad_points();
