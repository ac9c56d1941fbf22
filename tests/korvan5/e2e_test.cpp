// KORVAN5 end to end: the program started headless with a key script, against
// ctlsim on a pseudo-terminal or without an instrument, in a scratch start
// directory.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pc.h"

namespace {

// Deadlines here run on the monotonic clock, so setting the system time cannot stretch or cut
// them, and neither can the virtual clock that korvan5 itself runs on.
uint64_t real_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

// A file that cannot be opened gives an empty string rather than an error, so the tests read an
// empty result as "the script never got as far as writing this dump".
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

struct scratch {
    std::string path;
    scratch() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
        // pointer to a literal. If it fails, path stays empty and the destructor removes nothing.
        char tmpl[] = "/tmp/korvan5-e2e-XXXXXX";
        const char* d = mkdtemp(tmpl);
        path = d ? d : "";
    }
    ~scratch() {
        // The error_code overload keeps remove_all from throwing out of a destructor.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// ctlsim as a child: the slave's path from its first line, commands on stdin.
struct ctlsim_proc {
    pid_t pid = -1;
    int to_child = -1, from_child = -1;
    std::string pending, slave;

    // Returns true only when the first output line arrives within 5 s and begins with "/dev/". A
    // child whose exec failed exits with 127, its pipe closes, and line() hands back an empty
    // string, which fails that check.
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
        // The parent must drop the child's ends: while it held a write end of the output pipe,
        // read() would never report end of file after ctlsim has gone.
        close(in[0]);
        close(out[1]);
        to_child = in[1];
        from_child = out[0];
        // korvan5 is forked from this same process later. Close-on-exec keeps it from inheriting
        // these ends and so holding ctlsim's stdin open.
        fcntl(to_child, F_SETFD, FD_CLOEXEC);
        fcntl(from_child, F_SETFD, FD_CLOEXEC);
        slave = line(5000);
        return slave.rfind("/dev/", 0) == 0;
    }
    // Hands out one line per call and keeps the rest in pending, so two lines that arrive in one
    // read are not lost. An empty string stands for a timeout, for end of file and for an empty
    // line alike.
    std::string line(int timeout_ms) {
        uint64_t end = real_ms() + (uint64_t)timeout_ms;
        for (;;) {
            size_t nl = pending.find('\n');
            if (nl != std::string::npos) {
                std::string l = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                return l;
            }
            uint64_t now = real_ms();
            if (now >= end) return "";
            pollfd p{from_child, POLLIN, 0};
            // A timeout and an interrupted poll both go back to the top, where the deadline
            // decides whether to wait again.
            if (poll(&p, 1, (int)(end - now)) <= 0) continue;
            char buf[512];
            ssize_t k = read(from_child, buf, sizeof buf);
            if (k <= 0) return "";
            pending.append(buf, (size_t)k);
        }
    }
    // Strict question and answer: the next line from ctlsim is taken as the reply to this command,
    // so a command must yield exactly one line for the following ones to stay in step.
    std::string cmd(const std::string& c) {
        std::string l = c + "\n";
        if (write(to_child, l.data(), l.size()) != (ssize_t)l.size()) return "write failed";
        return line(5000);
    }
    // The bytes of one direction ("PC->CTL" or "CTL->PC") from the byte log.
    std::vector<int> bytes(const std::string& dir, const std::string& file) {
        std::vector<int> v;
        // ctlsim writes the file on request, so it must still be running here, though korvan5 may
        // have ended. A refused request gives an empty vector.
        if (cmd("log " + file) != "ok") return v;
        std::istringstream in(slurp(file));
        std::string l;
        while (std::getline(in, l)) {
            size_t at = l.find(dir);
            // Two characters separate the direction word from the two hex digits. In a line that
            // starts "PC->CTL: 53", the word has 7 characters, so the digits are taken from
            // position 9 and give 0x53.
            if (at != std::string::npos) v.push_back(std::stoi(l.substr(at + dir.size() + 2, 2), nullptr, 16));
        }
        return v;
    }
    ~ctlsim_proc() {
        // After a failed fork pid is -1, and kill(-1) would signal every process the user may
        // signal. The waitpid reaps the child so that no zombie is left between tests.
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (to_child >= 0) close(to_child);
        if (from_child >= 0) close(from_child);
    }
};

struct run_result {
    // Stays -1 when the program had to be killed at the time limit, so a comparison with 0 fails
    // then too.
    int code = -1;
    std::string err;
};

// Runs korvan5 in dir with the arguments, the key script and extra environment.
run_result run_korvan5(const std::string& dir, const std::vector<std::string>& args, const std::string& script,
                       const std::vector<std::string>& env = {}) {
    run_result r;
    // The temporary stream is closed at the end of this statement, so the script is fully on disk
    // before the child starts.
    std::ofstream(dir + "/keys.txt") << script;
    std::string err_path = dir + "/stderr.txt";
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) dup2(fd, 2);
        setenv("KORVAN_DISPLAY", "headless", 1);
        setenv("KORVAN_CLOCK", "virtual", 1);
        setenv("KORVAN_KEYS", "keys.txt", 1);
        // putenv keeps the pointer it is given, hence the strdup. These entries come after the
        // three defaults above, so a caller can override them.
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> argv{(char*)KORVAN_BIN_DIR "/korvan5"};
        for (const std::string& a : args) argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // This limit counts real time; waits in the key script pass on the virtual clock.
    uint64_t end = real_ms() + 30000;
    for (;;) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) {
            // An ending by signal becomes 128 plus its number, as in a shell: SIGSEGV (11) gives
            // 139. Codes 126 and 127 mean that the chdir or the exec in the child failed.
            r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        if (real_ms() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            ADD_FAILURE() << "korvan5 did not end within 30 s";
            break;
        }
        usleep(5000);
    }
    r.err = slurp(err_path);
    return r;
}

