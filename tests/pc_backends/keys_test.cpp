// Key decoding of the window and terminal backends: SDL key and text events, and
// terminal byte sequences, as BIOS key words.
#include <SDL_scancode.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend_keys.h"
#include "pc.h"

namespace {

// ---------------------------------------------------------------- window

// One event of a sequence: 'd' key down, 'u' key up, 't' text input, 'f' focus lost.
struct sdl_event {
    char kind;
    int scancode;
    const char* text;
    bool num_lock;
};
sdl_event down(int sc, bool num = false) { return {'d', sc, nullptr, num}; }
sdl_event up(int sc) { return {'u', sc, nullptr, false}; }
// u8 literals stay UTF-8 whatever the execution character set.
sdl_event text(const char8_t* utf8) { return {'t', 0, reinterpret_cast<const char*>(utf8), false}; }
sdl_event focus_lost() { return {'f', 0, nullptr, false}; }

// What a sequence gives: "k3B00" for a key word, "s08" for a shift state.
std::string run_sdl(const std::vector<sdl_event>& events) {
    sdl_key_tracker t{};
    sdl_key_out out;
    sdl_keys_reset(&t, &out);
    std::string got;
    char buf[16];
    for (const sdl_event& e : events) {
        switch (e.kind) {
        case 'd': sdl_key_down(&t, e.scancode, e.num_lock, &out); break;
        case 'u': sdl_key_up(&t, e.scancode, &out); break;
        case 't': sdl_text_input(&t, e.text, &out); break;
        default: sdl_keys_reset(&t, &out); break;
        }
        if (out.shift_changed) {
            snprintf(buf, sizeof buf, "s%02X ", out.shift_state);
            got += buf;
        }
        for (int i = 0; i < out.n_words; i++) {
            snprintf(buf, sizeof buf, "k%04X ", out.words[i]);
            got += buf;
        }
    }
    if (!got.empty()) got.pop_back();
    return got;
}

struct sdl_case {
    const char* name;
    std::vector<sdl_event> events;
    const char* expected;
};

// The text event that SDL sends after a key-down is part of each case where a
// real X server sends one, so that a key is never posted twice.
const sdl_case k_sdl_cases[] = {
    {"F1", {down(SDL_SCANCODE_F1)}, "k3B00"},
    {"F10", {down(SDL_SCANCODE_F10)}, "k4400"},
    {"F12", {down(SDL_SCANCODE_F12)}, "k8600"},
    {"Shift-F1", {down(SDL_SCANCODE_LSHIFT), down(SDL_SCANCODE_F1)}, "s02 k5400"},
    {"Ctrl-F1", {down(SDL_SCANCODE_RCTRL), down(SDL_SCANCODE_F1)}, "s04 k5E00"},
    {"Alt-F1", {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_F1)}, "s08 k6800"},
    {"Ctrl-Alt-F10: Alt wins", {down(SDL_SCANCODE_LCTRL), down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_F10)},
     "s04 s0C k7100"},
    {"Alt-F12", {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_F12)}, "s08 k8C00"},
    {"letter from text, not from key-down", {down(SDL_SCANCODE_A), text(u8"a")}, "k1E61"},
    {"Shift letter", {down(SDL_SCANCODE_LSHIFT), down(SDL_SCANCODE_A), text(u8"A")}, "s02 k1E41"},
    {"Cyrillic text", {down(SDL_SCANCODE_A), text(u8"ф"), down(SDL_SCANCODE_SEMICOLON), text(u8"Ж")}, "k1EE4 k2786"},
    {"text of a key SDL does not know (xdotool's spare keycode)", {down(SDL_SCANCODE_UNKNOWN), text(u8"я")},
     "k2CEF"},
    {"several characters in one text event", {text(u8"ab")}, "k1E61 k3062"},
    {"Ctrl-letter, its text dropped", {down(SDL_SCANCODE_LCTRL), down(SDL_SCANCODE_C), text(u8"c")}, "s04 k2E03"},
    {"Ctrl-[", {down(SDL_SCANCODE_LCTRL), down(SDL_SCANCODE_LEFTBRACKET), text(u8"[")}, "s04 k1A1B"},
    {"Ctrl-] and Ctrl-2", {down(SDL_SCANCODE_LCTRL), down(SDL_SCANCODE_RIGHTBRACKET), down(SDL_SCANCODE_2)},
     "s04 k1B1D k0300"},
    {"Ctrl-1 gives nothing, not '1'", {down(SDL_SCANCODE_LCTRL), down(SDL_SCANCODE_1), text(u8"1")}, "s04"},
    {"Alt-letter, its text dropped", {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_X), text(u8"x")}, "s08 k2D00"},
    {"Alt-digits and Alt-=", {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_1), down(SDL_SCANCODE_0),
                              down(SDL_SCANCODE_EQUALS)},
     "s08 k7800 k8100 k8300"},
    {"Enter, Esc, Backspace, Tab", {down(SDL_SCANCODE_RETURN), down(SDL_SCANCODE_ESCAPE),
                                    down(SDL_SCANCODE_BACKSPACE), down(SDL_SCANCODE_TAB)},
     "k1C0D k011B k0E08 k0F09"},
    {"Shift-Tab", {down(SDL_SCANCODE_RSHIFT), down(SDL_SCANCODE_TAB)}, "s01 k0F00"},
    {"Space from text", {down(SDL_SCANCODE_SPACE), text(u8" ")}, "k3920"},
    {"arrows, Shift does not change them", {down(SDL_SCANCODE_UP), down(SDL_SCANCODE_LSHIFT), down(SDL_SCANCODE_UP)},
     "k4800 s02 k4800"},
    {"Ctrl-Left, Ctrl-PgUp", {down(SDL_SCANCODE_LCTRL), down(SDL_SCANCODE_LEFT), down(SDL_SCANCODE_PAGEUP)},
     "s04 k7300 k8400"},
    {"Alt-Up", {down(SDL_SCANCODE_RALT), down(SDL_SCANCODE_UP)}, "s08 k9800"},
    {"keypad * and its text", {down(SDL_SCANCODE_KP_MULTIPLY), text(u8"*")}, "k372A"},
    {"keypad Enter and minus", {down(SDL_SCANCODE_KP_ENTER), down(SDL_SCANCODE_KP_MINUS), text(u8"-")},
     "k1C0D k4A2D"},
    {"keypad 7 with Num Lock", {down(SDL_SCANCODE_KP_7, true), text(u8"7")}, "k4737"},
    {"keypad 7 without Num Lock is Home", {down(SDL_SCANCODE_KP_7)}, "k4700"},
    {"Shift turns Num Lock round", {down(SDL_SCANCODE_LSHIFT), down(SDL_SCANCODE_KP_8, true)}, "s02 k4800"},
    {"keypad . with Num Lock", {down(SDL_SCANCODE_KP_PERIOD, true), text(u8".")}, "k532E"},
    {"Alt alone: pressed and released", {down(SDL_SCANCODE_LALT), up(SDL_SCANCODE_LALT)}, "s08 s00"},
    {"left and right Shift apart", {down(SDL_SCANCODE_LSHIFT), down(SDL_SCANCODE_RSHIFT), up(SDL_SCANCODE_LSHIFT),
                                    up(SDL_SCANCODE_RSHIFT)},
     "s02 s03 s01 s00"},
    {"both Ctrl keys: Ctrl stays while one is held", {down(SDL_SCANCODE_LCTRL), down(SDL_SCANCODE_RCTRL),
                                                      up(SDL_SCANCODE_LCTRL), up(SDL_SCANCODE_RCTRL)},
     "s04 s00"},
    {"Alt and 1 2 8 on the keypad: code 128 at Alt up",
     {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_KP_1, true), text(u8"1"), down(SDL_SCANCODE_KP_2, true), text(u8"2"),
      down(SDL_SCANCODE_KP_8, true), text(u8"8"), up(SDL_SCANCODE_LALT)},
     "s08 s00 k0080"},
    {"Alt-keypad number wraps at 256", {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_KP_3), down(SDL_SCANCODE_KP_0),
                                        down(SDL_SCANCODE_KP_0), up(SDL_SCANCODE_LALT)},
     "s08 s00 k002C"},
    {"Alt-keypad number 0 posts nothing", {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_KP_0), up(SDL_SCANCODE_LALT)},
     "s08 s00"},
    {"a new Alt press starts a new number",
     {down(SDL_SCANCODE_LALT), down(SDL_SCANCODE_KP_6), up(SDL_SCANCODE_LALT), down(SDL_SCANCODE_LALT),
      down(SDL_SCANCODE_KP_5), up(SDL_SCANCODE_LALT)},
     "s08 s00 k0006 s08 s00 k0005"},
    {"focus lost lets go of every modifier", {down(SDL_SCANCODE_LCTRL), down(SDL_SCANCODE_LALT), focus_lost(),
                                              down(SDL_SCANCODE_F1)},
     "s04 s0C s00 k3B00"},
    {"a text event with no key-down before it after F1", {down(SDL_SCANCODE_F1), down(SDL_SCANCODE_B), text(u8"b")},
     "k3B00 k3062"},
    {"characters CP866 lacks are dropped", {text(u8"€a")}, "k1E61"},
    // SDL gives no key-down for a key it does not know (xdotool's spare keycode,
    // an input method): the text after another key's events is that key's own.
    {"text without a key-down after F2 was let go", {down(SDL_SCANCODE_F2), up(SDL_SCANCODE_F2), text(u8"М")},
     "k3C00 k2F8C"},
    {"text without a key-down after Down and Shift", {down(SDL_SCANCODE_DOWN), down(SDL_SCANCODE_LSHIFT), text(u8"М")},
     "k5000 s02 k2F8C"},
};

