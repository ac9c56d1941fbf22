// The measurement of one work-table row.
#include "measure/row_measure.h"

#include "core/password.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "core/tables/grafic.h"
#include "db.h"
#include "measure/calibration.h"
#include "measure/multiple.h"
#include "measure/processing.h"
#include "measure/series.h"
#include "toolkit.h"

// Slot 0 is the first record of the page: with page_first_rec 11, slot 2 goes to record 13. The
// slot arrays must therefore still hold that page when this is called.
void write_tabl_row(int16_t slot) {
    select_area(AREA_WORK_TABLE);
    go_to(page_first_rec + slot);
    write_record(table_row_record(slot));
}

// refusal stays null while nothing is wrong, so one box at the end serves both cases: no file, or
// fewer than two points.
int16_t check_grad_table() {
    char name[32];
    current_grad_file(name, sizeof name);
    const char* refusal = nullptr;
    if (!file_exists(name)) {
        refusal = msg_table[34];
    } else {
        // The block ends this scope before the box is shown, so the point table is not held while
        // the analyst reads it.
        table_scope points(name);
        if (rec_count() < 2) refusal = "Недостаточное количество градуировочных растворов!";
    }
    if (!refusal) return 1;
    message_box(refusal, 1, button_list);
    return 0;
}

int16_t stored_means(int16_t row_id, float* peak, float* area, float* mean) {
    double sum[3] = {0.0, 0.0, 0.0};
    int16_t n = 0;
    {
        grafic_table t(AREA_SCREEN);
        for (go_top(); !eof(); skip(1)) {
            if (grafic_row_id() != row_id) continue;
            for (int16_t f = 0; f < 3; f++) {
                float v = 0.0f;
                // Relies on peak, area and mean being three consecutive fields starting at
                // GRAFIC_PEAK, in the order of sum.
                getF((int16_t)(GRAFIC_PEAK + f), &v);
                sum[f] += v;
            }
            n++;
        }
    }
    *peak = n ? (float)(sum[0] / n) : 0.0f;
    *area = n ? (float)(sum[1] / n) : 0.0f;
    *mean = n ? (float)(sum[2] / n) : 0.0f;
    return n;
}

// Works in place on the slot arrays and writes no record; the callers do that with the outcome of
// the series.
int16_t complete_row(int16_t slot) {
    const int16_t t = TEMPLATE_SLOT;
    // Cup and dose are demanded only with both settings at 0; otherwise they pass unchecked and
    // may stay unset.
    if (param[P_ATOMIZER] == 0 && param[P_DOSING] == 0) {
        if (row_cup[slot] < 1) {
            if (row_cup[t] < 1) {
                message_time("Не задан номер стакана!");
                return 0;
            }
            row_cup[slot] = row_cup[t];
        }
        // Cup 44 is the furnace itself: the needle would draw from it.
        if (row_cup[slot] > 43) {
            message_time(msg_table[15]);
            return 0;
        }
        if (row_dose[slot] < 1) {
            if (row_dose[t] < 1) {
                message_time("Не задана величина дозы пробы!");
                return 0;
            }
            row_dose[slot] = row_dose[t];
        }
    }
    // A missing number of doses is no reason to refuse: it ends as 1 when the template has none
    // either.
    if (row_doses[slot] < 1) row_doses[slot] = row_doses[t] > 0 ? row_doses[t] : 1;
    if (row_type[slot] == SOL_NONE) {
        row_type[slot] = row_type[t] > 0 ? row_type[t] : (int16_t)SOL_SAMPLE;
        if (row_type[slot] == SOL_STANDARD) {
            // Standards number themselves: after a template standard 2 this row becomes 3, and as
            // the template then takes 3, the next untyped row becomes 4.
            row_std[slot] = (int16_t)(row_std[t] + 1);
            row_conc[slot] = row_conc[t];
        }
    }
    // A row that names no count, after a template without one, is measured once.
    if (row_count[slot] < 1) row_count[slot] = row_count[t] > 0 ? row_count[t] : (int16_t)1;
    // Copied only after the checks above have passed, so the next incomplete row inherits from a
    // row that could be measured.
    row_type[t] = row_type[slot];
    row_count[t] = row_count[slot];
    row_conc[t] = row_conc[slot];
    row_std[t] = row_std[slot];
    row_cup[t] = row_cup[slot];
    row_dose[t] = row_dose[slot];
    row_doses[t] = row_doses[slot];
    return 1;
}

