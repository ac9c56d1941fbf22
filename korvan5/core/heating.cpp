// Furnace heating: the calibration table, fast_heat and slow_heat.
//
// A step on the wire (the first of a program, a hold at 60 C, gas 20 l/h):
//   26 58 40        phase angle (the first step of a program, and every hold step)
//   22 11 00        power code
//   1D 03           skip period
//   2E E5 FF        valves: gas code 10 and the heating bit on (sent complemented)
//   19 80 88        interlock, start heating (the first step only)
//   19 84 -> 04 lo hi               power
//   19 B1 -> 10 lo hi 20 lo hi      working and comparison signals (x10)
//   19 85 -> 04 lo hi               power with regulation, then ten more signal polls ...
//   04 -> 1 byte, 2E FF FF          the last step: stop heating, all valves off
// With the hardware logarithm a signal poll is 19 C1 -> 40 lo hi.
#include "core/heating.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/filter.h"
#include "core/link.h"
#include "core/monitor.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tp_table.h"
#include "pc.h"
#include "toolkit.h"

// The built-in calibration, 40 to 3100 C. At the lowest temperatures the skip
// period thins the power out (a temperature appears twice, the second time with
// more power through a shorter period); from 234 C on the period is 0 and the
// power code alone sets the temperature. Near the top the table is not strictly
// rising.
const atomiz_row atomiz_built_in[ATOMIZ_BUILT_IN_ROWS] = {
    {0x0010, 0x40A1, 40, 7},   {0x0020, 0x3E00, 56, 7},   {0x0010, 0x40A1, 56, 3},   {0x0014, 0x3FB5, 69, 3},
    {0x0017, 0x3F60, 82, 3},   {0x0012, 0x401A, 82, 2},   {0x0015, 0x3FE0, 100, 2},  {0x0018, 0x3F90, 115, 2},
    {0x0010, 0x40A1, 115, 1},  {0x0014, 0x4040, 145, 1},  {0x0018, 0x3FA0, 175, 1},  {0x001C, 0x3EE0, 204, 1},
    {0x0020, 0x3E00, 234, 1},  {0x0010, 0x40A1, 234, 0},  {0x0014, 0x4016, 291, 0},  {0x0017, 0x3FAD, 334, 0},
    {0x001B, 0x3F22, 392, 0},  {0x001F, 0x3E96, 449, 0},  {0x0022, 0x3E2E, 492, 0},  {0x0026, 0x3DA3, 549, 0},
    {0x002A, 0x3D17, 607, 0},  {0x002E, 0x3C8C, 664, 0},  {0x0031, 0x3C24, 707, 0},  {0x0035, 0x3B98, 764, 0},
    {0x0039, 0x3B0D, 822, 0},  {0x003C, 0x3AA4, 865, 0},  {0x0040, 0x3A19, 922, 0},  {0x0048, 0x39A1, 965, 0},
    {0x0050, 0x3928, 1008, 0}, {0x0058, 0x38B0, 1051, 0}, {0x0060, 0x3837, 1094, 0}, {0x0068, 0x37BF, 1137, 0},
    {0x0070, 0x3746, 1180, 0}, {0x0078, 0x36CE, 1223, 0}, {0x0080, 0x3656, 1266, 0}, {0x0088, 0x35DD, 1309, 0},
    {0x0090, 0x3565, 1352, 0}, {0x0098, 0x34EC, 1395, 0}, {0x00A0, 0x3474, 1438, 0}, {0x00A8, 0x33FC, 1480, 0},
    {0x00B0, 0x3383, 1523, 0}, {0x00B8, 0x330B, 1566, 0}, {0x00C0, 0x3292, 1609, 0}, {0x00C8, 0x321A, 1652, 0},
    {0x00D0, 0x31A2, 1695, 0}, {0x00D8, 0x3129, 1738, 0}, {0x00E0, 0x30B1, 1781, 0}, {0x00E8, 0x3038, 1824, 0},
    {0x00F0, 0x2FC0, 1867, 0}, {0x00F8, 0x2F47, 1910, 0}, {0x0100, 0x2ECF, 1953, 0}, {0x0115, 0x2DE7, 1995, 0},
    {0x012A, 0x2D00, 2038, 0}, {0x013F, 0x2C18, 2080, 0}, {0x0153, 0x2B3B, 2120, 0}, {0x0168, 0x2A54, 2163, 0},
    {0x017D, 0x296C, 2205, 0}, {0x0192, 0x2884, 2247, 0}, {0x01A7, 0x279C, 2289, 0}, {0x01BC, 0x26B5, 2332, 0},
    {0x01D1, 0x25CD, 2374, 0}, {0x01E6, 0x24E5, 2416, 0}, {0x01FA, 0x2409, 2457, 0}, {0x020F, 0x2321, 2499, 0},
    {0x0224, 0x2239, 2541, 0}, {0x0239, 0x2152, 2584, 0}, {0x024E, 0x206A, 2626, 0}, {0x0263, 0x1F82, 2668, 0},
    {0x0278, 0x1E9A, 2710, 0}, {0x028D, 0x1DB3, 2753, 0}, {0x02A1, 0x1CD6, 2793, 0}, {0x02B6, 0x1BEE, 2835, 0},
    {0x02CB, 0x1B07, 2878, 0}, {0x02E0, 0x1A1F, 2920, 0}, {0x02F0, 0x18D0, 2971, 0}, {0x0300, 0x1833, 2931, 0},
    {0x0320, 0x1800, 2979, 0}, {0x0360, 0x173B, 3100, 0},
};

