// The window backend (SDL2): the text or graphics mode in a window scaled by a
// whole factor, SDL key and text events as BIOS key words, the mouse mapped back
// to mode pixels, the speaker as a square wave.
//
// Picture: what a VGA card sent to the monitor. The text mode is 640 x 400 (8 x 16
// cells), 640 x 350 and 640 x 480 graphics are shown 1:1, and the 200-line modes
// have every row doubled (640 x 400), as the card's double scan did. That picture
// is then scaled by one whole factor on both axes (KORVAN_SCALE, default the largest
// that fits the desktop), so every mode pixel stays a sharp rectangle.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "backend_keys.h"
#include "internal.h"

// ---------------------------------------------------------------------------
// Key decoding
// ---------------------------------------------------------------------------

namespace {

// PC keyboard scan code (set 1) of each SDL scan code of the main block; 0: none.
uint8_t pc_scan_of(int sc) {
    static const uint8_t letters[26] = {
        0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A..M
        0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N..Z
    };
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return letters[sc - SDL_SCANCODE_A];
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_0) return uint8_t(0x02 + (sc - SDL_SCANCODE_1));
    switch (sc) {
    case SDL_SCANCODE_RETURN: return 0x1C;
    case SDL_SCANCODE_ESCAPE: return 0x01;
    case SDL_SCANCODE_BACKSPACE: return 0x0E;
    case SDL_SCANCODE_TAB: return 0x0F;
    case SDL_SCANCODE_SPACE: return 0x39;
    case SDL_SCANCODE_MINUS: return 0x0C;
    case SDL_SCANCODE_EQUALS: return 0x0D;
    case SDL_SCANCODE_LEFTBRACKET: return 0x1A;
    case SDL_SCANCODE_RIGHTBRACKET: return 0x1B;
    case SDL_SCANCODE_BACKSLASH: return 0x2B;
    case SDL_SCANCODE_NONUSHASH: return 0x2B;
    case SDL_SCANCODE_SEMICOLON: return 0x27;
    case SDL_SCANCODE_APOSTROPHE: return 0x28;
    case SDL_SCANCODE_GRAVE: return 0x29;
    case SDL_SCANCODE_COMMA: return 0x33;
    case SDL_SCANCODE_PERIOD: return 0x34;
    case SDL_SCANCODE_SLASH: return 0x35;
    case SDL_SCANCODE_NONUSBACKSLASH: return 0x56;
    default: return 0;
    }
}

int nav_of(int sc) {
    switch (sc) {
    case SDL_SCANCODE_HOME: return NAV_HOME;
    case SDL_SCANCODE_UP: return NAV_UP;
    case SDL_SCANCODE_PAGEUP: return NAV_PGUP;
    case SDL_SCANCODE_LEFT: return NAV_LEFT;
    case SDL_SCANCODE_RIGHT: return NAV_RIGHT;
    case SDL_SCANCODE_END: return NAV_END;
    case SDL_SCANCODE_DOWN: return NAV_DOWN;
    case SDL_SCANCODE_PAGEDOWN: return NAV_PGDN;
    case SDL_SCANCODE_INSERT: return NAV_INS;
    case SDL_SCANCODE_DELETE: return NAV_DEL;
    default: return -1;
    }
}

// Keypad keys 0..9 and '.': the digit (10 for '.'), its scan code and the
// navigation key it is without Num Lock.
struct keypad_key {
    int digit;
    uint8_t scan;
    int nav;   // -1: the centre key 5
};
bool keypad_of(int sc, keypad_key* k) {
    static const keypad_key keys[11] = {
        {1, 0x4F, NAV_END}, {2, 0x50, NAV_DOWN}, {3, 0x51, NAV_PGDN}, {4, 0x4B, NAV_LEFT},
        {5, 0x4C, -1},      {6, 0x4D, NAV_RIGHT}, {7, 0x47, NAV_HOME}, {8, 0x48, NAV_UP},
        {9, 0x49, NAV_PGUP}, {0, 0x52, NAV_INS},  {10, 0x53, NAV_DEL},
    };
    if (sc < SDL_SCANCODE_KP_1 || sc > SDL_SCANCODE_KP_PERIOD) return false;
    *k = keys[sc - SDL_SCANCODE_KP_1];
    return true;
}

