// Number texts, number fields, the line, date and time editors, the password box.
#include "toolkit_fixture.h"

#include <cmath>
#include <cstdint>
#include <cstring>

TEST(NumberText, FitsTheField) {
    struct {
        int16_t v;
        int w;
        const char* out;
    } ints[] = {{-8, 4, "  -8"}, {0, 1, "0"}, {123, 3, "123"}, {123, 2, "**"}, {-32768, 6, "-32768"}, {-32768, 5, "*****"}};
    // A number that does not fit becomes stars over the whole width, never a shortened number that
    // could be misread. The minus sign takes a place too: -32768 needs 6.
    for (auto& c : ints) EXPECT_STREQ(int_text(c.v, c.w), c.out) << c.v << " in " << c.w;
    EXPECT_STREQ(long_text(1234567, 9), "  1234567");
    EXPECT_STREQ(long_text(-1234567, 7), "*******");
    // wp packs two numbers: 8.3 is a width of 8 with three decimals. 12345.6 in 6.2 would be
    // "12345.60", and its first six characters still hold the whole integer part; 1234567 has
    // seven integer digits, so it turns to stars.
    struct {
        double v;
        float wp;
        const char* out;
    } reals[] = {
        {3.14159, 8.3f, "   3.142"},
        {-0.5, 6.2f, " -0.50"},
        {12345.6, 6.2f, "12345."},     // only decimals lost: cut
        {1234567.0, 6.2f, "******"},   // integer digits would be lost
        {2.5, 6.0f, "2.5000"},         // "%6lf": six decimals, cut at the width
        {1e300, 8.3f, "********"},
    };
    for (auto& c : reals) EXPECT_STREQ(float_text(c.v, c.wp), c.out) << c.v << " in " << c.wp;
}

TEST(NumberText, Rounding) {
    // Rounding up starts slightly below one half: 2.4995 gives 3 while 2.49 stays 2. Negative
    // values mirror this, away from zero.
    struct {
        float x;
        int32_t r;
    } cases[] = {{2.49f, 2}, {2.4995f, 3}, {-2.3f, -2}, {-2.6f, -3}, {7.0f, 7}, {0.5f, 1},
                 // Past 32 bits (a number of a damaged file): saturated; none is 0.
                 {1e30f, INT32_MAX}, {-1e30f, INT32_MIN}, {INFINITY, INT32_MAX}, {NAN, 0}};
    for (auto& c : cases) EXPECT_EQ(round_long(c.x), c.r) << c.x;
    // round_float goes up earlier than round_long: 2.45 already gives 3, though 2.35 still gives
    // 2.
    EXPECT_EQ(round_float(2.45f), 3.0f);
    EXPECT_EQ(round_float(2.35f), 2.0f);
}

// A wide field keeps its number: the text is padded to the whole width.
TEST(NumberText, WideFieldsKeepTheirDigits) {
    std::string i = int_text(5, 40), l = long_text(-7, 60);
    EXPECT_EQ(i, std::string(39, ' ') + "5");
    EXPECT_EQ(l, std::string(58, ' ') + "-7");
}

TEST_F(ToolkitTest, BlankFieldsAtOrBelowThreshold) {
    start(false);
    // The threshold itself counts as empty: with -9, both -10 and -9 are shown blank and -8 is the
    // first number to appear.
    empty_int = -9;
    set_color(2);
    struct {
        int16_t v;
        const char* shown;
    } cases[] = {{-10, "    "}, {-9, "    "}, {-8, "  -8"}};
    for (auto& c : cases) {
        out_text(1, 1, "xxxxxx");
        out_int(1, 1, c.v, 4);
        // The row held six x before. A blank field must overwrite its four cells with spaces, to
        // clear an older number, and must leave the two cells after it alone.
        EXPECT_EQ(row_text(1).substr(0, 6), std::string(c.shown) + "xx") << c.v;
    }
    // With the threshold as the fixture leaves it, -10 is still an ordinary number; it goes blank
    // only once empty_float is raised to -9.
    out_float(1, 2, -10.0f, 8.3f);
    EXPECT_EQ(row_text(2).substr(0, 8), " -10.000");
    empty_float = -9.0;
    out_float(1, 2, -10.0f, 8.3f);
    EXPECT_EQ(row_text(2).substr(0, 8), "        ");
    // A threshold of the call's own.
    out_float(1, 2, -10.0f, 8.3f, EMPTY_FLOAT_COMPILED);
    EXPECT_EQ(row_text(2).substr(0, 8), " -10.000");
    out_long(1, 3, empty_long, 5);
    EXPECT_EQ(row_text(3).substr(0, 5), "     ");
}