atomiz_row atomiz_table[ATOMIZ_MAX_ROWS];
int16_t atomiz_count = 0;

int16_t tube_cycles = 0;
int16_t registration_phase = 1;
int16_t ramp_steps_left = 0;
int16_t heat_start = 0;

int16_t* meas_buffer = nullptr;
int16_t* ref_buffer = nullptr;
int32_t sample_count = 0;
int32_t recording_capacity = 0;

int16_t heating_on = 0;

void reset_heating() {
    std::copy(atomiz_built_in, atomiz_built_in + ATOMIZ_BUILT_IN_ROWS, atomiz_table);
    std::fill(atomiz_table + ATOMIZ_BUILT_IN_ROWS, atomiz_table + ATOMIZ_MAX_ROWS, atomiz_row{0, 0, 0, 0});
    atomiz_count = ATOMIZ_BUILT_IN_ROWS;
    tube_cycles = 0;
    registration_phase = 1;
    ramp_steps_left = 0;
    heat_start = 0;
    free_recording();
    sample_count = 0;
    heating_on = 0;
}

// ---------------------------------------------------------------------------
// The calibration table
// ---------------------------------------------------------------------------

namespace {

// A code of the table interpolated for t between rows lo and hi.
double between(uint16_t lo, uint16_t hi, int16_t t_lo, int16_t t_hi, int16_t t) {
    return ((double)hi - (double)lo) / ((double)t_hi - (double)t_lo) * ((double)t - (double)t_lo) + (double)lo;
}

// round_long of a code, held to 0..0xFFFF.
uint16_t code_of(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 65535.0) return 0xFFFF;
    return (uint16_t)std::min<int32_t>(round_long((float)v), 0xFFFF);
}

}  // namespace

heat_setting atomiz_lookup(int16_t t) {
    t = std::clamp(t, FURNACE_T_MIN, FURNACE_T_MAX);
    int n = std::clamp((int)atomiz_count, 1, ATOMIZ_MAX_ROWS);
    const atomiz_row* row = &atomiz_table[n - 1];
    double power = row->power, angle = row->angle;
    int16_t period = row->period;
    for (int i = 0; i < n; i++) {
        const atomiz_row& r = atomiz_table[i];
        if (r.temp < t) continue;
        if (r.temp == t || i == 0) {
            power = r.power;
            angle = r.angle;
            period = r.period;
        } else {
            const atomiz_row& p = atomiz_table[i - 1];
            power = code_of(between(p.power, r.power, p.temp, r.temp, t));
            angle = code_of(between(p.angle, r.angle, p.temp, r.temp, t));
            period = p.period;
        }
        break;
    }
    heat_setting h;
    h.power = code_of(power * (double)power_coef);
    h.angle = (uint16_t)angle;
    h.period = (uint8_t)period;
    return h;
}

