// Calibration: the line of each method against closed forms, the linearity
// check, concentrations through the point files with their boxes, the
// soundness of the fit far from the origin, and results below the limit.
#include <unistd.h>

#include <cmath>
#include <functional>

#include "e2e.h"
#include "fixture.h"
#include "measure/calibration.h"

namespace {

// A record of a point file: concentration and peak; area and mean 0.
grad_point pk(float c, float peak) { return {c, peak, 0.0f, 0.0f}; }

// The tests share one setup: a text-mode machine inside its data directory, key 5, and the peak as
// the measured quantity. points() sets the method and writes the matching point file, so it comes
// before any calculation that reads that file. boxes() then runs the calculation and collects the
// messages it put on the screen.
class CalibrationTest : public K5Test {
protected:
    void SetUp() override {
        K5Test::SetUp();
        start(false);
        // Entering the data directory makes relative names such as "5mnk.dtk" resolve there, both
        // for the program and for the unlink calls in these tests.
        data_dir();
        mouse_flag = 0;
        param[P_ELEMENT] = 5;
        // With 0 the peak field of a point is the signal; the concentration test switches to 1 at
        // its end to have the area field used instead.
        param[P_PROCESSING] = 0;
    }

    // The point file of the current key and method holds exactly these records.
    void points(int16_t method, const std::vector<grad_point>& pts) {
        // The method has to be set before the file name is asked for, because the name depends on
        // it as well as on the key.
        param[P_CALIBRATION] = method;
        char name[32];
        current_grad_file(name, sizeof name);
        // Points are written by record number, so a longer file left by an earlier table row would
        // keep its tail: three points followed by one would still leave records 2 and 3.
        unlink(name);
        // Area 2 is only borrowed for the writing. The caller's area is selected again at the end,
        // after the point file is closed while its own area is still current.
        int16_t caller = current_area();
        select_area(2);
        open_grad_file();
        // Record numbers start at 1, so pts[0] becomes record 1, the one bracketing takes as its
        // first standard.
        for (size_t i = 0; i < pts.size(); i++) put_grad_point((int32_t)i + 1, pts[i]);
        close_db();
        select_area(caller);
    }

    // Runs fn under a key script that dumps the screen at each box and
    // answers it with Enter; `first` goes before (answers to an edit). The
    // texts of the boxes, in order.
    std::vector<std::string> boxes(const std::function<void()>& fn, const std::string& first = "") {
        // `first` must consume the keys of any edit that comes before the boxes; otherwise the
        // first dump would catch the edit and its Enter would answer it.
        std::string script = first;
        for (int i = 1; i <= 8; i++) {
            std::string f = dump_path(i);
            // A dump left by an earlier call would be read as a box of this one, since the same
            // eight names are used each time.
            unlink(f.c_str());
            script += "dump " + f + "\nkey Enter\n";
        }
        // This keeps the parameters, tables and current directory as the test prepared them, so
        // only the keys and the screen start afresh.
        rescript(script, false);
        fn();
        std::vector<std::string> texts;
        for (int i = 1; i <= 8; i++) {
            std::string d = korvan_test::slurp(dump_path(i));
            // The script offers eight dumps, but only those reached while fn waits for keys get
            // written. The first missing one therefore marks the end: with a single box, box1.txt
            // exists and box2.txt does not. A ninth box would have no scripted answer.
            if (d.empty()) break;
            // Only screen row 11 is read, so a box is represented by the text it has on that row.
            texts.push_back(box_text(row_of(d, 11)));
        }
        return texts;
    }
    std::string dump_path(int i) const { return dir_ + "/box" + std::to_string(i) + ".txt"; }
    // The text inside a box's frame on its screen row.
    static std::string box_text(std::string row) {
        // The bar takes three bytes in UTF-8, so the cut below skips bar.size() bytes rather than
        // one. A row without two bars is left whole and merely trimmed of spaces.
        const std::string bar = "\xE2\x94\x82";  // the frame as the dump spells it
        size_t a = row.find(bar), b = row.rfind(bar);
        if (a != std::string::npos && b > a) row = row.substr(a + bar.size(), b - a - bar.size());
        size_t s = row.find_first_not_of(' '), e = row.find_last_not_of(' ');
        return s == std::string::npos ? "" : row.substr(s, e - s + 1);
    }
};

// The textbook least-squares line, in long double: two passes.
struct ref_line {
    long double a, b;
};
// Means come first, then sums of centred differences. For C near 1000 with a spread of 0.001 this
// avoids subtracting products of about a million from each other. The caller must supply at least
// two different concentrations, or sxx is zero and the slope is undefined.
ref_line reference(const std::vector<std::pair<long double, long double>>& p) {
    long double mc = 0, md = 0;
    for (auto& q : p) mc += q.first, md += q.second;
    mc /= p.size(), md /= p.size();
    long double sxy = 0, sxx = 0;
    for (auto& q : p) sxy += (q.first - mc) * (q.second - md), sxx += (q.first - mc) * (q.first - mc);
    long double b = sxy / sxx;
    return {md - b * mc, b};
}

// Numbers the samples from 1 in list order, as the records of a point file are, so that the
// deviating list of a fit can be compared with plain record numbers.
std::vector<grad_sample> samples(const std::vector<std::pair<double, double>>& p) {
    std::vector<grad_sample> s;
    for (size_t i = 0; i < p.size(); i++) s.push_back({(int32_t)i + 1, p[i].first, p[i].second});
    return s;
}

}  // namespace

