// The "ROZ>" console against the simulator: the bytes each command puts on the
// wire, what it shows, port choice, the lock switch, help, the primitives' errors.
#include "kvmon_fixture.h"

using namespace kvtest;

namespace {

// Drives the console through key scripts and checks three things afterwards: the bytes the
// simulator logged, the text on the screen and the port state. A test prepares the simulator model
// first, because run() attaches it and then stays in roz_main() until the script and the closing
// Esc keys are used up. A screen wanted in the middle of a session therefore comes from a "dump"
// line in the script, read back as a file. The two table-driven tests build a new COM1 simulator
// for each row and reset the machine at its end, so no log, fault or display carries over.
class KvConsole : public Roz {};

// Appends the unit n times in order: {0x5D, 0x02} with n = 64 gives the 128 bytes of one channel
// block.
std::vector<uint8_t> repeat(std::initializer_list<uint8_t> unit, int n) {
    std::vector<uint8_t> v;
    for (int i = 0; i < n; i++) v.insert(v.end(), unit);
    return v;
}

// Builds the 256 single-byte reads of a page dump, 768 bytes in all. The address follows 0x3E low
// byte first, so 0xC012 goes out as 3E 12 C0.
std::vector<uint8_t> page_reads(uint16_t page) {
    std::vector<uint8_t> v;
    for (int i = 0; i < 256; i++) {
        uint16_t a = uint16_t(page + i);
        v.insert(v.end(), {0x3E, uint8_t(a & 0xFF), uint8_t(a >> 8)});
    }
    return v;
}

// The first vector is taken by value, so it can be extended and returned without touching the
// caller's.
std::vector<uint8_t> cat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// One row of the table. An empty wire is a real expectation: the command must send nothing at all.
struct wire_case {
    const char* name;
    std::vector<std::string> keys;   // after start-up; Esc keys follow
    std::vector<uint8_t> wire;       // every byte the PC sent
    const char8_t* shows;            // on the screen when the command waits for its next key
};

}  // namespace