uint16_t shift_word(const sdl_key_tracker* t) {
    return uint16_t((t->rshift ? SHIFT_RIGHT : 0) | (t->lshift ? SHIFT_LEFT : 0) |
                    (t->lctrl || t->rctrl ? SHIFT_CTRL : 0) | (t->lalt || t->ralt ? SHIFT_ALT : 0));
}

void put_word(sdl_key_out* out, uint16_t w) {
    if (w != 0 && out->n_words < int(sizeof out->words / sizeof out->words[0])) out->words[out->n_words++] = w;
}

void clear_out(sdl_key_out* out) {
    out->n_words = 0;
    out->shift_changed = false;
    out->shift_state = 0;
}

// Sets a modifier; true when sc is a modifier key.
bool set_modifier(sdl_key_tracker* t, int sc, bool down) {
    switch (sc) {
    case SDL_SCANCODE_LSHIFT: t->lshift = down; return true;
    case SDL_SCANCODE_RSHIFT: t->rshift = down; return true;
    case SDL_SCANCODE_LCTRL: t->lctrl = down; return true;
    case SDL_SCANCODE_RCTRL: t->rctrl = down; return true;
    case SDL_SCANCODE_LALT: t->lalt = down; return true;
    case SDL_SCANCODE_RALT: t->ralt = down; return true;
    default: return false;
    }
}

// A key other than a modifier went down. Returns its word (0: none) and says
// whether the key's character is to come from the text event instead.
uint16_t key_word(const sdl_key_tracker* t, int sc, bool num_lock, bool* from_text) {
    bool shift = t->lshift || t->rshift, ctrl = t->lctrl || t->rctrl, alt = t->lalt || t->ralt;
    *from_text = false;

    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return bios_fkey_word(sc - SDL_SCANCODE_F1 + 1, shift, ctrl, alt);
    int nav = nav_of(sc);
    if (nav >= 0) return bios_nav_word(nav, ctrl, alt);

    keypad_key kp;
    if (keypad_of(sc, &kp)) {
        // Shift turns Num Lock round for the keypad, as on the PC.
        if (num_lock != shift) {
            if (ctrl) return 0;
            return uint16_t(kp.scan << 8 | (kp.digit == 10 ? '.' : '0' + kp.digit));
        }
        return kp.nav < 0 ? 0 : bios_nav_word(kp.nav, ctrl, false);
    }
    switch (sc) {
    case SDL_SCANCODE_KP_DIVIDE: return alt ? 0xA400 : ctrl ? 0x9500 : 0x352F;
    case SDL_SCANCODE_KP_MULTIPLY: return alt ? 0x3700 : ctrl ? 0x9600 : 0x372A;
    case SDL_SCANCODE_KP_MINUS: return alt ? 0x4A00 : ctrl ? 0x8E00 : 0x4A2D;
    case SDL_SCANCODE_KP_PLUS: return alt ? 0x4E00 : ctrl ? 0x9000 : 0x4E2B;
    case SDL_SCANCODE_KP_ENTER: return alt ? 0xA600 : ctrl ? 0x1C0A : 0x1C0D;
    case SDL_SCANCODE_RETURN: return alt ? 0x1C00 : ctrl ? 0x1C0A : 0x1C0D;
    case SDL_SCANCODE_ESCAPE: return alt ? 0x0100 : 0x011B;
    case SDL_SCANCODE_BACKSPACE: return alt ? 0x0E00 : ctrl ? 0x0E7F : 0x0E08;
    case SDL_SCANCODE_TAB: return alt ? 0xA500 : ctrl ? 0x9400 : shift ? 0x0F00 : 0x0F09;
    default: break;
    }

    uint8_t scan = pc_scan_of(sc);
    if (scan == 0) {
        // Keys the PC keyboard lacks; any text they type still counts.
        *from_text = true;
        return 0;
    }
    if (sc == SDL_SCANCODE_SPACE && (ctrl || alt)) return 0x3920;
    if (alt) return bios_alt_word(scan);
    if (ctrl) {
        if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
            return uint16_t(scan << 8 | (sc - SDL_SCANCODE_A + 1));
        switch (sc) {
        case SDL_SCANCODE_LEFTBRACKET: return 0x1A1B;
        case SDL_SCANCODE_RIGHTBRACKET: return 0x1B1D;
        case SDL_SCANCODE_BACKSLASH: return 0x2B1C;
        case SDL_SCANCODE_2: return 0x0300;
        case SDL_SCANCODE_6: return 0x071E;
        case SDL_SCANCODE_MINUS: return 0x0C1F;
        default: return 0;   // the BIOS gives nothing for the others
        }
    }
    *from_text = true;
    return 0;
}

}  // namespace

