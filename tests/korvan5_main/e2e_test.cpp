// KORVAN5 end to end with the work table: the program started headless with a
// key script, without an instrument or against ctlsim on a pseudo-terminal.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pc.h"

namespace {

// Starts the built korvan5 program as a child process with a key script and judges it by its exit
// code, its screen dumps and the files it leaves. run_korvan5() writes the script, sets the
// environment and waits for the end; slurp() and cells() then pick the expected text out of the
// dumps. For runs with an instrument, ctlsim_proc starts ctlsim first and passes on the path of
// its terminal. Each run gets a scratch directory that is deleted at the end of its scope. The
// time limits here use the monotonic real clock, because the program itself runs on a virtual one.
uint64_t real_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000u + (uint64_t)ts.tv_nsec / 1000000u;
}

// A file that cannot be opened gives an empty string, so a missing dump shows up as a failed
// comparison.
std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Owns the directory and removes it with its contents. Do not copy one: the first copy destroyed
// would delete the directory under the other.
struct scratch {
    std::string path;
    scratch() {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char tmpl[] = "/tmp/korvan5-main-e2e-XXXXXX";
        const char* d = mkdtemp(tmpl);
        path = d ? d : "";
    }
    ~scratch() {
        // The error_code form does not throw on a failed removal, which would end the process from
        // inside a destructor.
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string operator/(const std::string& name) const { return path + "/" + name; }
};

// ctlsim as a child: the slave's path from its first line, commands on stdin.
struct ctlsim_proc {
    // -1 marks what was not started or opened; the destructor skips it.
    pid_t pid = -1;
    int to_child = -1, from_child = -1;
    // pending holds bytes read beyond the last line returned, which line() uses before it reads
    // again.
    std::string pending, slave;

    bool start() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        pid = fork();
        if (pid == 0) {
            // The pipe ends become stdin and stdout, then the originals are closed. If the child
            // kept in[1] it would hold its own input open and never see its end.
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            execl(KORVAN_BIN_DIR "/ctlsim", "ctlsim", (char*)nullptr);
            // Reached only if execl fails. _exit leaves without running the exit handlers copied
            // from the test process.
            _exit(127);
        }
        // The parent must drop the child's ends, or a read would not report end of file after
        // ctlsim has died.
        close(in[0]);
        close(out[1]);
        to_child = in[1];
        from_child = out[0];
        slave = line(5000);
        // Tests for a prefix. A failed exec or a timeout gives an empty line, which fails here as
        // well.
        return slave.rfind("/dev/", 0) == 0;
    }
    // Returns one line without its newline, or an empty string on a timeout, a read error or end
    // of file.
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
            // Waits only for the time still left. A timeout or an interrupted poll goes back to
            // the top, where the clock decides whether to give up.
            if (poll(&p, 1, (int)(end - now)) <= 0) continue;
            char buf[512];
            ssize_t k = read(from_child, buf, sizeof buf);
            if (k <= 0) return "";
            pending.append(buf, (size_t)k);
        }
    }
    // Each command is answered by one line, which is read at once so that replies stay in step
    // with commands.
    std::string cmd(const std::string& c) {
        std::string l = c + "\n";
        if (write(to_child, l.data(), l.size()) != (ssize_t)l.size()) return "write failed";
        return line(5000);
    }
    ~ctlsim_proc() {
        if (pid > 0) {
            // The signal is followed by waitpid so that no zombie process is left behind.
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        if (to_child >= 0) close(to_child);
        if (from_child >= 0) close(from_child);
    }
};

struct run_result {
    // Stays -1 when the run is killed at the time limit.
    int code = -1;
    std::string err;
};