TEST(SdlKeys, EventSequencesGiveBiosWords) {
    for (const sdl_case& c : k_sdl_cases) EXPECT_EQ(run_sdl(c.events), c.expected) << c.name;
}

// ---------------------------------------------------------------- terminal

// Decodes everything as if nothing more will come.
std::string run_term(const std::string& bytes) {
    std::string got;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(bytes.data());
    size_t n = bytes.size();
    char buf[16];
    while (n > 0) {
        uint16_t w;
        size_t used = term_decode_key(b, n, true, &w);
        if (used == 0 || used > n) return got + "<stuck>";
        if (w) {
            snprintf(buf, sizeof buf, "%04X ", w);
            got += buf;
        }
        b += used;
        n -= used;
    }
    if (!got.empty()) got.pop_back();
    return got;
}

struct term_case {
    const char* bytes;
    const char* expected;
};

// Byte strings are written as UTF-8 in the source; -fexec-charset would turn a
// Cyrillic literal into CP866, so the terminal's UTF-8 bytes are spelled out.
const term_case k_term_cases[] = {
    // function keys: SS3, VT220 ~, Linux console, xterm modifiers, rxvt
    {"\x1bOP", "3B00"}, {"\x1bOS", "3E00"}, {"\x1b[11~", "3B00"}, {"\x1b[15~", "3F00"}, {"\x1b[17~", "4000"},
    {"\x1b[21~", "4400"}, {"\x1b[23~", "8500"}, {"\x1b[24~", "8600"}, {"\x1b[[A", "3B00"}, {"\x1b[[E", "3F00"},
    {"\x1b[1;2P", "5400"}, {"\x1b[1;5P", "5E00"}, {"\x1b[1;3P", "6800"}, {"\x1b[1;7P", "6800"},
    {"\x1bO2P", "5400"}, {"\x1b[15;2~", "5800"}, {"\x1b[21;5~", "6700"}, {"\x1b[24;3~", "8C00"},
    {"\x1b[25~", "5400"}, {"\x1b[34~", "5B00"}, {"\x1b[11^", "5E00"}, {"\x1b[12$", "5500"},
    // cursor and editing keys
    {"\x1b[A", "4800"}, {"\x1bOB", "5000"}, {"\x1b[C", "4D00"}, {"\x1b[D", "4B00"}, {"\x1b[H", "4700"},
    {"\x1b[F", "4F00"}, {"\x1b[1~", "4700"}, {"\x1b[4~", "4F00"}, {"\x1b[2~", "5200"}, {"\x1b[3~", "5300"},
    {"\x1b[5~", "4900"}, {"\x1b[6~", "5100"}, {"\x1b[1;5D", "7300"}, {"\x1b[1;5C", "7400"},
    {"\x1b[1;2A", "4800"}, {"\x1b[1;3A", "9800"}, {"\x1b[3;5~", "9300"}, {"\x1b[Z", "0F00"},
    // application keypad
    {"\x1bOp", "5230"}, {"\x1bOy", "4939"}, {"\x1bOM", "1C0D"}, {"\x1bOj", "372A"}, {"\x1bOn", "532E"},
    // control bytes
    {"\r", "1C0D"}, {"\n", "1C0A"}, {"\t", "0F09"}, {"\x7f", "0E08"}, {"\x08", "0E08"}, {"\x01", "1E01"},
    {"\x1a", "2C1A"},
    // Esc alone, Esc Esc, Alt as an Esc prefix
    {"\x1b", "011B"}, {"\x1b\x1b", "011B 011B"}, {"\x1bx", "2D00"}, {"\x1bX", "2D00"}, {"\x1b" "1", "7800"},
    {"\x1b\x7f", "0E00"}, {"\x1b\r", "1C00"}, {"\x1b\x1b[A", "9800"}, {"\x1b\x1bOP", "6800"},
    {"\x1b[", "1A00"}, {"\x1bO", "1800"},
    // printable ASCII, UTF-8 Cyrillic
    {"a", "1E61"}, {"Z", "2C5A"}, {" ", "3920"}, {"5", "0635"},
    {"\xd0\x96\xd0\xb6", "2786 27A6"},    // Жж: the ; key
    {"\xd1\x84\xd0\x81", "1EE4 29F0"},    // фЁ
    {"\xe2\x82\xac" "a", "1E61"},         // € has no CP866 byte
    // what is not a key is used up and gives nothing
    {"\x1b[<0;10;5M", ""}, {"\x1b[?1;2c", ""}, {"\x1b[99~", ""}, {"\xff" "a", "1E61"}, {"\xd0" "a", "1E61"},
    // several keys in one read
    {"\x1bOP\x1b[A\rq", "3B00 4800 1C0D 1071"},
};

