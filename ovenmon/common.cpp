// COMMON: port set-up, one byte out, one byte in, keyboard masking and the two
// service commands.
#include "common.h"

#include "pc.h"

namespace ovenmon {

uint16_t port = 0;
uint8_t kb_lock_flag = 0;

void init_rs() {
    bios_serial_init(port, 0xE7);  // 9600 baud, 8 data bits, no parity, 2 stop bits
    drain_rs();
    // These go out only after the drain, so the receiver starts empty; their send status is not
    // checked.
    for (int i = 0; i < 3; i++) bios_serial_send(port, 0xFF);
}

void drain_rs() { serial_drain(port, DRAIN_QUIET_BYTES, DRAIN_MAX_BYTES); }

uint16_t out_rs(uint8_t byte) {
    long t0 = calendar_seconds();
    // Both transmitter bits must be set: holding register and shift register empty.
    while ((bios_serial_status(port) & 0x6000) != 0x6000) {
        if (calendar_seconds() - t0 >= 2) return RC_TX_NOT_READY;
        delay(1);
    }
    // Only the time-out bit is kept, so other status bits do not turn a sent byte into a failure.
    return bios_serial_send(port, byte) & 0x8000;
}

uint16_t in_rs(uint8_t& byte) {
    uint16_t w = bios_serial_receive(port);
    // Time-out, framing, parity or overrun: the bits go back as the code and byte keeps its old
    // value.
    if (w & 0x8E00) return w & 0x8E00;
    byte = static_cast<uint8_t>(w & 0xFF);
    return RC_OK;
}

void kb_lock() { pc_mask_keyboard(true); }
void kb_unlock() { pc_mask_keyboard(false); }

uint16_t controller_reset() {
    uint16_t code = out_rs(0x00);
    // The wait runs even when the send failed; the send's code is returned afterwards.
    delay(1000);
    return code;
}

uint16_t connection_test(uint8_t b1, uint8_t b2, uint8_t b3) {
    const uint8_t sent[4] = {0x53, b1, b2, b3};
    for (uint8_t b : sent)
        if (uint16_t c = out_rs(b)) return c;
    uint8_t got[4] = {};
    for (uint8_t& b : got)
        if (uint16_t c = in_rs(b)) return c;
    for (int i = 0; i < 4; i++)
        if (got[i] != sent[i]) return RC_EXCHANGE;
    return RC_OK;
}

uint16_t valve_control(uint16_t word) {
    // Bits travel inverted, low byte first: word 0x0005 becomes 0xFFFA and goes out as 0x2E, 0xFA,
    // 0xFF.
    uint16_t wire = static_cast<uint16_t>(~word);
    if (uint16_t c = out_rs(0x2E)) return c;
    if (uint16_t c = out_rs(static_cast<uint8_t>(wire & 0xFF))) return c;
    return out_rs(static_cast<uint8_t>(wire >> 8));
}

}  // namespace ovenmon
