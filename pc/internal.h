// Inside the PC layer: how its modules reach one another. Not for programs.
#pragma once

#include <cstdint>

#include "backend.h"
#include "pc.h"
#include "pc_test.h"

// graphics.cpp: the framebuffer of the graphics mode.
bool pc_gfx_active();
int pc_gfx_width();
int pc_gfx_height();
int pc_gfx_maxcolor();
const uint8_t* pc_gfx_pixels();

// console.cpp: the text screen.
const uint8_t* pc_text_cells();          // 80 * 25 * 2
void pc_text_cursor(int* col, int* row, int* type);

// machine.cpp: presenting and waiting.
void pc_mark_dirty();                    // something visible changed
void pc_present_if_due();                // presents when about 1/60 s has passed
void pc_present_now();                   // before every blocking wait
// Waits until deadline_us of the program clock (pc_micros) or until input comes
// (when wake_on_input). Real clock: sleeps in the backend; virtual clock: moves
// the clock on to the deadline or the next scripted event.
void pc_idle_until(uint64_t deadline_us, bool wake_on_input);
// Earliest time something outside the program is due (a scripted event, a fake
// serial byte); the virtual clock never jumps past it. UINT64_MAX when none.
uint64_t pc_next_external_event_us();

// clock.cpp
void pc_clock_init();                    // reads KORVAN_CLOCK
void pc_clock_set_us(uint64_t t);        // virtual clock only

// keys.cpp: the key queue, shift state, mouse state and the headless key script.
void pc_input_init();                    // reads KORVAN_KEYS
bool pc_script_active();
uint64_t pc_script_next_due_us();        // UINT64_MAX when nothing is held back

// serial.cpp
uint64_t pc_serial_next_ready_us();

// dos.cpp: a program started from a command line split on blanks, no shell;
// stdin from stdin_fd (/dev/null when -1), output to /dev/null. Its process id,
// -1 when it could not be started.
int pc_spawn_quiet(const char* command_line, int stdin_fd);
// Gives up the directory locks of pc_lock_dir (pc_reset_for_tests).
void pc_dir_locks_release();
// The raw termios a line-control byte gives (speed, parity, data and stop bits,
// no flow control), applied over *t.
struct termios;
void pc_serial_make_termios(uint8_t line_control, termios* t);

// render.cpp: a frame as RGB pixels (0xRRGGBB), shared by the PNG dump and the
// window. Graphics: width x height of the mode. Text: 640 x 400, 8 x 16 cells, the
// cursor shown. The mouse pointer is drawn on top when draw_pointer and it is visible.
// out must hold 640 * 480 pixels.
void pc_render_frame_rgb(const pc_frame& f, uint32_t* out, int* w, int* h, bool draw_pointer);

// input helpers shared by the backends and the key script: the BIOS key word of a
// typed CP866 character (the scan code of its key on the PC keyboard, Latin or
// Cyrillic layout).
uint16_t pc_key_word_for_char(uint8_t cp866_char);

// cell_shadow.cpp: blanks the shadow (slot 0); graphics.cpp calls it at each
// graphics start (initgraph, setgraphmode).
void pc_cell_shadow_reset();

