// ETA: heating commands of the controller protocol and the reads of the heating
// mode command (0x19), with the codes the screens show.
#include "eta.h"

#include "common.h"
#include "pc.h"

namespace ovenmon {

bool heat_started = false;

namespace {

// From the start command 0x88 until a stop command 0x04 has gone out.
bool g_heating_on = false;

// Any end of the program while the furnace heats (a signal, a closed window or
// terminal, a fatal error): the heating is stopped and the valves closed.
void heating_off_at_exit(void*) {
    if (!g_heating_on) return;
    stop_heat();
    if (!g_heating_on) valve_control(0);   // not when the stop could not be sent
}

uint16_t send_word(uint8_t opcode, uint16_t value) {
    if (uint16_t c = out_rs(opcode)) return c;
    if (uint16_t c = out_rs(static_cast<uint8_t>(value & 0xFF))) return c;
    return out_rs(static_cast<uint8_t>(value >> 8));
}

uint16_t send_pair(uint8_t opcode, uint8_t arg) {
    if (uint16_t c = out_rs(opcode)) return c;
    return out_rs(arg);
}

bool is_status(uint8_t b, bool adc_too) {
    return b == 0x81 || b == 0x84 || b == 0x88 || b == 0x90 || (adc_too && b == 0xA0);
}

void unlock_if_locked() {
    if (kb_lock_flag) kb_unlock();
}

// The reply of a reading request, `bytes` bytes with the keyboard lock released
// after them: a status in place of the first byte ends it with that status (or
// RC_OTHER_STATUS for one without a text); a byte that does not come stops the
// heating. RC_OK when all came. A broken reply leaves nothing of itself on the
// line for the next exchange to read.
uint16_t receive_reply(uint8_t* reply, int bytes, bool adc_status) {
    for (int i = 0; i < bytes; i++) {
        if (uint16_t c = in_rs(reply[i])) {
            unlock_if_locked();
            drain_rs();
            stop_heat();
            return c;
        }
        if (i == 0 && (reply[0] & 0x80)) {
            unlock_if_locked();
            drain_rs();
            return is_status(reply[0], adc_status) ? reply[0] : uint16_t(RC_OTHER_STATUS);
        }
    }
    unlock_if_locked();
    return RC_OK;
}

// The scheme all reads share: 0x19 with the reading bits, then one or two
// triples (tag, low, high) whose tags must be the expected ones.
uint16_t read_heat(uint8_t bits, uint8_t lock_flag, uint8_t regulator_flag, int triples, const uint8_t* tags,
                   bool adc_status, uint16_t* values) {
    uint8_t mode = bits | (lock_flag ? 0x80 : 0x00) | (regulator_flag ? 0x01 : 0x00);
    if (kb_lock_flag) kb_lock();
    if (uint16_t c = send_pair(0x19, mode)) {
        unlock_if_locked();
        return c;
    }
    uint8_t reply[6] = {};
    if (uint16_t c = receive_reply(reply, triples * 3, adc_status)) return c;
    for (int t = 0; t < triples; t++) {
        if (reply[t * 3] != tags[t]) {
            drain_rs();   // the bytes may be out of step
            stop_heat();
            return RC_EXCHANGE;
        }
    }
    for (int t = 0; t < triples; t++)
        values[t] = static_cast<uint16_t>(reply[t * 3 + 1] | (reply[t * 3 + 2] << 8));
    return RC_OK;
}

}  // namespace

uint16_t stop_heat() {
    if (uint16_t c = out_rs(0x04)) return c;
    g_heating_on = false;
    uint8_t b = 0;
    if (uint16_t c = in_rs(b)) {
        drain_rs();
        return c;
    }
    if (b == 0) return RC_OK;
    return is_status(b, true) ? b : uint16_t(RC_OTHER_STATUS);
}

uint16_t start_heat(uint16_t angle, uint16_t power, uint8_t period, uint8_t lock_flag) {
    uint8_t m = lock_flag ? 0x80 : 0x00;
    heat_started = false;
    if (uint16_t c = send_word(0x26, angle)) return c;
    if (uint16_t c = send_word(0x22, power)) return c;
    if (uint16_t c = send_pair(0x1D, period)) return c;
    if (uint16_t c = send_pair(0x19, m)) return c;
    pc_add_exit_hook(heating_off_at_exit, nullptr);
    g_heating_on = true;
    if (uint16_t c = out_rs(0x88)) return c;
    heat_started = true;
    return send_pair(0x19, m);
}

uint16_t fast_heat_control(uint16_t angle, uint16_t power, uint8_t period, uint8_t lock_flag) {
    if (uint16_t c = send_word(0x26, angle)) return c;
    uint8_t m = lock_flag ? 0x84 : 0x04;  // power reading at the fixed angle
    if (kb_lock_flag) kb_lock();
    if (uint16_t c = send_pair(0x19, m)) {
        unlock_if_locked();
        return c;
    }
    uint8_t reply[3] = {};
    if (uint16_t c = receive_reply(reply, 3, false)) return c;
    if (reply[0] != 0x04) {
        drain_rs();
        stop_heat();
        return RC_EXCHANGE;
    }
    if ((reply[1] | (reply[2] << 8)) == 0) {
        stop_heat();
        return RC_NO_POWER;
    }
    if (uint16_t c = send_pair(0x1D, period)) return c;
    if (uint16_t c = send_word(0x22, power)) return c;
    return send_pair(0x19, lock_flag ? 0x81 : 0x01);  // constant-power regulation, no readings
}

uint16_t power_read_heat(uint8_t lock_flag, uint8_t regulator_flag, uint16_t& power) {
    static const uint8_t tags[1] = {0x04};
    return read_heat(0x04, lock_flag, regulator_flag, 1, tags, false, &power);
}

uint16_t Isignal_read_heat(uint8_t lock_flag, uint8_t regulator_flag, uint16_t& signal) {
    static const uint8_t tags[1] = {0x40};
    return read_heat(0x40, lock_flag, regulator_flag, 1, tags, true, &signal);
}

uint16_t power_angle_read_heat(uint8_t lock_flag, uint8_t regulator_flag, uint16_t& power, uint16_t& angle) {
    static const uint8_t tags[2] = {0x04, 0x08};
    uint16_t v[2] = {power, angle};
    uint16_t c = read_heat(0x0C, lock_flag, regulator_flag, 2, tags, false, v);
    power = v[0];
    angle = v[1];
    return c;
}

uint16_t WCsignal_read_heat(uint8_t lock_flag, uint8_t regulator_flag, uint16_t& working, uint16_t& comparison) {
    static const uint8_t tags[2] = {0x10, 0x20};
    uint16_t v[2] = {working, comparison};
    uint16_t c = read_heat(0x30, lock_flag, regulator_flag, 2, tags, true, v);
    working = v[0];
    comparison = v[1];
    return c;
}

}  // namespace ovenmon