TEST(TermKeys, SequencesGiveBiosWords) {
    for (const term_case& c : k_term_cases) {
        std::string bytes = c.bytes;
        EXPECT_EQ(run_term(bytes), c.expected) << "bytes: " << ::testing::PrintToString(bytes);
    }
}

// Until the Esc delay is over, the start of a longer key is kept back.
TEST(TermKeys, IncompleteSequencesWaitForMore) {
    const char* partial[] = {"\x1b", "\x1b[", "\x1b[1;", "\x1b[15", "\x1bO", "\x1bO2", "\x1b[[", "\x1b\x1b",
                             "\xd0", "\xe2\x82", "\x1b\xd0"};
    for (const char* p : partial) {
        uint16_t w = 0xFFFF;
        EXPECT_EQ(term_decode_key(reinterpret_cast<const uint8_t*>(p), strlen(p), false, &w), 0u)
            << ::testing::PrintToString(std::string(p));
    }
    // The same bytes with the rest arriving decode whole.
    const char* whole = "\x1b[15;2~";
    uint16_t w;
    EXPECT_EQ(term_decode_key(reinterpret_cast<const uint8_t*>(whole), strlen(whole), false, &w), strlen(whole));
    EXPECT_EQ(w, 0x5800);
    // Runaway input that never ends a sequence is used up, not kept for ever.
    std::string runaway = "\x1b[" + std::string(40, '1');
    EXPECT_GT(term_decode_key(reinterpret_cast<const uint8_t*>(runaway.data()), runaway.size(), false, &w), 0u);
}

