// The window backend in process on SDL's offscreen video driver (no display needed):
// the window follows the mode, SDL events reach the program as BIOS words, mouse
// positions come back in mode pixels, closing the window leads to the shutdown.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "pc.h"
#include "pc_test.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// SDL's video and GL libraries keep allocations past SDL_Quit and are unloaded, so
// their stacks cannot be named in a suppression; what they allocate while the
// window opens and closes is not counted.
#define NOT_COUNTED_BEGIN() __lsan_disable()
#define NOT_COUNTED_END() __lsan_enable()
#else
#define NOT_COUNTED_BEGIN()
#define NOT_COUNTED_END()
#endif

namespace {

class SdlOffscreen : public ::testing::Test {
protected:
    SDL_Window* win = nullptr;
    int scale = 0;

    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("KORVAN_DISPLAY", "sdl", 1);
        setenv("KORVAN_SCALE", "2", 1);
        unsetenv("KORVAN_KEYS");
        pc_set_exit_throws(true);
        NOT_COUNTED_BEGIN();
        pc_init("sdltest", PC_DISPLAY_WINDOW);
        NOT_COUNTED_END();
        ASSERT_STREQ(pc_backend_name(), "sdl");
        for (Uint32 id = 1; id < 16 && !win; id++) win = SDL_GetWindowFromID(id);
        ASSERT_NE(win, nullptr);
    }
    void TearDown() override {
        NOT_COUNTED_BEGIN();
        try {
            pc_exit(0);
        } catch (const pc_exit_exception&) {
        }
        NOT_COUNTED_END();
        unsetenv("SDL_VIDEODRIVER");
        unsetenv("KORVAN_SCALE");
        setenv("KORVAN_DISPLAY", "headless", 1);
    }
    void push_key(SDL_EventType type, SDL_Scancode sc) {
        SDL_Event e{};
        e.type = type;
        e.key.windowID = SDL_GetWindowID(win);
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
    }
    void push_text(const char8_t* utf8) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = SDL_GetWindowID(win);
        strncpy(e.text.text, reinterpret_cast<const char*>(utf8), sizeof e.text.text - 1);
        SDL_PushEvent(&e);
    }
    void push_mouse(SDL_EventType type, int x, int y, int button) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = SDL_GetWindowID(win);
            e.motion.x = x;
            e.motion.y = y;
        } else {
            e.button.windowID = SDL_GetWindowID(win);
            e.button.x = x;
            e.button.y = y;
            e.button.button = Uint8(button);
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        }
        SDL_PushEvent(&e);
    }
    void window_size(int* w, int* h) {
        pc_wait_event(0);   // presents what changed
        SDL_GetWindowSize(win, w, h);
    }
};

TEST_F(SdlOffscreen, WindowFollowsTheModeAtAWholeScale) {
    int w, h;
    window_size(&w, &h);
    EXPECT_EQ(w, 1280);   // text mode 640 x 400, KORVAN_SCALE=2
    EXPECT_EQ(h, 800);
    const char* title = SDL_GetWindowTitle(win);
    EXPECT_STREQ(title, "sdltest");

    struct {
        int mode, w, h;
    } modes[] = {{VGAHI, 1280, 960}, {VGAMED, 1280, 700}, {VGALO, 1280, 800}};   // 200 lines: rows doubled
    for (const auto& m : modes) {
        int driver = VGA, mode = m.mode;
        initgraph(&driver, &mode, "");
        ASSERT_EQ(graphresult(), grOk);
        window_size(&w, &h);
        EXPECT_EQ(w, m.w) << m.mode;
        EXPECT_EQ(h, m.h) << m.mode;
        closegraph();
    }
    window_size(&w, &h);
    EXPECT_EQ(h, 800);
}

