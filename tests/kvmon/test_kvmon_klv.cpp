// The automaton console and its command files against the simulator's drives.
#include "kv_klv.h"
#include "kvmon_fixture.h"

using namespace kvtest;

namespace {

// Adds command-file runs to the Roz fixture. A test then judges a run by the bytes that went to
// the controller, the model's drive state and log, or the dumped screen.
class KvKlv : public Roz {
protected:
    // Runs a command file from the KLV> prompt; the keys after it hold back for
    // `hold` ms (so the drive waits see no key), then Esc keys close everything.
    void run_file(const std::string& text, int hold = 60000, std::vector<std::string> after = {}) {
        // The file is stored as cmd.klv but typed below as cmd, so a run also relies on the
        // console supplying the extension.
        write_file("cmd.klv", text);
        // The dump is queued behind the wait, so it shows the finished file only if that ends
        // within hold. A longer file needs a larger hold, or the next key would interrupt it.
        std::vector<std::string> keys = {"key p", "key b", "text cmd", "key Enter", "wait " + std::to_string(hold),
                                         "dump @/screen.txt"};
        keys.insert(keys.end(), after.begin(), after.end());
        run(keys);
    }
};

// Homing takes the opcode and the drive number; the letters U F T L D give 1 to 5.
std::vector<uint8_t> home(int d) { return {0x15, uint8_t(d)}; }
// The closing 0x0C is expected both after a run that finishes and after one that a key breaks off,
// so these bytes alone cannot tell the two apart.
std::vector<uint8_t> go(int d) { return {0x11, uint8_t(d), 0x0C}; }
// The count goes low byte first in two's complement: 500 is 0x01F4 and gives F4 01, -40 is 0xFFD8
// and gives D8 FF.
std::vector<uint8_t> steps(int d, int16_t n) { return {0x33, uint8_t(d), uint8_t(n & 0xFF), uint8_t(uint16_t(n) >> 8)}; }
std::vector<uint8_t> join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> v;
    for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
    return v;
}

}  // namespace

// The console's cup tables are those the controller's automaton of type 1 uses.
TEST(KvKlvTables, CupPositionsAgreeWithTheAutomaton) {
    for (int cup = 0; cup < kvroz::CUPS; cup++) {
        EXPECT_EQ(kvroz::tab_povr[cup], sim_cup_rotation[1][cup]) << cup;
        // The two tables count this axis in opposite directions, hence the minus sign; the
        // rotation above has the same sign in both.
        EXPECT_EQ(kvroz::tab_vdv[cup], -sim_cup_forward[1][cup]) << cup;
    }
}

TEST_F(KvKlv, CommandFiles) {
    struct file_case {
        const char* name;
        std::string text;
        std::vector<uint8_t> wire;
        std::vector<const char8_t*> shows;   // in this order
    };
    // A format error or a bad cup number ends the file at once, so the U after it leaves no bytes,
    // while an unexpected end keeps what was already sent. The limits follow from the units: W
    // counts tenths of a second, so 656 is 65600 ms, above 65535, and 40000 steps exceed the
    // signed 16-bit maximum of 32767.
    const file_case cases[] = {
        {"homes the five drives in turn", "U F T L D &", join({home(1), home(2), home(3), home(4), home(5)}),
         {u8" COM> U", u8" COM>  ", u8" COM> F", u8" COM> D"}},
        {"sets steps and runs", "S U 500\nG U\n&", join({steps(1, 500), go(1)}), {u8" COM> S U 500", u8" COM> G U"}},
        {"lower case and tabs", "s\tl\t-40\ng  l\n&", join({steps(4, -40), go(4)}), {u8" COM> S L -40"}},
        {"end of file after S U sends nothing for it", "U\nS U", home(1),
         {u8" COM> S U", u8" ROZ> Непредвиденный конец командного файла!"}},
        {"G T is a format error", "G T\nU &", {}, {u8" COM> G T", u8" ROZ> Ошибка формата командного файла!"}},
        {"T alone homes drive 3", "T&", home(3), {u8" COM> T"}},
        {"missing number", "S U X&", {}, {u8" ROZ> Ошибка формата командного файла!"}},
        {"comment echoed, without effect", "; home all U\nF&", home(2), {u8" COM> ; home all U", u8" COM> F"}},
        {"comment up to the end of the file", "U ; no end", home(1),
         {u8" COM> ; no end", u8" ROZ> Непредвиденный конец командного файла!"}},
        {"no & runs everything, then the error", "U\nF\n", join({home(1), home(2)}),
         {u8" COM> F", u8" ROZ> Непредвиденный конец командного файла!"}},
        {"a wait longer than 16 bits of ms", "W 656 U&", {}, {u8" ROZ> Ошибка формата командного файла!"}},
        {"a negative wait", "W -1 U&", {}, {u8" ROZ> Ошибка формата командного файла!"}},
        {"a step count past 16 bits", "S U 40000 U&", {}, {u8" ROZ> Ошибка формата командного файла!"}},
        {"I 44: drives 2, 3, 4 homed, then over the furnace", "I 44&",
         join({home(2), home(3), home(4), steps(4, 120), steps(2, 390), go(4), go(2)}), {u8" COM> I 44"}},
        {"I 45 moves nothing", "I 45 U&", {}, {u8" ROZ> Недопустимый номер стакана!"}},
        {"R reads the sensors", "R&", {0x35, 0xD0}, {u8" COM> R-"}},
    };
    for (const file_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new controller for each case keeps the bytes and drive positions of the previous one
        // out of the comparison.
        com1 = std::make_unique<sim_peer>();
        run_file(c.text);
        EXPECT_EQ(hex_bytes(sent()), hex_bytes(c.wire));
        std::string s = read_file("screen.txt");
        size_t at = 0;
        for (const char8_t* want : c.shows) {
            // The search resumes at the start of the last match, not behind it, so listing the
            // same text twice would be satisfied by a single occurrence.
            size_t f = s.find(U(want), at);
            EXPECT_NE(f, std::string::npos) << U(want) << "\n" << s;
            // After a miss the position stays where it was, so the remaining texts are still
            // checked.
            if (f != std::string::npos) at = f;
        }
        pc_reset_for_tests();
    }
}

