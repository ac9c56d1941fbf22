// The sample information tables, keyed by the sample code (field 1, A10):
// navecka.dtk for dry samples, vozd.dtk for air samples and shifr.dtk for the
// samples' names. The used mark, the last field of the first two, marks the
// codes of the last protocol built.
#pragma once

#include <cstdint>

// Field 1 of every sample table.
constexpr int16_t SAMPLE_CODE = 1;  // A10

constexpr const char* NAVECKA_FILE = "navecka.dtk";
constexpr const char* NAVECKA_LAYOUT = "A10 N F N";
enum navecka_field : int16_t {
    NAVECKA_CODE = SAMPLE_CODE,  // A10 sample code
    NAVECKA_VOLUME = 2,  // N   flask volume, ml
    NAVECKA_MASS = 3,    // F   mass, g
    NAVECKA_MARK = 4,    // N   used mark
    NAVECKA_FIELDS = 4,
};

constexpr const char* VOZD_FILE = "vozd.dtk";
constexpr const char* VOZD_LAYOUT = "A10 7N";
enum vozd_field : int16_t {
    VOZD_CODE = SAMPLE_CODE,   // A10 sample code
    VOZD_AIR_VOLUME = 2,       // N   air volume, l
    VOZD_SOLUTION_VOLUME = 3,  // N   solution volume, ml
    VOZD_PRESSURE_START = 4,   // N   pressure at the start, mm Hg
    VOZD_TEMP_START = 5,       // N   temperature at the start, °C
    VOZD_PRESSURE_END = 6,     // N   pressure at the end
    VOZD_TEMP_END = 7,         // N   temperature at the end
    VOZD_MARK = 8,             // N   used mark
    VOZD_FIELDS = 8,
};

constexpr const char* SHIFR_FILE = "shifr.dtk";
constexpr const char* SHIFR_LAYOUT = "A10 A19";
enum shifr_field : int16_t {
    SHIFR_CODE = SAMPLE_CODE,  // A10 sample code, blank on a line that continues the name above
    SHIFR_NAME = 2,  // A19 one line of the sample's name
    SHIFR_FIELDS = 2,
};

// The code of the current record of a sample table: ten characters (a blank
// field reads as blanks) and a NUL.
void read_sample_code(char code[11]);
