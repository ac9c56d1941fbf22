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

#include "e2e.h"
#include "pc.h"

namespace {

using korvan_test::ctlsim_proc;
using korvan_test::real_ms;
using korvan_test::run_result;
using korvan_test::scratch;
using korvan_test::slurp;

// Runs korvan5 in dir with the arguments, the key script and extra environment.
run_result run_korvan5(const std::string& dir, const std::vector<std::string>& args, const std::string& script,
                       const std::vector<std::string>& env = {}) {
    return korvan_test::run_in("korvan5", dir, args, script, env);
}

// UTF-8 of a literal written here (the literals themselves are CP866).
std::string u8s(const char* cp866) { return cp866_to_utf8(cp866); }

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
    scratch dir("korvan5-e2e");
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    // Enter ends the title screen; the dump is taken when the program next
    // waits for a key, after the link test; Esc ends the work.
    run_result r = run_korvan5(dir.path, {"1"}, "key Enter\nwait 3000\ndump after.txt\nkey Esc\nkey Down\nkey Enter\n",
                               {"KORVAN_COM1=" + sim.slave});
    EXPECT_EQ(r.code, 0) << r.err;
    std::string after = slurp(dir / "after.txt");
    ASSERT_FALSE(after.empty()) << "the program reached the key wait after the link test";
    EXPECT_EQ(after.find(u8s("Связь")), std::string::npos) << after;
    EXPECT_EQ(head(sim.bytes("PC->CTL", dir / "log.txt"), 4), echo);
    EXPECT_EQ(head(sim.bytes("CTL->PC", dir / "log.txt"), 4), echo);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "DTK")) << "the data directory";
}

TEST(Korvan5E2E, SilentControllerAndTheAbort) {
    scratch dir("korvan5-e2e");
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    ASSERT_EQ(sim.cmd("fault silence on"), "ok");
    run_result r = run_korvan5(dir.path, {"1"}, "key Enter\nkey Down\ndump box.txt\nkey Enter\n",
                               {"KORVAN_COM1=" + sim.slave});
    EXPECT_NE(r.code, 0) << "an abort is a failure";
    std::string box = slurp(dir / "box.txt");
    EXPECT_NE(box.find(u8s("Связь с контроллером отсутствует !")), std::string::npos) << box;
    EXPECT_NE(box.find(u8s("Повторить попытку")), std::string::npos) << box;
    EXPECT_NE(box.find(u8s("Прервать работу  ")), std::string::npos) << box;
    EXPECT_EQ(sim.bytes("PC->CTL", dir / "log.txt"), echo) << "one test, then the abort";
    EXPECT_FALSE(std::filesystem::exists(dir / "after.txt"));
}

TEST(Korvan5E2E, WrongEchoOrderThenRetryPasses) {
    scratch dir("korvan5-e2e");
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
    EXPECT_EQ(head(sim.bytes("PC->CTL", dir / "log.txt"), 8), repeat(echo, 2));
    EXPECT_EQ(head(sim.bytes("CTL->PC", dir / "log.txt"), 8), (std::vector<int>{0x11, 0x53, 0x22, 0x33, 0x53, 0x11, 0x22, 0x33}));
}

// Bytes left waiting on the line before the start are all taken away before
// the link test, which then passes at once (five stale bytes gave four boxes).
TEST(Korvan5E2E, StaleBytesOnTheLineDoNotFailTheLinkTest) {
    scratch dir("korvan5-e2e");
    ctlsim_proc sim;
    ASSERT_TRUE(sim.start());
    for (int b : {0x11, 0x22, 0x33, 0x44, 0x55}) ASSERT_EQ(sim.cmd("stray " + std::to_string(b)), "ok");
    run_result r = run_korvan5(dir.path, {"1"}, "key Enter\nwait 3000\ndump after.txt\nkey Esc\nkey Down\nkey Enter\n",
                               {"KORVAN_COM1=" + sim.slave});
    EXPECT_EQ(r.code, 0) << r.err;
    std::string after = slurp(dir / "after.txt");
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.find(u8s("Связь")), std::string::npos) << after;
    EXPECT_EQ(head(sim.bytes("PC->CTL", dir / "log.txt"), 8),
              (std::vector<int>{0x53, 0x11, 0x22, 0x33, 0x5D, 0, 0x5D, 1}))
        << "one link test, then the monitor's reads";
}

