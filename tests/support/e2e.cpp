/*
 * Starts programs as child processes and collects what they print and how they end, with helpers
 * for temporary directories, small tmpfs mounts, screen dumps and byte logs. ctlsim_proc keeps one
 * ctlsim child alive and talks to it over two pipes, a command line out and a reply line back:
 * start() comes first, then cmd() or bytes(), then finish(), and the destructor ends a child that
 * is still there. run_program() instead runs one program to its end, emptying its output pipes as
 * it goes. Deadlines on both paths count real time, even where the child runs on the virtual
 * clock.
 */
#include "e2e.h"

#include <sys/mount.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pc.h"

extern char** environ;

namespace korvan_test {

// Monotonic, so a change of the wall clock can't stretch or cut a deadline.
uint64_t real_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

uint64_t real_ms() { return real_us() / 1000u; }

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Converts each row to CP866, one byte per cell, so a column number is also a string index. A
// wrong row count only records a test failure; the rows are then padded or cut to 25 by 80, so
// callers can index that whole range.
std::vector<std::string> read_dump(const std::string& path) {
    std::ifstream f(path);
    std::vector<std::string> rows;
    for (std::string l; std::getline(f, l);) rows.push_back(utf8_to_cp866(l));
    EXPECT_EQ(rows.size(), 25u) << path;
    rows.resize(25);
    for (auto& r : rows) r.resize(80, ' ');
    return rows;
}

// Rows and columns count from 1, both column ends are included, and the result stays UTF-8. A row
// past the end gives an empty string.
std::string dump_cells(const std::string& dump, int row, int c1, int c2) {
    std::istringstream in(dump);
    std::string line;
    for (int r = 1; r <= row; r++)
        if (!std::getline(in, line)) return "";
    std::string out;
    int col = 1;
    for (size_t i = 0; i < line.size(); col++) {
        unsigned char c = (unsigned char)line[i];
        // The lead byte tells the length of the character, and each character counts as one
        // column. In "aЖb" the Ж starts with 0xD0, so two bytes are taken as column 2 and b is
        // column 3.
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (col >= c1 && col <= c2) out += line.substr(i, n);
        i += n;
    }
    return out;
}

scratch::scratch(const char* prefix) {
    std::string tmpl = std::string("/tmp/") + prefix + "-XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs a writable, zero-terminated copy. On
    // failure path stays empty, which the destructor checks before removing anything.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back(0);
    const char* d = mkdtemp(buf.data());
    path = d ? d : "";
}

scratch::~scratch() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
}

// Mounting needs privileges the test run may not have; ok tells whether the size limit is in
// force.
small_disk::small_disk(unsigned kib) {
    std::string opts = "size=" + std::to_string(kib) + "k";
    ok = !mount_point.path.empty() && mount("tmpfs", mount_point.path.c_str(), "tmpfs", 0, opts.c_str()) == 0;
}

small_disk::~small_disk() {
    // A lazy detach takes the mount off the path even while a file on it is still open.
    if (ok) umount2(mount_point.path.c_str(), MNT_DETACH);
}

// Ends only when a write fails, so call it only with ok set: the tmpfs size is what stops the
// loop.
void small_disk::fill() const {
    std::ofstream f(mount_point / "filler", std::ios::binary);
    std::string block(4096, 0);
    while (f.write(block.data(), (std::streamsize)block.size())) {
    }
}

void scratch::write(const std::string& name, const std::string& text) const {
    std::ofstream(*this / name, std::ios::binary) << text;
}

std::vector<int> log_bytes(const std::string& log_text, const std::string& direction) {
    std::vector<int> v;
    std::istringstream in(log_text);
    for (std::string l; std::getline(in, l);) {
        size_t at = l.find(direction);
        // Skips the direction text and two more characters, then reads hex digits. With direction
        // "AB", the line "AB: 5D" is read from index 4 and gives 0x5D. Lines with nothing there
        // are left out.
        if (at == std::string::npos || at + direction.size() + 2 >= l.size()) continue;
        v.push_back((int)std::strtoul(l.c_str() + at + direction.size() + 2, nullptr, 16));
    }
    return v;
}