namespace {
// One run of edit_string: the text before, the keys, and the text, last key and changed flag
// expected after. A null result is filled in by the test.
struct edit_case {
    const char* name;
    const char* text;
    int width;
    // The key that opened the field, passed as an argument and not queued. Enter keeps the old
    // text, a character starts a new text with itself, and a function key blanks the field.
    uint16_t first_key;
    std::vector<uint16_t> keys;
    int kb;
    int up_down;
    const char* result;
    uint16_t last;
    int changed;
};

// The cast keeps a character above 127 from turning negative when it is widened to a key word.
uint16_t k(char c) { return pc_key_word_for_char((uint8_t)c); }

// After opening with Enter, a character typed at once replaces the whole text, but after a cursor
// key it overwrites one place: "abcde" becomes "7    " or "a7cde". A full field keeps the cursor
// on its last place, so 1, 2, 3, 4 in width 3 give "124". Inserting X into "abcd" pushes the d
// out.
std::vector<edit_case> edit_cases() {
    return {
        {"enter_then_digit_replaces", "abcde", 5, KEY_ENTER, {k('7'), KEY_ENTER}, 1, 0, "7    ", KEY_ENTER, 1},
        {"right_then_digit_overwrites", "abcde", 5, KEY_ENTER, {KEY_RIGHT, k('7'), KEY_ENTER}, 1, 0, "a7cde", KEY_ENTER, 1},
        {"first_char_starts_fresh", "abcde", 5, k('x'), {k('y'), KEY_ENTER}, 1, 0, "xy   ", KEY_ENTER, 1},
        {"width_1_keeps_position", "a", 1, k('x'), {k('y'), KEY_ENTER}, 1, 0, "y", KEY_ENTER, 1},
        {"function_key_blanks", "abc", 3, KEY_F2, {KEY_ENTER}, 1, 0, "   ", KEY_ENTER, 1},
        {"unchanged", "abc", 3, KEY_ENTER, {KEY_LEFT, KEY_ENTER}, 1, 0, "abc", KEY_ENTER, 0},
        {"esc_keeps_text", "abc", 3, KEY_ENTER, {k('z'), KEY_ESC}, 1, 0, "abc", KEY_ESC, 0},
        {"short_text_padded", "ab", 4, KEY_ENTER, {KEY_END, k('!'), KEY_ENTER}, 1, 0, "ab !", KEY_ENTER, 1},
        {"insert_pushes_right", "abcd", 4, KEY_ENTER, {KEY_RIGHT, KEY_INS, k('X'), KEY_ENTER}, 1, 0, "aXbc", KEY_ENTER, 1},
        {"delete", "abcd", 4, KEY_ENTER, {KEY_RIGHT, KEY_DEL, KEY_ENTER}, 1, 0, "acd ", KEY_ENTER, 1},
        {"backspace", "abcd", 4, KEY_ENTER, {KEY_RIGHT, KEY_RIGHT, KEY_BACKSPACE, KEY_ENTER}, 1, 0, "acd ", KEY_ENTER, 1},
        {"backspace_at_start", "abcd", 4, KEY_ENTER, {KEY_BACKSPACE, k('z'), KEY_ENTER}, 1, 0, "zbcd", KEY_ENTER, 1},
        {"typing_stops_at_end", "", 3, k('1'), {k('2'), k('3'), k('4'), KEY_ENTER}, 1, 0, "124", KEY_ENTER, 1},
        {"tab_is_entered", "ab", 2, KEY_ENTER, {KEY_HOME, KEY_TAB, KEY_ENTER}, 1, 0, "\tb", KEY_ENTER, 1},
        {"up_ignored", "ab", 2, KEY_ENTER, {KEY_UP, KEY_ENTER}, 1, 0, "ab", KEY_ENTER, 0},
        {"up_ends_when_allowed", "ab", 2, KEY_ENTER, {KEY_RIGHT, k('q'), KEY_UP}, 1, 1, "aq", KEY_UP, 1},
        {"down_ends_when_allowed", "ab", 2, KEY_ENTER, {KEY_DOWN}, 1, 1, "ab", KEY_DOWN, 0},
        {"cyrillic_layout", "", 6, k('q'), {k('w'), k('e'), k('"'), k(','), k('{')}, 2, 0, nullptr, 0, 0},
        {"cyrillic_passes_others", "", 3, k('1'), {k('%'), k('@'), KEY_ENTER}, 2, 0, "1%\"", KEY_ENTER, 1},
    };
}

class Editors : public ToolkitTest, public ::testing::WithParamInterface<std::tuple<edit_case, bool>> {};
}  // namespace

