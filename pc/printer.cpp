// LPT1: a file, a device or a command fed through a pipe (KORVAN_LPT1).
//
// KORVAN_LPT1 is read at the first printer call (again after printer_close):
//   "|command args"  a command run without a shell, the bytes on its standard
//                    input, its output on /dev/null; started at the first byte;
//   a character device (or any path under /dev/), opened write-only; a device
//                    that is missing or will not open is not ready;
//   anything else    a file, opened for appending at the first byte (a relative
//                    path is taken from the directory the program is in then).
// Unset, the printer is not ready.
//
// Status: 0x90 (not busy, selected) when ready: a file or a command always is,
// a device when it opens. Otherwise 0x28 (busy, out of paper, I/O error, not
// selected); a sink whose write failed (a full disk, a command that ended)
// reports that too, and a file sink retries its unwritten bytes at the next
// status call, so nothing is lost once there is room again. Other LPT numbers
// are never ready. Bytes go out as they stand: no LF -> CR LF conversion.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"

namespace {

constexpr uint8_t PRN_READY = 0x90;
constexpr uint8_t PRN_NOT_READY = 0x28;
constexpr size_t BUFFER_SIZE = 4096;

enum sink_kind { SINK_UNKNOWN, SINK_NONE, SINK_FILE, SINK_DEVICE, SINK_COMMAND };

struct printer_state {
    sink_kind kind = SINK_UNKNOWN;
    std::string target;        // path, or the command line after '|'
    int fd = -1;
    pid_t pid = -1;
    bool failed = false;       // the last write (or the start) failed
    bool dead = false;         // a command sink that cannot take bytes any more
    uint8_t buf[BUFFER_SIZE];
    size_t len = 0;
};

printer_state g_prn;

void read_setting() {
    if (g_prn.kind != SINK_UNKNOWN) return;
    const char* env = std::getenv("KORVAN_LPT1");
    if (!env || !*env) {
        g_prn.kind = SINK_NONE;
        return;
    }
    if (env[0] == '|') {
        g_prn.kind = SINK_COMMAND;
        g_prn.target = env + 1;
        return;
    }
    g_prn.target = env;
    struct stat st;
    bool device = std::strncmp(env, "/dev/", 5) == 0;   // never create a file there
    if (::stat(env, &st) == 0 && S_ISCHR(st.st_mode)) device = true;
    g_prn.kind = device ? SINK_DEVICE : SINK_FILE;
}

bool start_command() {
    int data[2];
    if (::pipe2(data, O_CLOEXEC) != 0) return false;
    pid_t pid = pc_spawn_quiet(g_prn.target.c_str(), data[0]);
    ::close(data[0]);
    if (pid < 0) {
        ::close(data[1]);
        return false;
    }
    g_prn.fd = data[1];
    g_prn.pid = pid;
    return true;
}

bool open_sink() {
    if (g_prn.fd >= 0) return true;
    switch (g_prn.kind) {
        case SINK_FILE:
            g_prn.fd = ::open(g_prn.target.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
            return g_prn.fd >= 0;
        case SINK_DEVICE:
            // Not blocking: a busy printer keeps the bytes and reports not ready.
            g_prn.fd = ::open(g_prn.target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            return g_prn.fd >= 0;
        case SINK_COMMAND:
            if (g_prn.dead) return false;
            if (!start_command()) g_prn.dead = true;
            return !g_prn.dead;
        default:
            return false;
    }
}

// write() without letting a closed pipe end the process.
ssize_t write_no_sigpipe(int fd, const uint8_t* p, size_t n) {
    sigset_t pipe_set, old_set;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    bool was_pending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_set);
    ssize_t r = ::write(fd, p, n);
    int err = errno;
    if (r < 0 && err == EPIPE && !was_pending) {
        timespec zero{0, 0};
        sigtimedwait(&pipe_set, nullptr, &zero);
    }
    pthread_sigmask(SIG_SETMASK, &old_set, nullptr);
    errno = err;
    return r;
}

// Writes out the buffer; false (the bytes kept) when the sink cannot take them.
bool flush_buffer() {
    if (g_prn.len == 0) {
        g_prn.failed = false;
        return true;
    }
    if (!open_sink()) {
        g_prn.failed = true;
        return false;
    }
    size_t done = 0;
    while (done < g_prn.len) {
        ssize_t r = write_no_sigpipe(g_prn.fd, g_prn.buf + done, g_prn.len - done);
        if (r > 0) {
            done += (size_t)r;
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        std::memmove(g_prn.buf, g_prn.buf + done, g_prn.len - done);
        g_prn.len -= done;
        g_prn.failed = true;
        if (g_prn.kind == SINK_COMMAND) {
            g_prn.dead = true;   // the command has gone: what it did not take is lost
            g_prn.len = 0;
        }
        return false;
    }
    g_prn.len = 0;
    g_prn.failed = false;
    return true;
}

uint8_t status_now() {
    read_setting();
    switch (g_prn.kind) {
        case SINK_FILE:
            // After a failure: ready again once the file opens and takes what is owed.
            if (g_prn.failed && (!open_sink() || !flush_buffer())) return PRN_NOT_READY;
            return PRN_READY;
        case SINK_COMMAND:
            return (g_prn.dead || g_prn.failed) ? PRN_NOT_READY : PRN_READY;
        case SINK_DEVICE:
            if (!open_sink()) return PRN_NOT_READY;
            if (g_prn.failed && !flush_buffer()) return PRN_NOT_READY;
            return PRN_READY;
        default:
            return PRN_NOT_READY;
    }
}

// Takes bytes into the buffer; how many it took.
size_t put_bytes(const uint8_t* p, size_t n) {
    if (!open_sink()) {
        g_prn.failed = true;
        return 0;
    }
    size_t taken = 0;
    while (taken < n) {
        if (g_prn.len == BUFFER_SIZE && !flush_buffer()) break;
        size_t room = BUFFER_SIZE - g_prn.len;
        size_t k = n - taken < room ? n - taken : room;
        std::memcpy(g_prn.buf + g_prn.len, p + taken, k);
        g_prn.len += k;
        taken += k;
    }
    return taken;
}

}  // namespace

uint8_t bios_printer_status(int lpt) {
    if (lpt != 0) return PRN_NOT_READY;
    return status_now();
}

uint8_t bios_printer_send(int lpt, uint8_t byte) {
    if (lpt != 0) return PRN_NOT_READY;
    uint8_t st = status_now();
    if (st != PRN_READY) return st;
    if (put_bytes(&byte, 1) != 1) return PRN_NOT_READY;
    return status_now();
}

size_t printer_write(const void* data, size_t n) {
    if (!data || n == 0) return 0;
    if (status_now() != PRN_READY) return 0;
    return put_bytes(static_cast<const uint8_t*>(data), n);
}

void printer_flush() {
    read_setting();
    flush_buffer();
}

void printer_close() {
    read_setting();
    flush_buffer();
    if (g_prn.fd >= 0) ::close(g_prn.fd);
    if (g_prn.pid > 0) {
        int status;
        while (::waitpid(g_prn.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    g_prn.kind = SINK_UNKNOWN;
    g_prn.target.clear();
    g_prn.fd = -1;
    g_prn.pid = -1;
    g_prn.failed = false;
    g_prn.dead = false;
    g_prn.len = 0;
}