void sdl_keys_reset(sdl_key_tracker* t, sdl_key_out* out) {
    clear_out(out);
    uint16_t before = shift_word(t);
    t->lshift = t->rshift = t->lctrl = t->rctrl = t->lalt = t->ralt = false;
    t->alt_number = -1;
    t->drop_text = false;
    if (before != 0) {
        out->shift_changed = true;
        out->shift_state = 0;
    }
}

void sdl_key_down(sdl_key_tracker* t, int sc, bool num_lock, sdl_key_out* out) {
    clear_out(out);
    uint16_t before = shift_word(t);
    bool alt_was = t->lalt || t->ralt;
    // A text event belongs to the key-down just before it. A text that comes
    // after any other key event has a key of its own that SDL gave no key-down
    // for (a key it does not know, such as xdotool's spare keycode, or an input
    // method's text), and is taken.
    t->drop_text = false;
    if (set_modifier(t, sc, true)) {
        if (!alt_was && (t->lalt || t->ralt)) t->alt_number = -1;
        uint16_t now = shift_word(t);
        if (now != before) {
            out->shift_changed = true;
            out->shift_state = now;
        }
        return;
    }
    keypad_key kp;
    if (alt_was && keypad_of(sc, &kp) && kp.digit <= 9) {
        // Alt and a number on the keypad: the code it spells comes when Alt is let go.
        t->alt_number = ((t->alt_number < 0 ? 0 : t->alt_number) * 10 + kp.digit) % 256;
        t->drop_text = true;
        return;
    }
    bool from_text;
    uint16_t w = key_word(t, sc, num_lock, &from_text);
    t->drop_text = !from_text;
    put_word(out, w);
}

void sdl_key_up(sdl_key_tracker* t, int sc, sdl_key_out* out) {
    clear_out(out);
    t->drop_text = false;
    uint16_t before = shift_word(t);
    bool alt_was = t->lalt || t->ralt;
    if (!set_modifier(t, sc, false)) return;
    if (alt_was && !(t->lalt || t->ralt)) {
        if (t->alt_number > 0) put_word(out, uint16_t(t->alt_number));
        t->alt_number = -1;
    }
    uint16_t now = shift_word(t);
    if (now != before) {
        out->shift_changed = true;
        out->shift_state = now;
    }
}

void sdl_text_input(sdl_key_tracker* t, const char* utf8, sdl_key_out* out) {
    clear_out(out);
    if (t->drop_text) {
        // The key-down already gave this key's word.
        t->drop_text = false;
        return;
    }
    const uint8_t* p = reinterpret_cast<const uint8_t*>(utf8);
    while (*p) {
        uint32_t cp;
        int len;
        if (p[0] < 0x80) { cp = p[0]; len = 1; }
        else if ((p[0] & 0xE0) == 0xC0) { cp = p[0] & 0x1F; len = 2; }
        else if ((p[0] & 0xF0) == 0xE0) { cp = p[0] & 0x0F; len = 3; }
        else if ((p[0] & 0xF8) == 0xF0) { cp = p[0] & 0x07; len = 4; }
        else { p++; continue; }
        int i = 1;
        for (; i < len; i++) {
            if ((p[i] & 0xC0) != 0x80) break;
            cp = cp << 6 | (p[i] & 0x3F);
        }
        if (i < len) { p += i; continue; }
        p += len;
        int c = unicode_to_cp866(cp);
        if (c >= 0x20 && c != 0x7F) put_word(out, pc_key_word_for_char(uint8_t(c)));
    }
}

// ---------------------------------------------------------------------------
// The backend
// ---------------------------------------------------------------------------