// UTF-8 of a literal written here (the literals themselves are CP866).
std::string u8s(const char* cp866) { return cp866_to_utf8(cp866); }

// The four bytes of one link test. The program sends them, and a sound controller returns them in
// the same order, so one constant serves for both directions.
const std::vector<int> echo = {0x53, 0x11, 0x22, 0x33};

// The first n bytes of a log: the link test comes before the main screen's
// ADC reads.
std::vector<int> head(const std::vector<int>& v, size_t n) { return {v.begin(), v.begin() + (long)std::min(n, v.size())}; }

std::vector<int> repeat(const std::vector<int>& v, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; i++) out.insert(out.end(), v.begin(), v.end());
    return out;
}

}  // namespace

TEST(Korvan5E2E, StartsThroughTheLinkTestAndEndsWithEsc) {
    scratch dir;
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    // Enter ends the title screen; the dump is taken when the program next
    // waits for a key, after the link test; Esc ends the work.
    run_result r = run_korvan5(dir.path, {"1"}, "key Enter\nwait 3000\ndump after.txt\nkey Esc\nkey Down\nkey Enter\n",
                               {"KORVAN_COM1=" + sim.slave});
    EXPECT_EQ(r.code, 0) << r.err;
    std::string after = slurp(dir / "after.txt");
    ASSERT_FALSE(after.empty()) << "the program reached the key wait after the link test";
    // The box about the missing link contains this word, so its absence shows that no such box is
    // standing on the screen.
    EXPECT_EQ(after.find(u8s("Связь")), std::string::npos) << after;
    EXPECT_EQ(head(sim.bytes("PC->CTL", dir / "log.txt"), 4), echo);
    EXPECT_EQ(head(sim.bytes("CTL->PC", dir / "log.txt"), 4), echo);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "DTK")) << "the data directory";
}

TEST(Korvan5E2E, SilentControllerAndTheAbort) {
    scratch dir;
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    // The fault is set before the program starts, so that its very first link test already meets
    // it.
    ASSERT_EQ(sim.cmd("fault silence on"), "ok");
    run_result r = run_korvan5(dir.path, {"1"}, "key Enter\nkey Down\ndump box.txt\nkey Enter\n",
                               {"KORVAN_COM1=" + sim.slave});
    EXPECT_NE(r.code, 0) << "an abort is a failure";
    std::string box = slurp(dir / "box.txt");
    EXPECT_NE(box.find(u8s("Связь с контроллером отсутствует !")), std::string::npos) << box;
    EXPECT_NE(box.find(u8s("Повторить попытку")), std::string::npos) << box;
    EXPECT_NE(box.find(u8s("Прервать работу  ")), std::string::npos) << box;
    // The whole log is compared here, not its head: a second attempt or any ADC read after the
    // four bytes would fail the test.
    EXPECT_EQ(sim.bytes("PC->CTL", dir / "log.txt"), echo) << "one test, then the abort";
    EXPECT_FALSE(std::filesystem::exists(dir / "after.txt"));
}

TEST(Korvan5E2E, WrongEchoOrderThenRetryPasses) {
    scratch dir;
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    ASSERT_EQ(sim.cmd("fault echo-order 1"), "ok");
    // Enter on the box takes its first button, "Повторить попытку". The wait
    // holds the dump back until the box waits for its key.
    run_result r = run_korvan5(dir.path, {"1"},
                               "key Enter\nwait 1500\ndump box.txt\nkey Enter\nwait 3000\ndump after.txt\nkey Esc\nkey Down\nkey Enter\n",
                               {"KORVAN_COM1=" + sim.slave});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(slurp(dir / "box.txt").find(u8s("Связь с контроллером отсутствует !")), std::string::npos);
    EXPECT_EQ(slurp(dir / "after.txt").find(u8s("Связь")), std::string::npos);
    // Eight bytes sent are two complete tests: the retry begins again from the first byte instead
    // of resuming.
    EXPECT_EQ(head(sim.bytes("PC->CTL", dir / "log.txt"), 8), repeat(echo, 2));
    // The fault spoils one echo only: the first reply has 0x11 and 0x53 exchanged, the second is
    // in order and lets the program go on.
    EXPECT_EQ(head(sim.bytes("CTL->PC", dir / "log.txt"), 8), (std::vector<int>{0x11, 0x53, 0x22, 0x33, 0x53, 0x11, 0x22, 0x33}));
}

