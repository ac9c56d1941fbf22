// ctlsim end to end: started as a process, its pseudo-terminal opened through
// termios like a serial device, commands on its stdin.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "e2e.h"

namespace {

using bytes = std::vector<uint8_t>;

using korvan_test::ctlsim_proc;
using korvan_test::real_us;

// Opens the line raw at 9600 baud, 8 data bits, no parity, 2 stop bits. The caller closes the
// descriptor; -1 means the open failed. O_NOCTTY keeps the terminal from becoming the test's
// controlling terminal.
int open_line(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
    // cfmakeraw leaves the stop bits, CLOCAL and CRTSCTS as it found them, so they are set here
    // explicitly.
    t.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    t.c_cflag &= ~(PARENB | CRTSCTS);
    t.c_iflag &= ~(IXON | IXOFF);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    tcsetattr(fd, TCSANOW, &t);
    return fd;
}

// Sends a command and reads up to n bytes, waiting at most timeout_ms.
bytes exchange(int fd, const bytes& cmd, size_t n, int timeout_ms = 2000) {
    // An empty command passes this check and only reads; n = 0 skips the loop below and only
    // sends.
    if (write(fd, cmd.data(), cmd.size()) != (ssize_t)cmd.size()) return {};
    bytes got;
    uint64_t end = real_us() + (uint64_t)timeout_ms * 1000;
    while (got.size() < n) {
        uint64_t now = real_us();
        if (now >= end) break;
        pollfd p{fd, POLLIN, 0};
        // The added 1 rounds up: with under 1 ms left the quotient is 0, and poll would return at
        // once and spin until the deadline.
        if (poll(&p, 1, (int)((end - now) / 1000 + 1)) <= 0) continue;
        uint8_t buf[64];
        // Asks for no more than is still missing, so surplus bytes stay queued for the next
        // exchange.
        ssize_t k = read(fd, buf, std::min(sizeof buf, n - got.size()));
        if (k <= 0) break;
        got.insert(got.end(), buf, buf + k);
    }
    return got;
}

// The link test is echoed whole, opcode included, so this serves as both the command and the
// expected reply.
const bytes k_test = {0x53, 0x11, 0x22, 0x33};

}  // namespace