// ---- ctlsim ----

static std::string bin_path(const std::string& program) {
    // posix_spawn does not search PATH, so a bare name is looked up in KORVAN_BIN_DIR.
    return program.find('/') != std::string::npos ? program : std::string(KORVAN_BIN_DIR) + "/" + program;
}

// Gives the exit code, or 128 plus the signal number (SIGTERM, 15, gives 143). -1 means waitpid
// failed; -2 means the time ran out and the child is still to be reaped.
static int wait_for(pid_t pid, int timeout_ms) {
    uint64_t end = real_ms() + (uint64_t)timeout_ms;
    for (;;) {
        int st = 0;
        pid_t w = waitpid(pid, &st, WNOHANG);
        if (w == pid) return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        if (w < 0) return -1;
        if (real_ms() >= end) return -2;
        usleep(5000);
    }
}

bool ctlsim_proc::start() {
    int in[2], out[2];
    // Close-on-exec keeps the child from inheriting the parent's ends; dup2 clears the flag on its
    // copies 0 and 1. If the child held the write end of its own stdin, it would never see the end
    // of input that finish() relies on.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string exe = bin_path("ctlsim");
    char* argv[] = {exe.data(), nullptr};
    int r = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&fa);
    close(in[0]);
    close(out[1]);
    to_child = in[1];
    from_child = out[0];
    if (r != 0) {
        pid = -1;
        return false;
    }
    // The first line the child prints must be a device path. If it isn't, pid stays set, so the
    // destructor still ends the child.
    slave = line(5000);
    return slave.rfind("/dev/", 0) == 0;
}

// One read may bring several lines or part of one; the rest waits in pending for the next call. An
// empty result means time-out, end of output or an empty line.
std::string ctlsim_proc::line(int timeout_ms) {
    uint64_t end = real_ms() + (uint64_t)timeout_ms;
    for (;;) {
        size_t nl = pending.find('\n');
        if (nl != std::string::npos) {
            std::string l = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            return l;
        }
        uint64_t now = real_ms();
        if (now >= end || from_child < 0) return "";
        pollfd p{from_child, POLLIN, 0};
        if (poll(&p, 1, (int)(end - now) + 1) <= 0) continue;
        char buf[512];
        ssize_t k = read(from_child, buf, sizeof buf);
        if (k <= 0) return "";
        pending.append(buf, (size_t)k);
    }
}

// Each command must be answered by exactly one line, or later replies would be matched to the
// wrong commands.
std::string ctlsim_proc::cmd(const std::string& c) {
    std::string l = c + "\n";
    if (to_child < 0 || write(to_child, l.data(), l.size()) != (ssize_t)l.size()) return "write failed";
    return line(5000);
}

int ctlsim_proc::finish(bool by_signal) {
    if (pid <= 0) return -1;
    if (by_signal) {
        kill(pid, SIGTERM);
    } else if (to_child >= 0) {
        // Closing the pipe gives the child end of input, the other way to ask it to stop.
        close(to_child);
        to_child = -1;
    }
    int code = wait_for(pid, 5000);
    // On a time-out pid is kept, so the destructor can still kill the child; otherwise it is
    // cleared, since the system may reuse the number.
    if (code == -2) return -1;
    pid = -1;
    return code;
}

std::vector<int> ctlsim_proc::bytes(const std::string& direction, const std::string& file) {
    // Waiting for "ok" comes before reading the file the child was told to write.
    if (cmd("log " + file) != "ok") return {};
    return log_bytes(slurp(file), direction);
}