namespace {

// The lines of atomiz.dat as the table reads them: pieces of at most 38
// characters, the line end counted, so a longer line gives two or more pieces.
// A carriage return before the line feed is part of the line end.
constexpr int PIECE_CHARS = 38;

bool next_piece(FILE* f, char* piece) {
    int n = 0;
    int c;
    while (n < PIECE_CHARS && (c = fgetc(f)) != EOF) {
        if (c == '\r') {
            int d = fgetc(f);
            if (d == '\n') c = '\n';
            else if (d != EOF) ungetc(d, f);
        }
        piece[n++] = (char)c;
        if (c == '\n') break;
    }
    piece[n] = 0;
    return n > 0;
}

[[noreturn]] void atomiz_error(const char* text) {
    message_box(text, 1, button_list);
    exit_program_code(1);
}

}  // namespace

void read_atomiz() {
    // The file's rows go over the built-in ones.
    std::copy(atomiz_built_in, atomiz_built_in + ATOMIZ_BUILT_IN_ROWS, atomiz_table);
    atomiz_count = ATOMIZ_BUILT_IN_ROWS;
    FILE* f = dos_fopen("atomiz.dat", "rb");
    if (!f) return;
    char piece[PIECE_CHARS + 1];
    int rows = 0;
    while (next_piece(f, piece)) {
        if (rows == ATOMIZ_MAX_ROWS) {
            fclose(f);
            atomiz_error("В файле atomiz.dat больше 90 строк!");
        }
        // A line that gives fewer than four numbers keeps the row's other values.
        atomiz_row& r = atomiz_table[rows++];
        unsigned power = r.power, angle = r.angle;
        int temp = r.temp, period = r.period;
        sscanf(piece, "%X%X%d%d", &power, &angle, &temp, &period);
        r.power = (uint16_t)power;
        r.angle = (uint16_t)angle;
        r.temp = (int16_t)temp;
        r.period = (int16_t)period;
    }
    fclose(f);
    if (rows == 0) atomiz_error("Ошибка в файле atomiz.dat!");
    atomiz_count = (int16_t)rows;
}

// ---------------------------------------------------------------------------
// The recording
// ---------------------------------------------------------------------------

bool alloc_recording(int32_t n, bool two_channels) {
    free_recording();
    n = std::max<int32_t>(n, 1);
    meas_buffer = (int16_t*)calloc((size_t)n, sizeof(int16_t));
    if (two_channels) ref_buffer = (int16_t*)calloc((size_t)n, sizeof(int16_t));
    if (!meas_buffer || (two_channels && !ref_buffer)) {
        free_recording();
        return false;
    }
    recording_capacity = n;
    return true;
}

void free_recording() {
    free(ref_buffer);
    ref_buffer = nullptr;
    free(meas_buffer);
    meas_buffer = nullptr;
    recording_capacity = 0;
}

// ---------------------------------------------------------------------------
// fast_heat
// ---------------------------------------------------------------------------

void heating_status_text(uint8_t status, bool recording, char* text, size_t size) {
    const char* fmt = "Ошибка! %02X";
    switch (status) {
        case CS_NO_DEVICE: fmt = "Нет ответа от внешнего устройства! %02X"; break;
        case CS_GAS_PRESSURE: fmt = "Отсутствует требуемое давление газа! %02X"; break;
        case CS_CUVETTE: fmt = "Разрушение кюветы или превышение температуры стоек! %02X"; break;
        case CS_NO_MAINS_SYNC: fmt = "Нет сигнала F-сети! %02X"; break;
        case CS_ADC_NOT_READY:
            if (recording) fmt = "Нет готовности АЦП! %02X";
            break;
        default: break;
    }
    snprintf(text, size, fmt, (unsigned)status);
}

