// Temporary stubs of the machine core; replaced file by file.
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "internal.h"

// machine
static bool g_exit_throws = false;
void pc_init(const char*, pc_display_default) {}
[[noreturn]] void pc_exit(int code) {
    if (g_exit_throws) throw pc_exit_exception{code};
    std::exit(code);
}
void pc_set_exit_throws(bool on) { g_exit_throws = on; }
void pc_keep_screen_at_exit(bool) {}
const char* pc_backend_name() { return "headless"; }
void pc_mark_dirty() {}
void pc_present_if_due() {}
void pc_present_now() {}
void pc_idle_until(uint64_t, bool) {}
uint64_t pc_next_external_event_us() { return UINT64_MAX; }
pc_frame pc_current_frame() { return pc_frame{}; }
// clock
uint32_t bios_ticks() { return 0; }
uint64_t pc_millis() { return 0; }
uint64_t pc_micros() { return 0; }
long calendar_seconds() { return 0; }
void delay(unsigned) {}
void dos_get_date(dos_date_t* d) { *d = dos_date_t{1, 1, 2000}; }
void dos_get_time(dos_time_t* t) { *t = dos_time_t{0, 0, 0, 0}; }
bool pc_clock_is_virtual() { return false; }
void pc_clock_advance_us(uint64_t) {}
void pc_clock_init() {}
void pc_clock_set_us(uint64_t) {}
// speaker
void sound(unsigned) {}
void nosound() {}
// keys
int bios_key_ready() { return 0; }
uint16_t bios_key_read() { return KEY_ESC; }
uint16_t bios_shift_state() { return 0; }
void bios_key_flush() {}
int pc_wait_key(unsigned) { return 0; }
void pc_wait_event(unsigned) {}
int kbhit() { return 0; }
int getch() { return 27; }
int ungetch(int ch) { return ch; }
uint16_t pc_key_by_name(const char*) { return 0; }
void pc_post_key(uint16_t) {}
void pc_post_shift_state(uint16_t) {}
void pc_post_mouse(int, int, int) {}
void pc_post_quit() {}
void pc_input_init() {}
bool pc_script_active() { return false; }
uint64_t pc_script_next_due_us() { return UINT64_MAX; }
uint16_t pc_key_word_for_char(uint8_t c) { return c; }
// mouse
int mouse_reset() { return 3; }
void mouse_show() {}
void mouse_hide() {}
void mouse_get(int* b, int* x, int* y) { *b = 0; *x = 0; *y = 0; }
void mouse_set_position(int, int) {}
// console
static uint8_t g_text[4000];
uint8_t* text_screen_memory() { return g_text; }
void text_screen_touched() {}
void window(int, int, int, int) {}
void clrscr() {}
void clreol() {}
void gotoxy(int, int) {}
int wherex() { return 1; }
int wherey() { return 1; }
void textattr(int) {}
void textcolor(int) {}
void textbackground(int) {}
int gettextattr() { return 7; }
int putch(int ch) { return ch; }
int cputs(const char*) { return 0; }
int cprintf(const char*, ...) { return 0; }
int gettext(int, int, int, int, void*) { return 1; }
int puttext(int, int, int, int, const void*) { return 1; }
void put_cell(int, int, uint8_t, uint8_t) {}
void _setcursortype(int) {}
void gettextinfo(text_info* ti) { *ti = text_info{1, 1, 80, 25, 7, 7, 80, 25, 1, 1}; }
const uint8_t* pc_text_cells() { return g_text; }
void pc_text_cursor(int* c, int* r, int* t) { *c = 1; *r = 1; *t = _NORMALCURSOR; }
// cell shadow
void cell_shadow_put(int, int, uint8_t, uint8_t) {}
void cell_shadow_clear(int, int, int, int, uint8_t) {}
uint8_t cell_shadow_char(int, int) { return ' '; }
uint8_t cell_shadow_slot(int, int) { return 0; }
void cell_shadow_get(int, int, int, int, uint8_t*) {}
void cell_shadow_set(int, int, int, int, const uint8_t*) {}
void pc_cell_shadow_reset() {}
// dumps
std::string pc_screen_row_utf8(int) { return std::string(80, ' '); }
std::string pc_screen_text_utf8() { return std::string(); }
bool pc_dump_text(const char*) { return false; }
pc_backend* pc_make_headless_backend() { return nullptr; }
void pc_reset_for_tests() {}
