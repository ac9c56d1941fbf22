// The calibration point files.
#include "core/tables/points.h"

#include <cstdio>

#include "core/settings.h"
#include "db.h"
#include "setstore.h"
#include "toolkit.h"

// Names, opens, reads and writes the calibration point files. The name joins key and method, so
// key 12 with method 1 gives "12dob.dtk"; a method outside 0 to 2 falls back to the first suffix.
// The current file follows param, and open_grad_file must have opened it before points are read or
// put.
void grad_file_name(int32_t key, int16_t method, char* name, size_t size) {
    static const char* const suffix[3] = {"mnk.dtk", "dob.dtk", "oxv.dtk"};
    int m = method >= 0 && method <= 2 ? method : 0;
    snprintf(name, size, "%d%s", (int)key, suffix[m]);
}

void current_grad_file(char* name, size_t size) { grad_file_name(param[P_ELEMENT], param[P_CALIBRATION], name, size); }

void open_grad_file() {
    char name[32];
    current_grad_file(name, sizeof name);
    if (!file_exists(name)) {
        char codes[GP_FIELDS][5];
        const char* ptrs[GP_FIELDS];
        create_db(name, layout_codes(POINTS_LAYOUT, codes, ptrs, GP_FIELDS), ptrs);
    }
    open_db(name);
}

int16_t grad_value_field() {
    // The mean of multiple recordings has no field of its own; it is a mean.
    int16_t q = param[P_PROCESSING];
    // Processing 1 gives field 3, the area; 3 gives field 4, the mean.
    return (int16_t)(GP_PEAK + (q >= 0 && q <= 2 ? q : 2));
}

grad_point read_grad_point() {
    grad_point p = {0.0f, 0.0f, 0.0f, 0.0f};
    getF(GP_CONC, &p.conc);
    getF(GP_PEAK, &p.peak);
    getF(GP_AREA, &p.area);
    getF(GP_MEAN, &p.mean);
    return p;
}

// Putting point 4 into a file of two records first appends blank records 3 and 4, then fills 4;
// record 3 stays blank until its own point is put. The number must be at least 1.
void put_grad_point(int32_t number, const grad_point& p) {
    while (rec_count() < number) append_blank();
    go_to(number);
    putF(GP_CONC, p.conc);
    putF(GP_PEAK, p.peak);
    putF(GP_AREA, p.area);
    putF(GP_MEAN, p.mean);
}
