// CP866 <-> Unicode and UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "pc.h"

namespace {

std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

TEST(Cp866, CodePointsOfTheTable) {
    const struct {
        uint8_t c;
        uint32_t cp;
    } cases[] = {
        {'A', 'A'},    {0x80, 0x0410}, {0x9F, 0x042F}, {0xA0, 0x0430}, {0xAF, 0x043F},
        {0xE0, 0x0440}, {0xEF, 0x044F}, {0xF0, 0x0401}, {0xF1, 0x0451}, {0xB0, 0x2591},
        {0xB3, 0x2502}, {0xC4, 0x2500}, {0xC9, 0x2554}, {0xDB, 0x2588}, {0xFC, 0x2116},
        {0xFF, 0x00A0}, {0x01, 0x263A}, {0x10, 0x25BA}, {0x1E, 0x25B2}, {0x7F, 0x2302},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.c));
        EXPECT_EQ(cp866_to_unicode(c.c), c.cp);
        EXPECT_EQ(unicode_to_cp866(c.cp), c.c);
    }
    EXPECT_EQ(unicode_to_cp866(0x20AC), -1);  // the euro sign has no byte
}

TEST(Cp866, EveryByteSurvivesTheRoundTrip) {
    std::string all;
    for (int c = 1; c < 256; c++) all += char(c);
    EXPECT_EQ(utf8_to_cp866(cp866_to_utf8(all)), all);
    EXPECT_EQ(cp866_to_utf8(std::string(1, '\0')), " ");  // a blank cell
}

TEST(Cp866, Utf8ConversionOfTexts) {
    const std::string text = "Ошибка: файл HELP.IND\n";  // CP866 bytes in this source
    EXPECT_EQ(cp866_to_utf8(text), u8s(u8"Ошибка: файл HELP.IND\n"));
    EXPECT_EQ(utf8_to_cp866(u8s(u8"Да ╔═╗ №5")), "Да ╔═╗ №5");
    EXPECT_EQ(cp866_to_utf8("\x80\xAF", 1), u8s(u8"А"));
    // Unknown characters and broken sequences become '?', nothing is lost after them.
    // (Outside the macro: its argument text is a narrow literal, and CP866 has no euro.)
    const std::string euro = u8s(u8"a€b");
    EXPECT_EQ(utf8_to_cp866(euro), "a?b");
    EXPECT_EQ(utf8_to_cp866("x\xD0"), "x?");
    EXPECT_EQ(utf8_to_cp866("\x80y"), "?y");
    EXPECT_EQ(utf8_to_cp866("\xE2\x94z"), "??z");
}

}  // namespace