TEST_F(CalibrationTest, LineOfEachMethodAgainstItsClosedForm) {
    struct row {
        const char* name;
        int16_t method;
        bool zero;
        std::vector<std::pair<double, double>> pts;
        double sample;
    };
    // The blank record {0, 0} is also handed to the reference line, so the fit has to count it as
    // a real point at the origin.
    const row rows[] = {
        {"two standards", CAL_LEAST_SQUARES, false, {{1, 0.1}, {2, 0.2}}, 0},
        {"five scattered standards", CAL_LEAST_SQUARES, false, {{0.5, 0.06}, {1, 0.11}, {2, 0.19}, {4, 0.42}, {8, 0.79}}, 0},
        {"a blank record among them", CAL_LEAST_SQUARES, false, {{0, 0}, {1, 0.12}, {3, 0.31}}, 0},
        {"through zero", CAL_LEAST_SQUARES, true, {{1, 0.12}, {2, 0.19}, {4, 0.43}}, 0},
        {"one standard", CAL_LEAST_SQUARES, false, {{2, 0.3}}, 0},
        {"one standard through zero", CAL_LEAST_SQUARES, true, {{2, 0.3}}, 0},
        {"additions", CAL_ADDITIONS, false, {{1, 0.3}, {2, 0.5}}, 0.1},
        {"additions, scattered", CAL_ADDITIONS, false, {{0.5, 0.21}, {1, 0.33}, {2, 0.52}}, 0.12},
        {"bracketing", CAL_BRACKETING, false, {{1, 0.1}, {3, 0.5}}, 0},
        {"bracketing uses records 1 and 2", CAL_BRACKETING, false, {{3, 0.5}, {1, 0.1}, {9, 9}}, 0},
    };
    for (const row& r : rows) {
        grad_fit_result f = grad_fit(r.method, r.zero, samples(r.pts), r.sample);
        ASSERT_EQ(f.failure, GRAD_OK) << r.name;
        long double a, b;
        std::vector<std::pair<long double, long double>> p;
        for (auto& q : r.pts) p.push_back({q.first, q.second});
        // Bracketing gives C as a function of D, the reverse of the other methods. For {1, 0.1}
        // and {3, 0.5}, b = 2 / 0.4 = 5 and a = 1 - 0.1 * 5 = 0.5. Later records take no part,
        // which the {9, 9} row checks.
        if (r.method == CAL_BRACKETING) {
            b = (p[1].first - p[0].first) / (p[1].second - p[0].second);
            a = p[0].first - p[0].second * b;
        } else if (p.size() == 1 || r.zero) {
            long double scd = 0, scc = 0;
            for (auto& q : p) scd += q.first * q.second, scc += q.first * q.first;
            a = 0, b = scd / scc;
        } else {
            // The sample itself is the point with nothing added, so it joins the fit at C = 0.
            // With 0.1 at 0, 0.3 at 1 and 0.5 at 2 the line is D = 0.1 + 0.2 C.
            if (r.method == CAL_ADDITIONS) p.push_back({0, r.sample});
            ref_line l = reference(p);
            a = l.a, b = l.b;
        }
        EXPECT_NEAR(f.a, (double)a, 1e-12) << r.name;
        EXPECT_NEAR(f.b, (double)b, 1e-12) << r.name;
    }
    // The figures of the usual examples.
    grad_fit_result two = grad_fit(CAL_LEAST_SQUARES, false, samples({{1, 0.1}, {2, 0.2}}), 0);
    EXPECT_NEAR(two.a, 0.0, 1e-12);
    EXPECT_NEAR(two.b, 0.1, 1e-12);
    EXPECT_NEAR(grad_fit(CAL_LEAST_SQUARES, false, samples({{2, 0.3}}), 0).b, 0.15, 1e-12);
    grad_fit_result add = grad_fit(CAL_ADDITIONS, false, samples({{1, 0.3}, {2, 0.5}}), 0.1);
    EXPECT_NEAR(add.a, 0.1, 1e-12);
    EXPECT_NEAR(add.b, 0.2, 1e-12);
}

