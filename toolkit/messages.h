// Notices, buttons, message boxes and menus.
#pragma once

#include <cstdint>

// "ENTER для продолжения", "Нет", "Да ".
extern const char* button_list[3];
extern int16_t message_on;

void message_show(const char* text);
void message_hide();
void message_time(const char* text);
// Called with the text of every notice as it is shown (message_show and
// message_time); null by default. Tests note what the user was told.
extern void (*notice_hook)(const char* text);
void button_out(int col, int row, const char* text);
void button_pressed(int col, int row, const char* text);
void button_press(int col, int row, const char* text);
int message_box(const char* text, int n, const char* const* labels);
void menu(int col, int row, int n, int16_t* choice, const char* const* items,
          const char* const* help_keys, const char* title);
void menu_v2(int col, int row, int n, int16_t* choice, const char* const* items,
             const char* const* help_keys);

// The box shown while a long operation runs (the record engine's index build):
// the cells (23,9)-(53,13) are saved, a box in colour slot 7 on (23,9)-(51,11)
// with a double frame and a shadow shows the text at (24,10); close puts the
// cells back. In graphics and in the text mode alike.
void progress_box_open(const char* text);
void progress_box_close();
