// The controller link: the serial line to the controller board and the
// exchanges every other screen builds on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/replies.h"

// Line-control byte of the port: 9600 baud, no parity, 2 stop bits, 8 data bits.
constexpr uint8_t LINK_LINE_CONTROL = 0xE7;

// Opcodes KORVAN5 sends (arguments and replies in link.cpp's header comment).
enum : uint8_t {
    OP_STOP_HEATING = 0x04,
    OP_BREAK_OFF = 0x0C,
    OP_RUN_DRIVE = 0x11,
    OP_HOME_DRIVE = 0x15,
    OP_HEATING_MODE = 0x19,
    OP_SKIP_PERIOD = 0x1D,
    OP_POWER = 0x22,
    OP_PHASE_ANGLE = 0x26,
    OP_VALVES = 0x2E,
    OP_SET_STEPS = 0x33,
    OP_LINK_TEST = 0x53,
    OP_READ_ADC = 0x5D,
    OP_RUN_BRACKET = 0x6D,
    OP_START_HEATING = 0x88,
};

// heating_mode bits (the byte after OP_HEATING_MODE).
enum : uint8_t {
    HM_REGULATION = 0x01,
    HM_CURRENT_VOLTAGE = 0x02,
    HM_POWER = 0x04,
    HM_ANGLE = 0x08,
    HM_WORKING = 0x10,
    HM_COMPARISON = 0x20,
    HM_INFORMATION = 0x40,
    HM_INTERLOCK = 0x80,
};

// controller_status values: a reply byte with bit 7 set where a status or a tag
// is expected.
enum : uint8_t {
    CS_NO_DEVICE = 0x81,
    CS_BAD_DRIVE = 0x82,
    CS_GAS_PRESSURE = 0x84,
    CS_CUVETTE = 0x88,
    CS_NO_MAINS_SYNC = 0x90,
    CS_ADC_NOT_READY = 0xA0,
};

// ADC channels of OP_READ_ADC.
enum { ADC_WORKING = 0, ADC_COMPARISON = 1, ADC_INFORMATION = 2 };

// What out_rs and in_rs return.
enum link_result : int16_t {
    LINK_OK = 0,
    LINK_IN_FAILED = -1,                 // in_rs: no byte, or a line error
    LINK_OUT_NOT_READY = 0x100,          // out_rs: the transmitter stayed busy for 2 s
    LINK_OUT_TIMEOUT = (int16_t)0x8000,  // out_rs: the serial service timed out
};

// The result of an ADC read that failed.
constexpr int16_t ADC_FAILED = -10000;
// wait_rs: Esc or the time ran out.
constexpr int16_t WAIT_RS_NONE = 4095;
// The comparison code taken when ref_fixed is 1.
constexpr int16_t REF_FIXED_CODE = 3481;

// Where the ADC reads take the signal from.
enum signal_source_kind : int16_t {
    SOURCE_EMISSION = 0,      // the information channel, in emission
    SOURCE_ABSORPTION = 1,    // the information channel, in absorption
    SOURCE_TWO_CHANNELS = 2,  // the working and comparison channels
};
extern int16_t signal_source;
// The signal source changed for a scope: the one before is back on every way
// out of it.
class source_override {
public:
    explicit source_override(int16_t source) : kept_(signal_source) { signal_source = source; }
    ~source_override() { restore(); }
    source_override(const source_override&) = delete;
    source_override& operator=(const source_override&) = delete;
    // The source before back already, ahead of the end of the scope.
    void restore() {
        if (active_) signal_source = kept_;
        active_ = false;
    }

private:
    int16_t kept_;
    bool active_ = true;
};
// The source a measurement reads: with the hardware logarithm the information
// channel of absorption or emission, else the one in force.
int16_t measuring_source();

// The last working and comparison readings (ADC codes).
extern int16_t meas_signal, ref_signal;
// The ADC code of the information channel in the dark, and of every read
// without an instrument.
extern int16_t dark_level;
// Set while the keyboard is masked around ADC reads.
extern int16_t kb_lock_flag;

// The link's readings as a new program has them (tests).
void reset_link_state();
void init_rs();
int16_t connection_test();
int16_t out_rs(uint8_t byte);
int16_t in_rs(int16_t* byte);
int16_t wait_rs(int16_t seconds);
// Empties the receiver after an abandoned exchange and at the port's start:
// takes what has come and what follows it until the line has been quiet for
// DRAIN_QUIET_BYTES byte times (the rest of a reply comes back to back), at
// most DRAIN_MAX_BYTES bytes. Returns the number of bytes thrown away.
constexpr int DRAIN_MAX_BYTES = 1024;
constexpr int DRAIN_QUIET_BYTES = 8;
int drain_rs();
// Throws away what has already arrived, without waiting, at most
// DRAIN_MAX_BYTES: called before a request, so that its reply is not taken from
// a stray or late byte. Returns the number of bytes thrown away.
int flush_rs();
// Receives a reply into buf (room for `size` bytes) with in_rs, one byte at a
// time, until a receive fails or the bytes so far decide it: `decode`(buf, n),
// one of the decoders of replies.h, gives something other than REPLY_SHORT.
// Returns that decode (REPLY_SHORT when a receive failed).
template <class Decode>
auto receive_reply(uint8_t* buf, size_t size, Decode decode) {
    auto r = decode(buf, (size_t)0);
    for (size_t n = 0; r.fault == REPLY_SHORT && n < size;) {
        int16_t b = -1;
        if (in_rs(&b) != LINK_OK) break;
        buf[n++] = (uint8_t)b;
        r = decode(buf, n);
    }
    return r;
}
int16_t read_adc_channel(int16_t channel);
int16_t read_signals();
void kb_lock();
void kb_unlock();
