// LINKTEST routines in process: the line-control byte and the device settings it
// gives, the receive errors on a fake port, and the echo check with 7 data bits.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>

#include "internal.h"
#include "linktest.h"
#include "pc.h"

using namespace linktest;

namespace {

void start_machine() {
    static bool started = false;
    if (started) return;
    started = true;
    // A key script that holds everything back: the keys of a test are posted by
    // the test itself, and kbhit reports none in between.
    static std::string script = "/tmp/linktest-unit-keys-" + std::to_string(getpid()) + ".txt";
    FILE* f = fopen(script.c_str(), "w");
    if (f) {
        fputs("wait 1000000000\n", f);
        fclose(f);
    }
    setenv("KORVAN_KEYS", script.c_str(), 1);
    pc_set_exit_throws(true);
    pc_init("LINKTEST", PC_DISPLAY_TERMINAL);
    unlink(script.c_str());
    struct down : ::testing::Environment {
        void TearDown() override { pc_reset_for_tests(); }
    };
    ::testing::AddGlobalTestEnvironment(new down);
}

// One screen row as CP866 bytes.
std::string screen_row(int row) {
    const uint8_t* cells = text_screen_memory();
    std::string s;
    for (int col = 1; col <= 80; col++) s += static_cast<char>(cells[((row - 1) * 80 + col - 1) * 2]);
    return s;
}

uint8_t screen_attr(int col, int row) { return text_screen_memory()[((row - 1) * 80 + col - 1) * 2 + 1]; }

bool contains(const std::string& hay, const char* needle) { return hay.find(needle) != std::string::npos; }

// A fake far end: hands the program queued bytes with their line errors, counts
// initialisations, and can echo what it gets.
struct fake_line : serial_fake_peer {
    std::deque<std::pair<uint8_t, uint16_t>> queue;
    int inits = 0;
    uint8_t last_line_control = 0;
    bool echo = false;
    uint8_t echo_mask = 0xFF;
    int got = 0;
    void (*on_byte)(fake_line& self, int n) = nullptr;