run_result run_korvan5(const std::string& dir, const std::vector<std::string>& args, const std::string& script,
                       const std::vector<std::string>& env = {}) {
    run_result r;
    // The temporary stream is closed at the end of the statement, so the script is complete on
    // disk before the fork.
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
        // putenv keeps the pointer it is given, hence the copy. These come after the fixed
        // settings, so a caller can override them.
        for (const std::string& e : env) putenv(strdup(e.c_str()));
        std::vector<char*> argv{(char*)KORVAN_BIN_DIR "/korvan5"};
        for (const std::string& a : args) argv.push_back(strdup(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    uint64_t end = real_ms() + 30000;
    for (;;) {
        int st = 0;
        // Polls without blocking, since a blocking wait could not enforce the 30-second limit.
        if (waitpid(pid, &st, WNOHANG) == pid) {
            // A death by signal is mapped above 128, as shells do: signal 11 gives 139.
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

std::string u8s(const char* cp866) { return cp866_to_utf8(cp866); }

// Cells c1..c2 (1-based) of a row of a UTF-8 dump.
std::string cells(const std::string& dump, int row, int c1, int c2) {
    std::istringstream in(dump);
    std::string line;
    for (int r = 1; r <= row; r++)
        if (!std::getline(in, line)) return "";
    std::string out;
    int col = 1;
    for (size_t i = 0; i < line.size(); col++) {
        unsigned char c = (unsigned char)line[i];
        // The lead byte tells the length, so columns count characters and not bytes: a Cyrillic
        // letter takes 2 bytes and a box-drawing character 3, but each is one cell.
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (col >= c1 && col <= c2) out += line.substr(i, n);
        i += n;
    }
    return out;
}

// Keyed by file name, so comparing two of these maps also finds files added or removed.
std::map<std::string, std::string> files_of(const std::string& dir) {
    std::map<std::string, std::string> m;
    for (auto& e : std::filesystem::directory_iterator(dir)) m[e.path().filename().string()] = slurp(e.path());
    return m;
}

// Leaves the program from the main screen; it is put at the end of each script.
const char end_keys[] = "key Esc\nkey Down\nkey Enter\n";

}  // namespace

TEST(Korvan5MainE2E, FirstStartWithoutAnInstrumentThenASecondStartChangesNoTable) {
    scratch dir;
    run_result r = run_korvan5(dir.path, {"3"}, std::string("key Enter\nwait 3000\ndump main.txt\n") + end_keys);
    ASSERT_EQ(r.code, 0) << r.err;
    std::string d = slurp(dir / "main.txt");
    EXPECT_EQ(cells(d, 1, 27, 43), u8s(" РАБОЧАЯ ТАБЛИЦА ")) << d;
    EXPECT_EQ(cells(d, 3, 5, 7), u8s("Ном")) << d;
    EXPECT_EQ(cells(d, 18, 2, 3), "13") << d;
    EXPECT_EQ(cells(d, 20, 1, 20), u8s("F1-помощь           ")) << d;
    EXPECT_EQ(cells(d, 25, 22, 45), u8s("Alt-дополнит. функции   ")) << d;
    EXPECT_EQ(cells(d, 1, 66, 78), u8s("АБСОРБЦИОННЫЙ")) << d;
    EXPECT_EQ(cells(d, 3, 73, 79), u8s("РУЧНОЙ ")) << d;
    EXPECT_EQ(cells(d, 19, 60, 64), " 84.9") << d;
    EXPECT_EQ(cells(d, 17, 74, 79), " 0.001") << d;

    std::string data = dir / "DTK";
    std::vector<std::string> tables = {"grafic.dtk", "tabl.dtk", "graf.dtk", "korr.dtk", "baza.dtk",
                                       "metodika.dtk", "atom_tbl.dtk", "navecka.dtk", "shifr.dtk", "vozd.dtk",
                                       "atomizat.dtk", "uslov.dtk", "param.dtk", "protoc.dtk"};
    for (const std::string& t : tables) EXPECT_TRUE(std::filesystem::exists(data + "/" + t)) << t;
    EXPECT_EQ(std::filesystem::file_size(data + "/tabl.dtk"), 123u);
    EXPECT_EQ(slurp(data + "/readme.!!!").substr(0, 12), std::string("  В этой дир"));
    std::string cfg = slurp(data + "/system.cfg");
    EXPECT_EQ(cfg.substr(0, 4), "70 0") << cfg;
    // The two values between "70 0" and this text are not checked. If the text is not found,
    // substr throws and the test fails.
    EXPECT_EQ(cfg.substr(cfg.find("1.000000 0 20")), "1.000000 0 20 0 0 1 1 0 65 0 1 0 0 0 1 1.000000") << cfg;
    // The element's records are written back at the end: one each, keyed 70.
    EXPECT_EQ(std::filesystem::file_size(data + "/param.dtk"), 15u + 9u * 16u + 104u);
    // The sums are 263 bytes for param.dtk and 196 for uslov.dtk. A second record would make
    // either file longer.
    EXPECT_EQ(std::filesystem::file_size(data + "/uslov.dtk"), 15u + 9u * 11u + 82u);

    // Taken after the first run has written its records, so the second start is compared with a
    // finished set of files.
    auto before = files_of(data);
    r = run_korvan5(dir.path, {"3"}, std::string("key Enter\nwait 1000\n") + end_keys);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(files_of(data), before) << "a second start changes no byte";
}

TEST(Korvan5MainE2E, LiveSignalFollowsTheSimulatorAndShiftF3SetsTheZero) {
    struct row {
        int working, comparison;
        const char* level_w;
        const char* level_r;
        const char* zero;
    };
    // Codes 3000 and 2000 against 3000: 73.3 % and 48.8 %; the zero level is
    // log10(3000 / working).
    const row rows[] = {{3000, 3000, " 73.3", " 73.3", " 0.000"}, {2000, 3000, " 48.8", " 73.3", " 0.176"}};
    // A new directory and simulator for each row, so that a zero set in one run cannot reach the
    // next.
    for (const row& r : rows) {
        scratch dir;
        ctlsim_proc sim;
        ASSERT_TRUE(sim.start());
        // The codes are set before the program starts. With 4095 as full scale, 3000 is 73.3 % and
        // 2000 is 48.8 %, and log10(3000 / 2000) is 0.176.
        ASSERT_EQ(sim.cmd("adc 0 " + std::to_string(r.working)), "ok");
        ASSERT_EQ(sim.cmd("adc 1 " + std::to_string(r.comparison)), "ok");
        // A 12-bit board: spectrophotometer model 0 in the settings.
        std::filesystem::create_directory(dir / "DTK");
        // The eleventh value is the model, 0 here where a first start writes 1. The file must
        // exist before the program runs.
        std::ofstream(dir / "DTK/system.cfg") << "70 0 0 1 1.000000 0 20 0 0 1 0 0 65 0 1 0 0 0 1 1.000000";
        run_result res = run_korvan5(dir.path, {"1"},
                                     // The program clock follows the real time
                                     // spent waiting on the line, so a loaded
                                     // machine gets its readings in as well.
                                     // Three dumps a second apart each time: on a
                                     // loaded machine one step of the monitor may
                                     // still be drawing when a dump is taken.
                                     std::string("key Enter\nwait 4000\ndump live1.txt\nwait 1000\n"
                                                 "dump live2.txt\nwait 1000\ndump live3.txt\n"
                                                 "key Shift-F3\nwait 2000\ndump zero1.txt\nwait 1000\n"
                                                 "dump zero2.txt\nwait 1000\ndump zero3.txt\n") + end_keys,
                                     {"KORVAN_COM1=" + sim.slave});
        ASSERT_EQ(res.code, 0) << res.err;
        // The dump of the three that shows what is asked, else the last one.
        auto shown = [&](const char* stem, auto ok) {
            std::string s;
            for (int i = 1; i <= 3; i++) {
                s = slurp(dir / (stem + std::to_string(i) + ".txt"));
                if (ok(s)) break;
            }
            return s;
        };
        std::string live = shown("live", [&](const std::string& s) {
            return cells(s, 19, 60, 64) == r.level_w && cells(s, 19, 67, 71) == r.level_r;
        });
        EXPECT_EQ(cells(live, 19, 60, 64), r.level_w) << live;
        EXPECT_EQ(cells(live, 19, 67, 71), r.level_r) << live;
        // Both cells must match in the same dump, so one taken halfway through a redraw is passed
        // over.
        std::string zero = shown("zero", [&](const std::string& s) {
            return cells(s, 16, 74, 79) == r.zero && cells(s, 17, 74, 79) == " 0.000";
        });
        EXPECT_EQ(cells(zero, 16, 74, 79), r.zero) << zero;
        EXPECT_EQ(cells(zero, 17, 74, 79), " 0.000") << "the density less the new zero\n" << zero;
    }
}