TEST_F(CalibrationTest, FitsThatCannotBeMadeAreRefused) {
    struct row {
        const char* name;
        int16_t method;
        bool zero;
        std::vector<std::pair<double, double>> pts;
        grad_failure want;
    };
    // In the {0, 0}, {2, 0.4} case the line is D = 0.2 C, which is 0 at the first standard, so no
    // relative deviation can be formed there. The last row shows that a sample value alone,
    // without additions, makes no fit.
    const row rows[] = {
        {"no points", CAL_LEAST_SQUARES, false, {}, GRAD_NONE},
        {"one standard at C = 0", CAL_LEAST_SQUARES, false, {{0, 0.3}}, GRAD_NONE},
        {"one standard with no signal", CAL_LEAST_SQUARES, false, {{2, 0}}, GRAD_B_ZERO},
        {"through zero, standards at 0 only", CAL_LEAST_SQUARES, true, {{0, 0.1}, {0, 0.2}}, GRAD_SCC_ZERO},
        {"all standards at one concentration", CAL_LEAST_SQUARES, false, {{1, 0.1}, {1, 0.2}}, GRAD_SCC_ZERO},
        {"a flat line", CAL_LEAST_SQUARES, false, {{1, 0.2}, {2, 0.2}, {3, 0.2}}, GRAD_B_ZERO},
        {"a line through the origin checks a zero standard", CAL_LEAST_SQUARES, false, {{0, 0}, {2, 0.4}}, GRAD_LINEARITY_ZERO},
        {"bracketing, one record", CAL_BRACKETING, false, {{1, 0.1}}, GRAD_BAD_BRACKETING},
        {"bracketing, equal values", CAL_BRACKETING, false, {{1, 0.2}, {3, 0.2}}, GRAD_EQUAL_VALUES},
        {"additions, no additions", CAL_ADDITIONS, false, {}, GRAD_NONE},
    };
    for (const row& r : rows) {
        grad_fit_result f = grad_fit(r.method, r.zero, samples(r.pts), 0.1);
        EXPECT_EQ(f.failure, r.want) << r.name;
        // Both coefficients must be zero on refusal, including the flat line, where a slope and an
        // intercept could have been worked out before the failure was found.
        EXPECT_EQ(f.a, 0.0) << r.name;
        EXPECT_EQ(f.b, 0.0) << r.name;
    }
}

TEST_F(CalibrationTest, LinearityCheckReportsPointsThirtyPercentOff) {
    // D = C but for record 1 (+e) and record 3 (-2e), which leave the line as
    // it is: record 1 is e / 1 off, record 3 2e / 3, record 5 e / 5.
    auto line_with = [](double e) {
        // The changes e, -2e and e sum to zero, and so do they weighted by C: e - 6e + 5e = 0.
        // That is why neither the slope nor the intercept moves.
        return samples({{1, 1 + e}, {2, 2}, {3, 3 - 2 * e}, {4, 4}, {5, 5 + e}});
    };
    grad_fit_result off = grad_fit(CAL_LEAST_SQUARES, false, line_with(0.35), 0);
    EXPECT_EQ(off.failure, GRAD_OK);
    EXPECT_NEAR(off.b, 1.0, 1e-12);
    // With e = 0.35 record 1 is 35 % off the line, record 3 about 23 % and record 5 7 %. The
    // deviation is taken relative to the line's value: relative to the measured 1.35 it would be
    // only 26 %.
    EXPECT_EQ(off.deviating, std::vector<int32_t>({1}));
    EXPECT_TRUE(grad_fit(CAL_LEAST_SQUARES, false, line_with(0.29), 0).deviating.empty());
    // At e = 0.5 record 3 reaches 1 / 3, about 33 %, and joins record 1, while record 5 stays at
    // 10 %.
    EXPECT_EQ(grad_fit(CAL_LEAST_SQUARES, false, line_with(0.5), 0).deviating, std::vector<int32_t>({1, 3}));

    // Additions: the sample far below the additions' line.
    grad_fit_result add =
        grad_fit(CAL_ADDITIONS, false, samples({{1, 0.6}, {2, 0.7}, {3, 0.8}, {4, 0.9}, {5, 1.0}, {6, 1.1}}), 0.2);
    EXPECT_EQ(add.failure, GRAD_OK);
    // The fitted line is about 0.361 at C = 0 against a sample of 0.2, some 45 % off. Record 1 is
    // about 22 % off its 0.493, so the sample is the only one reported, under its own marker
    // instead of a record number.
    EXPECT_EQ(add.deviating, std::vector<int32_t>({GRAD_SAMPLE_RECORD}));
}