namespace {

constexpr int k_audio_rate = 44100;
// A modifier (or mouse button) let go sooner than this after the last shift-state
// (button) change waits, so that a program polling the state sees a quick tap.
constexpr Uint32 k_min_shift_ms = 60;
constexpr int k_held_max = 64;

bool is_modifier_up(const SDL_Event& e) {
    if (e.type != SDL_KEYUP) return false;
    switch (e.key.keysym.scancode) {
    case SDL_SCANCODE_LSHIFT: case SDL_SCANCODE_RSHIFT: case SDL_SCANCODE_LCTRL:
    case SDL_SCANCODE_RCTRL: case SDL_SCANCODE_LALT: case SDL_SCANCODE_RALT: return true;
    default: return false;
    }
}

// Why open failed; static, since the caller may read it after deleting the backend.
char why_buf[300];

struct sdl_backend final : pc_backend {
    SDL_Window* win = nullptr;
    SDL_Renderer* ren = nullptr;
    SDL_Texture* tex = nullptr;
    int pic_w = 0, pic_h = 0;   // the rendered frame
    int rows_mul = 1;           // 2: 200-line mode, rows doubled
    int user_scale = 0;         // KORVAN_SCALE; 0: fit the desktop
    bool graphics = false;
    bool have_frame = false;
    pc_frame last{};
    uint32_t rgb[640 * 480];
    sdl_key_tracker keys{};
    int mouse_buttons = 0;
    SDL_Event held[k_held_max];   // events behind a held modifier release, in order
    int n_held = 0;
    Uint32 shift_posted_ms = 0;
    Uint32 button_posted_ms = 0;

    SDL_AudioDeviceID audio = 0;
    bool audio_failed = false;
    std::atomic<unsigned> tone_hz{0};
    double phase = 0;   // audio thread only

    bool open(const char* program_name, const char** why) override;
    void present(const pc_frame& f) override;
    void poll() override;
    void wait(unsigned timeout_ms) override;
    void tone(unsigned hz) override;
    void close(bool keep_screen) override;

    void handle(const SDL_Event& e);
    bool must_hold(const SDL_Event& e) const;
    void drain();
    void post(const sdl_key_out& out);
    void show();
    void fit_window();
    int scale_for(int w, int h);
    static void audio_callback(void* self, Uint8* stream, int len);
};

bool sdl_backend::open(const char* program_name, const char** why) {
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("SDL_VIDEODRIVER")) {
        *why = "no display: DISPLAY is not set";
        return false;
    }
    if (const char* s = getenv("KORVAN_SCALE")) {
        char* end = nullptr;
        long v = strtol(s, &end, 10);
        if (end != s && *end == 0 && v >= 1 && v <= 16)
            user_scale = int(v);
        else
            fprintf(stderr, "KORVAN_SCALE=%s is not a whole number from 1 to 16; the window fits the desktop\n", s);
    }
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        snprintf(why_buf, sizeof why_buf, "no display: %s", SDL_GetError());
        *why = why_buf;
        return false;
    }
    pic_w = 640;
    pic_h = 400;
    int k = scale_for(pic_w, pic_h);
    win = SDL_CreateWindow(program_name && *program_name ? program_name : "korvan", SDL_WINDOWPOS_CENTERED,
                           SDL_WINDOWPOS_CENTERED, pic_w * k, pic_h * k, SDL_WINDOW_ALLOW_HIGHDPI);
    if (win) ren = SDL_CreateRenderer(win, -1, 0);
    if (win && !ren) ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    if (ren) tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, pic_w, pic_h);
    if (!tex) {
        snprintf(why_buf, sizeof why_buf, "cannot open the window: %s", SDL_GetError());
        *why = why_buf;
        if (ren) SDL_DestroyRenderer(ren);
        if (win) SDL_DestroyWindow(win);
        ren = nullptr;
        win = nullptr;
        SDL_Quit();
        return false;
    }
    SDL_RenderSetLogicalSize(ren, pic_w, pic_h);
    SDL_RenderSetIntegerScale(ren, SDL_TRUE);
    SDL_ShowCursor(SDL_DISABLE);   // the pointer is part of the picture
    SDL_StartTextInput();
    sdl_key_out out;
    sdl_keys_reset(&keys, &out);
    memset(rgb, 0, sizeof rgb);
    show();
    return true;
}

// The largest whole factor at which a w x h picture fits the desktop's usable area.
int sdl_backend::scale_for(int w, int h) {
    if (user_scale > 0) return user_scale;
    SDL_Rect r;
    int d = win ? SDL_GetWindowDisplayIndex(win) : 0;
    if (SDL_GetDisplayUsableBounds(d < 0 ? 0 : d, &r) != 0) return 1;
    int top = 30, left = 0, bottom = 0, right = 0;   // a title bar when the borders are not known yet
    if (win && SDL_GetWindowBordersSize(win, &top, &left, &bottom, &right) != 0) top = 30;
    int k = std::min((r.w - left - right) / w, (r.h - top - bottom) / h);
    return k < 1 ? 1 : k;
}

