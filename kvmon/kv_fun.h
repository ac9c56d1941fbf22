// KV-ROZ: the program's globals, its own serial primitives, the error line, the
// beep, the keyboard lock and the operand editors that every command uses.
#pragma once

#include <cstdint>

namespace kvroz {

extern int16_t port;        // 0 = COM1, 1 = COM2: the port of every BIOS serial call
extern int16_t lock;        // keyboard lock: 0 off, -1 on
extern int bg_color;        // attribute of normal output
extern int error_color;     // attribute of error lines
extern float k_null;        // zero coefficient of the ADC console
extern char file_name[20];  // 19 characters and a NUL: the file name typed last

constexpr uint8_t LINE_CONTROL = 0xE7;   // 9600 baud, 8 data bits, no parity, 2 stop bits
constexpr int ESC = 27;
constexpr int ENTER = 13;
constexpr int BACKSPACE = 8;
constexpr int SCAN_F1 = 0x3B;
constexpr int SCAN_DEL = 0x53;

// Sends one byte on `port`: 0, 0x100 when the transmitter did not get ready in
// 2 s, 0x8000 when the BIOS send timed out. Failures print their error line.
int out_rs(uint8_t byte);
// Receives one byte on `port`: 0, or -1 on a time-out (*byte = 0xFF) or a line
// error (the port is initialised again). Failures print their error line.
int in_rs(uint8_t* byte);
// Initialises `port` and empties its receiver: what has come and what follows
// until the line has been quiet for DRAIN_QUIET_BYTES byte times, at most
// DRAIN_MAX_BYTES bytes.
constexpr int DRAIN_QUIET_BYTES = 8;
constexpr int DRAIN_MAX_BYTES = 1024;
void init_port();

void error_message(const char* text);
void message_sound();
void kb_lock();
void kb_unlock();

// One key without echo: its character, or 0 for an extended key with *scan set
// to the scan code (*scan is 0 for a character key).
int get_key(int* scan);
int upper(int c);   // ASCII letters only
int lower(int c);

// Operand editors: 0 when the entry was accepted, -1 on Esc (the target keeps
// its value).
int get_mem_adr(uint16_t* adr);      // 4 typed hex digits
int get_data(uint8_t* data);         // 2 typed hex digits
int input_string(char* text, int width);
int input_hex(uint16_t* value);      // 4-digit hex field
int input_dbyte(uint8_t* value);     // 3-digit decimal field, low 8 bits kept
int input_dec(int16_t* value);       // sign and 5 digits, held to the 16-bit range

// The text of file_name without its trailing blanks, followed by ext, in out.
void file_name_with(const char* ext, char* out, int size);

}  // namespace kvroz
