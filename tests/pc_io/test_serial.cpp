// The BIOS serial service: line-control decoding, termios settings, a
// pseudo-terminal both ways, the fake port's line errors and time-outs.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "internal.h"
#include "machine_up.h"

namespace {

uint64_t real_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

// A scripted peer: bytes for the program at given times, with line errors.
struct script_peer : serial_fake_peer {
    struct item {
        uint64_t at;
        uint8_t byte;
        uint16_t errors;
    };
    std::deque<item> out;
    std::vector<std::pair<uint8_t, uint64_t>> got;
    int inits = 0;
    uint8_t last_lc = 0;

    void on_init(uint8_t lc, uint64_t) override {
        inits++;
        last_lc = lc;
    }
    void from_pc(uint8_t b, uint64_t now) override { got.push_back({b, now}); }
    int to_pc(uint64_t now, uint16_t* errs) override {
        if (out.empty() || out.front().at > now) return -1;
        item it = out.front();
        out.pop_front();
        *errs = it.errors;
        return it.byte;
    }
    uint64_t next_ready_us() override { return out.empty() ? UINT64_MAX : out.front().at; }
};

class SerialTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine_up();
        bios_serial_set_timeout_ms(500);
    }
    void TearDown() override { serial_close_all(); }
};

TEST_F(SerialTest, DecodesLineControlBytes) {
    struct row {
        uint8_t lc;
        unsigned baud;
        int data;
        char parity;
        int stop;
    } rows[] = {
        {0xE7, 9600, 8, 'N', 2}, {0x9A, 1200, 7, 'E', 1}, {0x00, 110, 5, 'N', 1},
        {0x29, 150, 6, 'O', 1},  {0x57, 300, 8, 'N', 2},  {0xDE, 4800, 7, 'E', 2},
        {0x63, 600, 8, 'N', 1},  {0xAB, 2400, 8, 'O', 1},
    };
    for (const row& r : rows) {
        serial_line_settings s = serial_decode_line_control(r.lc);
        EXPECT_EQ(s.baud, r.baud) << std::hex << int(r.lc);
        EXPECT_EQ(s.data_bits, r.data) << std::hex << int(r.lc);
        EXPECT_EQ(s.parity, r.parity) << std::hex << int(r.lc);
        EXPECT_EQ(s.stop_bits, r.stop) << std::hex << int(r.lc);
    }
}

// The termios built for each byte: its line settings, raw, no flow control
// (0x11 and 0x13 are data), receiver on, modem lines ignored.
TEST_F(SerialTest, TermiosFollowsEveryLineControlByte) {
    const speed_t speeds[8] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600};
    const tcflag_t sizes[4] = {CS5, CS6, CS7, CS8};
    for (int lc = 0; lc < 256; lc++) {
        termios t;
        std::memset(&t, 0xFF, sizeof t);   // everything on: the builder must clear it
        pc_serial_make_termios(uint8_t(lc), &t);
        SCOPED_TRACE(lc);
        EXPECT_EQ(cfgetospeed(&t), speeds[lc >> 5]);
        EXPECT_EQ(cfgetispeed(&t), speeds[lc >> 5]);
        EXPECT_EQ(t.c_cflag & CSIZE, sizes[lc & 3]);
        int par = (lc >> 3) & 3;
        EXPECT_EQ(bool(t.c_cflag & PARENB), par == 1 || par == 3);
        if (par == 1 || par == 3) {
            EXPECT_EQ(bool(t.c_cflag & PARODD), par == 1);
        }
        EXPECT_EQ(bool(t.c_cflag & CSTOPB), bool(lc & 4));
        EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | ISTRIP | ICRNL | INLCR | IGNCR), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
    }
}

struct pty_pair {
    int master = -1;
    std::string slave;
    pty_pair() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        slave = ptsname(master);
    }
    ~pty_pair() {
        if (master >= 0) close(master);
    }
    // Reads n bytes from the master side, waiting up to 2 s.
    std::string read_n(size_t n) {
        std::string r;
        while (r.size() < n) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0) break;
            char buf[512];
            ssize_t k = read(master, buf, std::min(sizeof buf, n - r.size()));
            if (k <= 0) break;
            r.append(buf, size_t(k));
        }
        return r;
    }
};

