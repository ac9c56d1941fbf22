// The per-key records of a method: param.dtk (its settings) and uslov.dtk
// (its element's spectral conditions), one record a key in field 1: an
// element index 0..69 or the file number of a saved method. Their layouts
// are the set store's, which saves them with a method.
#pragma once

#include <cstdint>

#include "db.h"

constexpr const char* PARAM_FILE = "param.dtk";
constexpr const char* USLOV_FILE = "uslov.dtk";

// param.dtk: the key and fourteen words of param (core/settings.h), then k_conc.
enum param_field : int16_t {
    PARAM_KEY = 1,           // N
    PARAM_METHOD = 2,        // N param[P_METHOD]
    PARAM_QUANTITY = 3,      // N param[P_QUANTITY]
    PARAM_PROCESSING = 4,    // N param[P_PROCESSING]
    PARAM_CALIBRATION = 5,   // N param[P_CALIBRATION]
    PARAM_UNITS = 6,         // N param[P_UNITS]
    PARAM_DELAY = 7,         // N param[P_DELAY]
    PARAM_TIME = 8,          // N param[P_TIME]
    PARAM_SMOOTHING = 9,     // N param[P_SMOOTHING]
    PARAM_MEDIAN = 10,       // N param[P_MEDIAN]
    PARAM_ATOMIZER = 11,     // N param[P_ATOMIZER]
    PARAM_GRAPH = 12,        // N param[P_GRAPH]
    PARAM_DOSING = 13,       // N param[P_DOSING]
    PARAM_ELEMENT = 14,      // N param[P_ELEMENT]
    PARAM_RANGE = 15,        // N param[P_RANGE]
    PARAM_K_CONC = 16,       // F k_conc
    PARAM_FIELDS = 16,
};
// A table from before k_conc holds the fields up to PARAM_RANGE only.
constexpr int16_t PARAM_OLD_FIELDS = PARAM_RANGE;

// The words of fields PARAM_METHOD..PARAM_RANGE, in field order, and k_conc.
struct param_row {
    int16_t word[PARAM_RANGE - PARAM_KEY];
    float k_conc;
};
param_row param_read(const db_record& rec);
void param_put(db_record& rec, const param_row& row);

// uslov.dtk: the key and the ten spectral-block conditions.
enum uslov_field : int16_t {
    USLOV_KEY = 1,            // N
    USLOV_ILLUMINATION = 2,   // N
    USLOV_BACKGROUND = 3,     // N
    USLOV_GRATING = 4,        // N
    USLOV_WAVELENGTH = 5,     // F
    USLOV_DRUM = 6,           // F
    USLOV_LAMP_TYPE = 7,      // N
    USLOV_LAMP_CURRENT = 8,   // N
    USLOV_SIGNAL = 9,         // N
    USLOV_SENSITIVITY = 10,   // N
    USLOV_TIME_CONSTANT = 11, // N
    USLOV_FIELDS = 11,
};

// The ten spectral-block conditions of an element, in record order.
struct uslov_record {
    int16_t illumination;  // 0 single beam, 1 double beam
    int16_t background;    // background compensation 0 no, 1 yes
    int16_t grating;       // diffraction grating 1, 2
    float wavelength;      // nm
    float drum;            // drum reading, nm
    int16_t lamp_type;     // 0..2
    int16_t lamp_current;  // mA
    int16_t signal;        // 1..6
    int16_t sensitivity;   // 0..4
    int16_t time_constant; // 0..4
    bool operator==(const uslov_record&) const = default;
};
uslov_record uslov_read(const db_record& rec);
void uslov_put(db_record& rec, const uslov_record& row);