// Every command's bytes on the wire, from its key to the prompt that follows.
TEST_F(KvConsole, CommandBytesOnTheWire) {
    // Five bus writes in the same three-byte form as the O command: 0x3A, the bus address, the
    // data byte.
    const std::vector<uint8_t> klv_release = {0x3A, 0xD1, 0xFF, 0x3A, 0xD3, 0xFF, 0x3A, 0xD5,
                                              0xFF, 0x3A, 0xD7, 0xFF, 0x3A, 0xDD, 0x00};
    // Two-byte values go low byte first. 500 steps are 0x01F4 and travel as F4 01; -2 is 0xFFFE in
    // 16 bits and travels as FE FF. In the memory editor Space passes over c000 with a read only,
    // while the typed 12 is written to c001 before c002 is read. The dump typed as c012 starts
    // from c000, and the one from ff80 goes on at 0000 after page ff00.
    const wire_case cases[] = {
        {"N controller number", {"key n"}, {0x4C}, u8" ROZ> Номер контроллера 7."},
        {"K link test", {"key k"}, {0x53, 0x11, 0x22, 0x33}, u8" ROZ> Связь установлена."},
        {"H stop", {"key h"}, {0x48}, u8" ROZ> Адрес останова: c123."},
        {"0 reset", {"key 0"}, {0x00}, u8" ROZ> 0 "},
        {"I bus read, again", {"key i", "text 4a", "key x"}, {0x35, 0x4A, 0x35, 0x4A}, u8" ROZ> I 4a--5c -5c "},
        {"O bus writes", {"key o", "text 4a01ff"}, {0x3A, 0x4A, 0x01, 0x3A, 0x4A, 0xFF}, u8" ROZ> O 4a--01 -ff -"},
        {"R cyclic bus read", {"key r", "text 12", "key Space"}, {0x55, 0x12, 0x0C},
         u8" ROZ> R  Адрес ? 12  SPACE - останов подпрограммы."},
        {"W cyclic bus write", {"key w", "text 123456", "key Space"}, {0x5B, 0x12, 0x34, 0x56, 0x0C},
         u8" ROZ> W  Адрес ? 12  Данные 1 ? 34  Данные 2 ? 56  SPACE - останов подпрограммы."},
        {"Z cyclic memory read", {"key z", "text 40", "key q"}, {0x85, 0x40, 0x0C},
         u8" ROZ> Z  Адрес памяти для чтения? 40  SPACE - останов подпрограммы."},
        {"X cyclic memory write", {"key x", "text 400102", "key q"}, {0x8B, 0x40, 0x01, 0x02, 0x0C},
         u8"     SPACE - останов подпрограммы."},
        {"M memory editor",
         {"key m", "text c000", "key Space", "text 12", "key Enter"},
         {0x3E, 0x00, 0xC0, 0x3E, 0x01, 0xC0, 0x43, 0x01, 0xC0, 0x12, 0x3E, 0x02, 0xC0},
         u8" ROZ> M c000 a0- a1-12 a2-"},
        {"M at fffe stops before ffff", {"key m", "text fffe", "key Space"}, {0x3E, 0xFE, 0xFF},
         u8" ROZ> M fffe 00-"},
        {"D dump of the page holding the address", {"key d", "text c012"}, page_reads(0xC000),
         u8"      c010  │  b0 b1 b2 b3 b4 b5 b6 b7 b8 b9 ba bb bc bd be bf"},
        {"D next page on a key, wrapping", {"key d", "text ff80", "key Space"},
         cat(page_reads(0xFF00), page_reads(0x0000)), u8"      00f0  │  00 00"},
        {"G subroutine", {"key g", "text c100"}, {0x46, 0x00, 0xC1}, u8" ROZ> G c100"},
        {"Esc in an operand sends nothing", {"key m", "text c0", "key Esc", "key d", "key Esc"}, {}, u8" ROZ> D "},
        {"KLV U homes drive 1", {"key p", "key u", "wait 5000"}, {0x15, 0x01},
         u8"      Успешное завершение."},
        {"KLV G U runs drive 1", {"key p", "key g", "key u", "wait 5000"}, {0x11, 0x01, 0x0C},
         u8" KLV> G Запустить привод (U;F;L;D)? U Успешное завершение."},
        {"KLV S U 500", {"key p", "key s", "key u", "text 500", "key Enter"}, {0x33, 0x01, 0xF4, 0x01},
         u8" KLV> S Задать число шагов привода (U;F;L;D)?U  00500"},
        {"KLV S negative count", {"key p", "key s", "key f", "key -", "text 2", "key Enter"},
         {0x33, 0x02, 0xFE, 0xFF}, u8"?F -00002"},
        {"KLV V D 7", {"key p", "key v", "key d", "key 7", "key Enter"}, {0x82, 0x05, 0x07},
         u8" KLV> V Задать фактор скорости привода (U;F;L;D)?D 007"},
        {"KLV R sensors", {"key p", "key r"}, {0x35, 0xD0}, u8" KLV> R Чтение датчиков КЛВ-5   --"},
        {"KLV 0 motor release", {"key p", "key 0"}, klv_release, u8" KLV> 0 Шаговые двигатели разблокированы."},
        {"KLV I 3", {"key p", "key i", "key 3", "key Enter", "wait 5000"},
         {0x15, 0x02, 0x15, 0x03, 0x15, 0x04, 0x33, 0x04, 0xAE, 0x00, 0x33, 0x02, 0x77, 0x00, 0x11, 0x04, 0x0C, 0x11,
          0x02, 0x0C},
         u8" KLV> I Установить пробоотборник над стаканом (0-44)?  00003 Успешное завершени"},
        {"KLV I 45 moves nothing", {"key p", "key i", "text 45", "key Enter"}, {},
         u8" ROZ> Недопустимый номер стакана!"},
        {"KLV S X and G Esc send nothing", {"key p", "key s", "key x", "key g", "key Esc", "key n"}, {0x4C},
         u8" ROZ> Номер контроллера 7."},
        {"ADC R one block of 64", {"key a", "key r", "key 2", "wait 10"}, repeat({0x5D, 0x02}, 64),
         u8"Минимум сигнала=456; Максимум сигнала=456; Среднее значение=456.   000"},
        {"ADC X at the channel prompt", {"key a", "key r", "key x", "key q"}, {}, u8" ADC> R  Канал"},
        {"ADC Z pairs of working and comparison", {"key a", "key z", "key y"}, repeat({0x5D, 0x00, 0x5D, 0x01}, 64),
         u8"        Рабочий сигнал=800; Сравнительный сигнал=400; Коэфф.=02.000"},
        {"ADC A blocks of 32 pairs", {"key a", "key a", "key y", "wait 10"}, repeat({0x5D, 0x00, 0x5D, 0x01}, 32),
         u8"      Минимум абсорбции=0.000; Максимум абсорбции=0.000; Среднее значение=0.000."},
    };
    for (const wire_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows for the life of a simulator, so a new one makes sent() hold this row's
        // bytes alone. It must be in place before run(), which attaches it.
        com1 = std::make_unique<sim_peer>();
        // The setting made in SetUp() went with the simulator just replaced, so it is made again
        // here.
        com1->model.set_adc_bits(12);
        com1->model.set_controller_number(7);
        com1->model.set_stop_address(0xC123);
        com1->model.set_bus(0x4A, 0x5C);
        // 0x800 against 0x400 gives the zero coefficient 2048 / 1024 = 2.000. The density shows
        // 0.000 with either coefficient: with 1 it is log10(0.5) = -0.301, clamped to 0, and with
        // 2 it is log10(1) = 0.
        com1->model.set_adc(0, 0x800);
        com1->model.set_adc(1, 0x400);
        com1->model.set_adc(2, 0x456);
        // The cell value follows the low address byte, so a dump row shows where it was read: c010
        // holds b0. The cast wraps the value, and c060 holds 00.
        for (int i = 0; i < 256; i++) com1->model.set_mem(uint16_t(0xC000 + i), uint8_t(0xA0 + i));
        std::vector<std::string> keys = c.keys;
        // Added after the row's own keys and ahead of the closing Esc keys, so the picture is
        // taken before they change the screen.
        keys.push_back("dump @/screen.txt");
        run(keys);
        // The whole log is compared, so an extra byte fails as surely as a missing one.
        EXPECT_EQ(hex_bytes(sent()), hex_bytes(c.wire));
        std::string shown = read_file("screen.txt");
        EXPECT_TRUE(has(shown, U(c.shows))) << shown;
        // The next row calls start() again, which initialises the machine anew.
        pc_reset_for_tests();
    }
}