ctlsim_proc::~ctlsim_proc() {
    if (pid > 0) {
        kill(pid, SIGTERM);
        if (wait_for(pid, 2000) == -2) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    if (to_child >= 0) close(to_child);
    if (from_child >= 0) close(from_child);
}

// ---- programs ----

static void set_env(std::vector<std::string>& env, const std::string& entry) {
    size_t eq = entry.find('=');
    // The name keeps its "=", so an entry for KORVAN_KEYS= can't replace a longer name that begins
    // the same way.
    std::string name = entry.substr(0, eq == std::string::npos ? entry.size() : eq + 1);
    for (std::string& e : env)
        if (e.compare(0, name.size(), name) == 0) {
            e = entry;
            return;
        }
    env.push_back(entry);
}

run_result run_in(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                  const std::string& keys, const std::vector<std::string>& env) {
    run_options o;
    o.program = program;
    o.dir = dir;
    o.args = args;
    o.keys = keys;
    o.env = env;
    return run_program(o);
}

std::string key_lines(const std::vector<std::string>& lines, const std::string& dir) {
    std::string s;
    for (std::string l : lines) {
        // Only the first @ in a line is replaced: "@/a.txt" with dir "/tmp/x" becomes
        // "/tmp/x/a.txt". An empty dir leaves lines as they are.
        size_t at = dir.empty() ? std::string::npos : l.find('@');
        if (at != std::string::npos) l.replace(at, 1, dir);
        s += l + "\n";
    }
    return s;
}

// Appends what is there to read on fd; false at its end.
static bool drain(int fd, std::string& to) {
    char buf[4096];
    for (;;) {
        ssize_t k = read(fd, buf, sizeof buf);
        if (k > 0) {
            to.append(buf, (size_t)k);
            continue;
        }
        // Nothing to read just now, but the write end is still open. This needs a non-blocking fd,
        // or read would wait here.
        if (k < 0 && (errno == EAGAIN || errno == EINTR)) return true;
        return false;
    }
}

run_result run_program(const run_options& o) {
    run_result r;
    std::vector<std::string> env;
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "KORVAN_", 7) != 0) env.push_back(*e);
    env.push_back("KORVAN_DISPLAY=headless");
    env.push_back("KORVAN_CLOCK=virtual");
    if (!o.keys.empty()) {
        std::string keys = o.keys_path;
        if (keys.empty()) keys = (o.dir.empty() ? std::string(".") : o.dir) + "/keys.txt";
        std::ofstream(keys, std::ios::binary) << o.keys;
        set_env(env, "KORVAN_KEYS=" + keys);
    }
    for (const std::string& e : o.env) set_env(env, e);
    // envp points into the strings of env, so env must not change from here until the spawn.
    std::vector<char*> envp;
    for (std::string& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::string exe = bin_path(o.program);
    std::vector<std::string> args = {exe};
    args.insert(args.end(), o.args.begin(), o.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe";
        return r;
    }
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        ADD_FAILURE() << "pipe";
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (!o.dir.empty()) posix_spawn_file_actions_addchdir_np(&fa, o.dir.c_str());
    // A program that reads stdin gets end of file instead of waiting on the terminal.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    close(err[1]);
    fcntl(out[0], F_SETFL, O_NONBLOCK);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    if (rc != 0) {
        close(out[0]);
        close(err[0]);
        ADD_FAILURE() << "cannot start " << exe << ": " << std::strerror(rc);
        return r;
    }

    // Set before the loop, so o.during can already signal the process.
    if (o.pid_out) *o.pid_out = pid;
    uint64_t t0 = real_ms();
    bool out_open = true, err_open = true;
    for (;;) {
        int st = 0;
        if (waitpid(pid, &st, WNOHANG) == pid) {
            r.code = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
            break;
        }
        uint64_t elapsed = real_ms() - t0;
        if (elapsed > (uint64_t)o.timeout_ms) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            r.timed_out = true;
            ADD_FAILURE() << o.program << " did not end within " << o.timeout_ms / 1000 << " s";
            break;
        }
        if (o.during) o.during(elapsed);
        // poll ignores a negative fd. A pipe at its end would otherwise report at once every time
        // and turn the loop into a busy wait.
        pollfd p[2] = {{out_open ? out[0] : -1, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
        if (poll(p, 2, o.poll_ms) > 0) {
            if (out_open && p[0].revents) out_open = drain(out[0], r.out);
            if (err_open && p[1].revents) err_open = drain(err[0], r.err);
        }
    }
    // The program may have written between the last poll and its exit; those bytes are still in
    // the pipes.
    drain(out[0], r.out);
    drain(err[0], r.err);
    close(out[0]);
    close(err[0]);
    return r;
}

}  // namespace korvan_test
