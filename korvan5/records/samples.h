// The sample information tables, keyed by the sample code: navecka.dtk (dry
// samples: flask volume, mass), vozd.dtk (air samples: air and solution
// volumes, pressures and temperatures of the sampling) and shifr.dtk (the names
// of the samples, a long name on continuation lines), each with its editor.
#pragma once

#include <cstdint>

constexpr int SAMPLE_ROWS = 15;

// The editors' page, a buffer of its own. ints[f] holds integer field f.
struct sample_row {
    char code[11];
    char name[20];
    int16_t ints[8];
    float mass;
};
extern sample_row sample_page[SAMPLE_ROWS];
extern int32_t sample_first_rec;
extern int16_t sample_rows;

// Each opens its table in the front area while it runs.
void edit_navecka();
void edit_vozd();
void edit_shifr();

void reset_samples();
