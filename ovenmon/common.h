// COMMON: OVENMON's own link primitives. Nothing here writes to the screen; every
// routine returns a numbered code, 0 for success.
#pragma once

#include <cstdint>

namespace ovenmon {

// Result codes of the link and atomizer routines (error_handler gives their texts).
enum : uint16_t {
    RC_OK = 0,
    RC_NO_DEVICE = 0x81,      // controller statuses passed on unchanged
    RC_EXCHANGE = 0x82,       // a wrong tag or a wrong echo
    RC_GAS_PRESSURE = 0x84,
    RC_OVERHEAT = 0x88,
    RC_NO_SYNC = 0x90,
    RC_NO_POWER = 0x91,       // no power feedback
    RC_ADC_NOT_READY = 0xA0,
    RC_OTHER_STATUS = 0xFF,   // any other controller status
    RC_USER_BREAK = 0x100,    // stopped by a key
    RC_OVERRUN = 0x200,       // receive line errors; they may come together
    RC_PARITY = 0x400,
    RC_FRAMING = 0x800,
    RC_TX_NOT_READY = 0x4000, // the transmitter did not get ready within 2 s
    RC_TIMEOUT = 0x8000,      // no answer (or the BIOS send timed out)
};

extern uint16_t port;         // always COM1
extern uint8_t kb_lock_flag;  // never set: the keyboard stays unmasked

void init_rs();
// Empties the receiver, at the start and after a failed exchange, so that the
// rest of a broken reply is not read as the next one: what has come and what
// follows until the line has been quiet for DRAIN_QUIET_BYTES byte times, at
// most DRAIN_MAX_BYTES bytes.
constexpr int DRAIN_QUIET_BYTES = 8;
constexpr int DRAIN_MAX_BYTES = 1024;
void drain_rs();
uint16_t out_rs(uint8_t byte);
uint16_t in_rs(uint8_t& byte);
void kb_lock();
void kb_unlock();
uint16_t controller_reset();
uint16_t connection_test(uint8_t b1, uint8_t b2, uint8_t b3);
uint16_t valve_control(uint16_t word);

}  // namespace ovenmon