TEST(Ctlsim, LinkTestAdcAndCommandsOverThePseudoTerminal) {
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start()) << sim.slave;
    int fd = open_line(sim.slave);
    ASSERT_GE(fd, 0) << sim.slave;

    uint64_t t0 = real_us();
    EXPECT_EQ(exchange(fd, k_test, 4), k_test);
    // Four bytes in and four out at 1.146 ms each, at least.
    EXPECT_GE(real_us() - t0, 8 * 1146u);

    // The reply is a status byte, then the code with its low byte first: 308 is 0x0134, sent as 34
    // 01.
    EXPECT_EQ(sim.cmd("adc 1 1234"), "ok");
    // The board KORVAN5 sets at its first start: 10 bits, 1234 / 4.00293.
    EXPECT_EQ(exchange(fd, {0x5D, 0x01}, 3), (bytes{0x00, 0x34, 0x01}));
    // The level set before is kept and only its scaling changes: 1234 is 0x04D2, sent as D2 04.
    EXPECT_EQ(sim.cmd("adc-bits 12"), "ok");
    EXPECT_EQ(exchange(fd, {0x5D, 0x01}, 3), (bytes{0x00, 0xD2, 0x04}));
    // The last argument is a reply count: the first read below carries 0xA0, the second has its
    // normal status again.
    EXPECT_EQ(sim.cmd("fault status 0x5D 0 0xA0 1"), "ok");
    EXPECT_EQ(exchange(fd, {0x5D, 0x01}, 3), (bytes{0xA0, 0xD2, 0x04}));
    EXPECT_EQ(exchange(fd, {0x5D, 0x01}, 3), (bytes{0x00, 0xD2, 0x04}));

    EXPECT_EQ(sim.cmd("fault echo-order 1"), "ok");
    EXPECT_EQ(exchange(fd, k_test, 4), (bytes{0x11, 0x53, 0x22, 0x33}));
    EXPECT_EQ(sim.cmd("fault silence on"), "ok");
    // The whole wait is spent when nothing comes, hence 300 ms in place of the default 2 s.
    EXPECT_TRUE(exchange(fd, k_test, 4, 300).empty());
    EXPECT_EQ(sim.cmd("fault off"), "ok");

    // A client that closes the line and opens it again finds it working.
    close(fd);
    fd = open_line(sim.slave);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(exchange(fd, k_test, 4), k_test);

    EXPECT_EQ(sim.cmd("stray 0x7E"), "ok");
    EXPECT_EQ(exchange(fd, {}, 1), bytes{0x7E});

    EXPECT_EQ(sim.cmd("mem 0xC000 2"), "ok 00 00");
    // The address goes low byte first, so this writes 0xC001. The command has no reply; the read
    // that follows returns the new value, which shows the write is done before "mem" looks at it.
    exchange(fd, {0x43, 0x01, 0xC0, 0x5A}, 0);
    EXPECT_EQ(exchange(fd, {0x3E, 0x01, 0xC0}, 1), bytes{0x5A});
    EXPECT_EQ(sim.cmd("mem 0xC000 2"), "ok 00 5A");

    // A solution in the flame: 0.2 absorbance on channels 0 and 2.
    EXPECT_EQ(sim.cmd("flame 2"), "ok");
    EXPECT_NE(sim.cmd("state").find("flame 2.0000"), std::string::npos);
    EXPECT_EQ(sim.cmd("flame 0"), "ok");

    // Each must be refused with a message that begins with "error: ", for example channel 8 where
    // 0 to 7 exist, or two bytes from 0xFFFF, which run past the end of memory.
    for (const char* bad : {"adc 8 100", "adc 0 5000", "cup 0 1.0", "fault status 0x5D", "fault nonsense",
                            "bogus", "fault line 0x5D 1 0x400", "mem 0xFFFF 2", "flame -1", "flame x", "adc-bits 11"})
        EXPECT_EQ(sim.cmd(bad).rfind("error: ", 0), 0u) << bad;

    char path[] = "/tmp/ctlsim_log_XXXXXX";
    int lf = mkstemp(path);
    ASSERT_GE(lf, 0);
    // Only the name is needed from here on; ctlsim writes the file itself.
    close(lf);
    EXPECT_EQ(sim.cmd(std::string("log ") + path), "ok");
    std::string log = korvan_test::slurp(path);
    unlink(path);
    // These bytes come from the ADC reads and the stray byte above, so the log must reach back to
    // before this command.
    EXPECT_NE(log.find("PC->CTL  5D"), std::string::npos) << log;
    EXPECT_NE(log.find("CTL->PC  D2"), std::string::npos) << log;
    EXPECT_NE(log.find("CTL->PC  7E  stray"), std::string::npos) << log;
    EXPECT_EQ(sim.cmd("log /nonexistent-dir/x").rfind("error: ", 0), 0u);

    close(fd);
    EXPECT_EQ(sim.finish(), 0);
}

TEST(Ctlsim, EndsOnSigtermAndOnQuit) {
    {
        ctlsim_proc sim;
        ASSERT_TRUE(sim.start());
        EXPECT_EQ(sim.finish(true), 0);
    }
    {
        ctlsim_proc sim;
        ASSERT_TRUE(sim.start());
        EXPECT_EQ(sim.cmd("quit"), "ok");
        int st = 0;
        for (int i = 0; i < 500 && waitpid(sim.pid, &st, WNOHANG) != sim.pid; i++) usleep(10000);
        EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
        // Once waitpid has reaped the child, its number may pass to another process, so the object
        // must not keep it.
        sim.pid = -1;
    }
}

TEST(Ctlsim, HelpListsCommandsAndOpcodes) {
    FILE* p = popen(KORVAN_BIN_DIR "/ctlsim --help", "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[512];
    size_t k;
    while ((k = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, k);
    // pclose gives the wait status, so 0 means that the help text ended with exit code 0.
    EXPECT_EQ(pclose(p), 0);
    // The strings are matched exactly, spaces included, so a change in the help's column layout
    // fails here too.
    for (const char* s : {"adc CH VALUE", "fault silence on|off", "fault echo-order N", "fault status OP INDEX VALUE",
                          "fault late MS", "fault tag", "stray BYTE", "cup N CONC", "log FILE", "quit", "  53  link test",
                          "  8B  cyclic memory write"})
        EXPECT_NE(out.find(s), std::string::npos) << s;
}
