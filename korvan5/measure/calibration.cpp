// Calibration and concentration.
#include "measure/calibration.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "db.h"
#include "pc.h"
#include "toolkit.h"

// Fits a calibration line to the standards in the point file, turns measured values into
// concentrations with it and draws the graph. calc_grad_coeffs copies the points into memory with
// read_samples, hands them to grad_fit, which touches no shared state, and puts the result into
// grad_a and grad_b. calc_concentration then applies those two by the method in
// param[P_CALIBRATION], refitting first while grad_recalc is not 0. grad_graph fits once, switches
// refitting off while it draws and switches it on again on every way out. Bracketing stores C as a
// function of D, the other methods D as a function of C, so the coefficients mean nothing without
// the method.
double grad_a = 0.0, grad_b = 0.0;
int16_t grad_recalc = 1;

void reset_calibration() {
    grad_a = grad_b = 0.0;
    grad_recalc = 1;
}

// ---------------------------------------------------------------------------
// Point files
// ---------------------------------------------------------------------------

bool is_grad_point(float conc, float value) {
    // The finite tests come first because +infinity would pass the comparisons. A concentration of
    // 0 is a valid point, and so is a slightly negative value such as -0.002.
    return std::isfinite(conc) && std::isfinite(value) && conc > -9.5f && value > -9.5f;
}

namespace {

// The points of the file open in the current area, in record order.
std::vector<grad_sample> read_samples() {
    // Keeps the file's own record number with each point, since skipped records make the index in
    // the vector differ from it: with record 1 unfilled, points[0] is record 2. Moves the current
    // record of the area.
    std::vector<grad_sample> points;
    int16_t field = grad_value_field();
    int32_t n = rec_count();
    for (int32_t k = 1; k <= n; k++) {
        go_to(k);
        float c = 0.0f, v = 0.0f;
        getF(GP_CONC, &c);
        getF(field, &v);
        if (is_grad_point(c, v)) points.push_back({k, c, v});
    }
    return points;
}

void box(const char* text) { message_box(text, 1, button_list); }

// Clears the coefficients so that no line of an earlier fit survives a failure, and gives false
// for the caller to return directly.
bool fail(grad_failure f) {
    box(grad_failure_text(f));
    grad_a = grad_b = 0.0;
    return false;
}

// The analysed sample's value of standard additions, asked for when the
// measurement gave none; NO_VALUE after Esc.
float ask_sample_value() {
    // Asks once and checks nothing; calc_grad_coeffs rejects an answer that is not above 0. Window
    // and colours are put back before returning, as the caller may be in the middle of its own
    // screen.
    color_note colors;
    note_colors(&colors);
    saved_window rec;
    open_box(SLOT_MENU, 9, 9, 41, 12, 43, 14, &rec);
    out_text(10, 10, "Задайте оптическую плотность  ");
    out_text(10, 11, "определяемого раствора        ");
    float v = NO_VALUE_F;
    edit_float(33, 11, &v, 5.3f, KEY_ENTER);
    restore_window(9, 9, 43, 14, &rec);
    restore_colors(&colors);
    return v;
}

}  // namespace

// ---------------------------------------------------------------------------
// The calibration line
// ---------------------------------------------------------------------------

const char* grad_failure_text(grad_failure f) {
    switch (f) {
        case GRAD_OK: return "";
        case GRAD_NONE: return msg_table[34];
        case GRAD_BAD_BRACKETING: return "Неправильно проведена градуировка!";
        case GRAD_EQUAL_VALUES: return "Деление на 0! Концентрация не определена!";
        case GRAD_SCC_ZERO: return msg_table[35];
        case GRAD_LINEARITY_ZERO: return msg_table[36];
        case GRAD_B_ZERO: return "Коэффициент b равен нулю!";
    }
    return "";
}