    void on_init(uint8_t line_control, uint64_t) override {
        inits++;
        last_line_control = line_control;
    }
    void from_pc(uint8_t byte, uint64_t) override {
        got++;
        if (echo) queue.push_back({static_cast<uint8_t>(byte & echo_mask), 0});
        if (on_byte) on_byte(*this, got);
    }
    int to_pc(uint64_t, uint16_t* line_errors) override {
        if (queue.empty()) return -1;
        auto [b, e] = queue.front();
        queue.pop_front();
        *line_errors = e;
        return b;
    }
    uint64_t next_ready_us() override { return queue.empty() ? UINT64_MAX : 0; }
};

class LinkTest : public ::testing::Test {
protected:
    void SetUp() override {
        start_machine();
        set_defaults();
        window(1, 1, 80, 25);
        textattr(bg_color);
        clrscr();
    }
    void TearDown() override {
        serial_attach_fake(0, nullptr);
        serial_close_all();
    }
};

// The published layout, read back from a line-control byte.
struct decoded {
    unsigned baud;
    int data_bits;
    char parity;
    int stop_bits;
};
decoded decode_published(uint8_t m) {
    static const unsigned bauds[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
    int p = (m >> 3) & 3;
    return decoded{bauds[m >> 5], 5 + (m & 3), p == 1 ? 'O' : p == 3 ? 'E' : 'N', (m & 4) ? 2 : 1};
}

}  // namespace

TEST_F(LinkTest, DefineModeKnownBytes) {
    define_mode();
    EXPECT_EQ(mode, 0xE7);  // 9600 8N2, the controller's line
    speed_n = 4;
    inf_bit = 7;
    paritet = 1;
    stop_bit = 1;
    define_mode();
    EXPECT_EQ(mode, 0x9A);  // 1200 7E1
}

// Every setting the menu offers: the byte means what was chosen in the published
// layout, the PC layer reads it the same way, and the device gets that speed and
// those stop bits. (A pseudo-terminal always keeps 8 data bits and no parity, so
// those two are checked against the PC layer's decoding of the byte.)
TEST_F(LinkTest, DefineModeEverySettingReachesTheDevice) {
    static const unsigned bauds[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
    static const char parities[3] = {'N', 'E', 'O'};
    int master, slave;
    char name[128];
    ASSERT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    ASSERT_TRUE(serial_attach_device(0, name));
    int combos = 0;
    for (int s = 0; s < 8; s++)
        for (int bits : {7, 8})
            for (int p = 0; p < 3; p++)
                for (int stop : {1, 2}) {
                    SCOPED_TRACE(testing::Message() << bauds[s] << " " << bits << parities[p] << stop);
                    speed_n = s;
                    inf_bit = bits;
                    paritet = p;
                    stop_bit = stop;
                    define_mode();
                    decoded d = decode_published(mode);
                    EXPECT_EQ(d.baud, bauds[s]);
                    EXPECT_EQ(d.data_bits, bits);
                    EXPECT_EQ(d.parity, parities[p]);
                    EXPECT_EQ(d.stop_bits, stop);

                    serial_line_settings want = serial_decode_line_control(mode);
                    EXPECT_EQ(want.baud, bauds[s]);
                    EXPECT_EQ(want.data_bits, bits);
                    EXPECT_EQ(want.parity, parities[p]);
                    EXPECT_EQ(want.stop_bits, stop);

                    bios_serial_init(0, mode);
                    serial_line_settings got{};
                    ASSERT_TRUE(serial_device_settings(0, &got));
                    EXPECT_EQ(got.baud, bauds[s]);
                    EXPECT_EQ(got.stop_bits, stop);
                    combos++;
                }
    EXPECT_EQ(combos, 96);
    serial_close_all();
    close(slave);
    close(master);
}

// A received byte with line errors: every error bit is reported (the last one
// stays in the window), nothing is taken as received, and the port is set up
// again and its receiver emptied.
TEST_F(LinkTest, ReceiveLineErrors) {
    struct row {
        uint16_t errors;
        const char* shown;
    };
    const row rows[] = {
        {COM_OVERRUN, "Ошибка переполнения последовательного порта при вводе!"},
        {COM_PARITY, "Ошибка паритета последовательного порта при вводе!"},
        {COM_FRAMING, "Ошибка кадра последовательного порта при вводе!"},
        {COM_OVERRUN | COM_PARITY | COM_FRAMING, "Ошибка кадра последовательного порта при вводе!"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.shown);
        fake_line line;
        serial_attach_fake(0, &line);
        speed_n = 4;
        define_mode();
        bios_serial_init(0, mode);
        line.queue.push_back({0x55, r.errors});
        line.queue.push_back({0x66, 0});  // a stale byte behind it
        uint8_t b = 0;
        EXPECT_EQ(in_rs(b), -1);
        EXPECT_EQ(line.inits, 2);
        EXPECT_EQ(line.last_line_control, mode);
        EXPECT_TRUE(line.queue.empty());
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(contains(screen_row(20), " ОШИБКА "));
        std::string text = screen_row(21);
        EXPECT_EQ(text.substr(10, 1 + std::string(r.shown).size()), std::string(" ") + r.shown);
        EXPECT_EQ(text[9], '\xBA');   // the frame is kept on both sides
        EXPECT_EQ(text[69], '\xBA');
        EXPECT_EQ(screen_attr(12, 21), e_window_color);
        clr_error();
        EXPECT_EQ(error, 0xFF);
        for (int row_n = 20; row_n <= 23; row_n++) {
            EXPECT_EQ(screen_row(row_n).substr(9, 62), std::string(62, ' '));
            EXPECT_EQ(screen_attr(40, row_n), bg_color);
        }
        serial_attach_fake(0, nullptr);
    }
}

TEST_F(LinkTest, ReceiveCleanByteAndTimeOut) {
    fake_line line;
    serial_attach_fake(0, &line);
    define_mode();
    bios_serial_init(0, mode);
    line.queue.push_back({0x5A, 0});
    uint8_t b = 0;
    EXPECT_EQ(in_rs(b), 0);
    EXPECT_EQ(b, 0x5A);
    EXPECT_EQ(error, 0xFF);  // no window for a good byte

    EXPECT_EQ(in_rs(b), -1);  // nothing comes
    EXPECT_EQ(line.inits, 1);
    EXPECT_TRUE(contains(screen_row(21), " Time out последовательного порта при вводе!"));
    // A longer message is replaced by a shorter one without leftovers.
    error_message("abc");
    EXPECT_EQ(screen_row(21).substr(10, 59), " abc" + std::string(55, ' '));
    clr_error();
}

TEST_F(LinkTest, SendToAPortThatNeverGetsReady) {
    EXPECT_FALSE(serial_attach_device(1, "/nonexistent/linktest-tty"));
    port = 1;
    bios_serial_init(port, 0xE7);
    EXPECT_EQ(out_rs(0xAA), 0x100);
    EXPECT_TRUE(contains(screen_row(21), " Нет готовности выходного порта!"));
    clr_error();
}

// The echo test with 7 data bits: the eighth bit of the code never travels, so a
// good line gives no exchange error with the default code aa.
TEST_F(LinkTest, EchoTestWithSevenDataBits) {
    static std::string sent_seen, recv_seen;
    fake_line line;
    line.echo = true;
    line.echo_mask = 0x7F;
    // After the 5th byte the user presses the blank, after the 6th Down.
    line.on_byte = [](fake_line&, int n) {
        if (n == 5) pc_post_key(KEY_SPACE);
        if (n == 6) {
            sent_seen = screen_row(3).substr(19, 14);
            recv_seen = screen_row(3).substr(39, 14);
            pc_post_key(KEY_DOWN);
        }
    };
    serial_attach_fake(0, &line);
    inf_bit = 7;
    pc_post_key(KEY_ENTER);
    out_in_code();
    EXPECT_EQ(getch(), 0x50);  // Down's scan code is left for the menu loop
    EXPECT_EQ(line.got, 6);
    EXPECT_EQ(sent_seen.substr(3, 6), "     5");
    EXPECT_EQ(recv_seen.substr(3, 6), "     5");
    EXPECT_EQ(line.last_line_control & 0x03, 0x02);
    // Leaving the field clears the counter boxes and the error window.
    EXPECT_EQ(screen_row(3).substr(19, 35), std::string(35, ' '));
    EXPECT_EQ(error, 0xFF);
}
