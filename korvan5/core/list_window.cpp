// The page of a short list window.
#include "core/list_window.h"

int32_t window_first_rec = 1;
int16_t window_rows = 0;

void reset_list_window() {
    window_first_rec = 1;
    window_rows = 0;
}