grad_fit_result grad_fit(int16_t method, bool zero_intercept, const std::vector<grad_sample>& points,
                         double sample_value) {
    grad_fit_result r = {GRAD_OK, 0.0, 0.0, {}};
    // Zeroes the coefficients but keeps the deviating list, so points found off the line before a
    // later failure are still reported.
    auto failed = [&r](grad_failure f) {
        r.failure = f;
        r.a = r.b = 0.0;
        return r;
    };
    auto finite = [&r]() { return std::isfinite(r.a) && std::isfinite(r.b); };

    if (method == CAL_BRACKETING) {
        const grad_sample *p1 = nullptr, *p2 = nullptr;
        for (const grad_sample& p : points) {
            // The two standards are found by record number, not by position, so an unfilled record
            // 1 or 2 fails here instead of letting another point take its place.
            if (p.record == 1) p1 = &p;
            if (p.record == 2) p2 = &p;
        }
        if (!p1 || !p2) return failed(GRAD_BAD_BRACKETING);
        if (p2->value == p1->value) return failed(GRAD_EQUAL_VALUES);
        // The line is C over D. Standards (1, 0.1) and (3, 0.5) give b = 2 / 0.4 = 5 and a = 1 -
        // 0.1 * 5 = 0.5, so a value of 0.3 reads as 0.5 + 5 * 0.3 = 2.
        r.b = (p2->conc - p1->conc) / (p2->value - p1->value);
        r.a = p1->conc - p1->value * r.b;
        return finite() ? r : failed(GRAD_EQUAL_VALUES);
    }

    bool additions = method == CAL_ADDITIONS;
    if (points.empty()) return failed(GRAD_NONE);
    // The sample of standard additions counts as one more point. As points is not empty here,
    // additions have n of at least 2 and never take the single standard branch.
    size_t n = points.size() + (additions ? 1 : 0);

    if (n == 1) {
        // A single standard: the line through it and the origin.
        const grad_sample& p = points[0];
        // A standard of concentration 0 alone gives no slope. Otherwise (2, 0.4) gives b = 0.2,
        // and a stays 0.
        if (p.conc == 0.0) return failed(GRAD_NONE);
        r.b = p.value / p.conc;
        if (!finite()) return failed(GRAD_NONE);
        return r.b == 0.0 ? failed(GRAD_B_ZERO) : r;
    }

    // Least squares with a held at 0: b is the sum of C * D over the sum of C * C. Points (1, 0.2)
    // and (2, 0.4) give 1.0 / 5 = 0.2. This branch returns before the linearity check, so it
    // reports no deviating points.
    if (zero_intercept && method == CAL_LEAST_SQUARES) {
        double scd = 0.0, scc = 0.0;
        for (const grad_sample& p : points) {
            scd += p.conc * p.value;
            scc += p.conc * p.conc;
        }
        if (scc == 0.0) return failed(GRAD_SCC_ZERO);
        r.b = scd / scc;
        if (!finite()) return failed(GRAD_NONE);
        return r.b == 0.0 ? failed(GRAD_B_ZERO) : r;
    }

    // Two passes: the means first, then the sums about them, so that a large
    // common offset does not cancel the spread away. The sample of standard
    // additions is the point (0, sample_value).
    double sc = 0.0, sd = 0.0;
    for (const grad_sample& p : points) {
        sc += p.conc;
        sd += p.value;
    }
    // The sample's concentration is 0, so it adds to the sum of values only; n already counts it.
    if (additions) sd += sample_value;
    double mc = sc / (double)n, md = sd / (double)n;
    double sxy = 0.0, sxx = 0.0, ec = 0.0, ed = 0.0;
    for (const grad_sample& p : points) {
        double dc = p.conc - mc, dd = p.value - md;
        sxy += dc * dd;
        sxx += dc * dc;
        ec += dc;
        ed += dd;
    }
    if (additions) {
        // The sample's deviation in concentration is 0 - mc, hence the signs here and in the two
        // sums that follow.
        sxy += -mc * (sample_value - md);
        sxx += mc * mc;
        ec += -mc;
        ed += sample_value - md;
    }
    // The sums of the deviations are zero but for rounding; what rounding
    // left of them is taken off.
    sxx -= ec * ec / (double)n;
    sxy -= ec * ed / (double)n;
    // No spread in concentration means no slope, as when two standards share one concentration.
    // Written as a negation so that NaN fails too.
    if (!(sxx > 0.0)) return failed(GRAD_SCC_ZERO);
    // The line passes through the means. Additions of 1 and 2 with values 0.3 and 0.4 and a sample
    // of 0.2 give mc = 1, md = 0.3, sxy = 0.2 and sxx = 2, so b = 0.1 and a = 0.2.
    r.b = sxy / sxx;
    r.a = md - r.b * mc;
    if (!finite()) return failed(GRAD_NONE);

    // Linearity: a point 30 % or more off the line is reported; the line stands.
    for (const grad_sample& p : points) {
        double d = p.value - r.a - r.b * p.conc;
        double f = r.b * p.conc + r.a;
        // The deviation is taken relative to the line's value, so a line that is 0 at a standard
        // cannot be checked. With 0.50 on the line and 0.66 measured, 0.16 / 0.50 = 0.32 is
        // reported.
        if (f == 0.0) return failed(GRAD_LINEARITY_ZERO);
        if (std::fabs(d / f) >= 0.3) r.deviating.push_back(p.record);
    }
    if (additions) {
        // At concentration 0 the line's value is a itself, so a takes the place of f for the
        // sample.
        double d = sample_value - r.a;
        if (r.a == 0.0) return failed(GRAD_LINEARITY_ZERO);
        if (std::fabs(d / r.a) >= 0.3) r.deviating.push_back(GRAD_SAMPLE_RECORD);
    }
    // A flat line fits but cannot be inverted: calc_concentration would divide by b.
    return r.b == 0.0 ? failed(GRAD_B_ZERO) : r;
}