// A fatal message of the start-up is shown in its box and also goes to stderr,
// with the system's reason, for a window started from a desktop leaves no screen
// to read afterwards.
TEST(Korvan5E2E, AFatalStartMessageAlsoGoesToStderr) {
    scratch dir("korvan5-e2e");
    std::ofstream(dir / "blocker") << "a file";
    std::ofstream(dir / "path.cfg") << "blocker/DTK\n";
    run_result r = run_korvan5(dir.path, {"3"}, "wait 2000\ndump box.txt\nkey Enter\n");   // the dump once the box waits
    EXPECT_NE(r.code, 0);
    EXPECT_NE(slurp(dir / "box.txt").find(u8s("Не могу выйти в дирректорию с базами данных!")), std::string::npos);
    EXPECT_NE(r.err.find(u8s("Не могу выйти в дирректорию с базами данных!") + " (blocker/DTK: "), std::string::npos)
        << r.err;
}

TEST(Korvan5E2E, PortByCommandLine) {
    struct row {
        std::vector<std::string> args;
        bool com2;
    };
    const row rows[] = {{{"2"}, true}, {{"1", "3"}, false}, {{}, false}, {{"7"}, false}};
    for (const row& r : rows) {
        scratch dir("korvan5-e2e");
        ctlsim_proc sim;
        ASSERT_TRUE(sim.start());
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
    scratch dir("korvan5-e2e");
    std::string port = dir / "com1";
    std::ofstream(port) << "untouched";
    int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(in, 0);
    ASSERT_GE(inotify_add_watch(in, port.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB), 0);
    run_result r = run_korvan5(dir.path, {"3"}, "wait 500\nkey Enter\ndump after.txt\nkey Esc\nkey Down\nkey Enter\n",
                               {"KORVAN_COM1=" + port, "KORVAN_COM2=" + port});
    EXPECT_EQ(r.code, 0) << r.err;
    char buf[4096];
    ssize_t n = read(in, buf, sizeof buf);
    EXPECT_LE(n, 0) << "the port's file was opened or touched";
    close(in);
    EXPECT_EQ(slurp(port), "untouched");
    EXPECT_FALSE(slurp(dir / "after.txt").empty());
    EXPECT_EQ(slurp(dir / "after.txt").find(u8s("Инициализация")), std::string::npos);
}

TEST(Korvan5E2E, ServicePasswordFromTheTerminalGoesIntoTheDataDirectory) {
    scratch dir("korvan5-e2e");
    std::filesystem::create_directory(dir / "data");
    std::ofstream(dir / "path.cfg") << dir.path << "/data  other words\n";
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        unsetenv("KORVAN_DISPLAY");  // no screen starts at all
        execl(KORVAN_BIN_DIR "/korvan5", "korvan5", "--set-service-password", (char*)nullptr);
        _exit(127);
    }
    std::string seen;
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
    read_until(u8s("установлен"));
    int st = 0;
    waitpid(pid, &st, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << seen;
    std::string stored = slurp(dir / "data/service.pwd");
    EXPECT_EQ(stored.rfind("$y$", 0), 0u) << "a yescrypt verifier";
    EXPECT_EQ(stored.find("tube-2931"), std::string::npos);
    EXPECT_EQ(seen.find("tube-2931"), std::string::npos) << "typed without echo";
    EXPECT_FALSE(std::filesystem::exists(dir / "DTK"));
}
