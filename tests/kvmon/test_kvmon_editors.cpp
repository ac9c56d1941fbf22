// Operand editors and the small primitives: typed digits, the four fields, the
// error line and the keyboard-lock marks.
#include <cstring>
#include <utility>

#include "kvmon_fixture.h"

using namespace kvtest;

namespace {

// Empty on purpose: it only gives these tests a suite name of their own on top of the shared Roz
// fixture.
class KvEditors : public Roz {};

// Cursor position as (column, row).
std::pair<int, int> cursor() { return {wherex(), wherey()}; }

}  // namespace

// get_mem_adr returns as soon as four digits are in, without Enter, so the n left in the script
// must still be there for getch. Screen columns count from 1 and string positions from 0: column 5
// is index 4 of the row.
TEST_F(KvEditors, TypedAddressEndsOnItsFourthDigitInLowerCase) {
    start({"text 1A2B", "key n"});
    gotoxy(5, 3);
    uint16_t a = 0;
    ASSERT_EQ(kvroz::get_mem_adr(&a), 0);
    EXPECT_EQ(a, 0x1A2B);
    EXPECT_EQ(row(3).substr(4, 4), "1a2b");
    EXPECT_EQ(getch(), 'n') << "the entry must not read past its fourth digit";
}

// The first entry goes 1, 12, back to 1, 13, 134, 1345 and ends there; 9c then fills the byte
// entry, and Esc meets the second byte entry before it has any digit.
TEST_F(KvEditors, TypedDigitsBackspaceEscAndIgnoredKeys) {
    // Backspace drops the last digit on the screen too; letters past f, blanks,
    // Enter and function keys (F7's scan code is 'A') are ignored.
    start({"text 1", "key F7", "text 2", "key Backspace", "text xz 3", "key Enter", "text 45", "text 9c", "key Esc"});
    gotoxy(1, 2);
    // The start values 0x7777 and 0x55 occur in no expected result, so a target left unwritten
    // would show.
    uint16_t a = 0x7777;
    ASSERT_EQ(kvroz::get_mem_adr(&a), 0);
    EXPECT_EQ(a, 0x1345);
    EXPECT_EQ(row(2).substr(0, 6), "1345  ");
    uint8_t d = 0x55;
    ASSERT_EQ(kvroz::get_data(&d), 0);
    EXPECT_EQ(d, 0x9C);
    EXPECT_EQ(kvroz::get_data(&d), -1);
    EXPECT_EQ(d, 0x9C) << "Esc keeps the old value";
}

// One row type serves the byte, hexadecimal and signed editors. The numbers are plain int so that
// the same table can hold 255, 0x4000 and -32768; each test narrows the initial value to its
// editor's own type.
struct field_case {
    const char* name;
    int initial;
    std::vector<std::string> keys;
    int result;        // -1: cancelled
    int value;         // the target afterwards
    // Kept apart from value because the two can differ: a cancelled entry leaves the typed digits
    // on the screen while the target keeps its old number.
    const char* shown; // the field on the screen afterwards
};

// The field works as a three-digit shift register: 015 with 7 typed becomes 157, and Backspace
// moves it back to 015. No digit is refused for size, so 999 stays on the screen while the byte
// receives 999 & 0xFF = 231.
TEST_F(KvEditors, DecimalByteField) {
    const field_case cases[] = {
        {"digit shifts in", 15, {"key 7", "key Enter"}, 0, 157, "157"},
        {"backspace shifts back", 15, {"key 7", "key Backspace", "key Enter"}, 0, 15, "015"},
        {"del clears", 15, {"key 7", "key Del", "key Enter"}, 0, 0, "000"},
        {"above 255 keeps the low bits", 0, {"text 999", "key Enter"}, 0, 999 & 0xFF, "999"},
        {"letters ignored, blank ends", 15, {"text a7", "key Space"}, 0, 157, "157"},
        {"function key accepts", 15, {"key 3", "key F2"}, 0, 153, "153"},
        {"esc cancels", 15, {"key 7", "key Esc"}, -1, 15, "157"},
    };
    for (const field_case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.keys);
        gotoxy(10, 4);
        uint8_t v = uint8_t(c.initial);
        EXPECT_EQ(kvroz::input_dbyte(&v), c.result);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(row(4).substr(9, 3), c.shown);
        // Checked after accepted and cancelled entries alike. This editor does not move on when it
        // is done, unlike input_dec, which advances the cursor.
        EXPECT_EQ(cursor(), std::make_pair(10, 4)) << "the cursor stays at the field";
        pc_reset_for_tests();
    }
}

// Digits push the default out on the left: 1234 with AB typed passes through 234a to 34ab. Four
// digits therefore replace the default completely, while fewer keep part of it unless Del clears
// it first. Tab, like Enter, accepts the value.
TEST_F(KvEditors, HexField) {
    const field_case cases[] = {
        {"typed over the default", 0x4000, {"text 0050", "key Enter"}, 0, 0x0050, "0050"},
        {"upper case taken as lower", 0x1234, {"text AB", "key Enter"}, 0, 0x34AB, "34ab"},
        {"backspace", 0x1234, {"key Backspace", "key Enter"}, 0, 0x0123, "0123"},
        {"del", 0x1234, {"key Del", "key 5", "key Enter"}, 0, 0x0005, "0005"},
        {"other keys ignored", 0x1234, {"text xyz!", "key Tab"}, 0, 0x1234, "1234"},
        {"esc", 0x1234, {"key 9", "key Esc"}, -1, 0x1234, "2349"},
    };
    for (const field_case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.keys);
        gotoxy(20, 6);
        uint16_t v = uint16_t(c.initial);
        EXPECT_EQ(kvroz::input_hex(&v), c.result);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(row(6).substr(19, 4), c.shown);
        pc_reset_for_tests();
    }
}