// Every byte passes unchanged both ways at every line-control byte, and the
// settings in force follow it. A pseudo-terminal keeps the speed and the stop
// bits but forces 8 data bits without parity, so only those two are read back
// here; the termios test above covers the rest.
TEST_F(SerialTest, PseudoTerminalCarriesEveryByteAtEverySetting) {
    pty_pair pty;
    ASSERT_GE(pty.master, 0);
    ASSERT_TRUE(serial_attach_device(0, pty.slave.c_str())) << serial_last_error(0);
    std::string all;
    for (int b = 0; b < 256; b++) all.push_back(char(b));
    for (int lc = 0; lc < 256; lc++) {
        SCOPED_TRACE(lc);
        uint16_t st = bios_serial_init(0, uint8_t(lc));
        ASSERT_EQ(st & COM_TIMEOUT, 0) << serial_last_error(0);
        serial_line_settings want = serial_decode_line_control(uint8_t(lc));
        serial_line_settings got{};
        ASSERT_TRUE(serial_device_settings(0, &got));
        EXPECT_EQ(got.baud, want.baud);
        EXPECT_EQ(got.stop_bits, want.stop_bits);

        for (int b = 0; b < 256; b++) {
            uint16_t s = bios_serial_send(0, uint8_t(b));
            ASSERT_EQ(s & COM_TIMEOUT, 0);
        }
        ASSERT_EQ(pty.read_n(256), all);

        ASSERT_EQ(write(pty.master, all.data(), all.size()), 256);
        for (int b = 0; b < 256; b++) {
            uint16_t w = bios_serial_receive(0);
            ASSERT_EQ(w & 0xFF00 & ~(COM_THR_EMPTY | COM_TSR_EMPTY), 0) << b;
            ASSERT_EQ(w & 0xFF, b);
        }
        EXPECT_EQ(bios_serial_status(0) & COM_DATA_READY, 0);
    }
}

TEST_F(SerialTest, PseudoTerminalStatusAndTimeOut) {
    pty_pair pty;
    ASSERT_GE(pty.master, 0);
    ASSERT_TRUE(serial_attach_device(1, pty.slave.c_str()));
    ASSERT_EQ(bios_serial_init(1, 0xE7) & COM_TIMEOUT, 0);
    uint16_t st = bios_serial_status(1);
    EXPECT_EQ(st & (COM_THR_EMPTY | COM_TSR_EMPTY), COM_THR_EMPTY | COM_TSR_EMPTY);
    EXPECT_EQ(st & COM_DATA_READY, 0);

    ASSERT_EQ(write(pty.master, "\x53", 1), 1);
    // The kernel hands the byte over to the other side a moment later.
    uint16_t ready = 0;
    for (int i = 0; i < 200 && !ready; i++) {
        ready = bios_serial_status(1) & COM_DATA_READY;
        if (!ready) usleep(5000);
    }
    EXPECT_NE(ready, 0);
    EXPECT_EQ(bios_serial_receive(1) & 0x80FF, 0x53);

    // Nothing comes: the time-out passes on the program clock too.
    bios_serial_set_timeout_ms(60);
    uint64_t t0 = pc_micros();
    EXPECT_EQ(bios_serial_receive(1), COM_TIMEOUT);
    EXPECT_GE(pc_micros() - t0, 60000u);

    // The other end gone: a time-out, not a hang or a crash.
    close(pty.master);
    pty.master = -1;
    EXPECT_NE(bios_serial_receive(1) & COM_TIMEOUT, 0);
}

TEST_F(SerialTest, PortThatCannotOpenTimesOutEverywhere) {
    EXPECT_FALSE(serial_attach_device(1, "/nonexistent/ttyX"));
    EXPECT_NE(std::string(serial_last_error(1)).find("/nonexistent/ttyX"), std::string::npos);
    EXPECT_EQ(bios_serial_init(1, 0xE7), COM_TIMEOUT);
    EXPECT_EQ(bios_serial_send(1, 0x53), COM_TIMEOUT);
    EXPECT_EQ(bios_serial_receive(1), COM_TIMEOUT);
    EXPECT_EQ(bios_serial_status(1), COM_TIMEOUT);

    // Not attached: the device named by KORVAN_COM3.
    setenv("KORVAN_COM3", "/nonexistent/com3", 1);
    EXPECT_EQ(bios_serial_init(2, 0xE7), COM_TIMEOUT);
    EXPECT_NE(std::string(serial_last_error(2)).find("/nonexistent/com3"), std::string::npos);
    unsetenv("KORVAN_COM3");

    // A file is not a serial line.
    EXPECT_FALSE(serial_attach_device(3, "/dev/null"));
    EXPECT_EQ(bios_serial_init(3, 0xE7), COM_TIMEOUT);
    EXPECT_EQ(bios_serial_init(4, 0xE7), COM_TIMEOUT);   // no COM5
}

