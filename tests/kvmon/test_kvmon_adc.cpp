// The ADC console: block values, the zero coefficient, the optical density and
// the board's status replies.
#include "kv_adc.h"
#include "kvmon_fixture.h"

using namespace kvtest;

namespace {

class KvAdc : public Roz {};

}  // namespace

TEST(KvAdcArithmetic, OpticalDensityClampedAndZeroReadingsTakenAsOne) {
    struct d_case {
        float k;
        unsigned w, r;
        float d;
    };
    const d_case cases[] = {
        {1.0f, 2000, 2000, 0.0f},   // equal channels at the start coefficient
        {1.0f, 100, 1000, 1.0f},
        {2.0f, 1000, 1000, 0.30103f},
        {1.0f, 0, 2000, 2.0f},      // W 0 taken as 1: clamped, not a failure
        {1.0f, 3000, 0, 0.0f},      // R 0 taken as 1: negative, clamped to 0
        {1.0f, 1, 4095, 2.0f},
    };
    for (const d_case& c : cases) EXPECT_NEAR(kvroz::absorbance(c.k, c.w, c.r), c.d, 1e-4) << c.w << " " << c.r;
}

TEST_F(KvAdc, ChannelWatchMasksTheHighNibbleAndCountsBlocks) {
    com1->model.set_adc(3, 0x0AB);
    com1->model.fault_reply_byte(0x5D, 2, 0x1F, 0);   // high byte 0x1F: only its low 4 bits count
    run({"key a", "key r", "key 3", "wait 1000", "dump @/s.txt"});
    std::string s = read_file("s.txt");
    EXPECT_TRUE(has(s, U(u8"\n ADC> R  Минимум сигнала=fab; Максимум сигнала=fab; Среднее значение=fab.   00")))
        << s;
    // 0.37 s a block: blocks 000, 001, 002 shown by the time the key comes.
    EXPECT_TRUE(has(s, U(u8"значение=fab.   002"))) << s;
}

TEST_F(KvAdc, ZeroWithoutCorrectorUsesFullScaleComparison) {
    com1->model.set_adc(0, 0x7FF);
    com1->model.set_adc(1, 0x123);
    run({"key a", "key z", "key n", "dump @/s.txt"});
    std::string s = read_file("s.txt");
    EXPECT_TRUE(has(s, U(u8"(Y/N)? N"))) << s;
    EXPECT_TRUE(has(s, U(u8"        Рабочий сигнал=7ff; Сравнительный сигнал=fff; Коэфф.=00.500"))) << s;
    EXPECT_FLOAT_EQ(kvroz::k_null, float(0x7FF) / 4095.0f);
    EXPECT_EQ(sent().size(), 64u * 4) << "the comparison channel is read also without the corrector";
}

TEST_F(KvAdc, ZeroWithComparisonMeanZeroTakesOne) {
    com1->model.set_adc(0, 0x005);
    com1->model.set_adc(1, 0);
    run({"key a", "key z", "key y", "dump @/s.txt"});
    std::string s = read_file("s.txt");
    EXPECT_TRUE(has(s, U(u8"Сравнительный сигнал=001; Коэфф.=05.000"))) << s;
}

TEST_F(KvAdc, DensityUsesTheZeroCoefficientOfTheRun) {
    // Zero at W = 0x400, R = 0x800 gives k = 0.5, and the density of the same
    // readings is then log10(0.5 * 2) = 0; the start coefficient would give 0.301.
    com1->model.set_adc(0, 0x400);
    com1->model.set_adc(1, 0x800);
    run({"key a", "key z", "key y", "key a", "key y", "wait 10", "dump @/s.txt"});
    std::string s = read_file("s.txt");
    EXPECT_TRUE(has(s, U(u8"Коэфф.=00.500"))) << s;
    EXPECT_TRUE(has(s, U(u8"      Минимум абсорбции=0.000; Максимум абсорбции=0.000; Среднее значение=0.000."))) << s;
}

