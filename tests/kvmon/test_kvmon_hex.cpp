// The Intel HEX loader: the reading and checking of a file, then the load into
// the simulator's memory with its read-back, and files that must send nothing.
#include <cstring>

#include "kv_cmnd.h"
#include "kvmon_fixture.h"

using namespace kvtest;

namespace {

// One record with its checksum.
std::string rec(unsigned type, unsigned adr, std::vector<uint8_t> data) {
    // The checksum covers the length, both address bytes, the type and the data; the data bytes
    // are added in the loop below.
    unsigned sum = unsigned(data.size()) + (adr >> 8) + (adr & 0xFF) + type;
    char b[16];
    snprintf(b, sizeof b, ":%02X%04X%02X", unsigned(data.size()), adr, type);
    std::string s = b;
    for (uint8_t d : data) {
        snprintf(b, sizeof b, "%02X", d);
        s += b;
        sum += d;
    }
    // The two's complement of the sum, so that all bytes of a record add up to 0 modulo 256. For
    // 01 02 03 at C000 the sum is C9 and the checksum 37. The outer mask turns 256 into 00 when
    // the sum is already a multiple of 256.
    snprintf(b, sizeof b, "%02X\n", (256 - (sum & 0xFF)) & 0xFF);
    return s + b;
}

// Length 0 and type 01; the sum is 1, which makes the checksum FF.
const std::string END = ":00000001FF\n";

struct parsed {
    kvroz::hex_result result;
    std::unique_ptr<kvroz::hex_image> img;
};

parsed parse(const std::string& text) {
    // fmemopen may refuse a length of zero, so an empty text is read from an empty temporary file.
    // The cast only satisfies its signature: mode "r" never writes to the text, which must stay
    // alive until fclose.
    FILE* f = text.empty() ? tmpfile() : fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    // The result given here is a placeholder until hex_read returns.
    parsed p{kvroz::HEX_NO_END, std::make_unique<kvroz::hex_image>()};
    p.result = kvroz::hex_read(f, p.img.get());
    fclose(f);
    return p;
}

// For the tests that drive the whole program; the KvHexRead tests call the parser directly and
// need no fixture.
class KvHex : public Roz {};

}  // namespace

TEST(KvHexRead, RecordsAndTheirFaults) {
    struct hex_case {
        const char* name;
        std::string text;
        kvroz::hex_result result;
        unsigned long count;
    };
    std::string bad_sum = rec(0, 0xC000, {1, 2, 3});
    // The last character is the newline, so size - 2 is the final checksum digit, and 37 becomes
    // 36. The flipped digit must still be hexadecimal, or the record would fail as a bad field:
    // this holds for 7, but A would turn into @ and F into G.
    bad_sum[bad_sum.size() - 2] ^= 1;
    // The window is C000 to DFFF, and a record has to fit as a whole: 16 bytes at DFF8 would end
    // at E007. Type 01 ends the file only when its length is 0. Types 03 and 05 are skipped, and
    // 02 and 04 pass only with the value 0, since anything else would shift the addresses. The
    // addressing record with FB is one off its proper FA, so skipped types are checksummed too.
    const hex_case cases[] = {
        {"end record only", END, kvroz::HEX_OK, 0},
        {"empty file", "", kvroz::HEX_NO_END, 0},
        {"text without records", "hello\n", kvroz::HEX_NO_END, 0},
        {"data then end", rec(0, 0xC000, {1, 2, 3}) + END, kvroz::HEX_OK, 3},
        {"last byte of the window", rec(0, 0xDFFF, {9}) + END, kvroz::HEX_OK, 1},
        {"below the window", rec(0, 0xBFF0, {1}) + END, kvroz::HEX_BAD_ADDRESS, 0},
        {"above the window", rec(0, 0xE000, {1}) + END, kvroz::HEX_BAD_ADDRESS, 0},
        {"running past the window", rec(0, 0xDFF8, std::vector<uint8_t>(16, 7)) + END, kvroz::HEX_BAD_ADDRESS, 0},
        {"bad checksum", bad_sum + END, kvroz::HEX_BAD_CHECKSUM, 0},
        {"no end record", rec(0, 0xC000, {1, 2}), kvroz::HEX_NO_END, 0},
        {"ends inside a record", rec(0, 0xC000, {1, 2}).substr(0, 11), kvroz::HEX_NO_END, 0},
        {"a field that is not hex", ":02C0000001G2FB\n" + END, kvroz::HEX_BAD_FIELD, 0},
        {"type 01 with data is data", rec(1, 0xC010, {5, 6}) + END, kvroz::HEX_OK, 2},
        {"start address record skipped", rec(0, 0xC000, {1}) + rec(3, 0x0000, {0, 0, 0xC0, 0}) + END, kvroz::HEX_OK,
         1},
        {"linear start address skipped", rec(5, 0x0000, {0, 0, 0xC0, 0}) + END, kvroz::HEX_OK, 0},
        {"extended address 0 skipped", rec(4, 0x0000, {0, 0}) + rec(2, 0x0000, {0, 0}) + rec(0, 0xC000, {1}) + END,
         kvroz::HEX_OK, 1},
        {"extended linear address 1 refused", rec(4, 0x0000, {0, 1}) + rec(0, 0xC000, {1}) + END,
         kvroz::HEX_BAD_ADDRESS, 0},
        {"extended segment address refused", rec(2, 0x0000, {0x10, 0}) + END, kvroz::HEX_BAD_ADDRESS, 0},
        {"addressing record with a bad checksum", ":020000040000FB\n" + END, kvroz::HEX_BAD_CHECKSUM, 0},
        {"lower case, blanks and CR LF", ":03c0000001 02 03 37\r\n:00000001ff\r\n", kvroz::HEX_OK, 3},
    };
    for (const hex_case& c : cases) {
        SCOPED_TRACE(c.name);
        parsed p = parse(c.text);
        EXPECT_EQ(p.result, c.result);
        // The count has a meaning only for an accepted file, so the 0 in the failing rows is just
        // a filler.
        if (c.result == kvroz::HEX_OK) {
            EXPECT_EQ(p.img->count, c.count);
        }
    }
}

