// The key script: its events against what a program sees, one query at a time.
#include <vector>

#include "fixture.h"

namespace {

// One input query of the program and what it answers.
enum query { READ, READY, SHIFT, MOUSE, GETCH, WAIT_KEY, WAIT_EVENT, MILLIS };
// The steps of a case build on each other: a query may take an event from the script or move the
// virtual clock, so adding or removing one changes what the later ones see.
struct step {
    query q;
    long expect;   // MOUSE: x * 1000000 + y * 10 + buttons
    // Milliseconds to wait, used by WAIT_KEY and WAIT_EVENT alone; the default lets the other
    // steps leave it out.
    unsigned arg = 0;
};

// Turns each answer into one long, so that a table row can hold any query with its expected
// result.
long run(const step& s) {
    switch (s.q) {
        case READ: return bios_key_read();
        case READY: return bios_key_ready();
        case SHIFT: return bios_shift_state();
        case MOUSE: {
            int b, x, y;
            mouse_get(&b, &x, &y);
            // Mouse at 100, 50 with button 1 gives 100000501. The parts stay apart because buttons
            // end at 7 and y at 199, so y and buttons together reach at most 1997.
            return x * 1000000L + y * 10L + b;
        }
        case GETCH: return getch();
        case WAIT_KEY: return pc_wait_key(s.arg);
        // There is no answer to compare, so it yields 0; the steps after it check the time and the
        // state it left.
        case WAIT_EVENT: pc_wait_event(s.arg); return 0;
        case MILLIS: return long(pc_millis());
    }
    // Reached only with a value outside the enum.
    return -1;
}

struct script_case {
    const char* name;
    // A u8 literal is UTF-8 whatever character set the compiler uses for plain strings, which the
    // Cyrillic cases depend on.
    const char8_t* script;   // scripts are UTF-8 files
    std::vector<step> steps;
};

// SetUp runs for each case, so every case starts with a fresh machine and a clock at 0.
class script_order : public machine_test, public ::testing::WithParamInterface<script_case> {};

TEST_P(script_order, program_sees_events_in_order) {
    const script_case& c = GetParam();
    start_with_script(reinterpret_cast<const char*>(c.script));
    // EXPECT lets the remaining steps run after a mismatch; since they depend on the earlier ones,
    // the first failing step is the one to look at.
    for (size_t i = 0; i < c.steps.size(); i++)
        EXPECT_EQ(run(c.steps[i]), c.steps[i].expect) << c.name << ", step " << i;
}

// In every_query_applies_one_state_event, READY takes "down LShift", SHIFT "down Ctrl", MOUSE
// "down RShift" and the last SHIFT "up LShift", which leaves Ctrl and RShift. In
// wait_key_times_out_then_gets_the_key, the first wait gives up at 100 ms with 0; the second may
// last 1000 ms but returns at 300, when the key is due. The READ after it still finds the key, so
// pc_wait_key only peeks.
const script_case k_cases[] = {
    {"keys_then_esc_when_run_out", u8"key F1\nkey a\nkey Shift-F3\n",
     {{READ, 0x3B00}, {READ, 0x1E61}, {READ, 0x5600}, {READ, 0x011B}, {READY, 0x011B}, {READ, 0x011B}}},
    {"ready_only_peeks", u8"key F2\n", {{READY, 0x3C00}, {READY, 0x3C00}, {READ, 0x3C00}, {READ, 0x011B}}},
    {"comments_and_blank_lines", u8"# a comment\n\n   \n  # indented\r\nkey Enter\r\n", {{READ, 0x1C0D}, {READ, 0x011B}}},
    {"press_and_release_seen_by_two_polls", u8"down Alt\nup Alt\nkey Enter\n",
     {{SHIFT, SHIFT_ALT}, {SHIFT, 0}, {READ, 0x1C0D}}},
    {"every_query_applies_one_state_event", u8"down LShift\ndown Ctrl\ndown RShift\nup LShift\n",
     {{READY, 0}, {SHIFT, SHIFT_LEFT | SHIFT_CTRL}, {MOUSE, 0}, {SHIFT, SHIFT_CTRL | SHIFT_RIGHT}}},
    {"key_read_applies_state_events_up_to_the_key", u8"down LShift\nmouse 10 20 1\nkey Tab\nup LShift\n",
     {{READ, 0x0F09}, {SHIFT, 0}, {MOUSE, 10 * 1000000L + 20 * 10 + 1}}},
    {"state_behind_a_key_waits_for_the_read", u8"key a\ndown Ctrl\n",
     {{SHIFT, 0}, {SHIFT, 0}, {READY, 0x1E61}, {READ, 0x1E61}, {SHIFT, SHIFT_CTRL}}},
    {"mouse_press_and_release", u8"mouse 100 50 1\nmouse 100 50 0\nmouse 639 199 4\n",
     {{MOUSE, 100 * 1000000L + 500 + 1}, {MOUSE, 100 * 1000000L + 500}, {MOUSE, 639 * 1000000L + 1990 + 4},
      {MOUSE, 639 * 1000000L + 1990 + 4}}},
    // The first poll costs 1 ms and reaches the wait: the key is due at 5001 ms.
    {"wait_holds_later_events_on_the_virtual_clock", u8"wait 5000\nkey x\n",
     {{READY, 0}, {MILLIS, 1}, {READ, 0x2D78}, {MILLIS, 5001}, {READ, 0x011B}}},
    {"wait_key_times_out_then_gets_the_key", u8"wait 300\nkey a\n",
     {{WAIT_KEY, 0, 100}, {MILLIS, 100}, {WAIT_KEY, 0x1E61, 1000}, {MILLIS, 300}, {READ, 0x1E61}}},
    {"wait_event_returns_at_a_state_change", u8"wait 40\ndown Alt\n",
     {{WAIT_EVENT, 0, 1000}, {MILLIS, 40}, {SHIFT, SHIFT_ALT}}},
    {"wait_at_the_end_delays_the_esc", u8"key a\nwait 250\n", {{READ, 0x1E61}, {READ, 0x011B}, {MILLIS, 250}}},
    {"getch_of_extended_and_plain_keys", u8"key F10\nkey Ctrl-Left\ntext z\n",
     {{GETCH, 0}, {GETCH, 0x44}, {GETCH, 0}, {GETCH, 0x73}, {GETCH, 'z'}, {GETCH, 27}}},
    // Й 0x89 on the q key, о 0xAE on j, ё 0xF1 on `; the blank and a digit on the US layout.
    {"text_with_cyrillic_as_cp866", u8"text Йо ё1\n",
     {{READ, 0x1089}, {READ, 0x24AE}, {READ, 0x3920}, {READ, 0x29F1}, {READ, 0x0231}, {READ, 0x011B}}},
    {"text_keeps_inner_and_trailing_blanks", u8"text  a \n",
     {{READ, 0x3920}, {READ, 0x1E61}, {READ, 0x3920}, {READ, 0x011B}}},
    {"key_with_a_cyrillic_letter", u8"key р\nkey Alt-x\nkey Ctrl-[\n",
     {{READ, 0x23E0}, {READ, 0x2D00}, {READ, 0x1A1B}}},
};

// The name becomes part of the test's name, so a row's name must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(cases, script_order, ::testing::ValuesIn(k_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// The ready query leaves the key in place, and getch hands out its low byte, 0x1B = 27. This is
// the same Esc that a script gives once it has run out.
TEST_F(machine_test, headless_without_script_gives_esc) {
    EXPECT_EQ(bios_key_ready(), 0x011B);
    EXPECT_EQ(bios_key_read(), 0x011B);
    EXPECT_EQ(getch(), 27);
}

TEST_F(machine_test, posted_keys_come_before_the_script) {
    start_with_script("key a\n");
    pc_post_key(KEY_F5);
    EXPECT_EQ(bios_key_read(), KEY_F5);
    EXPECT_EQ(bios_key_read(), 0x1E61);
}

// A script key enters play only when a query reaches it, so the flush finds just F5 and F6.
TEST_F(machine_test, flush_drops_queued_keys_but_not_the_script) {
    start_with_script("key a\n");
    pc_post_key(KEY_F5);
    pc_post_key(KEY_F6);
    bios_key_flush();
    EXPECT_EQ(bios_key_read(), 0x1E61);
}

TEST_F(machine_test, dump_is_taken_when_the_program_next_asks_for_input) {
    std::string first = temp_path("first.txt"), second = temp_path("second.txt");
    // Each dump stands behind a key, so it can be reached only after that key has been read.
    start_with_script("key a\ndump " + first + "\nkey b\ndump " + second + "\n");
    EXPECT_EQ(bios_key_read(), 0x1E61);
    cputs("after a");
    // read_file gives an empty string for a file that does not exist.
    EXPECT_EQ(read_file(first), "");   // not reached yet
    // This read meets the dump before "key b", so the file shows the screen as the program left it
    // after handling "a".
    EXPECT_EQ(bios_key_read(), 0x3062);
    std::string text = read_file(first);
    // The text is all ASCII, one byte a cell: 25 x 81 = 2025, with the first line feed at offset
    // 80.
    ASSERT_EQ(text.size(), 25u * 81u);
    EXPECT_EQ(text.substr(0, 8), "after a ");
    EXPECT_EQ(text[80], '\n');
    cputs("\r\nб");
    // The second dump is taken on the way to the end of the script, where Esc is the answer.
    EXPECT_EQ(bios_key_read(), 0x011B);
    std::string later = read_file(second);
    // Row 1 is still ASCII, so row 2 starts at 81; the letter takes two bytes and the blank after
    // it one.
    EXPECT_EQ(later.substr(81, 3), "\xd0\xb1 ");   // the second row in UTF-8
    unlink(first.c_str());
    unlink(second.c_str());
}

// The pointer reads of drawing routines are no input query: a dump and a mouse
// event at the head of the script wait for the program's next one.
TEST_F(machine_test, mouse_peek_takes_nothing_from_the_script) {
    std::string shot = temp_path("peek.txt");
    start_with_script("dump " + shot + "\nmouse 40 30 1\nkey a\n");
    uint64_t t0 = pc_millis();
    int b = -1, x = -1, y = -1;
    // Five peeks change neither the script's position nor the clock, whereas repeated mouse_get
    // calls would cost 1 ms each on the virtual clock.
    for (int i = 0; i < 5; i++) pc_mouse_peek(&b, &x, &y);
    EXPECT_EQ(read_file(shot), "");
    EXPECT_EQ(b, 0);
    EXPECT_EQ(pc_millis(), t0);
    cputs("drawn");
    // One query takes both events: a dump does not use up the single state event that a query
    // applies.
    mouse_get(&b, &x, &y);   // the program asks: the dump, then the press
    EXPECT_EQ(read_file(shot).substr(0, 5), "drawn");
    EXPECT_EQ(b, 1);
    pc_mouse_peek(&b, &x, &y);
    // The peek sees the state that mouse_get has just applied: 40 x 1000 + 30 x 10 + 1 = 40301.
    EXPECT_EQ(x * 1000 + y * 10 + b, 40301);
    EXPECT_EQ(bios_key_read(), 0x1E61);
    unlink(shot.c_str());
}

TEST_F(machine_test, real_clock_wait_sleeps_until_the_event) {
    // Set before the script starts, because start_with_script calls pc_init, which chooses the
    // clock.
    setenv("KORVAN_CLOCK", "real", 1);
    start_with_script("wait 30\nkey a\n");
    EXPECT_FALSE(pc_clock_is_virtual());
    EXPECT_EQ(bios_key_read(), 0x1E61);
    // Only a lower bound, since a busy machine may wake the program later than asked.
    EXPECT_GE(pc_millis(), 30u);
}

struct bad_script {
    const char* script;
    // A part of the expected message, looked up anywhere in the error output.
    const char* message;
};

TEST_F(machine_test, bad_script_lines_end_with_code_2_and_the_line_number) {
    const bad_script cases[] = {
        {"key Enter\nkey Nope\n", "line 2: unknown key 'Nope'"},
        {"jump 3\n", "line 1: unknown command 'jump'"},
        {"\n\nmouse 1 2\n", "line 3: 'mouse' needs X Y BUTTONS"},
        {"mouse 1 2 8\n", "line 1: 'mouse' needs"},
        {"wait soon\n", "line 1: 'wait' needs milliseconds"},
        {"down Meta\n", "line 1: 'down' needs Alt, LShift, RShift or Ctrl"},
        {"text \xff\n", "line 1: the text has a character"},
        {"text \xe2\x82\xac\n", "line 1: the text has a character"},   // the euro sign
        {"dump\n", "line 1: 'dump' needs a file name"},
        {"key\n", "line 1: 'key' needs a key name"},
    };
    for (const bad_script& c : cases) {
        // Stored in the fixture's member so that TearDown removes the file; each round writes over
        // the same one.
        script_path = temp_path("bad.txt");
        write_file(script_path, c.script);
        setenv("KORVAN_KEYS", script_path.c_str(), 1);
        testing::internal::CaptureStderr();
        // Stays -1 when pc_init accepts the script, so a line that wrongly passes fails the check
        // for 2.
        int code = -1;
        try {
            pc_init("pctest", PC_DISPLAY_WINDOW);
        } catch (const pc_exit_exception& e) {
            code = e.code;
        }
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(code, 2) << c.script;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_NE(err.find(script_path), std::string::npos) << err;
    }
}

TEST_F(machine_test, missing_script_file_is_reported) {
    // A named script that cannot be read ends the start, while an unset KORVAN_KEYS is allowed and
    // gives Esc.
    setenv("KORVAN_KEYS", "/nonexistent/keys.txt", 1);
    testing::internal::CaptureStderr();
    EXPECT_THROW(pc_init("pctest", PC_DISPLAY_WINDOW), pc_exit_exception);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("pctest: cannot read the key script '/nonexistent/keys.txt'"), std::string::npos) << err;
}

}  // namespace
