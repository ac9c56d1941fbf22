// HEAT-FUN: ATOMIZ.DAT and its echo ATOMIZ.REZ, the temperature lookup, and the
// hold and ramp steps through the controller with their readouts.
#include "heat_fun.h"

#include <cstdio>

#include "common.h"
#include "display.h"
#include "edit_fun.h"
#include "eta.h"
#include "ovenmon.h"
#include "pc.h"

namespace ovenmon {

// read_atomiz fills the four tables side by side and parameter_select looks them up. Temperatures
// must rise from row to row, since the search takes the first row hotter than the one asked for.
uint16_t power_table[ATOMIZ_ROWS];
uint16_t angle_table[ATOMIZ_ROWS];
uint16_t temperature_table[ATOMIZ_ROWS];
uint16_t period_table[ATOMIZ_ROWS];
int atomiz_rows = 0;

namespace {

constexpr uint8_t LOCK = 0xFF;       // every heating command carries the interlock bit
constexpr uint8_t REGULATOR = 0xFF;  // every read asks for constant-power regulation
constexpr int SIGNAL_READS = 11;     // signal reads per power read of a hold

// Value of a table column at T from the row pair (i - 1, i) around it.
uint16_t interpolate(const uint16_t* column, int i, uint16_t t) {
    // Needs i >= 1 and t from row i - 1 up to below row i, so dt is not zero. The differences are
    // signed because a column may fall as the temperature rises. With temperatures 100 and 200,
    // values 10 and 60 and t = 150, d is 50, the slope 0.5 and the result 60 - 25 = 35; fractions
    // are cut off.
    uint16_t d = static_cast<uint16_t>(temperature_table[i] - t);
    int16_t dv = static_cast<int16_t>(column[i] - column[i - 1]);
    int16_t dt = static_cast<int16_t>(temperature_table[i] - temperature_table[i - 1]);
    float slope = static_cast<float>(dv) / static_cast<float>(dt);
    float v = static_cast<float>(column[i]) - static_cast<float>(d) * slope;
    return static_cast<uint16_t>(static_cast<long long>(v));
}

// Returns just after the calendar second changes. fast_heat counts in whole seconds, so a start in
// mid-second would shorten the first step.
void wait_whole_second() {
    long s = calendar_seconds();
    while (calendar_seconds() == s) delay(10);
}

// F5 and F6 without a calibration row: refused, nothing is sent.
bool no_table() {
    if (atomiz_rows > 0) return false;
    error_message("В файле ATOMIZ.DAT нет ни одной строки калибровки!");
    return true;
}

// Shows a code, after stopping the furnace when the start command has gone out.
uint16_t start_failed(uint16_t code) {
    if (heat_started) {
        // The stop's own code is dropped, so the box shows why the start failed.
        stop_heat();
        valve_control(0);
    }
    error_handler(code);
    return code;
}

}  // namespace

// Returns -1 only when the file cannot be opened. An empty file gives 0 with atomiz_rows at 0, and
// the runs are then refused.
int read_atomiz() {
    FILE* f = dos_fopen("ATOMIZ.DAT", "r");
    if (!f) {
        cputs("Can't open file ATOMIZ.DAT!\a");
        delay(message_wait);
        return -1;
    }
    FILE* rez = dos_fopen("ATOMIZ.REZ", "w");  // without it the table is read all the same
    // Unfilled rows must hold temperature 0: parameter_select then passes over them to the end of
    // the table.
    for (int i = 0; i < ATOMIZ_ROWS; i++) power_table[i] = angle_table[i] = temperature_table[i] = period_table[i] = 0;
    atomiz_rows = 0;
    for (int i = 0; i < ATOMIZ_ROWS; i++) {
        unsigned power, angle;
        int temperature, period;
        // Power and angle are hexadecimal, temperature and period decimal. The first field that
        // does not parse, or the end of the file, ends the reading.
        if (std::fscanf(f, "%x", &power) != 1) break;
        power_table[i] = static_cast<uint16_t>(power);
        if (std::fscanf(f, "%x", &angle) != 1) break;
        angle_table[i] = static_cast<uint16_t>(angle);
        if (std::fscanf(f, "%d", &temperature) != 1) break;
        temperature_table[i] = static_cast<uint16_t>(temperature);
        if (std::fscanf(f, "%d", &period) != 1) break;
        period_table[i] = static_cast<uint16_t>(period);
        atomiz_rows = i + 1;
        if (rez)
            std::fprintf(rez, "%04x %04x %04d %02d\n", power_table[i], angle_table[i], temperature_table[i],
                         period_table[i]);
    }
    std::fclose(f);
    if (rez) std::fclose(rez);
    return 0;
}

// A temperature outside the table takes its nearest row: the first row below it,
// the hottest row at or above the top.
uint16_t parameter_select(uint16_t temperature, uint16_t& power, uint16_t& angle, uint16_t& period) {
    int i = 0;
    while (i < ATOMIZ_ROWS && temperature_table[i] <= temperature) i++;
    int row = -1;
    if (i == 0) {
        row = 0;
    } else if (i == ATOMIZ_ROWS) {
        row = 0;
        // The last entry may be an unfilled zero row, so the hottest is searched for. With rows
        // 500, 1000 and 2000, a request for 2500 runs i to 100 and gets the row of 2000.
        for (int k = 1; k < ATOMIZ_ROWS; k++)
            if (temperature_table[k] > temperature_table[row]) row = k;
    }
    if (row >= 0) {
        power = power_table[row];
        angle = angle_table[row];
    } else {
        power = interpolate(power_table, i, temperature);
        angle = interpolate(angle_table, i, temperature);
        // The period is not interpolated but taken from the hotter row of the pair.
        row = i;
    }
    period = period_table[row];
    return period;
}

// Drops the lowest bit of gas and sets 0x10: 30 gives 0x1F, 7 gives 0x13.
uint16_t step_valve_word(uint16_t gas) { return static_cast<uint16_t>(((gas >> 1) & 0x0F) | 0x10); }

// Holds one temperature and, when the time is up, returns with the furnace still heating, so that
// steps can follow each other without a restart. Stopping is left to run_row and run_table.
uint16_t fast_heat(uint16_t time, uint16_t temperature) {
    // Taken before the set-up, so the commands sent count towards the step's time.
    long t0 = calendar_seconds();
    int remaining = time;
    uint16_t power, angle, period;
    parameter_select(temperature, power, angle, period);
    param_display(time, temperature, power, angle, period);
    if (uint16_t c = fast_heat_control(angle, power, static_cast<uint8_t>(period), LOCK)) return c;
    uint16_t working = 0, comparison = 0;
    long elapsed;
    // The body runs at least once, even for time 0. Clock and keyboard are checked only after a
    // full round of reads, so a step can overrun and remaining can go negative.
    do {
        uint16_t measured = 0;
        if (uint16_t c = power_read_heat(LOCK, REGULATOR, measured)) return c;
        power_display(measured);
        if (measured == 0) {
            stop_heat();
            valve_control(0);
            return RC_NO_POWER;
        }
        for (int k = 0; k < SIGNAL_READS; k++) {
            if (uint16_t c = WCsignal_read_heat(LOCK, REGULATOR, working, comparison)) return c;
            signal_display(working, comparison, remaining);
        }
        elapsed = calendar_seconds() - t0;
        remaining = time - static_cast<int>(elapsed);
    } while (elapsed < time && !kbhit());
    signal_display(working, comparison, remaining);
    // The waiting keys are discarded, or the editor would act on the key that broke the run.
    if (kbhit()) {
        while (kbhit()) getch();
        return RC_USER_BREAK;
    }
    return RC_OK;
}

// Ramps by holds of one second each: from 100 to 300 in 4 s gives 100, 150, 200 and 250, one
// increment short of stop. The signed span lets a ramp fall too; time 0 does nothing.
uint16_t slow_heat(uint16_t time, uint16_t start, uint16_t stop) {
    int16_t span = static_cast<int16_t>(stop - start);
    for (int i = 0; i < time; i++) {
        float rise = static_cast<float>(i) * static_cast<float>(span) / static_cast<float>(time);
        uint16_t t = static_cast<uint16_t>(start + static_cast<int>(rise));
        if (uint16_t c = fast_heat(1, t)) return c;
    }
    return RC_OK;
}

uint16_t run_row(uint16_t start, uint16_t temperature, uint16_t type, uint16_t time, uint16_t gas) {
    if (no_table()) return RC_OK;
    uint16_t power, angle, period;
    parameter_select(start, power, angle, period);
    param_display(time, start, power, angle, period);
    wait_whole_second();
    valve_control(step_valve_word(gas));
    if (uint16_t c = start_heat(angle, power, static_cast<uint8_t>(period), LOCK)) return start_failed(c);
    uint16_t step = type == 0 ? fast_heat(time, temperature) : slow_heat(time, start, temperature);
    // Sent whatever the step returned, and before the valves close.
    uint16_t stopped = stop_heat();
    valve_control(0);
    // The step's failure comes first; the stop's code counts only after a good step.
    uint16_t code = step ? step : stopped;
    if (code) error_handler(code);
    return code;
}

uint16_t run_table(const uint16_t* temps, const uint16_t* times, const uint16_t* gases, const uint16_t* types) {
    if (temps[0] == 0 || no_table()) return RC_OK;
    uint16_t power, angle, period;
    parameter_select(temps[0], power, angle, period);
    param_display(times[0], temps[0], power, angle, period);
    wait_whole_second();
    valve_control(step_valve_word(gases[0]));
    if (uint16_t c = start_heat(angle, power, static_cast<uint8_t>(period), LOCK)) return start_failed(c);
    uint16_t code = RC_OK;
    // A temperature of 0 ends the program early, as does any failure or key break.
    for (int r = 0; r < TP_ROWS && temps[r] != 0 && code == RC_OK; r++) {
        valve_control(step_valve_word(gases[r]));
        // A ramp starts from the previous row's temperature, the first row's from 40.
        uint16_t from = r == 0 ? 40 : temps[r - 1];
        code = types[r] == 0 ? fast_heat(times[r], temps[r]) : slow_heat(times[r], from, temps[r]);
    }
    stop_heat();
    valve_control(0);
    if (code) error_handler(code);
    return RC_OK;
}

}  // namespace ovenmon
