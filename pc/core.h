// Inside the machine core: how machine, clock, keys, mouse, console, speaker and
// the dumps reach one another. Not for the other modules of the PC layer.
#pragma once

#include <cstdint>

#include "internal.h"

// machine.cpp
pc_backend* pc_backend_ptr();            // nullptr before pc_init and after pc_exit
const char* pc_program_name();
// A start-up failure (bad setting, bad key script, no display): the message on
// stderr, then exit code 2 (or pc_exit_exception{2} when exits throw).
[[noreturn]] void pc_fail_start(const char* message);
uint64_t pc_real_micros();               // CLOCK_MONOTONIC, never virtual
uint32_t pc_frame_number();              // grows with every pc_mark_dirty
// A request to end (a signal, a close) is waiting to be acted on.
bool pc_end_pending();
// Acts on a waiting request to end: the exit hooks, the program's shutdown, pc_exit.
// Called by the key queries; returns at once when none waits or one is under way.
void pc_end_service();

// clock.cpp
void pc_clock_reset();
// One poll of the input under the virtual clock costs 1 ms (see keys.cpp).
void pc_clock_poll_tick();

// keys.cpp
void pc_input_reset();
// The headless backend has no input of its own: without a key script it behaves as
// an empty one (every key read gets Esc).
void pc_input_set_no_live_input(bool on);
// Counts every input event delivered (key, shift change, mouse change, quit).
uint64_t pc_input_event_count();
void pc_input_note_event();              // a mouse change counts too
// The input has ended for good (the program is ending): every key read gets Esc.
void pc_input_end();
// Applies the state event heading the key script, if one is there (mouse_get).
bool pc_input_apply_one_state();
// Something for the program to take: a key, or a state event heading the script.
bool pc_input_pending();

// mouse.cpp
void pc_mouse_reset_state();
void pc_mouse_apply(int x, int y, int buttons);   // a posted or scripted mouse state
bool pc_mouse_visible();
void pc_mouse_position(int* x, int* y);

// console.cpp
void pc_console_reset();                 // 80 x 25 blank, attribute 0x07, full window

// cell_shadow.cpp (pc_cell_shadow_reset in internal.h)

// speaker.cpp
void pc_speaker_reset();
void pc_beep();                          // a short tone; stops by itself
bool pc_speaker_service();               // ends a short beep whose time is up; true while one sounds
