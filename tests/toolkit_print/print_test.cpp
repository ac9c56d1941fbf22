// Printer output and output choice: the bytes that reach LPT1 (KORVAN_LPT1 is a
// file here), paging, hard copies, readiness, and where select_output sends text.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "toolkit_fixture.h"

namespace {

using bytes = std::string;

const bytes ESC = "\x1b";
const bytes FEED_AFTER_PLAIN = "     " + ESC + "3\x23\n";  // 35/216 inch
const bytes FEED_AFTER_VERTICALS = ESC + "3\x11\n";       // 17/216 inch

// The test font: glyph c has the columns c, c+1, .. c+7, so every expected
// bit-image byte can be written down from the text.
bytes columns(const bytes& text) {
    bytes out;
    for (unsigned char c : text)
        for (int j = 0; j < 8; j++) out += (char)(uint8_t)(c + j);
    return out;
}
bytes count_of(const bytes& text) {
    unsigned n = 8 * (unsigned)text.size();
    return bytes{(char)(n % 256), (char)(n / 256)};
}
bytes band(const bytes& prefix, const bytes& text) { return prefix + count_of(text) + columns(text); }

// print.cft / print.cfg: eight flags "%d ", eight 14-byte records and a NUL.
bytes codes_file(const std::vector<int>& flags, const std::vector<bytes>& recs) {
    bytes s;
    for (int f : flags) s += std::to_string(f) + " ";
    for (bytes r : recs) {
        r.resize(14, ' ');
        s += r + '\0';
    }
    return s;
}
const std::vector<bytes> DENSITIES = {ESC + "K", ESC + "L", ESC + "Y", ESC + "Z",
                                      ESC + "*4", ESC + "*5", ESC + "*6", ESC + "*7"};
const std::vector<bytes> MODES = {ESC + "@", ESC + "x0", ESC + "x1", ESC + "\x0f", ESC + "P", ESC + "M", ESC + "p", ""};

class Print : public ToolkitTest {
protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        setenv("KORVAN_LPT1", path("prn.out").c_str(), 1);
        printer_close();  // the sink is read again at the next printer call
        print_mode = 0;
        print_screen_bios = 0;
        dump_mag = 1;
        page_lines = 65;
        page_line = 0;
        printer_ok = 1;
        band_verticals = 0;
        strcpy(graph_prefix, "\x1bL");
        for (int c = 0; c < 256; c++)
            for (int j = 0; j < 8; j++) font_8x8[c * 8 + j] = (uint8_t)(c + j);
    }
    void TearDown() override {
        printer_close();
        unsetenv("KORVAN_LPT1");
        ToolkitTest::TearDown();
    }
    void no_printer() {
        printer_close();
        unsetenv("KORVAN_LPT1");
    }
    bytes printed() {
        printer_flush();
        return read_file("prn.out");
    }
};

struct graph_case {
    const char* name;
    bytes cfg;  // "" : no print.cfg
    std::vector<bytes> lines;
    bytes expect;
};
void PrintTo(const graph_case& c, std::ostream* os) { *os << c.name; }

