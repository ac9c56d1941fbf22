// LINKTEST: the serial link test program. Its state and routines, visible to the tests.
#pragma once

#include <cstdint>

namespace linktest {

// Line settings and menu state; they live only for the run.
extern int16_t port;       // 0 = COM1, 1 = COM2
extern uint8_t kod;        // the test byte
extern int16_t speed_n;    // 0..7: 110, 150, 300, 600, 1200, 2400, 4800, 9600 baud
extern int16_t speed;      // the baud rate of speed_n, for display
extern int16_t inf_bit;    // data bits, 7 or 8
extern int16_t paritet;    // 0 none, 1 even, 2 odd
extern int16_t stop_bit;   // 1 or 2
extern uint8_t mode;       // BIOS line-control byte built by define_mode
extern int16_t count;      // menu line in use, 0..7
extern uint8_t error;      // error window: 0xFF closed, 0 open

// Text attributes.
constexpr uint8_t bg_color = 0x1B;
constexpr uint8_t window_color = 0x70;
constexpr uint8_t border_color = 0x74;
constexpr uint8_t shadow_color = 0x00;
constexpr uint8_t select_color = 0x1B;
constexpr uint8_t e_window_color = 0x4E;
constexpr uint8_t e_border_color = 0x4F;
constexpr uint8_t e_shadow_color = 0x00;

// The defaults of a fresh start.
void set_defaults();

void wind_shad(int left, int top, int right, int bottom, int box_attr, int shadow_attr);
void title_screen();
void menu_out();
void settings_out();

void set_port();
void set_kod();
void set_speed();
void set_inf_bit();
void set_paritet();
void set_stop_bit();
void out_code();
void out_in_code();

void define_mode();

int out_rs(uint8_t byte);
int in_rs(uint8_t& byte);

void error_window();
void error_message(const char* text);
void clr_error();

}  // namespace linktest
