// The controller's replies decoded: bytes in, result out. No I/O, no state and
// no messages: the link receives the bytes, one of these routines says what they
// are, and the caller acts on that.
//
// Every decoder takes the bytes received so far and gives REPLY_SHORT until they
// decide the reply; a receiver reads one byte more each time and stops at the
// first answer that is not REPLY_SHORT (see receive_reply in link.h). So a
// status in place of a heating tag ends that reply at once, while an ADC reply
// and the link test's echo are always read whole.
#pragma once

#include <cstddef>
#include <cstdint>

// What a reply is.
enum reply_fault : uint8_t {
    REPLY_OK = 0,
    REPLY_SHORT,        // too few bytes to decide (a receive failed before the end)
    REPLY_STATUS,       // a controller_status in place of a status or tag byte
    REPLY_WRONG_TAG,    // a heating triple with another tag than the one expected
    REPLY_OUT_OF_STEP,  // an ADC status byte that is neither 0 nor a controller_status
    REPLY_NO_FEEDBACK,  // a power reading of 0
    REPLY_WRONG_ECHO,   // the link test's bytes did not come back as sent
};

// Whether a byte that stands where a status or a tag is expected is a
// controller_status.
constexpr bool is_controller_status(uint8_t b) { return (b & 0x80) != 0; }

// The 10-bit board's code on the 0..4095 scale (1023 becomes 4095).
int32_t scale_ten_bit(int32_t code);

// The ADC channel read (0x5D): status, low byte, high byte.
constexpr size_t ADC_REPLY_BYTES = 3;
struct adc_reply {
    reply_fault fault;
    uint8_t status;  // the status byte
    int16_t value;   // REPLY_OK: 0..4095
};
// ten_bit: the board delivers 10-bit values, which are scaled to 0..4095.
adc_reply decode_adc_reply(const uint8_t* b, size_t n, bool ten_bit);

// The heating mode's readings (0x19): a triple (tag, low byte, high byte) for
// each reading bit of the mode, in ascending bit order; current and voltage
// (bit 1) give two, with the tags 0x02 and 0x03.
constexpr int HEATING_TRIPLES_MAX = 7;
// The tags of the triples that answer `mode`, in order; returns their number.
int heating_reply_tags(uint8_t mode, uint8_t tags[HEATING_TRIPLES_MAX]);
struct heating_reply {
    reply_fault fault;
    int good;     // triples decoded before the fault; all of them with REPLY_OK
    uint8_t tag;  // the tag expected at the fault
    uint8_t byte;  // REPLY_STATUS: the status; REPLY_WRONG_TAG: the tag received
    // Per triple, (high << 8) + low (the high byte is not masked); the optical
    // signals (tags 0x10, 0x20, 0x40) of a 10-bit board scaled. 0 past `good`.
    int32_t value[HEATING_TRIPLES_MAX];
};
// A power reading (tag 0x04) of 0 is REPLY_NO_FEEDBACK: the power supply does
// not answer its regulation.
heating_reply decode_heating_reply(uint8_t mode, const uint8_t* b, size_t n, bool ten_bit);

// The link test (0x53 0x11 0x22 0x33), echoed byte for byte.
constexpr size_t ECHO_BYTES = 4;
extern const uint8_t link_test_bytes[ECHO_BYTES];
struct echo_reply {
    reply_fault fault;
};
echo_reply decode_echo(const uint8_t* b, size_t n);

// The one byte of a drive command (home, set step count, run): any byte but a
// controller_status says done; its value is not looked at further.
struct drive_reply {
    reply_fault fault;
    uint8_t status;
};
drive_reply decode_drive_reply(const uint8_t* b, size_t n);