TEST_P(Editors, LineEditor) {
    edit_case c = std::get<0>(GetParam());
    bool graphics = std::get<1>(GetParam());
    start(graphics);
    if (!c.result) {
        // Cyrillic typing: "qwe\",{" gives "йцуЭбХ".
        c.keys.push_back(KEY_ENTER);
        c.result = "йцуЭбХ";
        c.last = KEY_ENTER;
        c.changed = 1;
    }
    // The keys are queued before the edit starts, so the last one in a case must end it; otherwise
    // the editor would be left waiting for input.
    for (uint16_t w : c.keys) pc_post_key(w);
    kb_mode = (int16_t)c.kb;
    char text[32];
    // The editor pads the text with blanks to the field's width in this same buffer, so it must
    // hold the width and the closing zero, not just the starting text.
    snprintf(text, sizeof text, "%s", c.text);
    set_color(2);
    const edit_end end = edit_string(10, 5, text, c.width, c.first_key, {.up_down_exit = c.up_down != 0});
    EXPECT_EQ(std::string(text), c.result);
    EXPECT_EQ(end.key, c.last);
    // Changed refers to the text handed back, not to typing: after z and Esc the old text returns
    // and the flag is false.
    EXPECT_EQ(end.changed, c.changed != 0);
    EXPECT_EQ(color_slot, 2);
    // The final text stands in the field in the colours from before the edit.
    EXPECT_EQ(cell_shadow_char(10, 5), (uint8_t)text[0]);
    EXPECT_EQ(cell_shadow_slot(10, 5), 2);
}

INSTANTIATE_TEST_SUITE_P(Keys, Editors, ::testing::Combine(::testing::ValuesIn(edit_cases()), ::testing::Bool()),
                         [](const auto& info) {
                             // The mode is part of the name because the test framework needs a
                             // distinct name for each combination, made of letters, digits and
                             // underscores.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_graphics" : "_text");
                         });

