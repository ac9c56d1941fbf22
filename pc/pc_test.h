// The PC layer's entry points for tests, benchmarks, fuzz targets and the
// in-process simulator: no program uses them.
#pragma once

#include <cstdint>

#include "pc.h"

// pc_exit throws this instead of ending the process while pc_set_exit_throws(true).
struct pc_exit_exception {
    int code;
};
void pc_set_exit_throws(bool on);

// Brings the whole machine back to its state before pc_init (unit tests that
// run pc_init again after pc_exit threw).
void pc_reset_for_tests();

// Virtual clock only: moves the clock on (tests, simulator pacing).
void pc_clock_advance_us(uint64_t us);

// The receive time-out in ms in place of KORVAN_RS_TIMEOUT_MS.
void bios_serial_set_timeout_ms(unsigned ms);

// An in-process peer on a fake port (the simulator in tests, line-error tests).
// Times are the program clock in microseconds (pc_micros).
struct serial_fake_peer {
    virtual ~serial_fake_peer() = default;
    virtual void on_init(uint8_t line_control, uint64_t now_us) { (void)line_control; (void)now_us; }
    // A byte the program sent.
    virtual void from_pc(uint8_t byte, uint64_t now_us) = 0;
    // Takes the next byte for the program if one is ready by now_us, else -1.
    // *line_errors gets COM_OVERRUN / COM_PARITY / COM_FRAMING bits for that byte.
    virtual int to_pc(uint64_t now_us, uint16_t* line_errors) = 0;
    // When the next byte for the program will be ready; UINT64_MAX when none is due.
    virtual uint64_t next_ready_us() = 0;
};
void serial_attach_fake(int port, serial_fake_peer* peer);  // nullptr detaches

// The line settings a line-control byte gives (tests of the device path).
serial_line_settings serial_decode_line_control(uint8_t line_control);