// data and marks are indexed by the address less C000, so C101 is 0x101. The count adds up record
// lengths, 2 + 1 = 3, although only two cells are filled; marks tells how often a cell was
// written, with 0 for one that the file leaves alone.
TEST(KvHexRead, LaterRecordWinsAndBothAreCounted) {
    parsed p = parse(rec(0, 0xC100, {1, 2}) + rec(0, 0xC101, {9}) + END);
    ASSERT_EQ(p.result, kvroz::HEX_OK);
    EXPECT_EQ(p.img->count, 3u);
    EXPECT_EQ(p.img->data[0x100], 1);
    EXPECT_EQ(p.img->data[0x101], 9);
    EXPECT_EQ(p.img->marks[0x101], 2);
    EXPECT_EQ(p.img->marks[0x102], 0);
}

TEST_F(KvHex, LoadWritesAndReadsBackEveryByteOnce) {
    write_file("prog.hex", rec(0, 0xC000, {0x11, 0x22}) + rec(0, 0xC001, {0x33}) + rec(0, 0xD000, {0x44}) + END);
    run({"key l", "text prog", "key Enter"});
    // Each cell is written with 43, the address low byte first and the value, then read back with
    // 3E and the same address before the next one is touched. The file holds four bytes but C001
    // comes twice, so three cells are sent while the message below still says 0004.
    const std::vector<uint8_t> want = {
        0x43, 0x00, 0xC0, 0x11, 0x3E, 0x00, 0xC0,  // c000
        0x43, 0x01, 0xC0, 0x33, 0x3E, 0x01, 0xC0,  // c001: the later value, once
        0x43, 0x00, 0xD0, 0x44, 0x3E, 0x00, 0xD0,  // d000
    };
    EXPECT_EQ(hex_bytes(sent()), hex_bytes(want));
    EXPECT_EQ(com1->model.mem(0xC001), 0x33);
    std::string s = screen();
    // The name is right-aligned in its field of 19: 15 blanks and the four letters.
    EXPECT_TRUE(has(s, U(u8" ROZ> L  Имя файла (без расширения) ? ") + std::string(15, ' ') + "prog")) << s;
    EXPECT_TRUE(has(s, U(u8" ROZ> Из файла считано 0004 баит."))) << s;
    EXPECT_TRUE(has(s, U(u8" ROZ> Программа загружена."))) << s;
}

