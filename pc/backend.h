// Inside the PC layer: the machine state a display backend shows, and the calls a
// backend makes to deliver input. Not for programs; they use pc.h.
#pragma once

#include <cstdint>

struct pc_frame {
    bool graphics;            // false: the 80 x 25 text screen
    int width, height;        // graphics: mode pixels
    int max_color;            // 15 or 1
    const uint8_t* pixels;    // graphics: width * height colour indices 0..15
    const uint8_t* text;      // text: 80 * 25 * 2 bytes (character, attribute)
    int cursor_col, cursor_row;  // 1-based
    int cursor_type;             // _NOCURSOR, _SOLIDCURSOR, _NORMALCURSOR, _UNDERLINECURSOR
    bool mouse_visible;       // pointer drawn by the backend on top
    int mouse_x, mouse_y;     // graphics: mode pixels; text: virtual 640 x 200
    uint32_t frame_number;    // grows with every change
};

struct pc_backend {
    virtual ~pc_backend() = default;
    // Opens the display; false with a message in *why when it cannot.
    virtual bool open(const char* program_name, const char** why) = 0;
    // Shows the frame. Called at most about 60 times a second and before waits.
    virtual void present(const pc_frame& f) = 0;
    // Delivers waiting input events (pc_post_*) without blocking.
    virtual void poll() = 0;
    // Blocks until an input event or timeout_ms; delivers events. A real clock only.
    virtual void wait(unsigned timeout_ms) = 0;
    virtual void tone(unsigned hz) { (void)hz; }   // 0 = silence
    virtual void close(bool keep_screen) = 0;
    // From a signal handler, when the program is ended at once: puts the terminal
    // back with async-signal-safe calls only. Nothing for a window.
    virtual void close_in_signal() {}
};

// The backends (backend_headless.cpp, backend_sdl.cpp, backend_term.cpp).
// A factory returns nullptr when that backend is not built in.
pc_backend* pc_make_headless_backend();
pc_backend* pc_make_sdl_backend();
pc_backend* pc_make_term_backend();

// Input from a backend.
void pc_post_key(uint16_t key_word);
void pc_post_shift_state(uint16_t state);   // SHIFT_* bits in force now
void pc_post_mouse(int x, int y, int buttons);
// The window was closed, or the terminal's input ended: the program is asked to
// end (pc_request_end(PC_END_CLOSE)) and goes through its shutdown.
void pc_post_quit();

// The current frame (for a backend that repaints on expose).
pc_frame pc_current_frame();
