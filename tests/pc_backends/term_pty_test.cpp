// The terminal backend end to end: keylog on a pseudo-terminal of a given size,
// its screen read from the master side, keys typed into it.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <time.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string u8s(const char8_t* s) { return reinterpret_cast<const char*>(s); }

long long now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

struct pty_run {
    int master = -1;
    pid_t pid = -1;
    std::string output;
    std::string log_path;

    // Starts keylog on a cols x rows terminal.
    void start(int cols, int rows) {
        char tmpl[] = "/tmp/korvan_keylog_XXXXXX";
        int fd = mkstemp(tmpl);
        ASSERT_GE(fd, 0);
        ::close(fd);
        log_path = tmpl;
        winsize ws{};
        ws.ws_col = (unsigned short)cols;
        ws.ws_row = (unsigned short)rows;
        pid = forkpty(&master, nullptr, nullptr, &ws);
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            setenv("KORVAN_DISPLAY", "term", 1);
            setenv("TERM", "xterm-256color", 1);
            setenv("LANG", "C.UTF-8", 1);
            unsetenv("KORVAN_CLOCK");   // a live terminal runs on the real clock
            unsetenv("KORVAN_KEYS");
            execl(PC_KEYLOG, PC_KEYLOG, log_path.c_str(), "text", "terminal", (char*)nullptr);
            _exit(127);
        }
    }
    // Reads what the program writes until `want` shows or ms pass.
    bool read_until(const std::string& want, int ms) {
        long long end = now_ms() + ms;
        while (output.find(want) == std::string::npos) {
            int left = int(end - now_ms());
            if (left <= 0) return false;
            pollfd p{master, POLLIN, 0};
            if (::poll(&p, 1, left) <= 0) continue;
            char buf[4096];
            ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return output.find(want) != std::string::npos;
            output.append(buf, size_t(n));
        }
        return true;
    }
    void type(const std::string& bytes) { ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
    int finish(int ms) {
        long long end = now_ms() + ms;
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (now_ms() > end) {
                kill(pid, SIGKILL);
                waitpid(pid, &status, 0);
                return -1;
            }
            read_until("\x01never", 20);
        }
        read_until("\x01never", 50);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    std::string log() {
        std::ifstream f(log_path);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    ~pty_run() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (master >= 0) ::close(master);
        if (!log_path.empty()) unlink(log_path.c_str());
    }
};

TEST(TermBackend, RefusesATerminalSmallerThan80x25) {
    pty_run r;
    r.start(70, 20);
    EXPECT_EQ(r.finish(10000), 2);
    EXPECT_NE(r.output.find("the terminal is 70 x 20; 80 x 25 is needed"), std::string::npos) << r.output;
}

TEST(TermBackend, ShowsTheScreenTakesKeysAndKeepsTheScreenAtExit) {
    pty_run r;
    r.start(80, 25);
    ASSERT_TRUE(r.read_until(u8s(u8"Последняя клавиша"), 10000)) << r.output;
    ASSERT_TRUE(r.read_until(u8s(u8"╚══"), 5000)) << r.output;
    r.read_until("\x01never", 300);
    EXPECT_NE(r.output.find(u8s(u8"╔══")), std::string::npos);   // CP866 box drawing as UTF-8
    EXPECT_NE(r.output.find(u8s(u8"│ Текст   │")), std::string::npos);
    EXPECT_NE(r.output.find("\x1b[44m"), std::string::npos);        // blue background
    size_t drawn = r.output.size();

    r.type("\x1bOP");         // F1
    r.type("\x1b");           // Esc alone: decided after the Esc delay
    usleep(200 * 1000);
    r.type("\xd0\xb6");       // ж
    r.type("\x1b[1;2P");      // Shift-F1
    r.type("\x1bx");          // Alt-X
    r.type("\x7f\r");         // Backspace, Enter
    ASSERT_TRUE(r.read_until("1C0D", 5000)) << r.output.substr(drawn);   // the last key shown
    // Only what changed is drawn again: far less than the first screen.
    EXPECT_LT(r.output.size() - drawn, drawn / 4);
    r.type("\x1b[21~");       // F10 ends keylog
    EXPECT_EQ(r.finish(10000), 0);
    EXPECT_EQ(r.log(),
              "start term\nkey 3B00\nkey 011B\nkey 27A6\nkey 5400\nkey 2D00\nkey 0E08\nkey 1C0D\nkey 4400\nend\n");
    // After leaving curses the last screen is printed again, cursor below it.
    size_t end_of_curses = r.output.rfind("\x1b[?1049l");
    ASSERT_NE(end_of_curses, std::string::npos);
    std::string tail = r.output.substr(end_of_curses);
    EXPECT_NE(tail.find(u8s(u8"Последняя клавиша: 4400")), std::string::npos) << tail;
    EXPECT_NE(tail.find(u8s(u8"╚══")), std::string::npos);
}

// Ctrl-C and a terminal that goes away do not kill the program: it goes through
// its shutdown (keylog's notes "quit") and ends with code 0, the terminal put back.
TEST(TermBackend, CtrlCAndAClosedTerminalLeadToTheShutdown) {
    {
        pty_run r;
        r.start(80, 25);
        ASSERT_TRUE(r.read_until(u8s(u8"Последняя клавиша"), 10000)) << r.output;
        r.type("\x03");
        EXPECT_EQ(r.finish(10000), 0);
        EXPECT_EQ(r.log(), "start term\nquit\n");
        EXPECT_NE(r.output.find("\x1b[?1049l"), std::string::npos) << "the normal screen is back";
    }
    {
        pty_run r;
        r.start(80, 25);
        ASSERT_TRUE(r.read_until(u8s(u8"Последняя клавиша"), 10000)) << r.output;
        ::close(r.master);
        r.master = -1;
        int status = 0;
        long long end = now_ms() + 10000;
        while (waitpid(r.pid, &status, WNOHANG) == 0 && now_ms() < end) usleep(10000);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        EXPECT_EQ(WEXITSTATUS(status), 0);
        r.pid = -1;
        EXPECT_EQ(r.log(), "start term\nquit\n");
    }
}

}  // namespace