// Each N takes two rows, the prompt with its echo and the answer: rows 3 and 4, then 5 and 6. The
// q is therefore typed at the prompt on row 7.
TEST_F(KvConsole, StartBannerAndCaseInsensitiveKeys) {
    run({"key N", "key n", "key q"});
    std::string s = screen();
    EXPECT_EQ(row(1), std::string(80, ' '));
    // rfind with position 0 can match at the start of the row only, which makes it a prefix test.
    EXPECT_EQ(row(2).rfind(U(u8" ROZ> Программа управления комплексом Корван-5. Версия 2.0. 3 ноября 1995г."), 0), 0u) << s;
    EXPECT_EQ(row(3), " ROZ> N " + std::string(72, ' '));
    EXPECT_EQ(row(4).rfind(U(u8" ROZ> Номер контроллера 1.  "), 0), 0u) << s;
    EXPECT_EQ(row(5).substr(0, 8), " ROZ> N ");
    // The eighth column is where N echoed its letter; for q it stays blank.
    EXPECT_EQ(row(7).substr(0, 8), " ROZ>   ") << "a key that is no command only gives a new prompt";
    EXPECT_EQ(com1->inits(), 1);
    EXPECT_EQ(com1->line_control(), 0xE7);
}

// Bytes left on the line go at the start, all of them and at once: the first
// command reads its own reply (one receive took only the first of them, and the
// controller number came from the second).
TEST_F(KvConsole, TheStartEmptiesTheLineOfEveryStaleByte) {
    // start() is used without run() so that the port can be opened and stale bytes queued before
    // roz_main() takes over.
    start({"key n"});
    uint64_t t0 = pc_micros();
    kvroz::init_port();
    // The limit is 50 ms on the virtual clock, a tenth of the 500 ms receive time-out set in
    // start(), so even one timed-out receive would fail.
    EXPECT_LT(pc_micros() - t0, 50000u) << "an empty line costs no receive time-out";
    // Queued after the first initialisation, so it is the one roz_main() makes itself that has to
    // remove them.
    for (uint8_t b : {0x11, 0x22, 0x33}) com1->model.stray(b, pc_micros());
    kvroz::roz_main();
    std::string s = screen();
    // 1 is the number an unconfigured model gives. A leftover 0x11 taken as the reply would show
    // another number.
    EXPECT_TRUE(has(s, U(u8" ROZ> Номер контроллера 1."))) << s;
}

