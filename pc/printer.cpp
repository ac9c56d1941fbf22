// LPT1: a file, a device or a command fed through a pipe.
#include "internal.h"

uint8_t bios_printer_status(int) { return 0x08; }
uint8_t bios_printer_send(int, uint8_t) { return 0x08; }
size_t printer_write(const void*, size_t) { return 0; }
void printer_flush() {}
void printer_close() {}
