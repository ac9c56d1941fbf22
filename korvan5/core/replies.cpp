// The controller's replies decoded (what each reply kind looks like on the
// wire is in link.cpp's header comment).
#include "core/replies.h"

#include <algorithm>

#include "core/link.h"
#include "toolkit.h"

const uint8_t link_test_bytes[ECHO_BYTES] = {OP_LINK_TEST, 0x11, 0x22, 0x33};

int32_t scale_ten_bit(int32_t code) { return round_long((float)code * 4.00293f); }

adc_reply decode_adc_reply(const uint8_t* b, size_t n, bool ten_bit) {
    adc_reply r{REPLY_SHORT, 0, 0};
    if (n < ADC_REPLY_BYTES) return r;
    r.status = b[0];
    if (is_controller_status(r.status)) {
        r.fault = REPLY_STATUS;
    } else if (r.status != 0) {
        // A stray byte in the middle of the reply shifted it.
        r.fault = REPLY_OUT_OF_STEP;
    } else {
        int32_t value = ((b[2] & 0x0F) << 8) | b[1];
        // A 10-bit board sends at most 1023; more (a 12-bit board with the
        // setting of a 10-bit one) is held to the top code.
        if (ten_bit) value = std::min(scale_ten_bit(value), (int32_t)4095);
        r.fault = REPLY_OK;
        r.value = (int16_t)value;
    }
    return r;
}

int heating_reply_tags(uint8_t mode, uint8_t tags[HEATING_TRIPLES_MAX]) {
    int n = 0;
    if (mode & HM_CURRENT_VOLTAGE) {
        tags[n++] = 0x02;
        tags[n++] = 0x03;
    }
    for (uint8_t bit : {HM_POWER, HM_ANGLE, HM_WORKING, HM_COMPARISON, HM_INFORMATION})
        if (mode & bit) tags[n++] = bit;
    return n;
}

heating_reply decode_heating_reply(uint8_t mode, const uint8_t* b, size_t n, bool ten_bit) {
    heating_reply r{};
    uint8_t tags[HEATING_TRIPLES_MAX];
    const int triples = heating_reply_tags(mode, tags);
    for (; r.good < triples; r.good++) {
        const size_t at = 3 * (size_t)r.good;
        r.tag = tags[r.good];
        if (n <= at) {
            r.fault = REPLY_SHORT;
            return r;
        }
        // A status stands in place of the tag, and nothing of the triple follows.
        if (is_controller_status(b[at])) {
            r.fault = REPLY_STATUS;
            r.byte = b[at];
            return r;
        }
        // A wrong tag is known only once its triple is in: the triple is taken whole.
        if (n < at + 3) {
            r.fault = REPLY_SHORT;
            return r;
        }
        if (b[at] != r.tag) {
            r.fault = REPLY_WRONG_TAG;
            r.byte = b[at];
            return r;
        }
        int32_t v = (b[at + 2] << 8) + b[at + 1];
        if (r.tag == HM_POWER && v == 0) {
            r.fault = REPLY_NO_FEEDBACK;
            return r;
        }
        const bool signal = r.tag == HM_WORKING || r.tag == HM_COMPARISON || r.tag == HM_INFORMATION;
        if (signal && ten_bit) v = scale_ten_bit(v);
        r.value[r.good] = v;
    }
    r.fault = REPLY_OK;
    r.tag = r.byte = 0;
    return r;
}

echo_reply decode_echo(const uint8_t* b, size_t n) {
    if (n < ECHO_BYTES) return {REPLY_SHORT};
    return {std::equal(b, b + ECHO_BYTES, link_test_bytes) ? REPLY_OK : REPLY_WRONG_ECHO};
}

drive_reply decode_drive_reply(const uint8_t* b, size_t n) {
    if (n < 1) return {REPLY_SHORT, 0};
    if (is_controller_status(b[0])) return {REPLY_STATUS, b[0]};
    return {REPLY_OK, 0};
}
