// The dosing automaton's drives.
//
// On the wire:
//   home drive d:    15 d -> 1 byte when home (20 s for drive 1, 5 s for 2-4, 10 s for 5)
//   move d by s:     33 d lo hi -> 1 byte; 6D d; 200 ms; 11 d -> 1 byte when done; 200 ms; 6D 00
//   wash valve:      2E FF FD; all valves off: 2E FF FF
// A reply with bit 7 set is a controller_status: the operation failed. A
// homing or run that does not answer in its time (or Esc) is broken off with
// 0C, and what it still sends is drained; a step count that gets no answer is
// not.
#include "core/drives.h"

#include <algorithm>
#include <cstdio>

#include "core/heating.h"
#include "core/link.h"
#include "core/settings.h"
#include "core/state.h"
#include "pc.h"
#include "toolkit.h"

const int16_t cup_rotation[2][CUP_POSITIONS] = {
    {0,   164, 152, 139, 125, 111, 96,  81,  66,  51,  38,  25,  170, 158, 143,
     129, 113, 96,  79,  63,  47,  32,  18,  177, 164, 148, 132, 114, 96,  77,
     59,  41,  24,  9,   184, 171, 155, 137, 117, 96,  75,  54,  34,  15,  96},
    {0,   206, 190, 174, 157, 139, 120, 102, 83,  65,  47,  31,  212, 197, 178,
     160, 140, 120, 100, 79,  60,  40,  22,  222, 204, 186, 165, 143, 120, 98,
     75,  52,  32,  12,  232, 215, 194, 171, 148, 120, 95,  68,  45,  18,  120},
};
const int16_t cup_forward[2][CUP_POSITIONS] = {
    {0,   -125, -100, -82, -71, -66, -67, -76, -93, -116, -144, -179, -57, -36, -10,
     4,   9,    7,    -4,  -21, -47, -79, -117, 10, 40,   61,   76,   82,  80,  68,
     48,  20,   -16,  -58, 75,  108, 133, 150,  156, 153, 140,  117,  85,  45,  -300},
    {0,   -176, -140, -119, -100, -94, -100, -107, -128, -162, -200, -240, -95, -54, -30,
     -12, -5,   -10,  -22,  -45,  -75, -110, -160, -8,   32,   65,   80,   88,  87,  72,
     44,  6,    -39,  -94,  77,   117, 152,  173,  185,  181,  161,  134,  93,  61,  -390},
};

int16_t cup_F = 0, cup_L = 0;
int16_t klv_homed = 0;

namespace {
// The doser delivers what is asked up to 95 ul, 99 ul for 100.
const float doz_built_in[DOZ_ENTRIES] = {0,  5,  10, 15, 20, 25, 30, 35, 40, 45, 50,
                                         55, 60, 65, 70, 75, 80, 85, 90, 95, 99, 0};
}  // namespace

float doz_table[DOZ_ENTRIES];

namespace {
// The built-in table is in force from the start of the program.
[[maybe_unused]] const bool doz_table_set = (std::copy(doz_built_in, doz_built_in + DOZ_ENTRIES, doz_table), true);
}  // namespace

void reset_drives() {
    cup_F = cup_L = 0;
    klv_homed = 0;
    std::copy(doz_built_in, doz_built_in + DOZ_ENTRIES, doz_table);
}

namespace {

bool no_instrument() { return emulation == EMU_NONE; }

bool send(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        if (out_rs(b) != LINK_OK) return false;
    return true;
}

// The drive operation is broken off; its late completion byte is taken away.
void break_off() {
    out_rs(OP_BREAK_OFF);
    wait_rs(2);
    drain_rs();
}

// Whether the reply word of wait_rs says done; a status is shown.
bool reply_ok(int16_t word) {
    const uint8_t b = (uint8_t)(word & 0xFF);
    const drive_reply r = decode_drive_reply(&b, 1);
    if (r.fault == REPLY_OK) return true;
    char text[96];
    if (r.status == CS_BAD_DRIVE)
        snprintf(text, sizeof text, "Недопустимый номер привода! %02X", (unsigned)r.status);
    else
        heating_status_text(r.status, false, text, sizeof text);
    message_time(text);
    return false;
}

int16_t home(uint8_t drive, int16_t seconds) {
    if (!send({OP_HOME_DRIVE, drive})) return 0;
    int16_t w = wait_rs(seconds);
    if (w == WAIT_RS_NONE) {
        break_off();
        return 0;
    }
    return reply_ok(w) ? 1 : 0;
}

int16_t move(uint8_t drive, int32_t steps, int16_t t1, int16_t t2) {
    if (no_instrument()) return 1;
    int16_t s = (int16_t)std::clamp<int32_t>(steps, INT16_MIN, INT16_MAX);
    if (!send({OP_SET_STEPS, drive, (uint8_t)(s & 0xFF), (uint8_t)((s >> 8) & 0xFF)})) return 0;
    int16_t w = wait_rs(t1);
    if (w == WAIT_RS_NONE || !reply_ok(w)) return 0;
    if (!send({OP_RUN_BRACKET, drive})) return 0;
    delay(200);
    if (!send({OP_RUN_DRIVE, drive})) return 0;
    w = wait_rs(t2);
    if (w == WAIT_RS_NONE) {
        break_off();
        return 0;
    }
    if (!reply_ok(w)) return 0;
    delay(200);
    return send({OP_RUN_BRACKET, 0}) ? 1 : 0;
}

int32_t doser_steps(float ul) { return round_long((float)(DOSER_STEPS_PER_UL * ul)); }

// Both valves off; a word that did not go out is sent once more.
int16_t all_valves_off() { return valves_off() || valves_off() ? 1 : 0; }

}  // namespace