const graph_case graph_cases[] = {
    {"ten_characters_default_prefix", "", {"0123456789"},
     FEED_AFTER_PLAIN + ESC + "L" + bytes{80, 0} + columns("0123456789")},
    {"single_vertical_gets_a_second_band", "", {"│ab│"},
     FEED_AFTER_PLAIN + band(ESC + "L", "│ab│") + FEED_AFTER_VERTICALS + band(ESC + "L", "│  │")},
    {"next_line_after_verticals_feeds_17", "", {"│x", "ab", "cd"},
     FEED_AFTER_PLAIN + band(ESC + "L", "│x") + FEED_AFTER_VERTICALS + band(ESC + "L", "│ ") +
         FEED_AFTER_VERTICALS + band(ESC + "L", "ab") + FEED_AFTER_PLAIN + band(ESC + "L", "cd")},
    {"double_and_single_strokes", "", {"╔═╦╪╧┼╟─║"},
     FEED_AFTER_PLAIN + band(ESC + "L", "╔═╦╪╧┼╟─║") + FEED_AFTER_VERTICALS + band(ESC + "L", "║ ║│ │║ ║")},
    {"long_line_count_high_byte", "", {bytes(300, 'x')},
     FEED_AFTER_PLAIN + ESC + "L" + bytes{(char)0x60, 0x09} + columns(bytes(300, 'x'))},
    {"empty_line", "", {""}, FEED_AFTER_PLAIN + ESC + "L" + bytes{0, 0}},
    {"prefix_from_the_first_marked_density", codes_file({0, 0, 0, 1, 1, 0, 0, 0}, DENSITIES), {"ab"},
     FEED_AFTER_PLAIN + band(ESC + "Z", "ab")},
    {"prefix_trailing_blanks_cut_inner_kept", codes_file({0, 0, 0, 0, 0, 0, 0, 1}, {"", "", "", "", "", "", "", ESC + "* 7  "}),
     {"ab"}, FEED_AFTER_PLAIN + band(ESC + "* 7", "ab")},
    {"no_density_marked", codes_file({0, 0, 0, 0, 0, 0, 0, 0}, DENSITIES), {"ab"}, FEED_AFTER_PLAIN + band(ESC + "L", "ab")},
    {"damaged_cfg_gives_the_default", "1 0 zz", {"ab"}, FEED_AFTER_PLAIN + band(ESC + "L", "ab")},
};

class PrintGraph : public Print, public ::testing::WithParamInterface<graph_case> {};