TEST_F(CalibrationTest, FarFromTheOriginTheFitKeepsNineDigits) {
    // 36 standards near C = 1000 with a spread of 1e-3, a little noise on D.
    std::vector<std::pair<double, double>> pts;
    std::vector<std::pair<long double, long double>> ref;
    for (int k = 0; k < 36; k++) {
        double c = 1000.0 + k * (1e-3 / 35);
        // The remainder gives a repeatable scatter of -6e-7 to 6e-7 around a slope of 2, small
        // against the 0.002 by which D rises.
        double d = 0.25 + 2.0 * (c - 1000.0) + ((k * 7919) % 13 - 6) * 1e-7;
        pts.push_back({c, d});
        ref.push_back({c, d});
    }
    ref_line want = reference(ref);
    grad_fit_result f = grad_fit(CAL_LEAST_SQUARES, false, samples(pts), 0);
    ASSERT_EQ(f.failure, GRAD_OK);
    // The tolerances are relative: a lies near -1999.75, so it may differ by about 2e-6, and b
    // near 2 by about 2e-9.
    EXPECT_NEAR(f.b, (double)want.b, 1e-9 * std::fabs((double)want.b));
    EXPECT_NEAR(f.a, (double)want.a, 1e-9 * std::fabs((double)want.a));

    // The same through the point file, whose fields keep seven digits: the
    // line of the values read back.
    std::vector<grad_point> recs;
    for (auto& p : pts) recs.push_back(pk((float)p.first, (float)p.second));
    points(CAL_LEAST_SQUARES, recs);
    // Floats near 1000 are about 6.1e-5 apart, so the 36 concentrations fall onto 17 distinct
    // values. The reference is rebuilt from what the file returns, so this rounding is not counted
    // as an error of the fit.
    ref.clear();
    select_area(2);
    open_db("5mnk.dtk");
    for (int32_t k = 1; k <= rec_count(); k++) {
        go_to(k);
        grad_point g = read_grad_point();
        ref.push_back({g.conc, g.peak});
    }
    close_db();
    select_area(1);
    want = reference(ref);
    EXPECT_TRUE(calc_grad_coeffs());
    EXPECT_NEAR(grad_b, (double)want.b, 1e-9 * std::fabs((double)want.b));
    EXPECT_NEAR(grad_a, (double)want.a, 1e-9 * std::fabs((double)want.a));
}