TEST_F(KvKlv, DrivesFollowTheFileInOrder) {
    // Commands may share a line, as S U 600 G U does. The last line homes drives 1 and 5 after
    // they have moved.
    run_file("; positions\nI 3\nS U 600 G U\nS D 200\nG D\nU D &");
    const sim_model& m = com1->model;
    // I 3 leaves drive 4 at the cup's rotation and drive 2 at its forward position.
    EXPECT_EQ(m.drive(4).pos, kvroz::tab_povr[3]);
    EXPECT_EQ(m.drive(2).pos, kvroz::tab_vdv[3]);
    EXPECT_TRUE(m.drive(3).homed);
    EXPECT_EQ(m.drive(1).pos, 0) << "homed again at the end";
    EXPECT_EQ(m.drive(5).pos, 0);
    // Position 0 would also fit a drive that never moved, so the run counters prove that G took
    // effect before the homing.
    EXPECT_EQ(m.drive(1).runs, 1u);
    EXPECT_EQ(m.drive(5).runs, 1u);
    EXPECT_EQ(m.drive(1).homings, 1u);
    std::string s = read_file("screen.txt");
    EXPECT_FALSE(has(s, U(u8"Ошибка"))) << s;
}

TEST_F(KvKlv, WaitTakesItsTenthsOfASecond) {
    run_file("U\nW 10\nF&");
    const auto& log = com1->model.log();
    uint64_t home1_done = 0, home2_sent = 0;
    for (size_t i = 0; i < log.size(); i++) {
        // The first byte from the controller answers the homing of drive 1, and the wait is
        // measured from there.
        if (log[i].dir == SIM_TO_PC && home1_done == 0) home1_done = log[i].t_us;
        // Log entries 0 and 1 are the two bytes of the first homing command; i > 1 skips them, so
        // the 0x15 found here belongs to drive 2.
        if (log[i].dir == SIM_FROM_PC && log[i].byte == 0x15 && i > 1) home2_sent = log[i].t_us;
    }
    // Stops here if the second homing is missing, since the unsigned differences below would wrap
    // round.
    ASSERT_GT(home2_sent, home1_done);
    // W 10 is ten tenths, or 1000000 microseconds; the upper limit allows 100 ms for overhead.
    EXPECT_GE(home2_sent - home1_done, 1000000u);
    EXPECT_LT(home2_sent - home1_done, 1100000u);
}

TEST_F(KvKlv, KeyDuringAFileEndsItAfterTheCommandAndEscClosesTheConsole) {
    // Esc comes during the wait: the file ends before F, the prompt takes the Esc
    // and leaves the console, and N then reaches the ROZ> prompt.
    run_file("U\nW 10\nF&", 200, {"key Esc", "key n"});
    // The missing homing of drive 2 shows that F was not run, and 0x4C is what N sends from the
    // ROZ> prompt.
    EXPECT_EQ(hex_bytes(sent()), hex_bytes(join({home(1), {0x4C}})));
}