bool calc_grad_coeffs(float sample, float* used) {
    if (used) *used = sample;
    char name[32];
    current_grad_file(name, sizeof name);
    if (!file_exists(name)) return fail(GRAD_NONE);
    std::vector<grad_sample> points;
    {
        // The scope ends once the points are in memory, before any question or box comes up.
        table_scope t(name);
        points = read_samples();
    }

    int16_t method = param[P_CALIBRATION];
    // Bracketing skips the test for an empty list because grad_fit gives it a message of its own
    // for missing standards.
    if (method != CAL_BRACKETING) {
        if (points.empty()) return fail(GRAD_NONE);
        if (method == CAL_ADDITIONS && !(sample > 0.0f)) {
            sample = ask_sample_value();
            if (!(sample > 0.0f)) return false;
            if (used) *used = sample;
        }
    }

    grad_fit_result r = grad_fit(method, through_zero != 0, points, method == CAL_ADDITIONS ? sample : 0.0);
    // Deviations are shown before the failure is looked at, as both can come from one fit. They do
    // not stop the line from being used.
    for (int32_t k : r.deviating) {
        char text[80];
        if (k == GRAD_SAMPLE_RECORD)
            snprintf(text, sizeof text, "Превышение предельного отклонения по анализируемому раствору!");
        else
            snprintf(text, sizeof text, "Превышение предельного отклонения по %d раствору!", (int)k);
        box(text);
    }
    if (r.failure != GRAD_OK) return fail(r.failure);
    grad_a = r.a;
    grad_b = r.b;
    return true;
}

float calc_concentration(float value, float* used) {
    if (used) *used = value;
    // With grad_recalc on, every call reads the point file again, so edited points take effect at
    // once. For additions the value passed in is also the sample's point in the fit.
    if (grad_recalc && !calc_grad_coeffs(value, used)) return NO_VALUE_F;
    int16_t method = param[P_CALIBRATION];
    double c;
    if (method == CAL_BRACKETING) {
        // Bracketing needs no division, so a slope of 0 is allowed here, and k_conc is not
        // applied.
        c = grad_a + grad_b * value;
    } else {
        // Reached with grad_b at 0 when refitting is off and the coefficients are still in their
        // cleared state.
        if (grad_b == 0.0) {
            box(grad_failure_text(GRAD_B_ZERO));
            return NO_VALUE_F;
        }
        // Additions give the distance from the origin to where the line meets D = 0: a = 0.2 and b
        // = 0.1 make 2. Least squares inverts D = a + b * C and scales: value 0.5, a = 0.1, b =
        // 0.2 and k_conc = 2.5 make 2 * 2.5 = 5.
        if (method == CAL_ADDITIONS)
            c = grad_a / grad_b;
        else
            c = (value - grad_a) / grad_b * k_conc;
    }
    // A concentration beyond what the tables hold is no result.
    if (!(std::fabs(c) <= FLT_MAX)) {
        box(grad_failure_text(GRAD_EQUAL_VALUES));
        return NO_VALUE_F;
    }
    return (float)c;
}