TEST_F(CalibrationTest, ConcentrationOfEachMethodFromItsPointFile) {
    struct row {
        const char* name;
        int16_t method;
        int16_t zero;
        std::vector<grad_point> pts;
        float work, k;
        double want;
    };
    // Expected values follow from the line: 0.15 / 0.1 = 1.5, times 1.2 gives 1.8. For additions
    // the sample is the intercept, so C = a / b = 0.1 / 0.2 = 0.5. Bracketing also extends beyond
    // its standards: 0.5 + 5 * 0.7 = 4.
    const row rows[] = {
        {"least squares", CAL_LEAST_SQUARES, 0, {pk(1, 0.1f), pk(2, 0.2f)}, 0.15f, 1.0f, 1.5},
        {"with the correction coefficient", CAL_LEAST_SQUARES, 0, {pk(1, 0.1f), pk(2, 0.2f)}, 0.15f, 1.2f, 1.8},
        {"through zero", CAL_LEAST_SQUARES, 1, {pk(1, 0.12f), pk(2, 0.19f), pk(4, 0.43f)}, 0.25f, 1.0f,
         0.25 / ((0.12 * 1 + 0.19 * 2 + 0.43 * 4) / 21.0)},
        {"one standard", CAL_LEAST_SQUARES, 0, {pk(2, 0.3f)}, 0.45f, 1.0f, 3.0},
        {"unfilled records are no points", CAL_LEAST_SQUARES, 0,
         {pk(1, 0.1f), pk(-10, -10), pk(3, NO_VALUE_F), pk(2, 0.2f)}, 0.15f, 1.0f, 1.5},
        {"additions", CAL_ADDITIONS, 0, {pk(1, 0.3f), pk(2, 0.5f)}, 0.1f, 1.0f, 0.5},
        {"bracketing between", CAL_BRACKETING, 0, {pk(1, 0.1f), pk(3, 0.5f)}, 0.3f, 1.0f, 2.0},
        {"bracketing beyond", CAL_BRACKETING, 0, {pk(1, 0.1f), pk(3, 0.5f)}, 0.7f, 1.0f, 4.0},
    };
    for (const row& r : rows) {
        points(r.method, r.pts);
        through_zero = r.zero;
        k_conc = r.k;
        float c = 0.0f;
        std::vector<std::string> shown = boxes([&] { c = calc_concentration(r.work); });
        EXPECT_TRUE(shown.empty()) << r.name << ": " << (shown.empty() ? "" : shown[0]);
        EXPECT_NEAR(c, r.want, 1e-5) << r.name;
    }
    // The area's field serves when the quantity is the area.
    points(CAL_LEAST_SQUARES, {{1, 9, 0.1f, 9}, {2, 9, 0.2f, 9}});
    through_zero = 0;
    k_conc = 1.0f;
    param[P_PROCESSING] = 1;
    EXPECT_NEAR(calc_concentration(0.3f), 3.0, 1e-5);
}

TEST_F(CalibrationTest, FailuresShowTheirBoxAndGiveNoValue) {
    struct row {
        const char* name;
        int16_t method;
        std::vector<grad_point> pts;  // none: no file at all
        bool file;
        std::vector<std::string> want;
    };
    const row rows[] = {
        {"no point file", CAL_LEAST_SQUARES, {}, false, {u8s("Не проведена градуировка!")}},
        {"an empty point file", CAL_LEAST_SQUARES, {}, true, {u8s("Не проведена градуировка!")}},
        {"one standard at C = 0", CAL_LEAST_SQUARES, {pk(0, 0.3f)}, true, {u8s("Не проведена градуировка!")}},
        {"a flat line", CAL_LEAST_SQUARES, {pk(1, 0.2f), pk(2, 0.2f)}, true, {u8s("Коэффициент b равен нулю!")}},
        {"bracketing, equal values", CAL_BRACKETING, {pk(1, 0.2f), pk(2, 0.2f)}, true,
         {u8s("Деление на 0! Концентрация не определена!")}},
        {"bracketing, record 1 unfilled", CAL_BRACKETING, {pk(NO_VALUE_F, NO_VALUE_F), pk(2, 0.2f)}, true,
         {u8s("Неправильно проведена градуировка!")}},
    };
    for (const row& r : rows) {
        param[P_CALIBRATION] = r.method;
        char name[32];
        current_grad_file(name, sizeof name);
        unlink(name);
        // The file flag separates a missing file from one with no records; an empty pts list alone
        // could mean either.
        if (r.file) points(r.method, r.pts);
        // Starting from 7 shows that the failing calculation itself clears the slope, rather than
        // finding it already zero.
        grad_a = grad_b = 7.0;
        float c = 0.0f;
        // Comparing the whole list also checks the count: each failure shows one box and no
        // follow-up.
        EXPECT_EQ(boxes([&] { c = calc_concentration(0.15f); }), r.want) << r.name;
        EXPECT_EQ(c, NO_VALUE_F) << r.name;
        EXPECT_EQ(grad_b, 0.0) << r.name << ": no coefficient survives a failure";
    }
}

TEST_F(CalibrationTest, ADeviatingStandardIsReportedAndTheCalibrationStillServes) {
    points(CAL_LEAST_SQUARES, {pk(1, 0.1f), pk(2, 0.2f), pk(3, 0.45f), pk(4, 0.4f), pk(5, 0.5f)});
    float c = 0.0f;
    std::vector<std::string> shown = boxes([&] { c = calc_concentration(0.3f); });
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], u8s("Превышение предельного отклонения по 3 раствору!"));
    EXPECT_GT(c, 2.5f);
    EXPECT_LT(c, 3.5f);
}