namespace {

constexpr double TICKS_PER_S = 18.2;
constexpr int MAX_FAILED_REPLIES = 4;
constexpr int SIGNAL_POLLS_PER_POWER_POLL = 10;
constexpr uint8_t MODE_POWER_FIRST = HM_INTERLOCK | HM_POWER;                    // 0x84
constexpr uint8_t MODE_POWER = HM_INTERLOCK | HM_POWER | HM_REGULATION;          // 0x85
constexpr uint8_t MODE_TWO_CHANNELS = HM_INTERLOCK | HM_COMPARISON | HM_WORKING | HM_REGULATION;  // 0xB1
constexpr uint8_t MODE_INFORMATION = HM_INTERLOCK | HM_INFORMATION | HM_REGULATION;               // 0xC1

uint32_t ticks_of(double seconds) { return seconds > 0 ? (uint32_t)(seconds * TICKS_PER_S) : 0; }

bool send(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        if (out_rs(b) != LINK_OK) return false;
    return true;
}

// 0x04 with its reply, then all valves off; every part is tried whatever the
// part before it gave.
void stop_heating() {
    if (out_rs(OP_STOP_HEATING) == LINK_OK) {
        int16_t reply = 0;
        in_rs(&reply);
    }
    send({OP_VALVES, 0xFF, 0xFF});
    heating_on = 0;
}

int16_t clamp_code(int32_t v, int32_t hi) { return (int16_t)std::clamp<int32_t>(v, 0, hi); }

// The fields of the signal window's top line: the temperature and the seconds left.
void show_field(int col, int last, const char* text) {
    set_color(15);
    clear_window(col, 20, last, 20);
    if (text) out_text_px(cell_left(col), cell_top(20) + 2, text);
}

// Which poll comes next. The first is a power poll (0x84 on a hold step, 0x85
// on a ramp step); then ten signal polls to every power poll (0x85). A failed
// signal poll is polled again and a failed power poll is followed by a signal
// poll, neither counted towards the ten; a power of 0 is followed by another
// power poll.
struct poll_schedule {
    bool power = true;
    bool first = true;
    int counted = 0;  // signal polls counted towards the next power poll, the next one included

    uint8_t mode(bool hold_step, bool one_channel) const {
        if (power) return first && hold_step ? MODE_POWER_FIRST : MODE_POWER;
        return one_channel ? MODE_INFORMATION : MODE_TWO_CHANNELS;
    }
    void after_good() {
        first = false;
        power = counted >= SIGNAL_POLLS_PER_POWER_POLL;
        counted = power ? 0 : counted + 1;
    }
    void after_failed(bool no_feedback) {
        first = false;
        power = no_feedback;
        if (power) counted = 0;
    }
};

// Consecutive failed replies: every good triple clears the count, and the
// fourth failure in a row ends the step. A step whose time is up ends only on
// a good reply, so a controller gone silent at the end is never a success;
// there every failed reply counts, one with a good first triple too, so that
// replies that stay half good cannot hold the furnace on past its time.
struct retry_rule {
    int failed = 0;
    int failed_late = 0;  // failed replies since the step's time was up

    void good_triples(int n) {
        if (n > 0) failed = 0;
    }
    bool give_up(bool time_up) {
        if (time_up) failed_late++;
        return ++failed >= MAX_FAILED_REPLIES || failed_late >= MAX_FAILED_REPLIES;
    }
    bool settled() const { return failed == 0; }
};

// Where one heating call stands in its polling.
enum class heat_state {
    poll,     // send the next poll and take its reply
    good,     // a good reply: record and plot the signals, show the time left
    failed,   // a failed reply: drain, count it, choose the repeat
    between,  // between polls: the end of the step, Esc
    done,     // the step ran its time
    aborted,  // stop the heating and say why
};

// One heating call.
struct heat_run {
    int16_t slot;
    int16_t mode;
    int16_t temp;
    bool record;
    bool one_channel;     // the hardware logarithm: the information channel alone
    int16_t time = 0;     // the slot's time, seconds
    uint32_t k0, end, window_start, window_end;
    int32_t sample_limit;
    int32_t peak_start = 0;  // emulation: sample_count where the synthesised peak starts
    poll_schedule schedule;
    retry_rule retry;
    bool signal_poll = false;   // the poll just made
    heating_reply reply{};      // its reply
    const char* why = nullptr;  // what the abort says (none: no box)
    char text[128] = "";        // the last text composed in the call
    char seconds_shown[16] = "";

