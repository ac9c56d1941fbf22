// Key waits, mouse buttons as keys, the layout switch.
#include <vector>

#include "toolkit_fixture.h"

// The wait gives up on the first tick past its allowance, so 9 allowed ticks read as 10 elapsed.
// It takes nothing from the queue: the Enter due at 5000 ms is still there for get_key.
TEST_F(ToolkitTest, TimedWaitRunsOutAfterItsTicks) {
    start(false, "wait 5000\nkey Enter\n");
    uint32_t t0 = bios_ticks();
    EXPECT_EQ(get_key_time(0.5f), 0);
    EXPECT_EQ(bios_ticks() - t0, 10u);  // trunc(0.5 * 18.2) = 9 ticks allowed
    EXPECT_EQ(get_key(), KEY_ENTER);
}

namespace {
// One mouse script and the key each kind of wait makes of it. The two results differ only for a
// click inside the label, which is F1 to the timed wait and a plain Enter to get_key. Both buttons
// together give no key, so the wait goes on to the typed "a".
struct button_case {
    const char* name;
    const char* script;
    uint16_t get_key_result;
    uint16_t timed_result;
};
// 8 x 14 cells; the "F1" label of the main screen: columns 3 to 12 (end excluded), row 21.
const button_case button_cases[] = {
    {"left", "mouse 300 100 1\nwait 100\nmouse 300 100 0\nwait 100\nkey a\n", KEY_ENTER, KEY_ENTER},
    {"right", "mouse 300 100 2\nwait 100\nmouse 300 100 0\nwait 100\nkey a\n", KEY_ESC, KEY_ESC},
    {"middle", "mouse 300 100 4\nwait 100\nmouse 300 100 0\nwait 100\nkey a\n", KEY_F1, KEY_F1},
    {"left_and_right", "mouse 300 100 3\nwait 100\nmouse 300 100 0\nwait 100\nkey a\n", 0x1E61, 0x1E61},
    {"f1_label", "mouse 17 281 1\nwait 100\nmouse 17 281 0\nwait 100\nkey a\n", KEY_ENTER, KEY_F1},
    {"f1_label_end_column", "mouse 88 281 1\nwait 100\nmouse 88 281 0\nwait 100\nkey a\n", KEY_ENTER, KEY_ENTER},
    {"f1_label_first_edge", "mouse 16 281 1\nwait 100\nmouse 16 281 0\nwait 100\nkey a\n", KEY_ENTER, KEY_ENTER},
    {"f1_label_row_edge", "mouse 17 280 1\nwait 100\nmouse 17 280 0\nwait 100\nkey a\n", KEY_ENTER, KEY_ENTER},
};
class Buttons : public ToolkitTest, public ::testing::WithParamInterface<button_case> {};
}  // namespace

TEST_P(Buttons, BecomeKeys) {
    for (bool timed : {false, true}) {
        start(true, GetParam().script);
        // Pixels on the zone's outer cell edges already miss it: x = 2 * 8 = 16, x = 11 * 8 = 88
        // and y = 20 * 14 = 280 give Enter, while (17, 281) gives F1.
        help_zone[0] = 3, help_zone[1] = 12, help_zone[2] = 21;
        uint16_t k = timed ? get_key_time(5.0f) : get_key();
        EXPECT_EQ(k, timed ? GetParam().timed_result : GetParam().get_key_result) << (timed ? "timed" : "untimed");
        pc_reset_for_tests();
        graph_mode = 0;
    }
}