TEST_F(SerialTest, FakePortLineErrors) {
    struct row {
        uint16_t errors;
        uint8_t byte;
    } rows[] = {
        {COM_OVERRUN, 0x11}, {COM_PARITY, 0x22}, {COM_FRAMING, 0x33},
        {COM_PARITY | COM_FRAMING, 0x44}, {0, 0x55},
    };
    script_peer peer;
    serial_attach_fake(0, &peer);
    bios_serial_init(0, 0xE7);
    EXPECT_EQ(peer.inits, 1);
    EXPECT_EQ(peer.last_lc, 0xE7);
    for (const row& r : rows) peer.out.push_back({pc_micros(), r.byte, r.errors});
    for (const row& r : rows) {
        uint16_t w = bios_serial_receive(0);
        EXPECT_EQ(w & (COM_OVERRUN | COM_PARITY | COM_FRAMING | COM_TIMEOUT), r.errors);
        EXPECT_EQ(w & 0xFF, r.byte);
    }
}

TEST_F(SerialTest, FakePortTimeOutCostsNoRealTime) {
    if (!pc_clock_is_virtual()) GTEST_SKIP() << "needs KORVAN_CLOCK=virtual";
    script_peer peer;
    serial_attach_fake(0, &peer);
    bios_serial_init(0, 0xE7);
    uint64_t real0 = real_ms();
    uint64_t t0 = pc_micros();
    EXPECT_EQ(bios_serial_receive(0), COM_TIMEOUT);
    EXPECT_EQ(pc_micros() - t0, 500000u);
    EXPECT_LT(real_ms() - real0, 400u);

    // A byte due within the time-out: the clock jumps to it, not past it.
    peer.out.push_back({pc_micros() + 200000, 0xA5, 0});
    t0 = pc_micros();
    EXPECT_EQ(bios_serial_status(0) & COM_DATA_READY, 0);
    EXPECT_EQ(pc_serial_next_ready_us(), t0 + 200000);
    uint16_t w = bios_serial_receive(0);
    EXPECT_EQ(w & (COM_TIMEOUT | 0xFF), 0xA5);
    EXPECT_EQ(pc_micros() - t0, 200000u);

    // A byte due after the time-out is not taken by this receive.
    peer.out.push_back({pc_micros() + 700000, 0x5A, 0});
    EXPECT_EQ(bios_serial_receive(0), COM_TIMEOUT);
    EXPECT_EQ(bios_serial_receive(0) & 0xFF, 0x5A);
}

TEST_F(SerialTest, FakePortSendsAndReportsReadiness) {
    script_peer a, b;
    serial_attach_fake(0, &a);
    serial_attach_fake(1, &b);
    bios_serial_init(0, 0xE7);
    bios_serial_init(1, 0xE7);
    uint64_t now = pc_micros();
    EXPECT_EQ(bios_serial_send(0, 0x53), COM_THR_EMPTY | COM_TSR_EMPTY);
    EXPECT_EQ(bios_serial_send(1, 0x11), COM_THR_EMPTY | COM_TSR_EMPTY);
    ASSERT_EQ(a.got.size(), 1u);
    EXPECT_EQ(a.got[0].first, 0x53);
    EXPECT_EQ(a.got[0].second, now);
    ASSERT_EQ(b.got.size(), 1u);
    EXPECT_EQ(b.got[0].first, 0x11);

    EXPECT_EQ(pc_serial_next_ready_us(), UINT64_MAX);
    a.out.push_back({now + 5000, 1, 0});
    b.out.push_back({now + 3000, 2, 0});
    EXPECT_EQ(pc_serial_next_ready_us(), now + 3000);
    EXPECT_EQ(bios_serial_status(1) & (COM_DATA_READY | COM_THR_EMPTY | COM_TSR_EMPTY),
              COM_THR_EMPTY | COM_TSR_EMPTY);
    b.out.push_front({now, 4, 0});
    EXPECT_NE(bios_serial_status(1) & COM_DATA_READY, 0);

    serial_attach_fake(0, nullptr);
    serial_attach_fake(1, nullptr);
    EXPECT_EQ(pc_serial_next_ready_us(), UINT64_MAX);
}

}  // namespace
