// Keys, timed waits, mouse and sounds.
#include "keys.h"

#include <cmath>

#include "screen.h"

// Merges keyboard and mouse into key codes, so that callers can treat a click as a key: left gives
// Enter, right Esc, middle F1. Both key waits repeat one pass: layout switch, key buffer, mouse,
// then a short idle. They share one latch with mouse_press, so a button held while one loop hands
// over to another does not act twice. Positions are pixels in graphics mode and 1-based cells in
// text mode.
int16_t mouse_flag = 1;
int16_t mouse_x = 0, mouse_y = 0, mouse_buttons = 0;
int16_t help_zone[3] = {0, 0, 0};

namespace {
bool right_shift_down = false;  // Right Shift seen held at the last pass

// A held button repeats its key as a held key does on the PC keyboard: once at
// the press, again after the typematic delay, then at the typematic rate.
constexpr uint64_t REPEAT_DELAY_US = 500000;
constexpr uint64_t REPEAT_EVERY_US = 91743;   // 10.9 a second
int mouse_held = 0;                // the buttons that gave the last key, 0 when released
uint64_t mouse_repeat_at = 0;      // when the held buttons give their key again
bool mouse_ignored = false;        // the buttons held count for nothing until released

// The buttons of a press or of a due repeat; 0 otherwise.
int mouse_new_press(int buttons) {
    if (buttons == 0) {
        mouse_held = 0;
        mouse_ignored = false;
        return 0;
    }
    if (mouse_ignored) return 0;
    uint64_t now = pc_micros();
    if (buttons != mouse_held) {
        mouse_held = buttons;
        mouse_repeat_at = now + REPEAT_DELAY_US;
        return buttons;
    }
    if (now < mouse_repeat_at) return 0;
    mouse_repeat_at = now + REPEAT_EVERY_US;
    return buttons;
}
}  // namespace

void mouse_ignore_held() {
    if (mouse_held != 0) mouse_ignored = true;
}

void layout_switch() {
    bool down = (bios_shift_state() & SHIFT_RIGHT) != 0;
    // A kb_mode of 0 keeps the switch off; otherwise 3 - kb_mode swaps 1 and 2.
    if (down && !right_shift_down && kb_mode != 0) {
        kb_mode = (int16_t)(3 - kb_mode);
        short_sound();
    }
    right_shift_down = down;
}

int mouse_press(int* x, int* y) {
    int b = 0;
    *x = *y = 0;
    if (mouse_flag != 1) return 0;
    mouse_read(&b, x, y);
    return mouse_new_press(b);
}

bool in_help_zone(int x, int y) {
    if (help_zone[0] == 0 && help_zone[1] == 0 && help_zone[2] == 0) return false;
    int first = help_zone[0], end = help_zone[1], row = help_zone[2];
    // The end column lies outside the label: in text mode a zone of 70, 72, 25 takes columns 70
    // and 71 of row 25.
    if (graph_mode)
        return (row - 1) * char_h < y && y < row * char_h && (first - 1) * char_w < x && x < (end - 1) * char_w;
    return y == row && first - 1 < x && x < end;
}

void mouse_cell(int x, int y, int* col, int* row) {
    if (graph_mode) {
        *col = x / char_w + 1;
        *row = y / char_h + 1;
    } else {
        *col = x;
        *row = y;
    }
}

void wait_input() {
    unsigned ms = 50;
    // A held button's next repeat is not put off to the end of the wait.
    if (mouse_held != 0 && !mouse_ignored) {
        uint64_t now = pc_micros();
        uint64_t left = mouse_repeat_at > now ? (mouse_repeat_at - now + 999) / 1000 : 0;
        if (left < ms) ms = (unsigned)left;
    }
    pc_wait_event(ms);
}

uint16_t get_key() {
    for (;;) {
        layout_switch();
        if (bios_key_ready()) return bios_key_read();
        if (mouse_flag == 1) {
            int b, x, y;
            mouse_read(&b, &x, &y);
            mouse_buttons = (int16_t)b;
            mouse_x = (int16_t)x;
            mouse_y = (int16_t)y;
            switch (mouse_new_press(b)) {
                case 1: return KEY_ENTER;
                case 2: return KEY_ESC;
                case 4: return KEY_F1;
                default: break;
            }
        }
        wait_input();
    }
}

uint16_t get_key_time(float seconds) {
    uint32_t start = bios_ticks();
    // At 18.2 ticks a second, 0.5 gives 9.1, cut to 9 ticks; the loop still runs during the limit
    // tick.
    uint32_t limit = start + (uint32_t)std::trunc(seconds * 18.2);
    while (bios_ticks() <= limit) {
        layout_switch();
        if (bios_key_ready()) return bios_key_read();
        int x, y;
        switch (mouse_press(&x, &y)) {
            case 1: return in_help_zone(x, y) ? KEY_F1 : KEY_ENTER;
            case 2: return KEY_ESC;
            case 4: return KEY_F1;
            default: break;
        }
        wait_input();
    }
    return 0;
}

int mouse_init() {
    mouse_flag = mouse_reset() > 0 ? 1 : 0;
    mouse_held = 0;
    mouse_ignored = false;
    return 0;
}

void mouse_show_ptr() {
    if (mouse_flag) mouse_show();
}

void mouse_hide_ptr() {
    if (mouse_flag) mouse_hide();
}

namespace {
void to_cells(int* x, int* y) {
    // Pixels 0 to 7 become cell 1, 8 to 15 cell 2.
    if (!graph_mode) {
        *x = *x / 8 + 1;
        *y = *y / 8 + 1;
    }
}
}  // namespace

void mouse_read(int* buttons, int* x, int* y) {
    if (!mouse_flag) {
        *buttons = 0;
        return;
    }
    mouse_get(buttons, x, y);
    to_cells(x, y);
    // Released: no repeat is due, whoever reads the buttons next.
    if (*buttons == 0) mouse_new_press(0);
}

void mouse_position(int* buttons, int* x, int* y) {
    if (!mouse_flag) {
        *buttons = 0;
        return;
    }
    pc_mouse_peek(buttons, x, y);
    to_cells(x, y);
}

void short_sound() {
    sound(1200);
    delay(50);
    nosound();
}

void warning_sound() {
    sound(800);
    delay(200);
    nosound();
}

void mouse_set_pos(int x, int y) {
    if (mouse_flag) mouse_set_position(x, y);
}

// The pointer's shape, speed, ratio, range and exclusion area belong to the
// window system here; the calls stay so that the screens can make them.
void mouse_cursor_arrow() {}
void mouse_exclude(int c1, int r1, int c2, int r2) { (void)c1, (void)r1, (void)c2, (void)r2; }
void mouse_set_ratio() {}
void mouse_set_speed() {}
void mouse_x_range(int min, int max) { (void)min, (void)max; }
void mouse_y_range(int min, int max) { (void)min, (void)max; }