INSTANTIATE_TEST_SUITE_P(Mouse, Buttons, ::testing::ValuesIn(button_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A held button repeats its key as a held key does: at the press, after half
// a second, then about ten times a second; a new press gives it at once.
TEST_F(ToolkitTest, HeldButtonRepeatsAsAHeldKey) {
    start(true, "mouse 10 10 1\nwait 1000\nmouse 10 10 0\nwait 100\nmouse 10 10 1\nwait 100\nmouse 10 10 0\n"
                "wait 100\nkey x\n");
    std::vector<uint64_t> ms;
    uint64_t t0 = pc_micros();
    uint16_t k;
    while ((k = get_key()) == KEY_ENTER) ms.push_back((pc_micros() - t0) / 1000);
    EXPECT_EQ(k, 0x2D78);
    ASSERT_EQ(ms.size(), 8u) << "the press, 6 repeats in the rest of the second, the second press: "
                             << ::testing::PrintToString(ms);
    EXPECT_LE(ms[0], 5u);
    EXPECT_GE(ms[1] - ms[0], 500u);
    EXPECT_LE(ms[1] - ms[0], 510u);
    for (size_t i = 2; i < 7; i++) {
        EXPECT_GE(ms[i] - ms[i - 1], 91u) << i;
        EXPECT_LE(ms[i] - ms[i - 1], 100u) << i;
    }
    EXPECT_GE(ms[7], 1100u);
    EXPECT_LE(ms[7], 1110u) << "a new press gives its key at once";
}

// A press that ended one screen gives the next nothing while it stays held.
TEST_F(ToolkitTest, AnIgnoredHeldButtonGivesNothingUntilReleased) {
    start(true, "mouse 10 10 1\nwait 2000\nkey x\nmouse 10 10 0\nwait 100\nmouse 10 10 2\nwait 100\n");
    int x, y;
    while (!mouse_press(&x, &y)) wait_input();
    mouse_ignore_held();
    EXPECT_EQ(get_key(), 0x2D78) << "two seconds held gave no Enter";
    EXPECT_EQ(get_key(), KEY_ESC) << "the next press counts";
}

// A screen that reads the buttons itself waits its whole wait once they are
// released after a click (it spun without a pause before).
TEST_F(ToolkitTest, AReleaseSeenByAButtonReadEndsTheRepeatsWait) {
    start(true, "mouse 10 10 1\nwait 100\nmouse 10 10 0\nwait 2000\nkey x\n");
    ASSERT_EQ(get_key(), KEY_ENTER);
    int waits = 0, b, x, y;
    while (!bios_key_ready()) {
        mouse_read(&b, &x, &y);
        wait_input();
        waits++;
    }
    EXPECT_LE(waits, 50) << "2.1 s of 50 ms waits";
}

TEST_F(ToolkitTest, TextModeMouseReadsCells) {
    // The last pixel of a cell still belongs to it: 79 / 8 + 1 = 10 and 15 / 8 + 1 = 2.
    start(false, "mouse 79 15 1\nwait 100\nmouse 79 15 0\nwait 100\nkey a\n");
    EXPECT_EQ(get_key(), KEY_ENTER);
    EXPECT_EQ(mouse_x, 10);
    EXPECT_EQ(mouse_y, 2);
}

TEST_F(ToolkitTest, RightShiftSwitchesLayoutOncePerPress) {
    const char* script = "down RShift\nwait 300\nup RShift\nwait 100\ndown RShift\nwait 100\nup RShift\nwait 100\nkey Enter\n";
    start(false, script);
    kb_mode = 1;
    EXPECT_EQ(get_key(), KEY_ENTER);
    EXPECT_EQ(kb_mode, 1);  // two presses, however long the first was held
    pc_reset_for_tests();

    // A single press shows that the switch happens at all; after two, mode 1 would also come back
    // if Shift did nothing.
    start(false, "down RShift\nwait 300\nkey Enter\n");
    kb_mode = 1;
    EXPECT_EQ(get_key_time(5.0f), KEY_ENTER);
    EXPECT_EQ(kb_mode, 2);
    pc_reset_for_tests();

    start(false, script);
    // Mode 0 is not part of the 1 and 2 exchange, so Shift leaves it alone.
    kb_mode = 0;
    EXPECT_EQ(get_key(), KEY_ENTER);
    EXPECT_EQ(kb_mode, 0);
}

TEST_F(ToolkitTest, WithoutMouseNoPointerCalls) {
    start(true);
    // With the flag at 0 the show call must leave the frame without a pointer; the same call with
    // 1 proves the flag decides.
    mouse_flag = 0;
    mouse_show_ptr();
    EXPECT_FALSE(pc_current_frame().mouse_visible);
    mouse_flag = 1;
    mouse_show_ptr();
    EXPECT_TRUE(pc_current_frame().mouse_visible);
    mouse_hide_ptr();
}