namespace {

bool concentration_mode() { return param[P_QUANTITY] == 1; }

// Returns 0 so that a caller can refuse in one statement; unlike failed(), it leaves the row's
// record and results alone.
int16_t refuse(const char* text) {
    message_box(text, 1, button_list);
    return 0;
}

// A failed series: the row written not done, without results. A row whose
// concentration was given (a standard, a correcting solution) keeps it: the
// series clears it with the results.
int16_t failed(int16_t slot, float given_conc = NO_VALUE_F) {
    row_accepted[slot] = 0;
    row_value[slot] = NO_VALUE_F;
    row_sko[slot] = NO_VALUE_F;
    row_conc[slot] = given_conc;
    write_tabl_row(slot);
    return 0;
}

int16_t done(int16_t slot) {
    row_accepted[slot] = 1;
    write_tabl_row(slot);
    return 1;
}

// The three refusals come before any recording. This way of processing takes analysed rows only,
// and stores neither a concentration nor a deviation.
int16_t measure_multiple_row(int16_t slot) {
    if (param[P_ATOMIZER] == 0) return refuse("Среднее многократное на корвановом атомизаторе неприменимо!");
    if (concentration_mode()) return refuse("Среднее многократное не применимо для измерения концентрации!");
    if (row_type[slot] != SOL_SAMPLE) return refuse("Тип раствора при среднем-многократном не анализируемый!");
    if (!measure_multiple(slot)) return failed(slot);
    row_conc[slot] = NO_VALUE_F;
    row_sko[slot] = NO_VALUE_F;
    return done(slot);
}

int16_t measure_sample(int16_t slot) {
    // Checked before the series, so that no sample is spent when there is no calibration to
    // convert the result.
    if (concentration_mode() && !check_grad_table()) return 0;
    float conc = NO_VALUE_F;
    if (!measure_series(slot, &conc)) return failed(slot);
    row_conc[slot] = concentration_mode() ? below_limit_store(BELOW_ROW_MEASURE, conc) : NO_VALUE_F;
    return done(slot);
}

int16_t measure_blank(int16_t slot) {
    // Cleared before the series; if it fails, the earlier blank is not put back.
    blank_value = blank_peak = blank_area = blank_mean = 0.0f;
    if (!measure_series(slot)) return failed(slot);
    // All three means are kept, not just the one in use, so measure_row can pick the matching
    // blank after the processing setting has changed.
    stored_means(row_id_of(slot), &blank_peak, &blank_area, &blank_mean);
    blank_value = row_value[slot];
    row_conc[slot] = concentration_mode() ? 0.0f : NO_VALUE_F;
    return done(slot);
}

// A correcting solution of a given optical density: k_absorb from it.
int16_t correct_density(int16_t slot) {
    // Taken before the series, because row_value holds the measured density afterwards.
    const float given = row_value[slot];
    if (given < 0.0001f) return refuse("Незадано значение оптической плотности!");
    if (!service_password_given()) return 0;
    const float kept = k_absorb;
    // Measured with a factor of 1, so the new coefficient replaces the old one instead of
    // multiplying it. The exits without a result put the old one back.
    k_absorb = 1.0f;
    if (!measure_series(slot)) {
        k_absorb = kept;
        return failed(slot);
    }
    row_conc[slot] = NO_VALUE_F;
    // A zero density cannot be divided by. The row is written as not done, but keeps its zero
    // value.
    if (row_value[slot] == 0.0f) {
        message_box("Вычисленное значение оптич.плотности равно нулю! Коэффициент не определен.", 1, button_list);
        k_absorb = kept;
        row_accepted[slot] = 0;
        write_tabl_row(slot);
        return 0;
    }
    // With 0.500 given and 0.400 measured the coefficient becomes 1.25; the row then shows the
    // given 0.500.
    k_absorb = given / row_value[slot];
    row_value[slot] = given;
    return done(slot);
}

// A correcting solution of a given concentration: k_conc from it.
int16_t correct_concentration(int16_t slot) {
    const float given = row_conc[slot];
    if (given < -9.5f) return refuse(msg_table[25]);
    const float kept = k_conc;
    k_conc = 1.0f;
    if (!measure_series(slot)) {
        k_conc = kept;
        return failed(slot, given);
    }
    const float conc = calc_concentration(row_value[slot]);
    // A negative result is no usable concentration: the row fails, and the old coefficient and the
    // given concentration stay.
    if (conc < 0.0f) {
        k_conc = kept;
        return failed(slot, given);
    }
    if (conc == 0.0f) {
        message_box(msg_table[23], 1, button_list);
        k_conc = kept;
        row_accepted[slot] = 0;
        write_tabl_row(slot);
        return 0;
    }
    // With 2.0 given and 1.6 calculated the coefficient becomes 1.25. The division needs the zero
    // check above.
    k_conc = given / conc;
    done(slot);
    save_param(param[P_ELEMENT]);
    return 1;
}

// The quantity decides which coefficient is corrected: 0 sets k_absorb, 2 is refused, the rest set
// k_conc.
int16_t measure_correcting(int16_t slot) {
    if (param[P_QUANTITY] == 2) return refuse("При измерении уровня эмиссии корректировка не применяется!");
    if (param[P_QUANTITY] == 0) return correct_density(slot);
    return correct_concentration(slot);
}

// The standard's point in the point file of the current method.
void store_point(int16_t slot) {
    grad_point p;
    p.conc = row_conc[slot];
    // Must come before the point file is opened: stored_means uses AREA_SCREEN for the measurement
    // table, the same area the point file takes below.
    stored_means(row_id_of(slot), &p.peak, &p.area, &p.mean);
    select_area(AREA_SCREEN);
    open_grad_file();
    if (row_std[slot] < 1) row_std[slot] = 1;
    // Standard 1 marks the start of a calibration, so points already in the file are in question
    // only here; higher numbers are added to what is there.
    if (row_std[slot] == 1 && rec_count() > 0) {
        // A table run starts its calibration anew; a row run alone asks.
        bool erase_points = screen_context != CTX_ROW || message_box(msg_table[26], 2, button_list + 1) == 2;
        if (erase_points) zap();
    }
    put_grad_point(row_std[slot], p);
    close_db();
    select_area(AREA_WORK_TABLE);
    go_to(page_first_rec + slot);
    // The row's record was written before this function ran, so a number raised to 1 above has to
    // be put into it separately.
    putN(TABL_STANDARD, row_std[slot]);
    set_color(2);
    digits_small = 1;
    out_int(21, slot + 6, row_std[slot], row_std[slot] < 10 ? 1 : 2);
    digits_small = 0;
}

int16_t measure_standard(int16_t slot) {
    if (!concentration_mode()) return refuse(msg_table[24]);
    if (row_conc[slot] < -9.5f) return refuse(msg_table[25]);
    // The correction is dropped as soon as a standard is measured, and stays at 1 even if the
    // series fails.
    k_conc = 1.0f;
    const float given = row_conc[slot];
    if (!measure_series(slot)) return failed(slot, given);
    done(slot);
    store_point(slot);
    return 1;
}

int16_t measure_modifier(int16_t slot) {
    const int16_t quantity = param[P_QUANTITY];
    // The series runs as density (method 0) or emission (other methods), so a modifier needs no
    // calibration. The setting is put back before the result is looked at, which covers failure
    // too.
    param[P_QUANTITY] = param[P_METHOD] == 0 ? 0 : 2;
    int16_t ok = measure_series(slot);
    param[P_QUANTITY] = quantity;
    if (!ok) return failed(slot);
    row_conc[slot] = NO_VALUE_F;
    return done(slot);
}

}  // namespace

int16_t measure_row(int16_t slot) {
    if (slot < 0 || slot >= TABLE_ROWS) return 0;
    // Zero means a fresh series, so the row's old measurements go. When continuing they must stay,
    // since stored_means averages them together with the new ones.
    if (continue_count == 0) delete_grafic(row_id_of(slot));
    if (!complete_row(slot)) return 0;
    // Taken before the solution type is looked at; measure_multiple_row checks the type itself.
    if (param[P_PROCESSING] == 3) return measure_multiple_row(slot);
    switch (param[P_PROCESSING]) {
        case 0: blank_value = blank_peak; break;
        case 1: blank_value = blank_area; break;
        default: blank_value = blank_mean; break;
    }
    switch (row_type[slot]) {
        case SOL_SAMPLE: return measure_sample(slot);
        case SOL_ZERO: return measure_blank(slot);
        case SOL_CORRECTING: return measure_correcting(slot);
        case SOL_STANDARD: return measure_standard(slot);
        case SOL_MODIFIER: return measure_modifier(slot);
        // Reported as success so that a caller does not take a row without a measurement for a
        // failed one.
        default: return 1;
    }
}