TEST(Korvan5E2E, PortByCommandLine) {
    struct row {
        std::vector<std::string> args;
        bool com2;
    };
    // Only a first argument of "2" selects the second port. No argument, an unknown "7", or "1"
    // with a further argument all lead to the first.
    const row rows[] = {{{"2"}, true}, {{"1", "3"}, false}, {{}, false}, {{"7"}, false}};
    for (const row& r : rows) {
        scratch dir;
        ctlsim_proc sim;
        ASSERT_TRUE(sim.start());
        // The port that should not be chosen is an ordinary file, so a wrong choice leaves
        // ctlsim's log without the echo.
        std::string other = dir / "not-a-port";
        std::ofstream(other) << "x";
        std::vector<std::string> env = {"KORVAN_COM1=" + (r.com2 ? other : sim.slave),
                                        "KORVAN_COM2=" + (r.com2 ? sim.slave : other)};
        run_result res = run_korvan5(dir.path, r.args, "key Enter\nwait 3000\ndump after.txt\nkey Esc\nkey Down\nkey Enter\n", env);
        std::string what = r.args.empty() ? "(none)" : r.args[0];
        EXPECT_EQ(res.code, 0) << what << "\n" << res.err;
        EXPECT_EQ(head(sim.bytes("PC->CTL", dir / "log.txt"), 4), echo) << what;
    }
}

TEST(Korvan5E2E, WithoutAnInstrumentNothingIsOpened) {
    scratch dir;
    std::string port = dir / "com1";
    std::ofstream(port) << "untouched";
    int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    // The watch is added after the file has been written, so the test's own writing raises no
    // event.
    ASSERT_GE(inotify_add_watch(in, port.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB), 0);
    run_result r = run_korvan5(dir.path, {"3"}, "wait 500\npng title.png\nkey Enter\ndump after.txt\nkey Esc\nkey Down\nkey Enter\n",
                               {"KORVAN_COM1=" + port, "KORVAN_COM2=" + port});
    EXPECT_EQ(r.code, 0) << r.err;
    char buf[4096];
    ssize_t n = read(in, buf, sizeof buf);
    // With IN_NONBLOCK an empty queue makes read return -1 at once. This check has to come before
    // the slurp of the port below, which opens the file and would raise an event itself.
    EXPECT_LE(n, 0) << "the port's file was opened or touched";
    close(in);
    EXPECT_EQ(slurp(port), "untouched");
    EXPECT_FALSE(slurp(dir / "after.txt").empty());
    EXPECT_EQ(slurp(dir / "after.txt").find(u8s("Инициализация")), std::string::npos);
    // The title screen as a picture (looked at by hand; here only that it was made).
    EXPECT_GT(std::filesystem::file_size(dir / "title.png"), 1000u);
}

TEST(Korvan5E2E, ServicePasswordFromTheTerminalGoesIntoTheDataDirectory) {
    scratch dir;
    std::filesystem::create_directory(dir / "data");
    // The first word of path.cfg names the data directory; the words after it must not disturb
    // that, as the password file is looked for in data/.
    std::ofstream(dir / "path.cfg") << dir.path << "/data  other words\n";
    int master = -1;
    // The child gets a real terminal, since a pipe could show neither the prompts as typed at nor
    // whether echo is off.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        unsetenv("KORVAN_DISPLAY");  // no screen starts at all
        execl(KORVAN_BIN_DIR "/korvan5", "korvan5", "--set-service-password", (char*)nullptr);
        _exit(127);
    }
    std::string seen;
    // Searches everything seen so far, not just new output, so each wait needs a text that has not
    // appeared before.
    auto read_until = [&](const std::string& what) {
        uint64_t end = real_ms() + 5000;
        while (seen.find(what) == std::string::npos && real_ms() < end) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char buf[256];
            ssize_t k = read(master, buf, sizeof buf);
            if (k <= 0) break;
            seen.append(buf, (size_t)k);
        }
        return seen.find(what) != std::string::npos;
    };
    const std::string typed = "tube-2931\n";
    ASSERT_TRUE(read_until(":")) << seen;
    ASSERT_EQ(write(master, typed.data(), typed.size()), (ssize_t)typed.size());
    ASSERT_TRUE(read_until(u8s("Повторите"))) << seen;
    ASSERT_EQ(write(master, typed.data(), typed.size()), (ssize_t)typed.size());
    // The result is not checked; this mainly drains the output. The exit status below decides.
    read_until(u8s("установлен"));
    int st = 0;
    waitpid(pid, &st, 0);
    // Closed only after the child has ended, because closing the master earlier would hang up its
    // terminal.
    close(master);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << seen;
    std::string stored = slurp(dir / "data/service.pwd");
    EXPECT_EQ(stored.rfind("$y$", 0), 0u) << "a yescrypt verifier";
    EXPECT_EQ(stored.find("tube-2931"), std::string::npos);
    // seen holds all that came back from the terminal, so an echoed password would be found in it.
    EXPECT_EQ(seen.find("tube-2931"), std::string::npos) << "typed without echo";
    EXPECT_FALSE(std::filesystem::exists(dir / "DTK"));
}
