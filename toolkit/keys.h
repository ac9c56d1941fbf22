// Keys, timed waits, mouse and sounds.
#pragma once

#include <cstdint>

#include "pc.h"

extern int16_t mouse_flag;        // 1 while the key waits poll the mouse
extern int16_t mouse_x, mouse_y;  // last position read (graphics pixels, text cells)
extern int16_t mouse_buttons;     // bit 0 left, 1 right, 2 middle
extern int16_t help_zone[3];      // first column, end column and row of the "F1" label

uint16_t get_key();
uint16_t get_key_time(float seconds);

int mouse_init();
void mouse_show_ptr();
void mouse_hide_ptr();
void mouse_read(int* buttons, int* x, int* y);
// Where the pointer is (units of mouse_read), for the drawing routines that hide
// it over what they draw: no input is taken, so a key script's dump never shows
// a box half drawn.
void mouse_position(int* buttons, int* x, int* y);
void short_sound();
// The lower, longer tone that warns before a question, as before a deletion.
void warning_sound();

void mouse_cursor_arrow();
void mouse_exclude(int c1, int r1, int c2, int r2);
void mouse_set_pos(int x, int y);
void mouse_set_ratio();
void mouse_set_speed();
void mouse_x_range(int min, int max);
void mouse_y_range(int min, int max);

// One pass of the layout switch: Right Shift pressed (once per press).
void layout_switch();
// A mouse read for the modal loops: the buttons at a press, and again while
// they stay held as a held key repeats (after half a second, then about ten
// times a second); 0 otherwise.
int mouse_press(int* x, int* y);
// The buttons held now give no key until they are released: a press that ended
// one screen is not taken by the next.
void mouse_ignore_held();
// The screen cell of a position that mouse_read gave (pixels in graphics,
// cells in text mode).
void mouse_cell(int x, int y, int* col, int* row);
// Whether a position read by mouse_read lies on the "F1" label.
bool in_help_zone(int x, int y);
// The idle step of the modal loops: sleeps until input or a short time passes.
void wait_input();