TEST_F(KvKlv, KeyDuringADriveRunStopsTheDrive) {
    run({"key p", "key s", "key u", "text 30000", "key Enter", "key g", "key u", "wait 100", "key x",
         "dump @/screen.txt"});
    // A full run would send the same bytes, so the position strictly between 0 and 30000 is what
    // shows that the key stopped the drive midway.
    EXPECT_EQ(hex_bytes(sent()), hex_bytes(join({steps(1, 30000), go(1)})));
    const sim_model& m = com1->model;
    EXPECT_FALSE(m.drive(1).running);
    EXPECT_GT(m.drive(1).pos, 0);
    EXPECT_LT(m.drive(1).pos, 30000);
    std::string s = read_file("screen.txt");
    EXPECT_FALSE(has(s, U(u8"Успешное завершение"))) << s;
    EXPECT_FALSE(has(s, U(u8"Ошибка"))) << s;
}

TEST_F(KvKlv, DriveThatNeverFinishesTimesOutAfterTenMinutes) {
    com1->model.fault_silence(true);
    // Starting the machine apart from roz_main lets the clock be read in between. The 700 s wait
    // outlasts the ten-minute limit, so no key can end the drive wait first.
    start({"key p", "key u", "wait 700000", "dump @/screen.txt"});
    uint64_t t0 = pc_micros();
    kvroz::roz_main();
    std::string s = read_file("screen.txt");
    EXPECT_TRUE(has(s, U(u8" ROZ> Time out при управлении приводом КЛВ!"))) << s;
    EXPECT_TRUE(has(s, U(u8" ROZ> Нет ответа от контроллера!"))) << "the byte after 0x0C is waited for\n" << s;
    EXPECT_EQ(hex_bytes(sent()), hex_bytes(join({home(1), {0x0C}})));
    // From the homing command to the break-off byte: just over ten minutes.
    uint64_t t_home = 0, t_break = 0;
    for (const sim_log_entry& e : com1->model.log()) {
        if (e.dir != SIM_FROM_PC) continue;
        if (e.byte == 0x15) t_home = e.t_us;
        if (e.byte == 0x0C) t_break = e.t_us;
    }
    // Times are in microseconds: more than 600 s and less than 602 s.
    EXPECT_GT(t_break - t_home, 600000000u);
    EXPECT_LT(t_break - t_home, 602000000u);
    EXPECT_GE(pc_micros() - t0, t_break - t_home);
}

TEST_F(KvKlv, DriveStatusMessages) {
    struct status_case {
        const char* name;
        std::vector<std::string> keys;
        uint8_t op;
        uint8_t status;
        const char8_t* shows;
    };
    // The same status reads differently by command: 0x81 is a sensor error for homing, a general
    // error for a run and a silent board for the sensors. The fourth case enters no number, yet
    // the steps command is still sent.
    const status_case cases[] = {
        {"homing sensor error", {"key p", "key l"}, 0x15, 0x81, u8" ROZ> Ошибка чтения ДНП! 81"},
        {"run: invalid drive", {"key p", "key g", "key u"}, 0x11, 0x82, u8" ROZ> Недопустимый номер привода! 82"},
        {"run: other status", {"key p", "key g", "key d"}, 0x11, 0x81, u8" ROZ> Ошибка! 81"},
        {"steps: invalid drive", {"key p", "key s", "key u", "key Enter"}, 0x33, 0x82,
         u8" ROZ> Недопустимый номер привода! 82"},
        {"steps: other status only its value", {"key p", "key s", "key u", "key 1", "key Enter"}, 0x33, 0x90,
         u8"U  00001  90"},
        {"sensors board silent", {"key p", "key r"}, 0x35, 0x81, u8" ROZ> Нет ответа от пдаты ZO ZIR2 !"},
    };
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.name);
        com1 = std::make_unique<sim_peer>();
        // Replaces the first reply byte to the opcode under test with the chosen status.
        com1->model.fault_reply_byte(c.op, 0, c.status, 1);
        std::vector<std::string> keys = c.keys;
        keys.push_back("wait 5000");
        keys.push_back("dump @/screen.txt");
        run(keys);
        std::string s = read_file("screen.txt");
        EXPECT_TRUE(has(s, U(c.shows))) << s;
        EXPECT_FALSE(has(s, U(u8"Успешное"))) << s;
        pc_reset_for_tests();
    }
}

TEST_F(KvKlv, HelpPage) {
    run({"key p", "key F1", "dump @/screen.txt"});
    std::string s = read_file("screen.txt");
    // The leading line break in the expected text pins the help line to the start of a screen row.
    EXPECT_TRUE(has(s, U(u8"\n Help KLV> G U(D,F,L) - запустить шаговый двигатель;"))) << s;
    EXPECT_TRUE(has(s, U(u8"\n Help KLV> ESC        - выход в монитор;"))) << s;
}