// A file without data is valid: it reports zero bytes and success, and nothing goes over the line.
TEST_F(KvHex, EndRecordOnlyLoadsNothing) {
    write_file("END.HEX", END);   // names match without regard to case
    run({"key l", "text end", "key Enter"});
    EXPECT_TRUE(sent().empty());
    std::string s = screen();
    EXPECT_TRUE(has(s, U(u8"Из файла считано 0000 баит."))) << s;
    EXPECT_TRUE(has(s, U(u8" ROZ> Программа загружена."))) << s;
}

// A file refused for any reason leaves the controller untouched.
TEST_F(KvHex, RefusedFilesSendNothing) {
    std::string bad_sum = rec(0, 0xC010, {1, 2, 3});
    // Turns the checksum 27 into 26, again a valid digit, so that the checksum is what fails.
    bad_sum[bad_sum.size() - 2] ^= 1;
    struct refused {
        const char* name;
        std::string text;
        const char8_t* message;
    };
    // The first two files begin with a good record at C000. An empty log for them shows that a
    // file is checked to its end before the first byte is sent. The record past the window is too
    // long by a single byte: 17 from DFF0 end at E000. A missing end and a bad digit share one
    // message.
    const refused cases[] = {
        {"bad checksum after good records", rec(0, 0xC000, {1}) + bad_sum + END, u8" ROZ> Ошибка контрольной суммы!"},
        {"address below the window", rec(0, 0xC000, {1}) + rec(0, 0xBFF0, {1}) + END,
         u8" ROZ> Недопустимы адрес загрузки!"},
        {"record past the window", rec(0, 0xDFF0, std::vector<uint8_t>(17, 1)) + END,
         u8" ROZ> Недопустимы адрес загрузки!"},
        {"no end record", rec(0, 0xC000, {1}), u8" ROZ> Ошибка формата НЕХ файла!"},
        {"not hexadecimal", ":01C00000ZZ3F\n" + END, u8" ROZ> Ошибка формата НЕХ файла!"},
    };
    for (const refused& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each file, so that an earlier case cannot add to the log.
        com1 = std::make_unique<sim_peer>();
        write_file("bad.hex", c.text);
        run({"key l", "text bad", "key Enter"});
        EXPECT_TRUE(sent().empty()) << hex_bytes(sent());
        std::string s = screen();
        EXPECT_TRUE(has(s, U(c.message))) << s;
        // The line with the byte count belongs to accepted files only.
        EXPECT_FALSE(has(s, U(u8"считано"))) << s;
        pc_reset_for_tests();
    }
}

TEST_F(KvHex, MissingFileAndNameOfferedAgain) {
    // The second L is answered with Enter alone, so the name it uses can only be the one kept from
    // the first.
    run({"key l", "text nofile", "key Enter", "key l", "key Enter"});
    std::string s = screen();
    EXPECT_TRUE(has(s, U(u8" ROZ> Ошибка открытия фаила!"))) << s;
    // The second L offers the name typed last, right-aligned in its field.
    EXPECT_TRUE(has(s, U(u8"(без расширения) ? ") + std::string(13, ' ') + "nofile")) << s;
    // Kept left-aligned and padded to 19 characters, the form input_string hands back, although
    // the field shows it right-aligned.
    EXPECT_STREQ(kvroz::file_name, "nofile             ");
}

TEST_F(KvHex, ReadBackMismatchStopsWithTheAddress) {
    // The first byte must not be 0, or it would agree with the faked reply and the error would be
    // reported at a later address.
    write_file("p.hex", rec(0, 0xC000, {1, 2, 3}) + END);
    // Every memory read answers 0.
    com1->model.fault_reply_byte(0x3E, 0, 0x00, 0);
    run({"key l", "text p", "key Enter"});
    std::string s = screen();
    EXPECT_TRUE(has(s, U(u8" ROZ> Ошибка записи в ОЗУ процессора!  Адрес ошибки: c000."))) << s;
    EXPECT_FALSE(has(s, U(u8"Программа загружена"))) << s;
    // Four bytes for the write and three for the read-back of C000; C001 is never reached.
    EXPECT_EQ(sent().size(), 7u) << "the load stops at the first mismatch";
}