    int16_t abort() {
        stop_heating();
        if (record) free_recording();
        short_sound();
        if (why && *why) message_box(why, 1, button_list);
        return 0;
    }
    heat_state abort_with(const char* text_of_abort) {
        why = text_of_abort;
        return heat_state::aborted;
    }

    // Synthesised readings without an instrument.
    void emulate(uint32_t now, int32_t* v) {
        if (record && (registration_phase == 0 || registration_phase == 2)) {
            double s = (double)(now - k0) / TICKS_PER_S;
            double third = tp_table.time[slot] / 3.0;
            int32_t p = 0;
            if (s > third && s <= 2.0 * third) {
                if (peak_start == 0 && sample_count != 0) peak_start = sample_count;
                if (peak_start != 0)
                    p = round_long((float)(3200.0 * std::sin((double)(sample_count - peak_start) / peak_start * 3.14)));
            }
            if (one_channel) {
                v[0] = std::clamp<int32_t>(p + dark_level, 0, 4095);
            } else {
                read_signals();
                v[0] = std::clamp<int32_t>(meas_signal - p, 0, 4095);
                v[1] = ref_signal;
            }
        } else if (one_channel) {
            v[0] = read_signals();
        } else {
            read_signals();
            v[0] = meas_signal;
            v[1] = ref_signal;
        }
        delay((unsigned)(param[P_LOG_METHOD] * 10 + 20));
    }

    void store(uint32_t now, const int32_t* v) {
        if (now < window_start) return;
        if (registration_phase == 0) {
            // The filter ran at widths 50 so far: it goes on from its newest
            // samples at the method's widths.
            resume_filter_widths();
            registration_phase = 2;
        }
        if (now > window_end || sample_count >= sample_limit || sample_count >= recording_capacity) return;
        meas_buffer[sample_count] = clamp_code(v[0], INT16_MAX);
        if (ref_buffer) ref_buffer[sample_count] = ref_fixed == 1 ? REF_FIXED_CODE : clamp_code(v[1], INT16_MAX);
        sample_count++;
    }

    void plot(const int32_t* v) {
        int16_t x = clamp_code(v[0], INT16_MAX);
        int16_t y = one_channel ? FILTER_NO_CHANNEL : clamp_code(v[1], INT16_MAX);
        filter_signal(&x, &y);
        auto row_of = [](int16_t code) {
            return (int16_t)round_long(24.5f * char_h - 5.0f * char_h * (float)code / 4095.0f);
        };
        int16_t y0 = row_of(x), y1 = one_channel ? trace_last_y[1] : row_of(y);
        if (trace_x != trace_start() && graph_mode) {
            set_color(one_channel ? 22 : 5);
            trace_line(trace_x - 1, trace_last_y[0], trace_x, y0);
            if (!one_channel && ref_fixed == 0) {
                set_color(19);
                trace_line(trace_x - 1, trace_last_y[1], trace_x, y1);
            }
        }
        trace_last_y[0] = y0;
        trace_last_y[1] = y1;
        trace_x++;
        if (trace_x > 79 * char_w - 1) draw_signal_window();
    }

    void show_seconds_left(uint32_t now) {
        double left = now < end ? (double)(end - now) / TICKS_PER_S : 0.0;
        if (mode >= HEAT_RAMP) left += ramp_steps_left;
        // Drawn only when it changes: ten times a second, not at every poll.
        const char* text = float_text(left, 6.1f);
        if (strcmp(text, seconds_shown) == 0) return;
        snprintf(seconds_shown, sizeof seconds_shown, "%s", text);
        show_field(73, 79, text);
    }

