// The light filters' table korr.dtk: one record a filter of the correction by
// light filter, in the order the analyst put them.
#pragma once

#include <cstdint>

constexpr const char* KORR_FILE = "korr.dtk";
constexpr const char* KORR_LAYOUT = "2F";

enum korr_field : int16_t {
    KORR_DENSITY = 1,  // F the filter's nominal optical density (NO_VALUE: not given)
    KORR_COEF = 2,     // F its correction coefficient (NO_VALUE: not measured)
    KORR_FIELDS = 2,
};