// ---------------------------------------------------------------------------
// Results below the detection limit
// ---------------------------------------------------------------------------

bool below_limit_due(below_limit_rule rule, float c) {
    // The comparisons are made in double, as the stored floats always were.
    double v = c;
    // Zero and negative results count as below the limit, 0.0001 does not; NaN is turned away here
    // as well. The rules that follow only separate real negative results from empty ones: -9.7 is
    // empty for BELOW_MAIN_SCREEN but a result for BELOW_AVERAGE_ROW and BELOW_RECALC.
    if (!(v < 0.00005)) return false;
    switch (rule) {
        case BELOW_ROW_MEASURE: return c != NO_VALUE_F;
        case BELOW_MAIN_SCREEN: return v > -9.5;
        case BELOW_AVERAGE_ROW: return v > -9.9;
        case BELOW_RECALC: return c != -10.0f;
    }
    return false;
}

float below_limit_store(below_limit_rule rule, float c) {
    if (!below_limit_due(rule, c)) return c;
    // Runs the whole calculation for the limit, so it may refit the line and show a box of its
    // own.
    float limit = calc_concentration(0.02f);
    // Without a limit the result is kept as it was computed.
    if (limit < -9.5f) return c;
    return limit - BELOW_LIMIT_OFFSET;
}

// ---------------------------------------------------------------------------
// The calibration graph
// ---------------------------------------------------------------------------

