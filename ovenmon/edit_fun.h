// EDIT-FUN: the number field editor, boxes and the error and message boxes.
#pragma once

#include <cstdint>

namespace ovenmon {

int decimal_edit(uint16_t& value);
void window_s(int left, int top, int right, int bottom, int box_attr, int shadow_attr);
// The error box; a note (nullptr: none) stands in its bottom border.
int error_message(const char* text, const char* note = nullptr);
const char* error_text(uint16_t code);  // the text error_handler shows for a code
void error_handler(uint16_t code);
void message_sound();
void message(const char* text);
int end_work();

}  // namespace ovenmon