TEST_F(ToolkitTest, NumberEditors) {
    start(true);
    set_color(2);
    // v passes from one step to the next, so their order matters. It starts at the empty
    // threshold, which Esc must leave as it is, while Enter on the blank field turns it into 0.
    int16_t v = empty_int;
    keys({KEY_ESC});
    EXPECT_EQ(edit_int(1, 1, &v, 4, KEY_ENTER).key, KEY_ESC);
    EXPECT_EQ(v, empty_int);
    keys({KEY_ENTER});
    edit_int(1, 1, &v, 4, KEY_ENTER);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(row_text(1).substr(0, 4), "   0");
    keys({k('9'), k('9'), k('9'), k('9'), KEY_ENTER});
    edit_int(1, 1, &v, 5, k('9'));
    EXPECT_EQ(v, 32767);  // 99999 saturates instead of wrapping
    // Too wide for its field: shown as stars, kept when nothing was typed.
    v = 12345;
    keys({KEY_ENTER});
    // The stars are only a display. Reading them back as a number would destroy 12345, so the
    // value is stored only when the text was changed.
    EXPECT_FALSE(edit_int(1, 1, &v, 3, KEY_ENTER).changed);
    EXPECT_EQ(v, 12345);
    EXPECT_EQ(row_text(1).substr(0, 3), "***");
    keys({k('4'), k('2'), KEY_ENTER});
    edit_int(1, 1, &v, 3, KEY_ENTER);
    EXPECT_EQ(v, 42);
    int32_t l = 5;
    keys({k('-'), k('4'), k('2'), KEY_ENTER});
    edit_long(1, 2, &l, 6, KEY_ENTER);
    EXPECT_EQ(l, -42);
    EXPECT_EQ(row_text(2).substr(0, 6), "   -42");
    float f = 1.5f;
    keys({k('.'), k('2'), k('5'), KEY_ENTER});
    edit_float(1, 3, &f, 8.3f, k('2'));  // a fresh entry from its first character
    EXPECT_FLOAT_EQ(f, 2.25f);
    EXPECT_EQ(row_text(3).substr(0, 8), "   2.250");
    // Where the options let Up end the edit, the number typed is taken; where
    // they do not, Up is ignored.
    keys({k('3'), KEY_UP});
    const edit_end up = edit_float(1, 3, &f, 8.3f, KEY_ENTER, {.up_down_exit = true});
    EXPECT_EQ(up.key, KEY_UP);
    EXPECT_TRUE(up.changed);
    EXPECT_FLOAT_EQ(f, 3.0f);
    // Up leaves the edit running, so Esc is needed to end it; the key returned shows that Up was
    // consumed on the way.
    keys({KEY_UP, KEY_ESC});
    EXPECT_EQ(edit_float(1, 3, &f, 8.3f, KEY_ENTER).key, KEY_ESC);
    double d = 7.0;
    keys({KEY_ESC});
    edit_double(1, 4, &d, 6.1f, KEY_ENTER);
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(row_text(4).substr(0, 6), "   7.0");
}

TEST_F(ToolkitTest, DateAndTimeEditors) {
    for (bool graphics : {false, true}) {
        SCOPED_TRACE(graphics ? "graphics" : "text");
        start(graphics);
        set_color(2);
        char date[11] = "          ";
        keys({KEY_ESC});
        edit_date(5, 5, date, KEY_ENTER);
        EXPECT_EQ(row_text(5).substr(4, 10), "          ");  // Esc: the text as it was
        keys({KEY_ENTER});
        // Enter on a blank date fills the digit places with zeros around the points, and that
        // counts as a change although no digit was typed.
        const edit_end zeros = edit_date(5, 5, date, KEY_ENTER);
        EXPECT_STREQ(date, "00.00.0000");
        EXPECT_EQ(zeros.key, KEY_ENTER);
        EXPECT_TRUE(zeros.changed);
        // Digits skip the points; other keys do nothing.
        keys({k('2'), k('x'), k('0'), k('3'), KEY_LEFT, KEY_LEFT, KEY_LEFT, k('5'), KEY_END, k('7'), KEY_DEL, KEY_ENTER});
        // The 1 opens the field, then 2, 0 and 3 give 12.03 while x is ignored. Three steps left,
        // passing over the points, reach the second day digit, which becomes 5. End goes to the
        // last year digit for the 7, and Del does nothing.
        edit_date(5, 5, date, k('1'));
        EXPECT_STREQ(date, "15.03.0007");
        char short_date[11] = "1.2";
        keys({KEY_ESC});
        const edit_end esc = edit_date(5, 6, short_date, KEY_ENTER);
        // Padding to ten characters happens even when Esc ends the edit, so the caller's buffer
        // needs 11 bytes; the changed flag still stays false.
        EXPECT_STREQ(short_date, "1.2       ");
        EXPECT_EQ(esc.key, KEY_ESC);
        EXPECT_FALSE(esc.changed);
        char tm[9] = "12:30:00";
        keys({KEY_RIGHT, k('9'), k('4'), KEY_ENTER});
        // Right moves to the second hour digit; after the 9 the cursor skips the colon, so the 4
        // lands on the tens of minutes.
        edit_time(5, 7, tm, KEY_ENTER);
        EXPECT_STREQ(tm, "19:40:00");
        pc_reset_for_tests();
        graph_mode = 0;
    }
}

