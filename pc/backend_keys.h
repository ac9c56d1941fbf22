// Key decoding of the window (SDL) and terminal backends: pure functions, so that
// the tables can be checked without a display. Inside the PC layer only.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// BIOS key words of the keys that have no character
// ---------------------------------------------------------------------------

// Function key n (1..12) with the modifiers held; Alt wins over Ctrl, Ctrl over Shift.
inline uint16_t bios_fkey_word(int n, bool shift, bool ctrl, bool alt) {
    if (n >= 1 && n <= 10) {
        int base = alt ? 0x68 : ctrl ? 0x5E : shift ? 0x54 : 0x3B;
        return uint16_t((base + n - 1) << 8);
    }
    if (n == 11 || n == 12) {
        int base = alt ? 0x8B : ctrl ? 0x89 : shift ? 0x87 : 0x85;
        return uint16_t((base + n - 11) << 8);
    }
    return 0;
}

// The grey navigation keys (Shift does not change them).
enum bios_nav_key {
    NAV_HOME, NAV_UP, NAV_PGUP, NAV_LEFT, NAV_RIGHT, NAV_END, NAV_DOWN, NAV_PGDN, NAV_INS, NAV_DEL,
    NAV_COUNT
};
inline uint16_t bios_nav_word(int key, bool ctrl, bool alt) {
    static const uint8_t plain[NAV_COUNT] = {0x47, 0x48, 0x49, 0x4B, 0x4D, 0x4F, 0x50, 0x51, 0x52, 0x53};
    static const uint8_t with_ctrl[NAV_COUNT] = {0x77, 0x8D, 0x84, 0x73, 0x74, 0x75, 0x91, 0x76, 0x92, 0x93};
    static const uint8_t with_alt[NAV_COUNT] = {0x97, 0x98, 0x99, 0x9B, 0x9D, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3};
    if (key < 0 || key >= NAV_COUNT) return 0;
    return uint16_t((alt ? with_alt[key] : ctrl ? with_ctrl[key] : plain[key]) << 8);
}

// Alt with a main-block key of scan code scan: the digit row 1..= has its own codes
// (Alt-1 0x7800 .. Alt-= 0x8300), every other key gives its scan code alone.
inline uint16_t bios_alt_word(uint8_t scan) {
    if (scan >= 0x02 && scan <= 0x0D) return uint16_t((scan + 0x76) << 8);
    if (scan == 0x0F) return 0xA500;   // Alt-Tab
    return uint16_t(scan << 8);
}

// ---------------------------------------------------------------------------
// Window: SDL scan codes and text input
// ---------------------------------------------------------------------------

// What one event gives the machine: key words to post, and the shift state when
// it changed.
struct sdl_key_out {
    uint16_t words[32];
    int n_words;
    bool shift_changed;
    uint16_t shift_state;   // SHIFT_* bits
};

// The modifier keys held, the number typed on the keypad with Alt held, and
// whether a text event coming straight after the last key-down belongs to that
// key, already handled.
struct sdl_key_tracker {
    bool lshift, rshift, lctrl, rctrl, lalt, ralt;
    int alt_number;   // -1: no keypad digit typed since Alt went down
    bool drop_text;
};

// All keys up (start, or the window lost the keyboard).
void sdl_keys_reset(sdl_key_tracker* t, sdl_key_out* out);
// scancode is an SDL_Scancode; num_lock the Num Lock state of the event.
void sdl_key_down(sdl_key_tracker* t, int scancode, bool num_lock, sdl_key_out* out);
void sdl_key_up(sdl_key_tracker* t, int scancode, sdl_key_out* out);
// An SDL_TEXTINPUT event (UTF-8).
void sdl_text_input(sdl_key_tracker* t, const char* utf8, sdl_key_out* out);

// ---------------------------------------------------------------------------
// Terminal: bytes read from the terminal
// ---------------------------------------------------------------------------

// Decodes the first key in buf[0..n). Returns how many bytes it used and puts its
// BIOS key word in *word (0: nothing to post). Returns 0, using nothing, when the
// bytes may be the start of a longer sequence (a lone Esc, a part of an escape
// sequence or of a UTF-8 character) and final is false; with final true (nothing
// more came within the Esc delay) every byte is decided.
size_t term_decode_key(const uint8_t* buf, size_t n, bool final, uint16_t* word);

// Colours of a PC text attribute on a terminal with `colors` colours (0: none):
// curses colour numbers, and the attributes that stand in for what it lacks.
struct term_style {
    int fg, bg;       // -1 on a terminal without colours
    bool bold, blink, reverse;
};
term_style term_style_of(uint8_t attr, int colors);