TEST(TermStyle, ColoursOnEachKindOfTerminal) {
    struct {
        uint8_t attr;
        int colors;
        int fg, bg;
        bool bold, blink, reverse;
    } cases[] = {
        {0x1E, 16, 11, 4, false, false, false},   // yellow on blue: bright colour 11
        {0x1E, 256, 11, 4, false, false, false},
        {0x1E, 8, 3, 4, true, false, false},      // 8 colours: brown + bold
        {0x07, 8, 7, 0, false, false, false},
        {0x4F, 8, 7, 1, true, false, false},      // white on red
        {0x36, 16, 3, 6, false, false, false},    // brown on cyan
        {0x8C, 16, 9, 0, false, true, false},     // blinking light red
        {0x70, 0, -1, -1, false, false, true},    // no colours: reverse video
        {0x0F, 0, -1, -1, true, false, false},
    };
    for (const auto& c : cases) {
        term_style s = term_style_of(c.attr, c.colors);
        EXPECT_EQ(s.fg, c.fg) << int(c.attr) << " " << c.colors;
        EXPECT_EQ(s.bg, c.bg) << int(c.attr) << " " << c.colors;
        EXPECT_EQ(s.bold, c.bold) << int(c.attr) << " " << c.colors;
        EXPECT_EQ(s.blink, c.blink) << int(c.attr) << " " << c.colors;
        EXPECT_EQ(s.reverse, c.reverse) << int(c.attr) << " " << c.colors;
    }
}

}  // namespace
