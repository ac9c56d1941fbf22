// The printer set-up: the rules of choice, and both screens run by keys with
// the files they write, byte for byte.
#include <filesystem>

#include "fixture.h"
#include "setup/printer_setup.h"

namespace {

// A file of print.cft / print.cfg: the flags, then each code as 14 bytes and a NUL.
std::string codes_file(const std::string& flags, std::initializer_list<std::string> codes) {
    std::string s = flags;
    for (const std::string& c : codes) {
        std::string r = c;
        r.resize(14, ' ');
        s += r + '\0';
    }
    return s;
}

const std::string cft_defaults[8] = {"\x1b@", "\x1bx0", "\x1bx1", "\x1b\x0f", "\x1bP", "\x1bM", "\x1bp", ""};

std::string cft(const std::string& flags, int edited = -1, const std::string& code = "") {
    std::string c[8];
    for (int i = 0; i < 8; i++) c[i] = i == edited ? code : cft_defaults[i];
    return codes_file(flags, {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]});
}

class PrinterSetupTest : public K5Test {
protected:
    void run(const std::string& script, int16_t mode) {
        start(true, script);
        data_dir();
        print_mode = mode;
        printer_text_setup();
    }
};

}  // namespace

TEST_F(PrinterSetupTest, RulesOfChoice) {
    struct row {
        const char* name;
        bool density;
        const char* before;
        int entry;
        const char* after;
    };
    const row rows[] = {
        {"quality clears draft", false, "01001000", 2, "00101000"},
        {"draft clears quality", false, "00101000", 1, "01001000"},
        {"proportional clears both faces", false, "00001100", 6, "00000010"},
        {"a face again unmarks it", false, "00001000", 4, "00000000"},
        {"condensed is free", false, "11100000", 3, "11110000"},
        {"one density", true, "01000000", 5, "00000100"},
        {"the marked density unmarked", true, "01000000", 1, "00000000"},
    };
    for (const row& r : rows) {
        int flags[PRINT_ENTRIES];
        for (int i = 0; i < PRINT_ENTRIES; i++) flags[i] = r.before[i] - '0';
        if (r.density)
            print_cfg_toggle(flags, r.entry);
        else
            print_cft_toggle(flags, r.entry);
        std::string got;
        for (int f : flags) got += char('0' + f);
        EXPECT_EQ(got, r.after) << r.name;
    }
}

TEST_F(PrinterSetupTest, ModesScreenWritesPrintCft) {
    // From the defaults (draft and "пайка" marked): quality marked, the draft
    // code edited to ESC "x1" (the ESC kept), saved with "Да ".
    run("key Down\nkey Down\nkey Space\nkey Up\nkey F10\nkey Right\ntext x1\nkey Enter\nkey Esc\nkey Down\nkey Up\n"
        "wait 200\ndump ask.txt\nkey Down\nkey Enter\n",
        1);
    std::string ask = read_file("../ask.txt");
    EXPECT_NE(ask.find(u8s("Сохранить изменения?")), std::string::npos) << ask;
    EXPECT_NE(row_of(ask, 10).find(u8s("║ √ │ Качеств")), std::string::npos) << ask;
    EXPECT_NE(row_of(ask, 9).find(u8s("║   │ Черновая")), std::string::npos) << ask;
    EXPECT_EQ(read_file("print.cft"), cft("0 0 1 0 1 0 0 0 ", 1, "\x1bx1"));
}

TEST_F(PrinterSetupTest, LeavingWithoutChangeOrWithNoWritesNothing) {
    run("key Down\nkey Up\nkey Esc\n", 1);
    EXPECT_FALSE(std::filesystem::exists(path("print.cft")));
    TearDown();
    SetUp();
    run("key Space\nkey Esc\nkey Enter\n", 1);
    EXPECT_FALSE(std::filesystem::exists(path("print.cft"))) << "\"Нет\"";
}

TEST_F(PrinterSetupTest, DriverCommandIsInstalledOnlyWhenGiven) {
    // A command and "Да " sets flag 8; a blank command clears it without a question.
    run("key F2\ntext lpdrv -q\nkey Enter\nkey Down\nkey Enter\nkey Esc\nkey Down\nkey Enter\n", 1);
    EXPECT_EQ(read_file("print.cft"), cft("0 1 0 0 1 0 0 1 ", 7, "lpdrv -q"));
    TearDown();
    SetUp();
    start(true, "key F2\ntext  \nkey Enter\nkey Esc\nkey Down\nkey Enter\n");
    data_dir();
    write_file("print.cft", cft("0 1 0 0 1 0 0 1 ", 7, "lpdrv -q"));
    print_mode = 1;
    printer_text_setup();
    EXPECT_EQ(read_file("print.cft"), cft("0 1 0 0 1 0 0 0 ", 7, ""));
}

TEST_F(PrinterSetupTest, CodesWithControlBytesComeBackUnchanged) {
    // A file with ESC, SI, a line feed and a carriage return in its codes: two
    // Spaces on one entry change nothing, and the file written is the same.
    std::string file = codes_file("1 0 1 1 0 0 1 0 ", {"\x1b@\r", "\x1bx0", "\x1bx1\n", "\x1b\x0f", "\x1bP", "\x1bM",
                                                       "\x1bp\x1a", "drv"});
    start(true, "key Space\nkey Space\nkey Esc\nkey Down\nkey Enter\n");
    data_dir();
    write_file("print.cft", file);
    print_mode = 1;
    printer_text_setup();
    EXPECT_EQ(read_file("print.cft"), file);
}

TEST_F(PrinterSetupTest, DensityScreenWhenTextPrintsAsGraphics) {
    // 60 dots per inch marked (the default 120 unmarked), then its code edited.
    run("key Space\nkey F10\nkey End\nkey Backspace\ntext Kx\nkey Enter\nkey Esc\nkey Down\nkey Enter\n", 0);
    EXPECT_FALSE(std::filesystem::exists(path("print.cft")));
    EXPECT_EQ(read_file("print.cfg"),
              codes_file("1 0 0 0 0 0 0 0 ", {"\x1bK" + std::string(10, ' ') + "Kx", "\x1bL", "\x1bY", "\x1bZ", "\x1b*4", "\x1b*5",
                                               "\x1b*6", "\x1b*7"}));
}

TEST_F(PrinterSetupTest, ClickOnAnEntryMarksIt) {
    // Rows of 14 pixels: entry 3 (quality) on row 10, the Esc hint on row 23.
    auto at = [](int col, int row) { return std::to_string((col - 1) * 8 + 4) + " " + std::to_string((row - 1) * 14 + 7); };
    run("mouse " + at(25, 10) + " 1\nwait 300\nmouse " + at(25, 10) + " 0\nwait 300\nmouse " + at(5, 23) +
            " 1\nwait 300\nmouse " + at(5, 23) + " 0\nwait 300\nkey Down\nkey Enter\n",
        1);
    EXPECT_EQ(read_file("print.cft"), cft("0 0 1 0 1 0 0 0 "));
}

TEST_F(PrinterSetupTest, FileThatCannotBeWrittenIsReported) {
    // A directory named print.cft: read as damaged (the defaults), and the save
    // says it cannot be made; what stood there stays.
    std::filesystem::create_directories(path("DTK/print.cft"));
    run("key Space\nkey Esc\nkey Down\nkey Enter\nkey Down\nkey Up\nwait 200\ndump box.txt\nkey Enter\n", 1);
    EXPECT_TRUE(std::filesystem::is_directory(path("print.cft")));
    std::string box = read_file("../box.txt");
    EXPECT_NE(box.find(u8s("Не могу открыть файл")), std::string::npos) << box;
}