namespace {

// The plot area: concentration 0..c_max over columns 7..37 (cell centres),
// value 0..d_max over rows 17..7.
struct graph_scale_t {
    // Both must be above 0, because x_of and y_of divide by them; grad_graph sees to that before
    // it draws.
    double c_max, d_max;
    // Columns count from 1, so the centre of column 7 is 6.5 character widths from the left. With
    // char_w = 8 the plot runs from 52 to 292, and half of c_max falls on 52 + 120 = 172.
    double x_left() const { return char_w * 6.5; }
    double x_right() const { return char_w * 36.5; }
    double y_bottom() const { return char_h * 16.5; }
    double y_top() const { return char_h * 6.5; }
    double x_of(double c) const { return x_left() + char_w * 30.0 * c / c_max; }
    // Screen rows grow downwards, so a larger value gives a smaller y.
    double y_of(double d) const { return y_bottom() - char_h * 10.0 * d / d_max; }
    static int pixel(double v, double lo, double hi) { return round_long((float)(v < lo ? lo : v > hi ? hi : v)); }
    // A position on the plot; outside it, on its edge.
    int px(double c) const { return pixel(x_of(c), x_left(), x_right()); }
    int py(double d) const { return pixel(y_of(d), y_top(), y_bottom()); }
};

void dotted(int x1, int y1, int x2, int y2) {
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    line(x1, y1, x2, y2);
    // Back to solid, as the axes and the calibration line are drawn with the style left here.
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
}

void draw_equation(int16_t method) {
    char text[64];
    // Bracketing holds C = a + b * D, so it is printed solved for D. A negative a is printed as a
    // plus with its sign turned, which avoids "C--".
    if (method == CAL_BRACKETING) {
        if (grad_a < 0.0)
            snprintf(text, sizeof text, " D=(C+%6.4f)/%6.4f ", -grad_a, grad_b);
        else
            snprintf(text, sizeof text, " D=(C-%6.4f)/%6.4f ", grad_a, grad_b);
    } else if (method == CAL_LEAST_SQUARES && through_zero) {
        snprintf(text, sizeof text, "D=%6.4f*C", grad_b);
    } else {
        snprintf(text, sizeof text, " D=%6.4f+%6.4f*C ", grad_a, grad_b);
    }
    int n = (int)strlen(text);
    set_color(24);
    out_text(15, 5, text);
    set_color(14);
    rect_box(15, 5, 15 + n - 1, 5);
}

// The value axis's unit: optical density (with "с" for the area) or emission.
const char* value_unit() {
    if (param[P_METHOD] != 0) return "уровень эмиссии";
    return param[P_PROCESSING] == 1 ? "Бс" : "Б";
}

// Grid, labels and axes; shift is the sample's concentration of standard
// additions (0 otherwise).
void draw_axes(const graph_scale_t& g, bool additions, double shift) {
    set_color(2);
    int top = cell_cy(7), bottom = cell_cy(17);
    if (additions) {
        // The axis starts at minus the sample's concentration, and its labels are distances from
        // the true zero. With shift = 2 and c_max = 5 the labels run 2, 1, 0, 1, 2, 3.
        for (int k = 0; k <= 30; k += 6) {
            out_float(4 + k, 18, (float)std::fabs(k * g.c_max / 30.0 - shift), 5.3f);
            dotted(cell_cx(7 + k), top, cell_cx(7 + k), bottom);
        }
        for (int i = 1; i <= 5; i++) {
            int row = 17 - 2 * i;
            out_float(2, row, (float)(g.d_max * 0.2 * i), 4.2f);
            dotted(cell_cx(7), cell_cy(row), cell_cx(37), cell_cy(row));
        }
        // The value axis stands at the true zero concentration, which is inside the plot here and
        // not at its left edge.
        int x = g.px(shift);
        line(x, bottom, x, cell_cy(6));
        int col = x / char_w + 1;
        out_text(col, 6, "\x1E");
        out_text(col + 2, 6, value_unit());
    } else {
        // Labels go from c_max at the right down to a fifth of it; the zero at the corner comes
        // from the value labels below.
        for (int i = 0; i < 5; i++) {
            out_float(34 - 6 * i, 18, (float)(g.c_max * (1.0 - 0.2 * i)), 5.3f);
            int col = 37 - 6 * i;
            dotted(cell_cx(col), top, cell_cx(col), bottom);
        }
        for (int i = 0; i <= 5; i++) {
            int row = 7 + 2 * i;
            out_float(2, row, (float)(g.d_max * (1.0 - 0.2 * i)), 4.2f);
            // No dotted line on row 17, where the solid concentration axis goes.
            if (row <= 15) dotted(cell_cx(7), cell_cy(row), cell_cx(37), cell_cy(row));
        }
        out_text(9, 6, value_unit());
        out_text(7, 6, "\x1E");
        line_single(7, 6, 7, 17);
    }
    line_single(7, 17, 38, 17);
    out_text(38, 17, "\x10");
    out_text(34, 16, label_of(units_labels, 2, param[P_UNITS]));
}

// The calibration line, one pixel row at a time from the bottom (bracketing:
// from the first point to the second).
void draw_line(const graph_scale_t& g, int16_t method, double shift, const std::vector<grad_sample>& points) {
    set_color(24);
    bool lsq = method == CAL_LEAST_SQUARES;
    // The value one pixel row stands for: d_max is spread over ten character rows of char_h
    // pixels.
    double step = g.d_max / (10.0 * char_h);
    double d0 = 0.0, d1 = g.d_max;
    if (method == CAL_BRACKETING) {
        for (const grad_sample& p : points) {
            if (p.record == 1) d0 = p.value;
            if (p.record == 2) d1 = p.value;
        }
    }
    // The second standard may have the lower value, so the walk can go downwards.
    double dir = d1 >= d0 ? 1.0 : -1.0;
    long steps = (long)std::ceil(std::fabs(d1 - d0) / step);
    auto conc_at = [&](double d) {
        if (method == CAL_BRACKETING) return grad_a + grad_b * d;
        return (d - grad_a) / grad_b * (lsq ? (double)k_conc : 1.0);
    };
    bool have_prev = false;
    int x_prev = 0, y_prev = 0;
    for (long i = 0; i <= steps; i++) {
        // The last step takes d1 itself, so rounding in the step cannot stop the line short of its
        // end.
        double d = i == steps ? d1 : d0 + dir * step * (double)i;
        double x = g.x_of(conc_at(d) + shift);
        if (x > g.x_right()) break;
        double y = g.y_of(d);
        bool inside = x >= g.x_left() && y >= g.y_top() - 0.5 && y <= g.y_bottom() + 0.5;
        if (inside) {
            int xi = g.px(conc_at(d) + shift), yi = g.py(d);
            // Only neighbouring positions inside the plot are joined, so no stroke crosses the
            // part where the line was outside.
            if (have_prev) line(x_prev, y_prev, xi, yi);
            x_prev = xi, y_prev = yi;
        }
        have_prev = inside;
        // With a k_conc other than 1 the line without that factor is added as dots on every second
        // pixel row.
        if (lsq && k_conc != 1.0f && i % 2 == 0) {
            double xu = g.x_of((d - grad_a) / grad_b);
            if (inside && xu >= g.x_left() && xu <= g.x_right())
                putpixel(g.px((d - grad_a) / grad_b), g.py(d), color_table.g[4]);
        }
    }
}

}  // namespace