TEST_P(PrintGraph, Bytes) {
    const graph_case& c = GetParam();
    if (!c.cfg.empty()) write_file("print.cfg", c.cfg);
    start(false);
    printer_init_graph();
    for (const bytes& l : c.lines) print_line(1, printer_stream(), l.c_str());
    EXPECT_EQ(printed(), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintGraph, ::testing::ValuesIn(graph_cases),
                         [](const auto& i) { return std::string(i.param.name); });

struct text_case {
    const char* name;
    bytes cft;  // "" : no print.cft
    bool driver;
    std::vector<bytes> lines;
    bytes expect;
};
void PrintTo(const text_case& c, std::ostream* os) { *os << c.name; }

// Every line ends with CR LF, as the DOS printer stream wrote it: a printer
// without automatic carriage return would otherwise print a staircase.
const text_case text_cases[] = {
    {"no_cft_sends_no_codes", "", false, {"abc", "╔═╗"}, "abc\r\n╔═╗\r\n"},
    {"marked_modes_in_order", codes_file({0, 1, 0, 0, 1, 0, 0, 0}, MODES), false, {"abc"}, ESC + "x0" + ESC + "P" + "abc\r\n"},
    {"blanks_of_a_code_are_not_sent", codes_file({1, 0, 0, 0, 0, 0, 0, 0}, {ESC + " x 1", "", "", "", "", "", "", ""}), false,
     {"a"}, ESC + "x1" + "a\r\n"},
    // The driver runs before the codes; its command is split on blanks, the
    // trailing blanks of the record included, and run without a shell.
    {"driver_runs_first", codes_file({1, 0, 0, 0, 0, 0, 0, 1}, {ESC + "@", "", "", "", "", "", "", "./drv.sh A;B"}), true,
     {"a"}, "DRV A;B\n" + ESC + "@" + "a\r\n"},
    {"driver_not_marked", codes_file({1, 0, 0, 0, 0, 0, 0, 0}, {ESC + "@", "", "", "", "", "", "", "./drv.sh"}), true, {"a"},
     ESC + "@" + "a\r\n"},
    {"damaged_cft_sends_nothing", "1 1", false, {"a"}, "a\r\n"},
};

class PrintText : public Print, public ::testing::WithParamInterface<text_case> {};

TEST_P(PrintText, Bytes) {
    const text_case& c = GetParam();
    if (!c.cft.empty()) write_file("print.cft", c.cft);
    if (c.driver) {
        write_file("drv.sh", "#!/bin/sh\necho DRV \"$@\" >> prn.out\necho noise\n");
        chmod(path("drv.sh").c_str(), 0755);
    }
    start(false);
    printer_init_text();
    for (const bytes& l : c.lines) print_line(0, printer_stream(), l.c_str());
    EXPECT_EQ(printed(), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintText, ::testing::ValuesIn(text_cases),
                         [](const auto& i) { return std::string(i.param.name); });

// Paging: the lines before which the new-sheet box came. A key always waits
// for the box, so a box in the wrong place shows as a key taken, never as a hang.
struct paging_case {
    const char* name;
    int page_lines;
    int mode;
    bool to_file;
    bool printer_ok;
    std::vector<int> boxes;
    int page_line_after;
};
void PrintTo(const paging_case& c, std::ostream* os) { *os << c.name; }

const paging_case paging_cases[] = {
    {"sheets_of_65_text", 65, 0, false, true, {66, 131}, 10},
    {"sheets_of_65_graphics", 65, 1, false, true, {66, 131}, 10},
    {"continuous_paper", 0, 0, false, true, {}, 0},
    {"file_never_counts", 65, 0, true, true, {}, 0},
    {"given_up_counts_without_asking", 65, 0, false, false, {}, 10},
};

class PrintPaging : public Print, public ::testing::WithParamInterface<paging_case> {};

TEST_P(PrintPaging, NewSheetBoxes) {
    const paging_case& c = GetParam();
    start(false, "wait 1000000000\n");  // keeps the script from answering Esc
    page_lines = (int16_t)c.page_lines;
    printer_ok = c.printer_ok;
    FILE* out = c.to_file ? fopen(path("out.txt").c_str(), "w+") : printer_stream();
    ASSERT_NE(out, nullptr);
    std::vector<int> boxes;
    pc_post_key(KEY_ENTER);
    bytes expect;
    for (int i = 1; i <= 140; i++) {
        char line[16];
        snprintf(line, sizeof line, "line %03d", i);
        // A printed line ends with CR LF, as the DOS printer stream wrote it; a
        // file keeps the line feed of a text file here.
        if (c.printer_ok || c.to_file) expect += c.mode == 0 ? bytes(line) + (c.to_file ? "\n" : "\r\n") : bytes();
        print_line(c.mode, out, line);
        if (!bios_key_ready()) {
            boxes.push_back(i);
            pc_post_key(KEY_ENTER);
        }
    }
    bios_key_read();
    EXPECT_EQ(boxes, c.boxes);
    EXPECT_EQ(page_line, c.page_line_after);
    if (c.to_file) {
        fclose(out);
        EXPECT_EQ(read_file("out.txt"), expect);
    } else if (c.mode == 0) {
        EXPECT_EQ(printed(), expect);
    } else {
        EXPECT_EQ(printed().size(), 140u * (FEED_AFTER_PLAIN.size() + 4 + 64));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintPaging, ::testing::ValuesIn(paging_cases),
                         [](const auto& i) { return std::string(i.param.name); });

// Hard copies of a small picture: pixels of colours 4 and 12 print, 1 and 2 do not.
//   x:  10  11
//   20:  4   2
//   21:  1  12
//   22:  4   1
//   (28: 4   1 in the nine-row case)
struct dump_case {
    const char* name;
    int mag;
    int y2;
    bytes expect;
};
void PrintTo(const dump_case& c, std::ostream* os) { *os << c.name; }

bytes head(int w) { return ESC + "3\x18\n" + ESC + "L" + bytes{(char)(w % 256), (char)(w / 256)}; }
bytes rep(const char* b, int n) {
    bytes s;
    for (int i = 0; i < n; i++) s += b;
    return s;
}

const dump_case dump_cases[] = {
    // One band of 8 rows: row 20 the top pin (bit 7), row 21 bit 6, row 22 bit 5.
    {"mag_1", 1, 22, head(2) + "\xA0\x40"},
    // Bands of 4 rows, each pixel 2 x 2 dots.
    {"mag_2", 2, 22, head(4) + "\xCC\xCC\x30\x30"},
    // Bands of 2 rows, each pixel 4 x 4 dots: rows 20-21, then row 22 alone.
    {"mag_4", 4, 22, head(8) + rep("\xF0", 4) + rep("\x0F", 4) + head(8) + rep("\xF0", 4) + bytes(4, '\0')},
    {"mag_3_prints_as_1", 3, 22, head(2) + "\xA0\x40"},
    {"mag_0_prints_as_1", 0, 22, head(2) + "\xA0\x40"},
    // Nine rows: the last row starts a band of its own and is printed.
    {"last_row_starts_a_band", 1, 28, head(2) + "\xA0\x40" + head(2) + bytes{(char)0x80, 0}},
};

class PrintDump : public Print, public ::testing::WithParamInterface<dump_case> {};

void picture() {
    setfillstyle(SOLID_FILL, 1);
    bar(0, 0, 100, 100);
    putpixel(10, 20, 4);
    putpixel(11, 20, 2);
    putpixel(11, 21, 12);
    putpixel(10, 22, 4);
    putpixel(10, 28, 4);
}
const int16_t INK[] = {4, 12};

TEST_P(PrintDump, Bytes) {
    const dump_case& c = GetParam();
    start(true);
    picture();
    dump_mag = (int16_t)c.mag;
    print_screen_area(10, 20, 11, c.y2, INK, 2);
    EXPECT_EQ(printed(), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintDump, ::testing::ValuesIn(dump_cases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(Print, DumpWholeScreenWithBiosSwitch) {
    start(true);
    picture();
    print_screen_bios = 1;
    print_screen_area(10, 20, 11, 22, INK, 2);
    bytes out = printed();
    // 640 x 350: 44 bands of 640 columns.
    ASSERT_EQ(out.size(), 44u * (8 + 640));
    EXPECT_EQ(out.substr(0, 8), head(640));
    // Band 2 covers rows 16-23: row 20 is pin 3, row 21 pin 2, row 22 pin 1.
    EXPECT_EQ((uint8_t)out[2 * 648 + 8 + 10], 0x0A);
    EXPECT_EQ((uint8_t)out[2 * 648 + 8 + 11], 0x04);
    EXPECT_EQ((uint8_t)out[2 * 648 + 8 + 12], 0x00);
}

TEST_F(Print, NotReady) {
    no_printer();
    // The hard-copy box and the output-choice box each take an Enter.
    start(true, "key Enter\nkey Enter\nkey Enter\n");
    printer_ok = 0;
    print_screen_area(0, 0, 7, 7, INK, 2);
    EXPECT_EQ(printer_ok, 0);
    int16_t mode = 7;
    EXPECT_EQ(select_output(&mode), nullptr);  // menu: Enter on the printer, then the box
    EXPECT_FALSE(exists("prn.out"));
}

TEST_F(Print, ReadyQuestion) {
    no_printer();
    // "Да " once (a second wait of 19 ticks), then "Нет".
    start(false, "key Down\nkey Enter\nkey Enter\nwait 1000000000\n");
    uint32_t t0 = bios_ticks();
    EXPECT_EQ(printer_ready(), 0);
    EXPECT_GE(bios_ticks() - t0, 50u + 19u);
    EXPECT_EQ(printer_ok, 0);
    // Given up: no further question, and printer lines are skipped.
    pc_post_key(KEY_ENTER);
    EXPECT_EQ(printer_ready(), 0);
    print_line(0, printer_stream(), "skipped");
    print_line(1, printer_stream(), "skipped");
    EXPECT_TRUE(bios_key_ready());
    bios_key_read();
}

TEST_F(Print, GivingUpMidLineStopsIt) {
    no_printer();
    start(false, "wait 1000000000\n");
    pc_post_key(KEY_ENTER);  // "Нет" to the question
    print_line(0, printer_stream(), "abc");
    EXPECT_EQ(printer_ok, 0);
    EXPECT_FALSE(bios_key_ready());
    pc_post_key(KEY_ENTER);
    // The next line asks nothing.
    print_line(0, printer_stream(), "abc");
    EXPECT_TRUE(bios_key_ready());
    bios_key_read();
}

// Output to a file on a full disk: one "Сбой записи" notice (a second) at the
// first line that failed, none after.
TEST_F(Print, FullDiskReportedOnce) {
    FILE* full = fopen("/dev/full", "w");
    if (!full) GTEST_SKIP() << "no /dev/full";
    start(false);
    uint64_t t0 = pc_millis();
    print_line(0, full, "x");
    uint64_t t1 = pc_millis();
    print_line(0, full, "y");
    uint64_t t2 = pc_millis();
    fclose(full);
    EXPECT_GE(t1 - t0, 1000u);
    EXPECT_LT(t2 - t1, 1000u);
}

struct choice_case {
    const char* name;
    std::string script;
    int16_t print_mode;
    int result;        // 0 none, 1 printer, 2 a file
    int16_t mode;
    const char* file;  // where the line lands, from the start directory
    bytes printer;     // what the printer got at the choice
};
void PrintTo(const choice_case& c, std::ostream* os) { *os << c.name; }

const choice_case choice_cases[] = {
    {"esc", "key Esc\n", 0, 0, 0, nullptr, ""},
    {"printer_as_graphics", "key Enter\n", 0, 1, 1, nullptr, ""},
    {"printer_as_text_sends_codes", "key Enter\n", 1, 1, 0, nullptr, ESC + "x0" + ESC + "P"},
    {"file_in_the_start_directory", "key Down\nkey Enter\ntext out.txt\nkey Enter\n", 0, 2, 0, "out.txt", ""},
    {"file_name_ends_at_a_blank", "key Down\nkey Enter\ntext o.txt rest\nkey Enter\n", 0, 2, 0, "o.txt", ""},
    {"file_name_esc", "key Down\nkey Enter\ntext out.txt\nkey Esc\n", 0, 0, 0, nullptr, ""},
    {"file_not_creatable", "key Down\nkey Enter\ntext nodir/x.txt\nkey Enter\nkey Enter\n", 0, 0, 0, nullptr, ""},
    {"blank_file_name", "key Down\nkey Enter\nkey Enter\nkey Enter\n", 0, 0, 0, nullptr, ""},
    {"preview_in_the_current_directory", "key Up\nkey Enter\n", 0, 2, 0, "data/preview.dtk", ""},
};

class PrintChoice : public Print, public ::testing::WithParamInterface<choice_case> {};

TEST_P(PrintChoice, Output) {
    const choice_case& c = GetParam();
    start(false, c.script);
    mkdir(path("data").c_str(), 0755);
    write_file("data/print.cft", codes_file({0, 1, 0, 0, 1, 0, 0, 0}, MODES));
    ASSERT_EQ(chdir(path("data").c_str()), 0);
    print_mode = c.print_mode;
    printer_ok = 0;
    int16_t mode = 7;
    FILE* out = select_output(&mode);
    EXPECT_EQ(printer_ok, 1);
    EXPECT_EQ(dos_getcwd(), path("data"));
    EXPECT_EQ(printed(), c.printer);
    if (c.result == 0) {
        EXPECT_EQ(out, nullptr);
        return;
    }
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(mode, c.mode);
    if (c.result == 1) {
        EXPECT_EQ(out, printer_stream());
        return;
    }
    EXPECT_NE(out, printer_stream());
    print_line(mode, out, "x");
    fclose(out);
    EXPECT_EQ(read_file(c.file), "x\n");
}

INSTANTIATE_TEST_SUITE_P(Cases, PrintChoice, ::testing::ValuesIn(choice_cases),
                         [](const auto& i) { return std::string(i.param.name); });

}  // namespace
