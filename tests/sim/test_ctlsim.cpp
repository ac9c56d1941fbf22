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

namespace {

using bytes = std::vector<uint8_t>;

uint64_t real_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

struct ctlsim_proc {
    pid_t pid = -1;
    int to_child = -1, from_child = -1;
    std::string pending;
    std::string slave;

    bool start() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            execl(KORVAN_BIN_DIR "/ctlsim", "ctlsim", (char*)nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_child = in[1];
        from_child = out[0];
        slave = line(5000);
        return slave.rfind("/dev/", 0) == 0;
    }
    // The next line of its stdout, "" after the time-out.
    std::string line(int timeout_ms) {
        uint64_t end = real_us() + (uint64_t)timeout_ms * 1000;
        for (;;) {
            size_t nl = pending.find('\n');
            if (nl != std::string::npos) {
                std::string l = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return l;
            }
            uint64_t now = real_us();
            if (now >= end) return "";
            pollfd p{from_child, POLLIN, 0};
            if (poll(&p, 1, (int)((end - now) / 1000 + 1)) <= 0) continue;
            char buf[512];
            ssize_t k = read(from_child, buf, sizeof buf);
            if (k <= 0) return "";
            pending.append(buf, (size_t)k);
        }
    }
    std::string cmd(const std::string& c) {
        std::string l = c + "\n";
        if (write(to_child, l.data(), l.size()) != (ssize_t)l.size()) return "write failed";
        return line(5000);
    }
    // Closes its stdin (or signals it) and returns its exit status, -1 if it
    // did not end within 5 s.
    int finish(bool by_signal = false) {
        if (by_signal) kill(pid, SIGTERM);
        else close(to_child);
        for (int i = 0; i < 500; i++) {
            int st = 0;
            if (waitpid(pid, &st, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            }
            usleep(10000);
        }
        return -1;
    }
    ~ctlsim_proc() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (to_child >= 0) close(to_child);
        if (from_child >= 0) close(from_child);
    }
};

int open_line(const std::string& path) {
    int fd = open(path.c_str(), O_RDWR | O_NOCTTY);
    if (fd < 0) return -1;
    termios t;
    tcgetattr(fd, &t);
    cfmakeraw(&t);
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
    if (write(fd, cmd.data(), cmd.size()) != (ssize_t)cmd.size()) return {};
    bytes got;
    uint64_t end = real_us() + (uint64_t)timeout_ms * 1000;
    while (got.size() < n) {
        uint64_t now = real_us();
        if (now >= end) break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, (int)((end - now) / 1000 + 1)) <= 0) continue;
        uint8_t buf[64];
        ssize_t k = read(fd, buf, std::min(sizeof buf, n - got.size()));
        if (k <= 0) break;
        got.insert(got.end(), buf, buf + k);
    }
    return got;
}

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

    EXPECT_EQ(sim.cmd("adc 1 1234"), "ok");
    EXPECT_EQ(exchange(fd, {0x5D, 0x01}, 3), (bytes{0x00, 0xD2, 0x04}));
    EXPECT_EQ(sim.cmd("fault status 0x5D 0 0xA0 1"), "ok");
    EXPECT_EQ(exchange(fd, {0x5D, 0x01}, 3), (bytes{0xA0, 0xD2, 0x04}));
    EXPECT_EQ(exchange(fd, {0x5D, 0x01}, 3), (bytes{0x00, 0xD2, 0x04}));

    EXPECT_EQ(sim.cmd("fault echo-order 1"), "ok");
    EXPECT_EQ(exchange(fd, k_test, 4), (bytes{0x11, 0x53, 0x22, 0x33}));
    EXPECT_EQ(sim.cmd("fault silence on"), "ok");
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
    exchange(fd, {0x43, 0x01, 0xC0, 0x5A}, 0);
    EXPECT_EQ(exchange(fd, {0x3E, 0x01, 0xC0}, 1), bytes{0x5A});
    EXPECT_EQ(sim.cmd("mem 0xC000 2"), "ok 00 5A");

    for (const char* bad : {"adc 8 100", "adc 0 5000", "cup 0 1.0", "fault status 0x5D", "fault nonsense",
                            "bogus", "fault line 0x5D 1 0x400", "mem 0xFFFF 2"})
        EXPECT_EQ(sim.cmd(bad).rfind("error: ", 0), 0u) << bad;

    char path[] = "/tmp/ctlsim_log_XXXXXX";
    int lf = mkstemp(path);
    ASSERT_GE(lf, 0);
    close(lf);
    EXPECT_EQ(sim.cmd(std::string("log ") + path), "ok");
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    std::string log = ss.str();
    unlink(path);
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
    EXPECT_EQ(pclose(p), 0);
    for (const char* s : {"adc CH VALUE", "fault silence on|off", "fault echo-order N", "fault status OP INDEX VALUE",
                          "fault late MS", "fault tag", "stray BYTE", "cup N CONC", "log FILE", "quit", "  53  link test",
                          "  8B  cyclic memory write"})
        EXPECT_NE(out.find(s), std::string::npos) << s;
}
