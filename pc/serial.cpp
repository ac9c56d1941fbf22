// BIOS serial service (INT 14h) over termios devices, pseudo-terminals and in-process fakes.
#include "internal.h"

uint16_t bios_serial_init(int, uint8_t) { return COM_TIMEOUT; }
uint16_t bios_serial_send(int, uint8_t) { return COM_TIMEOUT; }
uint16_t bios_serial_receive(int) { return COM_TIMEOUT; }
uint16_t bios_serial_status(int) { return COM_TIMEOUT; }
unsigned bios_serial_timeout_ms() { return 500; }
void bios_serial_set_timeout_ms(unsigned) {}
bool serial_attach_device(int, const char*) { return false; }
void serial_attach_fake(int, serial_fake_peer*) {}
void serial_close_all() {}
serial_line_settings serial_decode_line_control(uint8_t) { return serial_line_settings{110, 5, 'N', 1}; }
bool serial_device_settings(int, serial_line_settings*) { return false; }
const char* serial_last_error(int) { return ""; }
void pc_mask_keyboard(bool) {}
uint64_t pc_serial_next_ready_us() { return UINT64_MAX; }