// The window and its texture follow the picture size of the mode.
void sdl_backend::fit_window() {
    int lw = pic_w, lh = pic_h * rows_mul;
    int k = scale_for(lw, lh);
    int cw, ch;
    SDL_GetWindowSize(win, &cw, &ch);
    if (cw != lw * k || ch != lh * k) {
        SDL_SetWindowSize(win, lw * k, lh * k);
        // A new size keeps the old corner: centre it again so it stays on the desktop.
        int d = SDL_GetWindowDisplayIndex(win);
        SDL_SetWindowPosition(win, SDL_WINDOWPOS_CENTERED_DISPLAY(d < 0 ? 0 : d),
                              SDL_WINDOWPOS_CENTERED_DISPLAY(d < 0 ? 0 : d));
    }
    SDL_RenderSetLogicalSize(ren, lw, lh);
}

void sdl_backend::show() {
    SDL_SetRenderDrawColor(ren, 0, 0, 0, 255);
    SDL_RenderClear(ren);
    SDL_RenderCopy(ren, tex, nullptr, nullptr);
    SDL_RenderPresent(ren);
}

void sdl_backend::present(const pc_frame& f) {
    if (!ren) return;
    bool same = have_frame && f.frame_number == last.frame_number && f.graphics == last.graphics &&
                f.width == last.width && f.height == last.height && f.cursor_col == last.cursor_col &&
                f.cursor_row == last.cursor_row && f.cursor_type == last.cursor_type &&
                f.mouse_visible == last.mouse_visible &&
                (!f.mouse_visible || (f.mouse_x == last.mouse_x && f.mouse_y == last.mouse_y));
    if (same) return;
    last = f;
    have_frame = true;
    int w = 640, h = 400;
    pc_render_frame_rgb(f, rgb, &w, &h, true);
    if (w < 1 || w > 640 || h < 1 || h > 480) return;
    int mul = h <= 200 ? 2 : 1;
    if (w != pic_w || h != pic_h || mul != rows_mul) {
        SDL_Texture* t = SDL_CreateTexture(ren, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        if (!t) return;
        SDL_DestroyTexture(tex);
        tex = t;
        pic_w = w;
        pic_h = h;
        rows_mul = mul;
        fit_window();
    }
    graphics = f.graphics;
    SDL_UpdateTexture(tex, nullptr, rgb, w * 4);
    show();
}

void sdl_backend::post(const sdl_key_out& out) {
    if (out.shift_changed) {
        pc_post_shift_state(out.shift_state);
        shift_posted_ms = SDL_GetTicks();
    }
    for (int i = 0; i < out.n_words; i++) pc_post_key(out.words[i]);
}

void sdl_backend::handle(const SDL_Event& e) {
    sdl_key_out out;
    switch (e.type) {
    case SDL_QUIT:
        pc_post_quit();
        break;
    case SDL_KEYDOWN:
        if (e.key.repeat && (e.key.keysym.scancode == SDL_SCANCODE_LSHIFT ||
                             e.key.keysym.scancode == SDL_SCANCODE_RSHIFT ||
                             e.key.keysym.scancode == SDL_SCANCODE_LCTRL ||
                             e.key.keysym.scancode == SDL_SCANCODE_RCTRL ||
                             e.key.keysym.scancode == SDL_SCANCODE_LALT ||
                             e.key.keysym.scancode == SDL_SCANCODE_RALT))
            break;
        sdl_key_down(&keys, e.key.keysym.scancode, (e.key.keysym.mod & KMOD_NUM) != 0, &out);
        post(out);
        break;
    case SDL_KEYUP:
        sdl_key_up(&keys, e.key.keysym.scancode, &out);
        post(out);
        break;
    case SDL_TEXTINPUT:
        sdl_text_input(&keys, e.text.text, &out);
        post(out);
        break;
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        // Coordinates arrive in the renderer's logical size, the picture before scaling.
        int x = e.type == SDL_MOUSEMOTION ? e.motion.x : e.button.x;
        int y = e.type == SDL_MOUSEMOTION ? e.motion.y : e.button.y;
        if (e.type != SDL_MOUSEMOTION) {
            int bit = e.button.button == SDL_BUTTON_LEFT ? 1 : e.button.button == SDL_BUTTON_RIGHT ? 2
                    : e.button.button == SDL_BUTTON_MIDDLE ? 4 : 0;
            if (e.type == SDL_MOUSEBUTTONDOWN) mouse_buttons |= bit;
            else mouse_buttons &= ~bit;
            button_posted_ms = SDL_GetTicks();
        }
        y /= rows_mul;
        if (!graphics) y /= 2;   // text mode: the driver's virtual 640 x 200
        int w = pic_w, h = graphics ? pic_h : 200;
        x = x < 0 ? 0 : x >= w ? w - 1 : x;
        y = y < 0 ? 0 : y >= h ? h - 1 : y;
        pc_post_mouse(x, y, mouse_buttons);
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
            sdl_keys_reset(&keys, &out);
            post(out);
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            show();
        }
        break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
        SDL_UpdateTexture(tex, nullptr, rgb, pic_w * 4);
        show();
        break;
    default:
        break;
    }
}