TEST_F(KvConsole, PortChoiceAddressesComTwoWhichCInitialises) {
    // K comes before C on purpose: the link test has to reach COM2 while that port has not yet
    // been initialised by the console.
    run({"key 2", "key k", "key c", "key 1", "key n"});
    EXPECT_EQ(hex_bytes(sent(*com2)), "53 11 22 33 ");
    EXPECT_EQ(hex_bytes(sent(*com1)), "4c ");
    EXPECT_EQ(com2->inits(), 1) << "only C initialises COM2";
    EXPECT_EQ(com2->line_control(), 0xE7);
    std::string s = screen();
    EXPECT_TRUE(has(s, U(u8" ROZ> 2  Порт для связи СОМ2."))) << s;
    EXPECT_TRUE(has(s, U(u8" ROZ> 1  Порт для связи СОМ1."))) << s;
}

TEST_F(KvConsole, LockOnMarksTheAdcExchanges) {
    // S toggles the lock, which SetUp() put at 0, so three presses leave it on at -1. The dump is
    // taken before Esc leaves the ADC console.
    run({"key s", "key s", "key s", "key a", "key z", "key n", "dump @/adc.txt"});
    EXPECT_EQ(kvroz::lock, -1);
    std::string adc = read_file("adc.txt");
    // The mark of the last exchange stands at column 79 of the line the readings ran on.
    EXPECT_TRUE(has(adc, "\n" + std::string(78, ' ') + "U \n")) << adc;
}

TEST_F(KvConsole, LockSwitchedTwiceIsOffAgain) {
    run({"key s", "key s"});
    std::string s = screen();
    EXPECT_EQ(kvroz::lock, 0);
    EXPECT_TRUE(has(s, U(u8" ROZ> S  Блокировка клавиатуры установлена."))) << s;
    EXPECT_TRUE(has(s, U(u8" ROZ> S  Блокировка клавиатуры отменена."))) << s;
}

// Rows 2, 17 and 23 hold lines from the top, middle and end of the page, so a line added or lost
// between them shifts a later one and fails the test.
TEST_F(KvConsole, HelpPageOnF1) {
    run({"key F1"});
    EXPECT_EQ(row(1), std::string(80, ' '));
    EXPECT_EQ(row(2).rfind(U(u8" Help ROZ> N           - прочитать номер контроллера;  "), 0), 0u) << row(2);
    EXPECT_EQ(row(17).rfind(U(u8" Help ROZ> W adr d1 d2 - циклическая запись по ПУШ;  "), 0), 0u) << row(17);
    EXPECT_EQ(row(23).substr(0, 25), " Help ROZ> ESC         - ");
    EXPECT_EQ(row(25).substr(0, 6), " ROZ> ");
}