TEST_F(KvAdc, StatusRepliesEndTheCommand) {
    struct status_case {
        const char* name;
        std::vector<std::string> keys;
        uint8_t status;
        const char8_t* shows;
    };
    const status_case cases[] = {
        {"watch: no board", {"key r", "key 0"}, 0x81, u8" ROZ> Нет ответа от платы DIR-2! 81"},
        {"watch: not ready", {"key r", "key 0"}, 0xA0, u8" ROZ> Нет сигнала готовности АЦП! a0"},
        {"zero: no board", {"key z", "key y"}, 0x81, u8" ROZ> Нет ответа от платы АЦП2! 81"},
        {"density: other status", {"key a", "key n"}, 0x90, u8" ROZ> Ошибка! 90"},
    };
    for (const status_case& c : cases) {
        SCOPED_TRACE(c.name);
        com1 = std::make_unique<sim_peer>();
        com1->model.fault_reply_byte(0x5D, 0, c.status, 1);
        std::vector<std::string> keys = {"key a"};
        keys.insert(keys.end(), c.keys.begin(), c.keys.end());
        keys.push_back("wait 10");
        keys.push_back("dump @/s.txt");
        run(keys);
        std::string s = read_file("s.txt");
        EXPECT_TRUE(has(s, U(c.shows))) << s;
        EXPECT_EQ(sent().size(), 2u) << "the first failed exchange ends the command";
        EXPECT_FLOAT_EQ(kvroz::k_null, 1.0f) << "a failed zero leaves the coefficient";
        pc_reset_for_tests();
    }
}

TEST_F(KvAdc, HelpAndEscClearTheScreen) {
    run({"key a", "key F1", "dump @/help.txt"});
    std::string h = read_file("help.txt");
    EXPECT_TRUE(has(h, U(u8"\n Help ADC> R num - чтение информационного АЦП;"))) << h;
    EXPECT_TRUE(has(h, U(u8"\n Help ADC> ESC   - выход в монитор;"))) << h;
    EXPECT_EQ(row(1), std::string(80, ' '));
    EXPECT_EQ(row(2), " ROZ>" + std::string(75, ' ')) << "Esc clears the screen before ROZ>";
}

// The density label fills its row to the last column; on the bottom row that
// scrolls the screen, and the values must still land on the label's row.
TEST_F(KvAdc, DensityAtTheBottomRowStaysOnItsLabel) {
    com1->model.set_adc(0, 0x400);
    com1->model.set_adc(1, 0x800);
    std::vector<std::string> keys = {"key a"};
    for (int i = 0; i < 30; i++) keys.push_back("key q");   // prompts down to the bottom row
    keys.insert(keys.end(), {"key a", "key y", "wait 10", "dump @/s.txt"});
    run(keys);
    std::string s = read_file("s.txt");
    EXPECT_TRUE(has(s, U(u8"      Минимум абсорбции=0.301; Максимум абсорбции=0.301; Среднее значение=0.301."))) << s;
    EXPECT_FALSE(has(s, "*****")) << s;
}

// After a thousand blocks the counter keeps its three places.
TEST_F(KvAdc, ChannelWatchCounterKeepsThreeDigits) {
    std::vector<std::string> keys = {"key a"};
    for (int i = 0; i < 30; i++) keys.push_back("key q");
    keys.insert(keys.end(), {"key r", "key 1", "wait 380000", "dump @/s.txt"});
    run(keys);
    std::string s = read_file("s.txt");
    size_t at = s.find(U(u8"Среднее значение="));
    ASSERT_NE(at, std::string::npos) << s;
    std::string line = s.substr(at, s.find('\n', at) - at);
    EXPECT_TRUE(has(line, ".   0")) << line;   // about block 1015, shown as 015
    EXPECT_EQ(line.size(), U(u8"Среднее значение=000.   015 ").size()) << "the line ends at column 79\n" << line;
    EXPECT_FALSE(has(s, "***")) << s;
}