int16_t klv_ready() { return 1; }

int16_t init_sm_U() { return no_instrument() ? 1 : home(DRIVE_U, 20); }

int16_t init_sm_FT() {
    if (no_instrument()) return 1;
    if (!home(DRIVE_F, 5)) return 0;
    if (klv_variant == 0 && !home(DRIVE_T, 5)) return 0;
    cup_F = 0;
    return 1;
}

int16_t init_sm_L() {
    if (no_instrument()) return 1;
    if (!home(DRIVE_L, 5)) return 0;
    cup_L = 0;
    return 1;
}

int16_t init_sm_D() { return no_instrument() ? 1 : home(DRIVE_D, 10); }

int16_t valve_wash_on() {
    if (no_instrument()) return 1;
    return send({OP_VALVES, 0xFF, 0xFD}) ? 1 : 0;
}

int16_t valves_off() {
    if (no_instrument()) return 1;
    return send({OP_VALVES, 0xFF, 0xFF}) ? 1 : 0;
}

int16_t move_sm_U(int16_t n) { return move(DRIVE_U, -(int32_t)n, 20, 10); }
int16_t move_sm_F(int16_t n) { return move(DRIVE_F, -(int32_t)n, 20, 5); }
int16_t move_sm_L(int16_t n) { return move(DRIVE_L, n, 20, 5); }
int16_t doser_take(float ul) { return move(DRIVE_D, doser_steps(ul), 30, 30); }
int16_t doser_give(float ul) { return move(DRIVE_D, -doser_steps(ul), 30, 30); }

float dose_correction(int16_t ul) {
    // A request below 0 is taken as 0.
    const int16_t asked = std::max<int16_t>(ul, 0);
    const double v = asked;
    const int b = std::min(asked / 5, 20);
    // In double: entries far apart (a damaged dozator.dat) would overflow a
    // float and give a dose that is not a number.
    const double lo = doz_table[b], hi = b < 20 ? doz_table[b + 1] : 105.0;
    const double delivered = lo + (hi - lo) * (v - 5.0 * b) / 5.0;
    return (float)std::clamp(2.0 * v - delivered, 0.0, 110.0);
}

int16_t dose_sample(int16_t ul) {
    if (no_instrument()) return 1;
    const float x = dose_correction(ul);
    return move_sm_U(-NEEDLE_STEPS) && doser_take(x) && move_sm_U(NEEDLE_STEPS) && doser_take(4.0f) &&
                   go_cup(FURNACE_CUP) && move_sm_U(-NEEDLE_STEPS) && doser_give(x + 10.0f) &&
                   move_sm_U(NEEDLE_STEPS) && doser_take(6.0f) && init_sm_FT() && init_sm_L()
               ? 1
               : 0;
}

int16_t wash_doser(int16_t ul) {
    if (no_instrument()) {
        delay(2000);
        return 1;
    }
    if (!init_sm_D()) return 0;
    if (wash_cup != 0) {
        // The wash liquid is drawn at the wash cup and given out at cup 0.
        if (!(go_cup(wash_cup) && move_sm_U(-NEEDLE_STEPS) && doser_take((float)ul) && move_sm_U(NEEDLE_STEPS) &&
              init_sm_FT() && init_sm_L() && move_sm_U(-NEEDLE_STEPS) && init_sm_D()))
            return 0;
    } else if (!move_sm_U(-NEEDLE_STEPS)) {
        return 0;
    }
    if (!valve_wash_on()) {
        // Part of the word may have gone out: the valve is closed to be sure.
        all_valves_off();
        return 0;
    }
    delay(6000);
    if (!all_valves_off()) return 0;
    return init_sm_U() && doser_take(10.0f) ? 1 : 0;
}

int16_t go_cup(int16_t n) {
    if (n < 0 || n >= CUP_POSITIONS || cup_F < 0 || cup_F >= CUP_POSITIONS || cup_L < 0 || cup_L >= CUP_POSITIONS)
        return 0;
    const int type = klv_variant == 0 ? 0 : 1;
    const int16_t* f = cup_forward[type];
    const int16_t* l = cup_rotation[type];
    if (cup_F != 0 && !move_sm_F((int16_t)(f[0] - f[cup_F]))) return 0;
    if (cup_L != n && !move_sm_L((int16_t)(l[n] - l[cup_L]))) return 0;
    if (n != 0 && !move_sm_F((int16_t)(f[n] - f[0]))) return 0;
    cup_F = cup_L = n;
    return 1;
}
