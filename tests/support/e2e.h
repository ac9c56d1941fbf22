// Harness for tests that start the programs as processes: a scratch folder,
// whole-file reads, ctlsim as a child with its command pipe, and a program run
// headless with a key script under a time limit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace korvan_test {

// Monotonic real time (not the program's clock).
uint64_t real_ms();
uint64_t real_us();

// The whole file as bytes; "" when it cannot be read.
std::string slurp(const std::string& path);

// A dumped text screen as 25 rows of CP866 bytes, 80 a row (a dump holds UTF-8).
// A dump of another height is a test failure; the rows are still padded.
std::vector<std::string> read_dump(const std::string& path);
// Cells c1..c2 (1-based) of a row of a dump's text as it stands (UTF-8), ""
// past its last row.
std::string dump_cells(const std::string& dump, int row, int c1, int c2);

// A folder under /tmp, removed with everything in it when its owner goes.
struct scratch {
    std::string path;
    explicit scratch(const char* prefix = "korvan-test");
    scratch(scratch&& o) noexcept : path(std::move(o.path)) { o.path.clear(); }
    scratch(const scratch&) = delete;
    scratch& operator=(const scratch&) = delete;
    ~scratch();
    std::string operator/(const std::string& name) const { return path + "/" + name; }
    void write(const std::string& name, const std::string& text) const;
    std::string read(const std::string& name) const { return slurp(*this / name); }
};

// A small tmpfs mounted on a scratch folder, for runs on a full disk; ok is
// false where mounting is refused (not root, no tmpfs), and the test skips.
struct small_disk {
    scratch mount_point{"korvan-disk"};
    bool ok = false;
    explicit small_disk(unsigned kib);
    ~small_disk();
    small_disk(const small_disk&) = delete;
    small_disk& operator=(const small_disk&) = delete;
    std::string operator/(const std::string& name) const { return mount_point / name; }
    // Fills what is left of it with one file.
    void fill() const;
};

// The bytes of one direction ("PC->CTL" or "CTL->PC") in the text of a ctlsim
// byte log.
std::vector<int> log_bytes(const std::string& log_text, const std::string& direction);

// ctlsim as a child: the slave's path from its first line, commands on its
// stdin, one answer line each on its stdout.
struct ctlsim_proc {
    pid_t pid = -1;
    int to_child = -1, from_child = -1;
    std::string pending, slave;

    ctlsim_proc() = default;
    ctlsim_proc(const ctlsim_proc&) = delete;
    ctlsim_proc& operator=(const ctlsim_proc&) = delete;
    // Stops it (SIGTERM, then SIGKILL) if it is still running.
    ~ctlsim_proc();

    // Starts it; true once it named a /dev/ slave.
    bool start();
    // The next line of its stdout, "" after the time-out or at its end.
    std::string line(int timeout_ms);
    // Sends one command and returns its answer line.
    std::string cmd(const std::string& c);
    // Closes its stdin (or signals it) and returns its exit status (128 + the
    // signal's number), -1 if it did not end within 5 s.
    int finish(bool by_signal = false);
    // Has it write its byte log to file; the bytes of one direction, none
    // when the log was not written.
    std::vector<int> bytes(const std::string& direction, const std::string& file);
};

// How to run one program.
struct run_options {
    std::string program;                 // a name in the build's bin folder, or a path with '/'
    std::vector<std::string> args;
    std::string dir;                     // its working folder; "" keeps this process's
    // The key script: written to keys_path (default dir/keys.txt) and named by
    // KORVAN_KEYS; "" sets no script.
    std::string keys;
    std::string keys_path;
    // Set after KORVAN_DISPLAY=headless and KORVAN_CLOCK=virtual; a name given
    // again replaces the earlier value. Other KORVAN_ settings of this process
    // are not passed on.
    std::vector<std::string> env;
    int timeout_ms = 30000;              // then it is killed and the test fails
    int poll_ms = 10;
    // Called about every poll_ms while it runs, with the real time since it started.
    std::function<void(uint64_t elapsed_ms)> during;
    // Set to its process id once it runs (for a during that signals it).
    pid_t* pid_out = nullptr;
};

struct run_result {
    int code = -1;        // exit status, 128 + signal, -1 when it did not start or end
    bool timed_out = false;
    std::string out, err;
};

// Runs the program with stdin from /dev/null, collecting stdout and stderr.
run_result run_program(const run_options& o);

// The usual case: program in dir with the arguments, the key script (written
// to dir/keys.txt) and extra environment, the other options at their defaults.
run_result run_in(const std::string& program, const std::string& dir, const std::vector<std::string>& args,
                  const std::string& keys, const std::vector<std::string>& env = {});

// Key script lines, each ended by a newline; when dir is given, the first '@'
// of a line stands for it.
std::string key_lines(const std::vector<std::string>& lines, const std::string& dir = "");

}  // namespace korvan_test
