// The calibration point files of a key (element index or file number) and
// method: "<key>mnk.dtk", "<key>dob.dtk", "<key>oxv.dtk"; record k holds
// calibration standard k.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* POINTS_LAYOUT = "4F";

enum grad_point_field : int16_t {
    GP_CONC = 1,  // F the standard's concentration
    GP_PEAK = 2,  // F its peak less the blank
    GP_AREA = 3,  // F its area less the blank
    GP_MEAN = 4,  // F its mean less the blank
    GP_FIELDS = 4,
};

// One record of a point file: peak, area and mean are the standard's means
// less the blank. A record appended blank reads as zeros.
struct grad_point {
    float conc, peak, area, mean;
};

void grad_file_name(int32_t key, int16_t method, char* name, size_t size);
// The point file of the current key and method.
void current_grad_file(char* name, size_t size);
// Opens the current point file in the current area, creating it (four float
// fields) when there is none.
void open_grad_file();
// The field of the current quantity: peak, area or mean.
int16_t grad_value_field();
// The current record of the point file open in the current area.
grad_point read_grad_point();
// Writes record `number` (from 1) of the point file open in the current area,
// appending blank records until the file holds that many.
void put_grad_point(int32_t number, const grad_point& p);