TEST_F(SdlOffscreen, KeysAndTextArriveAsBiosWords) {
    push_key(SDL_KEYDOWN, SDL_SCANCODE_F1);
    push_key(SDL_KEYUP, SDL_SCANCODE_F1);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_SEMICOLON);   // a printable key: its word comes from the text
    push_text(u8"ж");
    push_key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL);
    push_key(SDL_KEYDOWN, SDL_SCANCODE_LEFTBRACKET);
    push_text(u8"[");                                // SDL's text for Ctrl-[ is not posted again
    push_key(SDL_KEYUP, SDL_SCANCODE_LCTRL);
    // A key SDL does not know sends its text alone; after Enter it is the first
    // letter of an editor and must not be taken for Enter's text.
    push_key(SDL_KEYDOWN, SDL_SCANCODE_RETURN);
    push_key(SDL_KEYUP, SDL_SCANCODE_RETURN);
    push_text(u8"М");
    // The next word within half a second, 0 when none comes.
    auto next = [] {
        for (int i = 0; i < 50 && !bios_key_ready(); i++) usleep(10 * 1000);
        return bios_key_ready() ? bios_key_read() : 0;
    };
    EXPECT_EQ(next(), 0x3B00);
    EXPECT_EQ(next(), 0x27A6);
    EXPECT_EQ(next(), 0x1A1B);
    EXPECT_EQ(next(), 0x1C0D);
    EXPECT_EQ(next(), 0x2F8C);
    usleep(100 * 1000);
    EXPECT_EQ(bios_key_ready(), 0);
}

TEST_F(SdlOffscreen, AQuickAltTapIsSeenByAProgramPollingTheShiftState) {
    push_key(SDL_KEYDOWN, SDL_SCANCODE_LALT);
    push_key(SDL_KEYUP, SDL_SCANCODE_LALT);
    EXPECT_EQ(bios_shift_state(), SHIFT_ALT);
    usleep(100 * 1000);
    EXPECT_EQ(bios_shift_state(), 0);
}

TEST_F(SdlOffscreen, MouseComesBackInModePixels) {
    int b, x, y;
    // Text mode: the picture is 640 x 400, the driver's coordinates 640 x 200.
    push_mouse(SDL_MOUSEMOTION, 400, 300, 0);
    pc_wait_event(0);
    mouse_get(&b, &x, &y);
    EXPECT_EQ(x, 200);
    EXPECT_EQ(y, 75);

    int driver = VGA, mode = VGALO;   // 640 x 200, rows doubled in the window
    initgraph(&driver, &mode, "");
    pc_wait_event(0);
    push_mouse(SDL_MOUSEBUTTONDOWN, 1279, 799, SDL_BUTTON_RIGHT);
    pc_wait_event(0);
    mouse_get(&b, &x, &y);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 199);
    EXPECT_EQ(b, 2);
    closegraph();
}

// Closing the window asks the program to end: its shutdown runs at the next key
// read, and a key it asks for on the way is Esc.
uint16_t g_key_in_shutdown = 0;
void window_shutdown() {
    g_key_in_shutdown = bios_key_read();
    pc_exit(4);
}

TEST_F(SdlOffscreen, ClosingTheWindowLeadsToTheShutdown) {
    pc_set_shutdown(window_shutdown);
    SDL_Event e{};
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
    int code = -1;
    NOT_COUNTED_BEGIN();
    try {
        bios_key_read();
    } catch (const pc_exit_exception& x) {
        code = x.code;
    }
    NOT_COUNTED_END();
    EXPECT_EQ(code, 4);
    EXPECT_EQ(g_key_in_shutdown, KEY_ESC);
}

}  // namespace

namespace {

// Without a sound device the speaker is silent; the program goes on.
TEST_F(SdlOffscreen, TonesWithoutASoundDeviceAreSilent) {
    NOT_COUNTED_BEGIN();
    sound(440);
    NOT_COUNTED_END();
    delay(20);
    nosound();
    push_key(SDL_KEYDOWN, SDL_SCANCODE_F2);
    EXPECT_EQ(bios_key_read(), 0x3C00);
}

}  // namespace