TEST_F(CalibrationTest, AdditionsAskForTheSampleWhenTheMeasurementGaveNone) {
    points(CAL_ADDITIONS, {pk(1, 0.3f), pk(2, 0.5f)});
    float c = 0.0f, used = 0.0f;
    // The typed 0.1 answers the request for the sample, and `used` hands it back to the caller. An
    // empty list means the edit was not followed by a message box.
    EXPECT_TRUE(boxes([&] { c = calc_concentration(NO_VALUE_F, &used); }, "text 0.1\nkey Enter\n").empty());
    EXPECT_NEAR(c, 0.5, 1e-5);
    EXPECT_FLOAT_EQ(used, 0.1f);

    // Esc leaves the sample without a value: no concentration, no more boxes.
    EXPECT_TRUE(boxes([&] { c = calc_concentration(0.0f, &used); }, "key Esc\n").empty());
    EXPECT_EQ(c, NO_VALUE_F);
}

TEST_F(CalibrationTest, StandardThreeIntoAnEmptyFileAppendsTwoBlankRecords) {
    param[P_CALIBRATION] = CAL_LEAST_SQUARES;
    select_area(2);
    open_grad_file();
    // The fields are concentration, peak, area and mean, in that order. Writing record 3 first
    // must fill the gap so that record numbers keep matching standard numbers.
    put_grad_point(3, {0.5f, 0.1f, 0.2f, 0.3f});
    EXPECT_EQ(rec_count(), 3);
    go_to(1);
    grad_point blank = read_grad_point();
    EXPECT_EQ(blank.conc, 0.0f);
    EXPECT_EQ(blank.mean, 0.0f);
    go_to(3);
    grad_point p = read_grad_point();
    EXPECT_EQ(p.conc, 0.5f);
    EXPECT_EQ(p.area, 0.2f);
    close_db();
    select_area(1);
    EXPECT_TRUE(file_exists("5mnk.dtk"));
    char name[32];
    // The name is the key followed by a suffix for the method, so each method keeps its own points
    // for the same key.
    grad_file_name(76, CAL_BRACKETING, name, sizeof name);
    EXPECT_STREQ(name, "76oxv.dtk");
}

TEST_F(CalibrationTest, BelowTheLimitEachCallerByItsOwnRule) {
    // C(0.02) = 0.2 on this line: a result below the limit is stored as
    // 0.2 - 5000 and shown as "<0.200".
    points(CAL_LEAST_SQUARES, {pk(1, 0.1f), pk(2, 0.2f)});
    // Floats near 5000 are about 0.0005 apart, so 0.2 comes back from the stored code only to
    // roughly that step. Hence the 1e-3 tolerance and a display of three decimals.
    const float code = 0.2f - 5000.0f;
    struct row {
        float c;
        bool row_measure, main_screen, average_row, recalc;
    };
    // The rules part at the negative end: -9.5 is already left alone by the main screen, -9.95 by
    // the averaged row too, while row measurement and recalculation still convert -12. Exactly -10
    // is kept by all four, as are 0.0001 and above.
    const row rows[] = {
        {0.00003f, true, true, true, true},  {0.0f, true, true, true, true},    {-2.0f, true, true, true, true},
        {-9.5f, true, false, true, true},    {-9.7f, true, false, true, true},  {-9.95f, true, false, false, true},
        {-10.0f, false, false, false, false}, {-12.0f, true, false, false, true}, {0.0001f, false, false, false, false},
        {1.5f, false, false, false, false},
    };
    // The order must match the flags in want below, since both are indexed by i.
    const below_limit_rule rules[4] = {BELOW_ROW_MEASURE, BELOW_MAIN_SCREEN, BELOW_AVERAGE_ROW, BELOW_RECALC};
    for (const row& r : rows) {
        const bool want[4] = {r.row_measure, r.main_screen, r.average_row, r.recalc};
        for (int i = 0; i < 4; i++) {
            float stored = below_limit_store(rules[i], r.c);
            if (want[i])
                EXPECT_NEAR(stored, code, 1e-3) << r.c << " rule " << i;
            else
                EXPECT_EQ(stored, r.c) << r.c << " rule " << i;
            // What the work table shows of it.
            row_conc[0] = stored;
            show_table_cell(7, 1);
            std::string cell;
            // Cells 35 to 40 of screen row 6 are six characters, exactly the length of "<0.200".
            for (int c = 35; c <= 40; c++) cell += (char)cell_shadow_char(c, 6);
            if (want[i])
                EXPECT_EQ(cell, "<0.200") << r.c << " rule " << i;
            else
                EXPECT_NE(cell[0], '<') << r.c << " rule " << i;
        }
    }
}
