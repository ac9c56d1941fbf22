// Fuzz target: the decoders of the controller's replies on any bytes. Byte 0
// bit 0 says a 10-bit board; byte 1 is the heating mode; the rest are the reply
// bytes, given to every decoder.
//
// Whatever the bytes: a decoder that has decided on a prefix gives the same
// answer for every longer one (a receiver stops at that byte) and is decided
// once the reply's size is in; a good reply gives back its bytes (the values
// of a 12-bit board re-encode to them, the tags are the mode's); a status is a
// byte with bit 7 at the place the decoder names; an ADC code is 0..4095.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/replies.h"

namespace {

bool same(const adc_reply& a, const adc_reply& b) {
    return a.fault == b.fault && a.status == b.status && a.value == b.value;
}
bool same(const heating_reply& a, const heating_reply& b) {
    return a.fault == b.fault && a.good == b.good && a.tag == b.tag && a.byte == b.byte &&
           memcmp(a.value, b.value, sizeof a.value) == 0;
}
bool same(const echo_reply& a, const echo_reply& b) { return a.fault == b.fault; }
bool same(const drive_reply& a, const drive_reply& b) { return a.fault == b.fault && a.status == b.status; }

// Every prefix of b through decode: once decided the answer stays, and it is
// decided by `size` bytes. Returns the answer for all n bytes.
template <class Decode>
auto prefixes(const uint8_t* b, size_t n, size_t size, Decode decode) {
    auto first = decode(b, (size_t)0);
    bool decided = first.fault != REPLY_SHORT;
    for (size_t k = 1; k <= n; k++) {
        auto r = decode(b, k);
        if (decided && !same(r, first)) std::abort();
        if (!decided) first = r, decided = r.fault != REPLY_SHORT;
        if (k >= size && r.fault == REPLY_SHORT) std::abort();
    }
    return first;
}

void check_adc(const uint8_t* b, size_t n, bool ten_bit) {
    adc_reply r = prefixes(b, n, ADC_REPLY_BYTES, [ten_bit](const uint8_t* p, size_t k) {
        return decode_adc_reply(p, k, ten_bit);
    });
    if (r.fault == REPLY_SHORT) {
        if (n >= ADC_REPLY_BYTES) std::abort();
        return;
    }
    if (r.status != b[0]) std::abort();
    switch (r.fault) {
        case REPLY_OK:
            if (b[0] != 0 || r.value < 0 || r.value > 4095) std::abort();
            if (!ten_bit && r.value != (((b[2] & 0x0F) << 8) | b[1])) std::abort();
            break;
        case REPLY_STATUS:
            if (!is_controller_status(b[0])) std::abort();
            break;
        case REPLY_OUT_OF_STEP:
            if (b[0] == 0 || is_controller_status(b[0])) std::abort();
            break;
        default: std::abort();
    }
}

void check_heating(uint8_t mode, const uint8_t* b, size_t n, bool ten_bit) {
    uint8_t tags[HEATING_TRIPLES_MAX];
    const int triples = heating_reply_tags(mode, tags);
    if (triples < 0 || triples > HEATING_TRIPLES_MAX) std::abort();
    heating_reply r = prefixes(b, n, 3 * (size_t)triples, [mode, ten_bit](const uint8_t* p, size_t k) {
        return decode_heating_reply(mode, p, k, ten_bit);
    });
    if (r.good < 0 || r.good > triples || (r.fault == REPLY_OK) != (r.good == triples)) std::abort();
    for (int i = 0; i < HEATING_TRIPLES_MAX; i++) {
        const int32_t v = r.value[i];
        if (i >= r.good) {
            if (v != 0) std::abort();
            continue;
        }
        // A good triple: its tag, and (12-bit) its two bytes.
        if (b[3 * i] != tags[i]) std::abort();
        if (v < 0 || v > 262400) std::abort();
        const bool signal = tags[i] >= 0x10;
        if ((!ten_bit || !signal) && v != (b[3 * i + 2] << 8) + b[3 * i + 1]) std::abort();
        if (tags[i] == 0x04 && v == 0) std::abort();
    }
    const size_t at = 3 * (size_t)r.good;
    switch (r.fault) {
        case REPLY_OK:
        case REPLY_SHORT: break;
        case REPLY_STATUS:
            if (at >= n || r.byte != b[at] || !is_controller_status(r.byte)) std::abort();
            break;
        case REPLY_WRONG_TAG:
            if (at + 3 > n || r.byte != b[at] || r.byte == r.tag || r.tag != tags[r.good]) std::abort();
            break;
        case REPLY_NO_FEEDBACK:
            if (at + 3 > n || r.tag != 0x04 || b[at] != 0x04 || b[at + 1] || b[at + 2]) std::abort();
            break;
        default: std::abort();
    }
}

void check_echo(const uint8_t* b, size_t n) {
    echo_reply r = prefixes(b, n, ECHO_BYTES, decode_echo);
    if (r.fault == REPLY_SHORT) return;
    if ((r.fault == REPLY_OK) != (memcmp(b, link_test_bytes, ECHO_BYTES) == 0)) std::abort();
}

void check_drive(const uint8_t* b, size_t n) {
    drive_reply r = prefixes(b, n, 1, decode_drive_reply);
    if (r.fault == REPLY_SHORT) return;
    if ((r.fault == REPLY_STATUS) != is_controller_status(b[0])) std::abort();
    if (r.fault == REPLY_STATUS && r.status != b[0]) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const bool ten_bit = data[0] & 1;
    const uint8_t mode = data[1];
    const uint8_t* b = data + 2;
    const size_t n = size - 2;
    check_adc(b, n, ten_bit);
    check_heating(mode, b, n, ten_bit);
    check_echo(b, n);
    check_drive(b, n);
    return 0;
}