TEST_F(KvConsole, LinkFaultsAndLineErrors) {
    struct fault_case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; each arms its
        // fault on the model it is given.
        void (*fault)(sim_model&);
        std::vector<std::string> keys;
        std::vector<const char8_t*> lines;
        int inits;   // initialisations of COM1 at the end
    };
    // The expected count tells two kinds of failure apart. Overrun, framing and parity errors make
    // the console initialise the port a second time, while a wrong echo, silence or an error
    // status leaves it at the one from the start.
    const fault_case cases[] = {
        {"echo wrong", [](sim_model& m) { m.fault_echo_order(1); }, {"key k"}, {u8" ROZ> Ошибка обмена!"}, 1},
        {"no answer leaves the port", [](sim_model& m) { m.fault_silence(true); }, {"key n"},
         {u8" ROZ> Нет ответа от контроллера!"}, 1},
        {"overrun and framing, in order, then the port anew",
         [](sim_model& m) { m.fault_line_errors(0x4C, 0, COM_OVERRUN | COM_FRAMING, 1); }, {"key n"},
         {u8" ROZ> Ошибка переполнения последовательного порта при вводе!",
          u8" ROZ> Ошибка кадра последовательного порта при вводе!"},
         2},
        {"parity", [](sim_model& m) { m.fault_line_errors(0x48, 1, COM_PARITY, 1); }, {"key h"},
         {u8" ROZ> Ошибка паритета последовательного порта при вводе!"}, 2},
        {"bus device silent", [](sim_model& m) { m.fault_reply_byte(0x35, 0, 0x81, 1); }, {"key i", "text d0"},
         {u8" ROZ> Нет ответа от внешнего устройства!"}, 1},
    };
    for (const fault_case& c : cases) {
        SCOPED_TRACE(c.name);
        // A lasting fault such as silence would otherwise reach the following rows.
        com1 = std::make_unique<sim_peer>();
        c.fault(com1->model);
        std::vector<std::string> keys = c.keys;
        keys.push_back("dump @/s.txt");
        run(keys);
        std::string s = read_file("s.txt");
        // Each search begins where the previous message was found, so the messages must appear in
        // the listed order. A missing one leaves the position alone, and the rest are still looked
        // for.
        size_t at = 0;
        for (const char8_t* line : c.lines) {
            size_t f = s.find(U(line), at);
            EXPECT_NE(f, std::string::npos) << U(line) << "\n" << s;
            if (f != std::string::npos) at = f;
        }
        EXPECT_FALSE(has(s, U(u8"Номер контроллера"))) << "a failed command prints no result";
        EXPECT_EQ(com1->inits(), c.inits);
        pc_reset_for_tests();
    }
}

TEST_F(KvConsole, TransmitterNeverReadyGivesUpAfterTwoSeconds) {
    start({"key 2", "key n"});
    // Must follow start(), which attaches the simulator to COM2; this replaces it with a device
    // that cannot be opened. For the same reason roz_main() is called directly, since run() would
    // attach the simulator again.
    serial_attach_device(1, "/nonexistent/kvmon-port");
    uint64_t t0 = pc_micros();
    kvroz::roz_main();
    uint64_t spent = pc_micros() - t0;
    std::string s = screen();
    EXPECT_TRUE(has(s, U(u8" ROZ> Нет готовности выходного порта!"))) << s;
    EXPECT_FALSE(has(s, U(u8"Нет ответа"))) << "nothing is received after a failed send";
    // The transmitter wait ends in the second whole second of the calendar
    // clock (the start's drain costs a few byte times).
    EXPECT_GE(spent, 1000000u);
    // The upper bound leaves about a second above the nominal two for the start and the remaining
    // keys.
    EXPECT_LT(spent, 3000000u);
}