TEST_F(ToolkitTest, PasswordBox) {
    start(true, "wait 200\ndump " + path("noset.txt") + "\nkey Enter\nwait 5000\n");
    set_color(2);
    // Without a stored password the guarded screens stay closed.
    EXPECT_EQ(service_password_is_set(), 0);
    const password_answer none = input_password();
    EXPECT_FALSE(none.right);
    // The script closes the message with Enter, yet the answer carries Esc, so callers see a
    // refusal like a cancelled entry.
    EXPECT_EQ(none.key, KEY_ESC);
    EXPECT_NE(read_file("noset.txt").find(u8s("Служебный пароль не установлен!")), std::string::npos);
    pc_reset_for_tests();

    start(true);
    ASSERT_EQ(service_password_set("Пароль1"), 1);
    std::string stored = read_file("service.pwd");
    EXPECT_EQ(stored.rfind("$y$j9T$", 0), 0u) << "yescrypt at the fixed cost";
    EXPECT_EQ(stored.find("Пароль1"), std::string::npos);
    EXPECT_EQ(service_password_check("Пароль1"), 1);
    EXPECT_EQ(service_password_check("пароль1"), 0);

    std::vector<uint8_t> before = pixels();
    struct {
        const char* typed;
        std::vector<uint16_t> extra;
        int result;
        uint16_t last;
    } cases[] = {
        {"Пароль1  ", {KEY_ENTER}, 1, KEY_ENTER},                  // trailing blanks are cut
        {"Пароль", {KEY_ENTER}, 0, KEY_ENTER},
        {"Пароль2", {KEY_BACKSPACE, k('1'), KEY_ENTER}, 0, KEY_ENTER},  // Backspace is a character
        {"Пароль2", {KEY_LEFT, k('1'), KEY_ENTER}, 1, KEY_ENTER},
        {"Пароль1", {KEY_ESC}, 0, KEY_ESC},
    };
    // The box has to put the screen back after right, wrong and cancelled entries alike. Left
    // steps back so that 1 overwrites the 2, giving the right password; Backspace adds a character
    // instead, so that entry fails. Esc refuses even a correct text.
    for (auto& c : cases) {
        type(c.typed);
        for (uint16_t w : c.extra) pc_post_key(w);
        const password_answer answer = input_password();
        EXPECT_EQ(answer.right, c.result == 1) << c.typed;
        EXPECT_EQ(answer.key, c.last);
        EXPECT_EQ(pixels(), before);
    }
    // What is typed is never shown.
    pc_reset_for_tests();
    start(true, "text " + u8s("Пар") + "\nwait 200\ndump " + path("typed.txt") + "\nkey Esc\nwait 5000\n");
    // The password must be set before the box opens, or the dump would show the message about a
    // missing one instead of the entry field.
    ASSERT_EQ(service_password_set("x"), 1);
    input_password();
    std::string shown = read_file("typed.txt");
    EXPECT_NE(shown.find("***"), std::string::npos);
    EXPECT_EQ(shown.find(u8s("Пар")), std::string::npos);
}

TEST_F(ToolkitTest, AVerifierOfAnotherMethodOrCostIsNoPassword) {
    start(false);
    ASSERT_EQ(service_password_set("x"), 1);
    std::string stored = read_file("service.pwd");
    // Each of these would have a check take hours or gigabytes.
    for (const char* settings : {"$y$jH9T$", "$2b$31$", "$6$rounds=999999999$"}) {
        // The search from index 3 finds the $ at index 6 that closes "$y$j9T$". What follows it,
        // the old salt and hash, is joined to the other settings, so only the settings differ.
        std::string other = settings + stored.substr(stored.find('$', 3) + 1);
        write_file("service.pwd", other);
        // This assertion stops the test before the check below, which would otherwise start the
        // costly hash if such settings were accepted.
        ASSERT_EQ(service_password_is_set(), 0) << other;
        EXPECT_EQ(service_password_check("x"), 0) << other;
    }
    write_file("service.pwd", stored);
    // The original text works again, which shows that the refusals came from the settings and not
    // from a lasting state or a wrong password.
    EXPECT_EQ(service_password_check("x"), 1);
}