bool sdl_backend::must_hold(const SDL_Event& e) const {
    if (e.type == SDL_MOUSEBUTTONUP) return SDL_GetTicks() - button_posted_ms < k_min_shift_ms;
    return is_modifier_up(e) && SDL_GetTicks() - shift_posted_ms < k_min_shift_ms;
}

// Handles the waiting events in order; from a held modifier release on, the rest
// wait behind it.
void sdl_backend::drain() {
    int done = 0;
    while (done < n_held && !must_hold(held[done])) handle(held[done++]);
    if (done > 0) {
        memmove(held, held + done, sizeof(SDL_Event) * size_t(n_held - done));
        n_held -= done;
    }
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (n_held == 0 && !must_hold(e)) {
            handle(e);
            continue;
        }
        if (n_held == k_held_max) {   // never lose input to the hold
            for (int i = 0; i < n_held; i++) handle(held[i]);
            n_held = 0;
        }
        held[n_held++] = e;
    }
}

void sdl_backend::poll() {
    if (win) drain();
}

void sdl_backend::wait(unsigned timeout_ms) {
    if (!win) return;
    int ms = timeout_ms > unsigned(INT_MAX) ? INT_MAX : int(timeout_ms);
    if (n_held > 0) {
        Uint32 since = SDL_GetTicks() - std::max(shift_posted_ms, button_posted_ms);
        int left = since >= k_min_shift_ms ? 0 : int(k_min_shift_ms - since);
        if (left < ms) ms = left;
    }
    if (ms > 0) SDL_WaitEventTimeout(nullptr, ms);
    drain();
}

void sdl_backend::audio_callback(void* self, Uint8* stream, int len) {
    sdl_backend* b = static_cast<sdl_backend*>(self);
    int16_t* s = reinterpret_cast<int16_t*>(stream);
    int n = len / 2;
    unsigned hz = b->tone_hz.load();
    for (int i = 0; i < n; i++) {
        if (hz == 0) {
            s[i] = 0;
            continue;
        }
        s[i] = b->phase < 0.5 ? 4000 : -4000;
        b->phase += double(hz) / k_audio_rate;
        if (b->phase >= 1) b->phase -= 1;
    }
}

// The audio device opens at the first tone; without one the tones are silent.
void sdl_backend::tone(unsigned hz) {
    tone_hz.store(hz);
    if (hz == 0) {
        if (audio) SDL_PauseAudioDevice(audio, 1);
        return;
    }
    if (!audio && !audio_failed) {
        SDL_AudioSpec want{}, have{};
        want.freq = k_audio_rate;
        want.format = AUDIO_S16SYS;
        want.channels = 1;
        want.samples = 512;
        want.callback = audio_callback;
        want.userdata = this;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0 ||
            (audio = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0)) == 0)
            audio_failed = true;
    }
    if (audio) SDL_PauseAudioDevice(audio, 0);
}

void sdl_backend::close(bool) {
    if (audio) SDL_CloseAudioDevice(audio);
    audio = 0;
    if (tex) SDL_DestroyTexture(tex);
    if (ren) SDL_DestroyRenderer(ren);
    if (win) SDL_DestroyWindow(win);
    tex = nullptr;
    ren = nullptr;
    win = nullptr;
    SDL_Quit();
}

}  // namespace

pc_backend* pc_make_sdl_backend() { return new sdl_backend(); }
