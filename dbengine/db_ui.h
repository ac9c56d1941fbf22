// What the record engine shows the user: its repair questions, one-button boxes,
// the progress box of an index build, and its fatal messages.
//
// The programs point the hooks at the toolkit's message box and boxes; the
// defaults work without the toolkit: a scripted answer queue first, then the
// console text screen.
#pragma once

#include <cstdint>

// A question with the buttons "Нет" and "Да ": returns 1 for "Нет", 2 for "Да ".
extern int (*db_ask)(const char* text);
// A one-button box ("ENTER для продолжения").
extern void (*db_tell)(const char* text);
// The progress box of an index build: the toolkit saves the cells (23,9)-(53,13),
// draws a box in colour slot 7 on (23,9)-(51,11) with a double frame and a shadow,
// and the text at (24,10); close restores the cells.
extern void (*db_progress_open)(const char* text);
extern void (*db_progress_step)(int32_t done, int32_t total);
extern void (*db_progress_close)();

// The defaults behind the hooks.
int db_ask_default(const char* text);
void db_tell_default(const char* text);
void db_progress_open_default(const char* text);
void db_progress_step_default(int32_t done, int32_t total);
void db_progress_close_default();

// Scripted answers for db_ask_default (1 "Нет", 2 "Да "), taken in order before
// the console is asked.
void db_ui_push_answer(int answer);
void db_ui_clear_answers();
int db_ui_answers_left();

// What the engine showed, in order: "?" + question, "!" + box text, "#" + progress
// text, "*" + fatal message (all CP866).
int db_ui_log_count();
const char* db_ui_log_text(int i);
void db_ui_log_clear();

// The last fatal message of the engine ("" when none), kept for tests.
const char* db_last_fatal();