// The field is a sign column followed by five digits. Clamping is told apart from wrapping by
// 65546, which would become 10 if cut to 16 bits but must give 32767.
TEST_F(KvEditors, SignedDecimalField) {
    const field_case cases[] = {
        {"minus then digits", 0, {"key -", "text 12", "key Enter"}, 0, -12, "-00012"},
        {"minus toggles back", -5, {"key -", "key Enter"}, 0, 5, " 00005"},
        {"backspace and del", 1234, {"key Backspace", "key Enter"}, 0, 123, " 00123"},
        {"del keeps the sign", -300, {"key Del", "key 4", "key Enter"}, 0, -4, "-00004"},
        // Five digits reach past 16 bits: held at the ends, never wrapped.
        {"too large held", 0, {"text 65546", "key Enter"}, 0, 32767, " 65546"},
        {"too small held", 0, {"key -", "text 99999", "key Enter"}, 0, -32768, "-99999"},
        {"esc", 7, {"key 1", "key Esc"}, -1, 7, " 00071"},
    };
    for (const field_case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.keys);
        gotoxy(30, 8);
        int16_t v = int16_t(c.initial);
        EXPECT_EQ(kvroz::input_dec(&v), c.result);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(row(8).substr(29, 6), c.shown);
        // The field covers columns 30 to 35, so column 36 stays free before the next output at 37.
        // The position after a cancelled entry is left unchecked.
        if (c.result == 0) {
            EXPECT_EQ(cursor(), std::make_pair(37, 8)) << "7 columns right of the field";
        }
        pc_reset_for_tests();
    }
}

// The keys that follow an ending key matter: in the case with a code above 127 a Z is still
// waiting, and it would show up as XYZ if the entry had gone on.
TEST_F(KvEditors, TextFieldRightAlignedWhileEditedLeftAlignedWhenTaken) {
    struct text_case {
        const char* name;
        const char* initial;
        std::vector<std::string> keys;
        int result;
        const char* shown;   // the field when the entry ended
        const char* value;
    };
    const text_case cases[] = {
        {"typed at the right end", "TEST               ", {"key A", "key Enter"}, 0, "              TESTA",
         "TESTA              "},
        {"backspace", "TEST               ", {"key Backspace", "key Space"}, 0, "                TES",
         "TES                "},
        {"del blanks the field", "TEST               ", {"key Del", "text ab", "key F3"}, 0,
         "                 ab", "ab                 "},
        {"a code above 127 ends the entry", "X                  ", {"text Y", U(u8"text ф"), "key Z"}, 0,
         "                 XY", "XY                 "},
        {"esc keeps the text", "TEST               ", {"key A", "key Esc"}, -1, "              TESTA",
         "TEST               "},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.keys);
        gotoxy(3, 10);
        // Nineteen characters and the terminating zero, matching the length of 19 given to
        // input_string.
        char text[20];
        // Copies a fixed 20 bytes, so each initial text must be padded to exactly 19 characters; a
        // shorter literal would be read past its end.
        memcpy(text, c.initial, 20);
        EXPECT_EQ(kvroz::input_string(text, 19), c.result);
        EXPECT_EQ(row(10).substr(2, 19), c.shown);
        EXPECT_STREQ(text, c.value);
        pc_reset_for_tests();
    }
}

TEST_F(KvEditors, ErrorLineInItsColoursThenNormalAgain) {
    start({});
    textattr(kvroz::bg_color);
    clrscr();
    kvroz::error_message("Ошибка!");
    cputs(" 81");
    // Each cell is two bytes, the character and then its attribute, with 80 cells to a row. Cell
    // 80 + 7 is the second letter of the error text, and cell 80 + 14 is the 8 of the detail
    // printed by cputs.
    const uint8_t* cells = text_screen_memory();
    // Row 2: " ROZ> Ошибка! 81"; the error text in 0x4E, the detail after it in 0x0A.
    EXPECT_EQ(row(2).rfind(U(u8" ROZ> Ошибка! 81"), 0), 0u) << row(2);
    EXPECT_EQ(cells[(80 + 7) * 2 + 1], 0x4E);
    EXPECT_EQ(cells[(80 + 14) * 2 + 1], 0x0A);
}

// Column 79 is index 78. The unlock mark overwrites the lock mark in the same cell, and both calls
// must put the cursor back, since they can come in the middle of other output.
TEST_F(KvEditors, KeyboardLockMarksAtColumn79) {
    start({});
    gotoxy(12, 5);
    kvroz::kb_lock();
    EXPECT_EQ(row(5)[78], 'L');
    EXPECT_EQ(cursor(), std::make_pair(12, 5));
    kvroz::kb_unlock();
    EXPECT_EQ(row(5)[78], 'U');
    EXPECT_EQ(cursor(), std::make_pair(12, 5));
}
