// The program settings menu: the program-wide switches of the toolkit and the
// instrument (colours, raised buttons, mouse, serial port, video mode, printer,
// protocol templates, Cyrillic support, automaton type, keyboard lock,
// spectrophotometer, averaging constant of the live monitor).
#pragma once

#include "core/table_page.h"

// The menu until Esc; the tuning menu opens it under screen title 9. Each choice
// takes effect at once; system.cfg is written at once only for the
// spectrophotometer. Returns what the caller is to draw again of the main
// screen (everything after a colour was set).
screen_change settings_menu();
// A graphics mode of the installed adapter: switched to at once and kept in
// regim.dat of the current directory.
void select_video_mode();
