// The mouse driver (INT 33h): position in mode pixels (text mode: the virtual
// 640 x 200), three buttons, and the driver's show/hide counter: reset hides the
// pointer (counter -1), show counts up to 0 (visible), hide counts down.
// Every backend has a mouse (the headless one gets it from the key script).
#include "core.h"

namespace {

int g_x = 0, g_y = 0, g_buttons = 0;
int g_counter = -1;
uint32_t g_frame_at_last_get = 0;   // frame number at the last mouse_get

void screen_size(int* w, int* h) {
    if (pc_gfx_active()) {
        *w = pc_gfx_width();
        *h = pc_gfx_height();
    } else {
        *w = 640;
        *h = 200;
    }
}

void clamp(int* x, int* y) {
    int w, h;
    screen_size(&w, &h);
    if (*x > w - 1) *x = w - 1;
    if (*y > h - 1) *y = h - 1;
    if (*x < 0) *x = 0;
    if (*y < 0) *y = 0;
}

}  // namespace

void pc_mouse_reset_state() {
    g_x = g_y = g_buttons = 0;
    g_counter = -1;
    g_frame_at_last_get = 0;
}

bool pc_mouse_visible() { return g_counter >= 0; }

void pc_mouse_position(int* x, int* y) {
    *x = g_x;
    *y = g_y;
}

void pc_mouse_apply(int x, int y, int buttons) {
    clamp(&x, &y);
    buttons &= 7;
    if (x == g_x && y == g_y && buttons == g_buttons) return;
    bool moved = x != g_x || y != g_y;
    g_x = x, g_y = y, g_buttons = buttons;
    pc_input_note_event();
    if (moved && pc_mouse_visible()) pc_mark_dirty();
}

void pc_post_mouse(int x, int y, int buttons) { pc_mouse_apply(x, y, buttons); }

int mouse_reset() {
    bool was_visible = pc_mouse_visible();
    g_counter = -1;
    int w, h;
    screen_size(&w, &h);
    g_x = w / 2;
    g_y = h / 2;
    if (was_visible) pc_mark_dirty();
    return 3;
}

void mouse_show() {
    if (g_counter < 0 && ++g_counter == 0) pc_mark_dirty();
}

void mouse_hide() {
    if (g_counter-- == 0) pc_mark_dirty();
}

// Under the virtual clock a read costs 1 ms only when nothing was drawn since the
// previous one: a loop that polls the mouse moves the clock on, while a read made
// between drawings costs no time. (The toolkit's drawing routines read with
// pc_mouse_peek, which is no input query at all.)
void mouse_get(int* buttons, int* x, int* y) {
    uint32_t frame = pc_frame_number();
    if (pc_clock_is_virtual() && frame == g_frame_at_last_get) pc_clock_poll_tick();
    g_frame_at_last_get = frame;
    if (pc_backend* b = pc_backend_ptr()) b->poll();
    pc_present_if_due();
    pc_input_apply_one_state();
    *buttons = g_buttons;
    *x = g_x;
    *y = g_y;
}

void pc_mouse_peek(int* buttons, int* x, int* y) {
    *buttons = g_buttons;
    *x = g_x;
    *y = g_y;
}

void mouse_set_position(int x, int y) {
    clamp(&x, &y);
    g_x = x;
    g_y = y;
    if (pc_mouse_visible()) pc_mark_dirty();
}
