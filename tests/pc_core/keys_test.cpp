// Key names, the key words of typed characters, the key queue and getch.
#include <csignal>

#include "fixture.h"

namespace {

TEST(key_names, spell_the_bios_words) {
    const struct {
        const char* name;
        uint16_t word;
    } cases[] = {
        {"Enter", 0x1C0D}, {"Esc", 0x011B}, {"Tab", 0x0F09}, {"Backspace", 0x0E08}, {"Space", 0x3920},
        {"Up", 0x4800}, {"Down", 0x5000}, {"Left", 0x4B00}, {"Right", 0x4D00}, {"PgUp", 0x4900},
        {"PgDn", 0x5100}, {"Home", 0x4700}, {"End", 0x4F00}, {"Ins", 0x5200}, {"Del", 0x5300},
        {"F1", 0x3B00}, {"F9", 0x4300}, {"F10", 0x4400}, {"F11", 0x8500}, {"F12", 0x8600},
        {"Shift-F1", 0x5400}, {"Shift-F10", 0x5D00}, {"Ctrl-F1", 0x5E00}, {"Ctrl-F10", 0x6700},
        {"Alt-F1", 0x6800}, {"Alt-F10", 0x7100}, {"Shift-Tab", 0x0F00}, {"Ctrl-Left", 0x7300},
        {"Ctrl-Right", 0x7400}, {"Ctrl-PgUp", 0x8400}, {"Ctrl-PgDn", 0x7600}, {"Ctrl-Home", 0x7700},
        {"Ctrl-End", 0x7500}, {"Alt-x", 0x2D00}, {"Alt-X", 0x2D00}, {"Alt-1", 0x7800}, {"Alt-0", 0x8100},
        {"Ctrl-a", 0x1E01}, {"Ctrl-Z", 0x2C1A}, {"Ctrl-[", 0x1A1B}, {"Shift-a", 0x1E41},
        {"a", 0x1E61}, {"A", 0x1E41}, {"*", 0x092A}, {"-", 0x0C2D}, {" ", 0x3920}, {"enter", 0x1C0D},
        {"й", 0x10A9}, {"Я", 0x2C9F},
        {"", 0}, {"Nope", 0}, {"F13", 0}, {"F0", 0}, {"Ctrl-", 0}, {"Ctrl-1", 0}, {"Shift-1", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(pc_key_by_name(c.name), c.word) << "'" << c.name << "'";
}

TEST(key_words, of_typed_characters) {
    const struct {
        uint8_t ch;
        uint16_t word;
    } cases[] = {
        {'a', 0x1E61}, {'A', 0x1E41}, {'1', 0x0231}, {'0', 0x0B30}, {'*', 0x092A}, {' ', 0x3920},
        {'\r', 0x1C0D}, {'\b', 0x0E08}, {'\t', 0x0F09}, {0x1B, 0x011B}, {'/', 0x352F}, {'~', 0x297E},
        {'?', 0x353F}, {'"', 0x2822}, {0x01, 0x1E01},
        // ЙЦУКЕН: й q, ц w, ф a, я z, х [, ъ ], ж ;, э ', б ',', ю '.', ё and Ё `.
        {0xA9, 0x10A9}, {0xE6, 0x11E6}, {0xE4, 0x1EE4}, {0xEF, 0x2CEF}, {0xE5, 0x1AE5}, {0xEA, 0x1BEA},
        {0xA6, 0x27A6}, {0xED, 0x28ED}, {0xA1, 0x33A1}, {0xEE, 0x34EE}, {0xF1, 0x29F1}, {0xF0, 0x29F0},
        {0x80, 0x2180}, {0x9F, 0x2C9F}, {0xE0, 0x23E0},
        {0xC4, 0x00C4},   // a box line has no key
    };
    for (const auto& c : cases) EXPECT_EQ(pc_key_word_for_char(c.ch), c.word) << std::hex << int(c.ch);
}

TEST_F(machine_test, getch_splits_extended_keys_and_keeps_er) {
    start_with_script("wait 100000\n");   // nothing scripted comes while the test runs
    const uint16_t posted[] = {KEY_F1, 0x23E0 /* р */, KEY_DEL, 0x1E61};
    for (uint16_t w : posted) pc_post_key(w);
    const int expect[] = {0, 0x3B, 0xE0, 0, 0x53, 'a'};
    for (int e : expect) EXPECT_EQ(getch(), e);
}

TEST_F(machine_test, ungetch_gives_one_character_back_first) {
    start_with_script("wait 100000\n");
    pc_post_key(0x1E61);
    EXPECT_EQ(ungetch('z'), 'z');
    EXPECT_EQ(ungetch('y'), EOF);   // only one
    EXPECT_EQ(kbhit(), 1);
    EXPECT_EQ(getch(), 'z');
    EXPECT_EQ(getch(), 'a');
    EXPECT_EQ(kbhit(), 0);
}

TEST_F(machine_test, full_queue_drops_further_keys) {
    start_with_script("wait 100000\n");
    for (int i = 0; i < 70; i++) pc_post_key(uint16_t(0x1E00 | i));
    int taken = 0;
    while (bios_key_ready()) {
        EXPECT_EQ(bios_key_read(), uint16_t(0x1E00 | taken));
        taken++;
    }
    EXPECT_EQ(taken, 64);
}

// What a close of the window (or a signal) leads to: the exit hooks, newest first,
// then the program's shutdown, in which keys read Esc so no question holds it up,
// then the exit routine with the shutdown's code.
std::string g_ending_log;
void hook_a(void* ctx) { g_ending_log += std::string("hook ") + static_cast<const char*>(ctx) + ";"; }
void ending_shutdown() {
    g_ending_log += "shutdown, key " + std::to_string(bios_key_read()) + ";";
    pc_exit(5);
}

TEST_F(machine_test, a_close_runs_the_hooks_and_the_shutdown_at_the_next_key_query) {
    start_with_script("wait 100000\n");
    g_ending_log.clear();
    static const char* a = "a";
    static const char* b = "b";
    static const char* c = "c";
    int ida = pc_add_exit_hook(hook_a, const_cast<char*>(a));
    EXPECT_EQ(pc_add_exit_hook(hook_a, const_cast<char*>(a)), ida) << "one registration per hook and context";
    pc_add_exit_hook(hook_a, const_cast<char*>(b));
    int idc = pc_add_exit_hook(hook_a, const_cast<char*>(c));
    pc_remove_exit_hook(idc);
    pc_set_shutdown(ending_shutdown);
    EXPECT_EQ(bios_key_ready(), 0);
    pc_post_quit();
    EXPECT_EQ(pc_end_requested(), PC_END_CLOSE);
    EXPECT_EQ(g_ending_log, "") << "nothing runs before the program asks for a key";
    int code = -1;
    try {
        bios_key_read();
    } catch (const pc_exit_exception& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 5);
    EXPECT_EQ(g_ending_log, "hook b;hook a;shutdown, key " + std::to_string(KEY_ESC) + ";");
}

// A fatal end through the exit routine runs the hooks too, once; without a
// shutdown routine a signal's request ends with code 0.
TEST_F(machine_test, exit_routine_runs_the_hooks_and_a_request_without_shutdown_exits_0) {
    g_ending_log.clear();
    static const char* a = "a";
    pc_add_exit_hook(hook_a, const_cast<char*>(a));
    EXPECT_THROW(pc_exit(1), pc_exit_exception);
    EXPECT_EQ(g_ending_log, "hook a;");
    start_with_script("wait 100000\n");
    g_ending_log.clear();
    pc_add_exit_hook(hook_a, const_cast<char*>(a));
    pc_request_end(SIGTERM);
    int code = -1;
    try {
        pc_wait_key(10000);
    } catch (const pc_exit_exception& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 0);
    EXPECT_EQ(g_ending_log, "hook a;");
    EXPECT_EQ(pc_millis(), 0u) << "the wait ended for the request at once";
}

// A box that ignores Esc must not spin for ever once the input has ended.
TEST_F(machine_test, endless_reads_after_the_input_ended_end_the_program) {
    start_with_script("key Enter\n");
    EXPECT_EQ(bios_key_read(), KEY_ENTER);
    int code = -1, esc = 0;
    try {
        for (;;) {
            if (bios_key_read() == KEY_ESC) esc++;
        }
    } catch (const pc_exit_exception& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 3);
    EXPECT_EQ(esc, 2000);
}

TEST_F(machine_test, posted_shift_and_mouse_state) {
    pc_post_shift_state(SHIFT_ALT | SHIFT_LEFT);
    EXPECT_EQ(bios_shift_state(), SHIFT_ALT | SHIFT_LEFT);
    EXPECT_EQ(mouse_reset(), 3);
    int b, x, y;
    mouse_get(&b, &x, &y);
    EXPECT_EQ(x, 320);   // the driver centres the pointer
    EXPECT_EQ(y, 100);
    pc_post_mouse(700, 15, 2);   // off the virtual 640 x 200 screen: kept at its edge
    mouse_get(&b, &x, &y);
    EXPECT_EQ(b, 2);
    EXPECT_EQ(x, 639);
    EXPECT_EQ(y, 15);
    mouse_set_position(10, 300);
    mouse_get(&b, &x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 199);
}

TEST_F(machine_test, mouse_pointer_is_counted_like_the_driver) {
    mouse_reset();
    EXPECT_FALSE(pc_current_frame().mouse_visible);
    mouse_show();
    EXPECT_TRUE(pc_current_frame().mouse_visible);
    mouse_show();   // stays at 0
    mouse_hide();
    EXPECT_FALSE(pc_current_frame().mouse_visible);
    mouse_hide();
    mouse_show();
    EXPECT_FALSE(pc_current_frame().mouse_visible);   // two hides need two shows
    mouse_show();
    EXPECT_TRUE(pc_current_frame().mouse_visible);
    mouse_reset();
    EXPECT_FALSE(pc_current_frame().mouse_visible);
}

}  // namespace