    bool allocate();
    heat_state start();
    heat_state poll();
    heat_state take_good();
    heat_state take_failed();
    heat_state between_polls();
    int16_t finish();
    int16_t run();
};

// The recording's buffers, had before the first command goes out. false: the
// box has been shown and the heating stopped (the step before may have it on).
bool heat_run::allocate() {
    int32_t n = (int32_t)time * 100 + (emulation == EMU_NONE ? 90 * char_w : 0);
    if (!alloc_recording(n, !one_channel)) {
        stop_heating();
        message_box(msg_table[18], 1, button_list);
        return false;
    }
    sample_count = 0;
    sample_limit = (int32_t)std::max<int16_t>(param[P_TIME], 0) * 100;
    return true;
}

// The step's setting, the start sequence on a program's first step, and the
// step's times.
heat_state heat_run::start() {
    const heat_setting h = atomiz_lookup(temp);
    const int16_t gas = tp_table.gas[slot];
    const uint8_t valves_lo = (uint8_t)(((~(gas >> 1)) & 0x0F) + 0xE0);
    const uint8_t valves_hi = record && registration_phase == 0 ? 0x0F : 0xFF;

    heating_on = 1;
    // However the program ends from here on, the furnace is switched off.
    pc_add_exit_hook([](void*) { heating_emergency_stop(); }, nullptr);
    bool sent = true;
    if (heat_start || mode < HEAT_RAMP) sent = send({OP_PHASE_ANGLE, (uint8_t)h.angle, (uint8_t)(h.angle >> 8)});
    sent = sent && send({OP_POWER, (uint8_t)h.power, (uint8_t)(h.power >> 8)});
    sent = sent && send({OP_SKIP_PERIOD, h.period});
    sent = sent && send({OP_VALVES, valves_lo, valves_hi});
    if (!sent) return abort_with(nullptr);

    show_field(68, 71, int_text(temp, 4));

    if (heat_start) {
        if (!send({OP_HEATING_MODE, HM_INTERLOCK, OP_START_HEATING})) return abort_with(nullptr);
        heat_start = 0;
    }

    k0 = bios_ticks();
    end = k0 + (mode < HEAT_RAMP ? ticks_of(time) : ticks_of(1));
    window_start = k0 + ticks_of(std::max<int16_t>(param[P_DELAY], 0));
    window_end = k0 + ticks_of((double)std::max<int16_t>(param[P_DELAY], 0) + std::max<int16_t>(param[P_TIME], 0));
    return heat_state::poll;
}

// Sends the poll the schedule gives and takes its reply. Without an instrument
// nothing comes and the reply is good (its signals are synthesised).
heat_state heat_run::poll() {
    const uint8_t m = schedule.mode(mode < HEAT_RAMP, one_channel);
    signal_poll = !schedule.power;
    if (!send({OP_HEATING_MODE, m})) return abort_with(nullptr);
    if (emulation != EMU_INSTRUMENT) {
        uint8_t tags[HEATING_TRIPLES_MAX];
        reply = heating_reply{};
        reply.good = heating_reply_tags(m, tags);
    } else {
        uint8_t bytes[3 * HEATING_TRIPLES_MAX];
        const bool ten_bit = spectro_type != 0;
        reply = receive_reply(bytes, sizeof bytes,
                              [m, ten_bit](const uint8_t* b, size_t n) { return decode_heating_reply(m, b, n, ten_bit); });
    }
    retry.good_triples(reply.good);
    switch (reply.fault) {
        case REPLY_OK: return heat_state::good;
        case REPLY_STATUS:
            heating_status_text(reply.byte, record, text, sizeof text);
            return abort_with(text);
        case REPLY_WRONG_TAG:
            snprintf(text, sizeof text, "%s <0x%02X>! %02X", msg_table[47], (unsigned)reply.tag, (unsigned)reply.byte);
            return heat_state::failed;
        case REPLY_NO_FEEDBACK:
            snprintf(text, sizeof text, "%s", "Нет обратной связи!");
            return heat_state::failed;
        default:  // a receive failed: its notice has said so, no text is composed
            return heat_state::failed;
    }
}

heat_state heat_run::take_good() {
    if (signal_poll) {
        const uint32_t now = bios_ticks();
        if (emulation != EMU_INSTRUMENT) emulate(now, reply.value);
        if (record) store(now, reply.value);
        plot(reply.value);
    }
    show_seconds_left(bios_ticks());
    schedule.after_good();
    return heat_state::between;
}

heat_state heat_run::take_failed() {
    delay(20);
    drain_rs();
    if (retry.give_up(bios_ticks() >= end)) return abort_with(text[0] ? text : msg_table[27]);
    schedule.after_failed(reply.fault == REPLY_NO_FEEDBACK);
    return heat_state::between;
}

// The step ends once its time is up and the last reply was good; Esc aborts
// it, any other key is thrown away.
heat_state heat_run::between_polls() {
    if (bios_ticks() >= end && retry.settled()) return heat_state::done;
    if (bios_key_ready() && bios_key_read() == KEY_ESC) return abort_with("Прерывание от клавиатуры!");
    return heat_state::poll;
}

int16_t heat_run::finish() {
    show_field(68, 71, nullptr);
    show_field(73, 79, nullptr);
    if (record && sample_count == 0) {
        why = msg_table[28];
        return abort();
    }
    if (mode == HEAT_LAST || mode == HEAT_RAMP_LAST) stop_heating();
    return 1;
}

int16_t heat_run::run() {
    time = std::max<int16_t>(tp_table.time[slot], 0);
    if (record && !allocate()) return 0;
    heat_state s = start();
    for (;;) {
        switch (s) {
            case heat_state::poll: s = poll(); break;
            case heat_state::good: s = take_good(); break;
            case heat_state::failed: s = take_failed(); break;
            case heat_state::between: s = between_polls(); break;
            case heat_state::done: return finish();
            case heat_state::aborted: return abort();
        }
    }
}

}  // namespace

