// The text viewer of the reports' screen preview.
#pragma once

#include <cstdint>
#include <cstdio>

// Shows the file (read-only) until Esc; the caller redraws its screen after.
void view_file(const char* path, const char* title);
// Draws one page from *position and moves it past the lines drawn.
void text_page(const char* text, int32_t* position, int32_t length, int offset);
// Moves *position over n line feeds, backwards for negative n.
void text_skip_lines(int32_t* position, int n, int32_t length, const char* text);
// The end of a report: an output other than the printer is closed, and a
// preview, when the preview was the output chosen, is shown and deleted.
void close_report(FILE* out, const char* title);