int16_t grad_graph(float value, float conc) {
    // Every return goes through here, so later concentrations fit the line from the file again.
    auto done = [](int16_t result) {
        grad_recalc = 1;
        return result;
    };
    // Additions ask here for a sample value that is not above 0; the answer is
    // the sample's value on this graph.
    if (!calc_grad_coeffs(value, &value)) return done(KEY_ESC);

    char name[32];
    current_grad_file(name, sizeof name);
    select_area(AREA_SCREEN);
    if (!file_exists(name)) {
        box(msg_table[34]);
        select_area(AREA_WORK_TABLE);
        return done(KEY_ESC);
    }
    open_db(name);
    std::vector<grad_sample> points = read_samples();
    auto close = [&](int16_t result) {
        close_db();
        select_area(AREA_WORK_TABLE);
        return done(result);
    };
    if (points.empty()) {
        box(msg_table[34]);
        return close(KEY_ESC);
    }
    // From here calc_concentration uses the line just fitted. Otherwise it would read the point
    // file again while it is open here.
    grad_recalc = 0;
    int16_t method = param[P_CALIBRATION];
    bool additions = method == CAL_ADDITIONS;
    double shift = 0.0;
    if (additions) {
        float c = calc_concentration(value);
        if (c < -9.5f) return close(KEY_ESC);
        shift = c;
    }

    mouse_hide_ptr();
    draw_equation(method);

    graph_scale_t g = {points[0].conc, points[0].value};
    for (const grad_sample& p : points) {
        if (p.conc > g.c_max) g.c_max = p.conc;
        if (p.value > g.d_max) g.d_max = p.value;
    }
    if (!additions && conc > g.c_max) g.c_max = conc;
    if (method == CAL_LEAST_SQUARES && k_conc > 0.0f) {
        double top = (grad_b * g.c_max + grad_a) / k_conc;
        if (top > g.d_max) g.d_max = top;
    }
    // Everything is drawn shift to the right, so the axis grows by as much: a highest addition of
    // 3 and a sample of 2 need 5.
    if (additions) g.c_max += shift;
    // A scale that is not above 0 has nothing to span: the unit stands in.
    if (!(g.c_max > 0.0) || !std::isfinite(g.c_max)) g.c_max = 1.0;
    if (!(g.d_max > 0.0) || !std::isfinite(g.d_max)) g.d_max = 1.0;

    draw_axes(g, additions, shift);
    draw_line(g, method, shift, points);

    for (const grad_sample& p : points) circle(g.px(p.conc + shift), g.py(p.value), 3);
    double sample_conc = additions ? shift : (double)conc;
    // A missing concentration is negative and gets no marker. A position beyond the scales is
    // drawn on the edge of the plot.
    if (sample_conc > 0.0) {
        set_color(14);
        int x = g.px(sample_conc), y = g.py(value);
        circle(x, y, 1);
        circle(x, y, 2);
        rectangle(x - 4, y - 4, x + 4, y + 4);
    }
    mouse_show_ptr();
    return close(0);
}