int16_t fast_heat(int16_t a, int16_t b, int16_t t) {
    heat_run r;
    r.record = a >= HEAT_RECORD;
    if (r.record) a -= HEAT_RECORD;
    r.slot = std::clamp<int16_t>(a, 0, TP_ROWS - 1);
    r.mode = b;
    r.temp = std::clamp(t, FURNACE_T_MIN, FURNACE_T_MAX);
    r.one_channel = param[P_LOG_METHOD] != 0;
    return r.run();
}

int16_t slow_heat(int16_t a, int16_t b, int16_t t0) {
    if (a >= HEAT_RECORD) a -= HEAT_RECORD;
    a = std::clamp<int16_t>(a, 0, TP_ROWS - 1);
    const int16_t n = tp_table.time[a];
    if (n <= 0) {
        // A last step of no time still ends the program's heating.
        if (b == HEAT_LAST && heating_on) stop_heating();
        return 1;
    }
    const double slope = ((double)tp_table.temp[a] - t0) / n;
    for (int16_t s = 0; s < n; s++) {
        ramp_steps_left = (int16_t)(n - s - 1);
        bool last = s == n - 1;
        int16_t t = (int16_t)(t0 + round_long((float)((s + 1) * slope)));
        if (!fast_heat(a, last ? (int16_t)(b + 4) : (int16_t)HEAT_RAMP, t)) return 0;
    }
    return 1;
}

void heating_emergency_stop() {
    if (!heating_on || emulation != EMU_INSTRUMENT) return;
    heating_on = 0;
    // The line may be dead: a stop that cannot go out ends the attempt.
    if (out_rs(OP_STOP_HEATING) != LINK_OK) return;
    int16_t reply = 0;
    in_rs(&reply);
    send({OP_VALVES, 0xFF, 0xFF});
}
