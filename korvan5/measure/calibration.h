// Calibration and concentration: the calibration line through the points of
// the point files (core/tables/points.h) with its linearity check, the
// concentration of a measured value, the encoding of results below the
// detection limit and the calibration graph.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "core/tables/points.h"

// param[P_CALIBRATION].
enum calibration_method : int16_t {
    CAL_LEAST_SQUARES = 0,  // over the standards, "mnk"
    CAL_ADDITIONS = 1,      // standard additions, "dob"
    CAL_BRACKETING = 2,     // between two standards, "oxv"
};

// The calibration line of the last computation: D = a + b x C (least squares,
// additions), C = a + b x D (bracketing).
extern double grad_a, grad_b;
// 1: every concentration computes the line from the point file first.
extern int16_t grad_recalc;

// Whether a record is a point of the line: an unfilled or half-typed record
// (a value at or below -9.5) is not.
bool is_grad_point(float conc, float value);

// A point of the line: its record number, concentration and value.
struct grad_sample {
    int32_t record;
    double conc, value;
};
// What stops a calibration; each has its box.
enum grad_failure {
    GRAD_OK,
    GRAD_NONE,            // "Не проведена градуировка!"
    GRAD_BAD_BRACKETING,  // "Неправильно проведена градуировка!"
    GRAD_EQUAL_VALUES,    // "Деление на 0! Концентрация не определена!"
    GRAD_SCC_ZERO,        // "Сумма квадратов концентраций равна нулю!"
    GRAD_LINEARITY_ZERO,  // "Деление на ноль при контроле линейности!"
    GRAD_B_ZERO,          // "Коэффициент b равен нулю!"
};
// The record number the linearity check gives for the analysed sample of
// standard additions.
constexpr int32_t GRAD_SAMPLE_RECORD = 0;
struct grad_fit_result {
    grad_failure failure;
    double a, b;
    // Records 30 % or more off the line, in check order (GRAD_SAMPLE_RECORD:
    // the analysed sample); the line stands all the same.
    std::vector<int32_t> deviating;
};
// The line through the points of a method. Additions take the analysed
// sample's value (above 0) as the point (0, sample_value); bracketing takes
// records 1 and 2. Never gives a coefficient that is not finite.
grad_fit_result grad_fit(int16_t method, bool zero_intercept, const std::vector<grad_sample>& points,
                         double sample_value);
// The text of a failure's box.
const char* grad_failure_text(grad_failure f);

// The line of the current method from its point file into grad_a and grad_b;
// false after the failure's box (both coefficients 0 then). Standard additions
// take sample as the analysed sample's value and ask for it when it is not
// above 0; *used, when given, gets the value the line was computed with.
bool calc_grad_coeffs(float sample = NO_VALUE_F, float* used = nullptr);
// The concentration of a measured value by the current method, NO_VALUE_F
// when there is none (after its box); never encoded below the limit. The line
// is computed first unless grad_recalc is off; *used as calc_grad_coeffs.
float calc_concentration(float value, float* used = nullptr);
// Draws the calibration graph into the open window with the current sample at
// (conc, value) (NO_VALUE: none): 0, or the Esc key word when there is nothing
// to draw (after its box).
int16_t grad_graph(float value, float conc);

// Who stores a concentration, each with its own test of what counts as a real
// result below the limit.
enum below_limit_rule {
    BELOW_ROW_MEASURE,  // row measurement of an analysed sample
    BELOW_MAIN_SCREEN,  // the main screen (statistics of a row)
    BELOW_AVERAGE_ROW,  // average rows of the standard deviation screen
    BELOW_RECALC,       // recalculation of results
};
// Whether the caller stores the concentration c as a result below the limit.
bool below_limit_due(below_limit_rule rule, float c);
// The concentration the caller stores for c: c itself, or, below the limit,
// the concentration at an optical density of 0.02 less BELOW_LIMIT_OFFSET
// (NO_VALUE when that cannot be computed).
float below_limit_store(below_limit_rule rule, float c);

// The calibration state as a new program has it (tests).
void reset_calibration();
