// ctlsim: the controller model served on a pseudo-terminal with the real clock.
// The first line on stdout is the slave's path; commands come on stdin.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sim.h"

namespace {

// Runs a controller model behind a pseudo-terminal and steers it by text commands. One loop does
// everything on one thread: bytes the model has due go through a queue to the master side, bytes
// read there go into the model with their arrival time, and complete lines from stdin go through
// run_command, which changes or reads the same model. All times are microseconds of mono_us,
// counted from the start. Between events the loop sleeps in ppoll, but close to a due byte or just
// after a reply it watches the clock instead. The terminal, the signal mask and the printed path
// must be ready in that order before the loop starts.
const char k_help[] =
    "usage: ctlsim [--help]\n"
    "\n"
    "Serves a model of the controller board on a pseudo-terminal, paced like a\n"
    "9600-baud 8N2 line (1.146 ms a byte each way). The first line on stdout is\n"
    "the slave's path, e.g. /dev/pts/5; run a program with KORVAN_COM1=<path>.\n"
    "ctlsim keeps the slave open itself, so clients may close and reopen it.\n"
    "It ends when stdin closes, on SIGTERM or on \"quit\".\n"
    "\n"
    "Commands on stdin, one a line; each is answered with one line, \"ok\" (with\n"
    "its data, if any) or \"error: ...\". Numbers are decimal or 0x-hexadecimal.\n"
    "Empty lines and lines starting with # are skipped without an answer.\n"
    "\n"
    "  adc CH VALUE                 baseline code of ADC channel CH (0..7), 0..4095;\n"
    "                               channel 2 reads VALUE now and follows channels\n"
    "                               0 and 1 from there\n"
    "  adc-bits 10|12               resolution of the ADC board: 10 (default) for\n"
    "                               the spectrophotometer KORVAN5 sets at its first\n"
    "                               start, 12 for the other one; codes stay 12-bit,\n"
    "                               a 10-bit board sends code / 4.00293\n"
    "  cup N CONC                   concentration of what cup N (1..44) holds\n"
    "  flame CONC                   a solution of concentration CONC in the flame\n"
    "                               (0: none), 0.1 absorbance per unit while it is\n"
    "                               there\n"
    "  sensitivity X                peak absorbance per concentration x ul (0.025)\n"
    "  fault silence on|off         no replies at all\n"
    "  fault echo-order N           the next N link tests echo 0x53 and the first\n"
    "                               argument in swapped order\n"
    "  fault status OP INDEX VALUE [COUNT]\n"
    "                               reply byte INDEX (from 0) of opcode OP becomes\n"
    "                               VALUE (a status when bit 7 is set) for the next\n"
    "                               COUNT replies (0 or none: until fault off)\n"
    "  fault tag TRIPLE TAG [COUNT] the tag of triple TRIPLE (from 0) of the\n"
    "                               heating replies (0x19) becomes TAG\n"
    "  fault late MS                every reply starts MS milliseconds later\n"
    "  fault off                    clears every fault\n"
    "  stray BYTE                   sends BYTE unprompted, now\n"
    "  log FILE                     writes the byte log (both ways, with times) to FILE\n"
    "  mem ADDR LEN                 answers \"ok\" and LEN (1..4096) memory bytes in hex\n"
    "  state                        answers \"ok\" and the heating, furnace and drives\n"
    "  quit                         ends ctlsim\n"
    "\n"
    "The model: replies start 0.1 ms after a command has arrived (0x33 and 0x82:\n"
    "2 ms); a drive run or homing answers after 20 ms + 0.5 ms a step travelled.\n"
    "Heating readings come only between 0x88 and 0x04. The furnace temperature\n"
    "follows the delivered power (regulated: the power code, else the power of the\n"
    "phase angle, divided by 1 + skip period) with a lag of 0.4 s; above 1400 C a\n"
    "dose in the furnace atomizes and gives a peak of 0.025 absorbance per\n"
    "concentration x ul. The absorbance lowers the working channel (0) below its\n"
    "baseline; the information channel (2), the logarithm's output, follows\n"
    "log10(comparison / working) by 3294 codes a unit (801 at the baselines).\n"
    "Cups: drive 4 at L[n] and drive 2 at -F[n] steps from home (either automaton\n"
    "type); the doser (43 steps a ul) takes from the cup when drive 1 is at or below\n"
    "550 steps, and gives into the furnace at cup 44.\n"
    "\n"
    "Opcodes (unknown bytes are ignored and marked in the log):\n";

// How long before a reply byte is due the server stops sleeping and watches the
// clock instead.
constexpr uint64_t SPIN_US = 200;
// How long after a reply went out the next command is watched for.
constexpr uint64_t LISTEN_US = 300;

// The loop tests this at its head; the handler only sets it, as little else is allowed inside a
// signal handler.
volatile sig_atomic_t g_stop = 0;
void on_signal(int) { g_stop = 1; }

// The zero point of mono_us; while it is 0, mono_us gives the raw clock, which main uses to set
// it.
uint64_t g_t0 = 0;
// The monotonic clock is used because a change of the system time must not shift the pacing of
// replies.
uint64_t mono_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    uint64_t t = (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
    return t - g_t0;
}

// The whole word must be a number within lo..hi, so "12x" fails; *out keeps its old value on
// failure.
bool parse_long(const std::string& s, long lo, long hi, long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    // Cleared first, because strtol reports an overflow only through errno and does not reset it
    // on success.
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 0);
    if (errno || *end || v < lo || v > hi) return false;
    *out = v;
    return true;
}

bool parse_double(const std::string& s, double* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // Written as a negated comparison so that NaN is refused along with negative numbers; infinity
    // fails the upper limit.
    if (*end || !(v >= 0) || v > 1e9) return false;
    *out = v;
    return true;
}

// Carriage returns count as blanks, so lines ending in CR LF work. No word in the result is empty,
// on which run_command relies when it looks at a first character.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> w;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) i++;
        size_t j = i;
        while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') j++;
        // Blanks at the end of the line leave j equal to i and add no word.
        if (j > i) w.push_back(line.substr(i, j - i));
        i = j;
    }
    return w;
}

// Carries out one command line; returns the answer line (without its '\n'),
// or "" for a line that gets none. *quit is set by "quit".
std::string run_command(sim_model& m, const std::string& line, bool* quit) {
    std::vector<std::string> w = split(line);
    if (w.empty() || w[0][0] == '#') return "";
    const std::string& c = w[0];
    long a = 0, b = 0, v = 0, n = 0;
    double x = 0;
    // The model is given the present time first, so that a setting or a state answer belongs to
    // the moment of the command.
    m.sync(mono_us());
    // Only raises the flag; the caller still prints the "ok" before its loop ends. With further
    // words the line falls through to the unknown command.
    if (c == "quit" && w.size() == 1) {
        *quit = true;
        return "ok";
    }
    if (c == "adc") {
        if (w.size() != 3 || !parse_long(w[1], 0, SIM_ADC_CHANNELS - 1, &a) || !parse_long(w[2], 0, 4095, &v))
            return "error: adc CH VALUE with CH 0..7 and VALUE 0..4095";
        m.set_adc((int)a, (int)v);
        return "ok";
    }
    if (c == "adc-bits") {
        // The range check lets 10, 11 and 12 through, so 11 is excluded separately.
        if (w.size() != 2 || !parse_long(w[1], 10, 12, &a) || a == 11) return "error: adc-bits 10|12";
        m.set_adc_bits((int)a);
        return "ok";
    }
    if (c == "cup") {
        // The furnace counts as the last cup, so a concentration can be set there too.
        if (w.size() != 3 || !parse_long(w[1], 1, SIM_FURNACE_CUP, &a) || !parse_double(w[2], &x))
            return "error: cup N CONC with N 1..44 and CONC 0 or more";
        m.set_cup_concentration((int)a, x);
        return "ok";
    }
    if (c == "flame") {
        if (w.size() != 2 || !parse_double(w[1], &x)) return "error: flame CONC with CONC 0 or more";
        m.set_flame_concentration(x);
        return "ok";
    }
    if (c == "sensitivity") {
        if (w.size() != 2 || !parse_double(w[1], &x)) return "error: sensitivity X with X 0 or more";
        m.set_sensitivity(x);
        return "ok";
    }
    if (c == "stray") {
        if (w.size() != 2 || !parse_long(w[1], 0, 255, &a)) return "error: stray BYTE with BYTE 0..255";
        m.stray((uint8_t)a, mono_us());
        return "ok";
    }
    if (c == "log") {
        // The line is split at blanks, so a file name containing one gives too many words and is
        // refused here.
        if (w.size() != 2) return "error: log FILE";
        // An existing file is emptied, and each call writes the log from its beginning.
        FILE* f = std::fopen(w[1].c_str(), "w");
        if (!f) return "error: cannot create " + w[1] + ": " + std::strerror(errno);
        std::string t = sim_log_table(m.log());
        if (m.log_dropped()) t += "log full: " + std::to_string(m.log_dropped()) + " later bytes not logged\n";
        bool ok = std::fwrite(t.data(), 1, t.size(), f) == t.size();
        // Buffered data may reach the disk only at the close, so a failure there counts as a
        // failed write too.
        if (std::fclose(f) != 0) ok = false;
        if (!ok) return "error: cannot write " + w[1];
        return "ok";
    }
    if (c == "mem") {
        // The sum keeps the read inside 64 KB: 0xFFFF with length 1 gives 0x10000 and passes, with
        // length 2 it is refused. The 16-bit cast below therefore never wraps.
        if (w.size() != 3 || !parse_long(w[1], 0, 0xFFFF, &a) || !parse_long(w[2], 1, 4096, &n) || a + n > 0x10000)
            return "error: mem ADDR LEN with ADDR 0..0xFFFF and LEN 1..4096 within the memory";
        std::string s = "ok";
        // Room for a blank, two hexadecimal digits and the closing zero.
        char h[4];
        for (long i = 0; i < n; i++) {
            std::snprintf(h, sizeof h, " %02X", m.mem((uint16_t)(a + i)));
            s += h;
        }
        return s;
    }
    if (c == "state" && w.size() == 1) return "ok " + m.state_text();
    if (c == "fault" && w.size() >= 2) {
        const std::string& k = w[1];
        if (k == "off" && w.size() == 2) {
            m.fault_clear();
            return "ok";
        }
        // Another word than on or off does not match and ends at the unknown command, without a
        // usage line of its own.
        if (k == "silence" && w.size() == 3 && (w[2] == "on" || w[2] == "off")) {
            m.fault_silence(w[2] == "on");
            return "ok";
        }
        if (k == "echo-order") {
            if (w.size() != 3 || !parse_long(w[2], 0, 1000000, &a)) return "error: fault echo-order N";
            m.fault_echo_order((int)a);
            return "ok";
        }
        if (k == "late") {
            if (w.size() != 3 || !parse_long(w[2], 0, 600000, &a)) return "error: fault late MS with MS 0..600000";
            // Milliseconds become microseconds, widened before the product: the limit of 600000 ms
            // gives 600000000 us.
            m.fault_late((uint64_t)a * 1000);
            return "ok";
        }
        if (k == "status") {
            // The optional count is looked at only when a sixth word exists; otherwise n keeps its
            // 0, which means until "fault off".
            if ((w.size() != 5 && w.size() != 6) || !parse_long(w[2], 0, 255, &a) || !parse_long(w[3], 0, 23, &b) ||
                !parse_long(w[4], 0, 255, &v) || (w.size() == 6 && !parse_long(w[5], 0, 1000000, &n)))
                return "error: fault status OPCODE INDEX VALUE [COUNT]";
            // The model can turn a fault down even when all its numbers are in range, and the
            // answer must say so.
            if (!m.fault_reply_byte((uint8_t)a, (int)b, (uint8_t)v, (int)n)) return "error: too many faults";
            return "ok";
        }
        if (k == "tag") {
            // Same pattern as for status: the word count is tested before the words are read, and
            // n stays 0 without a count.
            if ((w.size() != 4 && w.size() != 5) || !parse_long(w[2], 0, 6, &a) || !parse_long(w[3], 0, 255, &v) ||
                (w.size() == 5 && !parse_long(w[4], 0, 1000000, &n)))
                return "error: fault tag TRIPLE TAG [COUNT]";
            if (!m.fault_tag((int)a, (uint8_t)v, (int)n)) return "error: too many faults";
            return "ok";
        }
        // A fault of this name gets its own answer, so it must be caught before the general one
        // below.
        if (k == "line") return "error: line errors can be given on the in-process port only";
    }
    return "error: unknown command: " + line;
}

// k_help ends with the heading of the opcode list, and the rows come from the model's own table,
// so the two cannot drift apart.
void print_help() {
    std::fputs(k_help, stdout);
    for (int i = 0; i < sim_opcode_count; i++) {
        const sim_opcode& o = sim_opcode_table[i];
        std::printf("  %02X  %-20s %d argument byte%s; %s\n", o.op, o.name, o.args, o.args == 1 ? "" : "s", o.reply);
    }
}

// Raw mode matters on a pseudo-terminal too: with echo on, reply bytes written to the master would
// come back to it as commands, and control characters would be translated or acted upon. The speed
// does not slow a pseudo-terminal down; the pacing comes from the model.
bool set_raw_9600_8n2(int fd) {
    termios t;
    if (tcgetattr(fd, &t) != 0) return false;
    cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | CRTSCTS);
    // One start bit, eight data bits and two stop bits make 11 bits, which at 9600 baud take 1.146
    // ms.
    t.c_cflag |= CS8 | CSTOPB | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    cfsetispeed(&t, B9600);
    cfsetospeed(&t, B9600);
    return tcsetattr(fd, TCSANOW, &t) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Reply bytes go out at their paced times: no timer slack on the waits.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    for (int i = 1; i < argc; i++) {
        // Either way the program ends here, so only the first argument is ever looked at.
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            print_help();
            return 0;
        }
        std::fprintf(stderr, "ctlsim: unknown argument %s (see --help)\n", argv[i]);
        return 2;
    }
    g_t0 = 0;
    // From here on mono_us counts from this moment.
    g_t0 = mono_us();

    int master = posix_openpt(O_RDWR | O_NOCTTY);
    // The slave can be opened only after it has been granted and unlocked.
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::fprintf(stderr, "ctlsim: cannot open a pseudo-terminal: %s\n", std::strerror(errno));
        return 1;
    }
    const char* name = ptsname(master);
    if (!name) {
        std::fprintf(stderr, "ctlsim: no slave name: %s\n", std::strerror(errno));
        return 1;
    }
    // Copied at once, because ptsname returns a buffer that a later call may overwrite.
    std::string slave_path = name;
    // Held open for the whole run, so that a client closing the slave does not
    // leave the master with hang-ups and EIO. Nothing is read from it.
    int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY);
    // The settings belong to the terminal and last while it is held open, so a client finds it raw
    // from its first byte.
    if (slave < 0 || !set_raw_9600_8n2(slave)) {
        std::fprintf(stderr, "ctlsim: cannot set up %s: %s\n", slave_path.c_str(), std::strerror(errno));
        return 1;
    }
    // The loop writes until the master takes no more and reads without knowing whether anything is
    // there; both would stall it if the master blocked.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);

    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = on_signal;
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // If the reader of stdout goes away, a write then fails instead of ending the process.
    signal(SIGPIPE, SIG_IGN);
    sigset_t block, unblocked;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    sigaddset(&block, SIGINT);
    // Both signals stay blocked except inside ppoll. One that arrives between the test of g_stop
    // and the wait stays pending and ends the wait at once; unblocked, it could be handled just
    // before and leave the loop asleep.
    sigprocmask(SIG_BLOCK, &block, &unblocked);
    // Removed from the wait mask explicitly, in case the parent process started this one with them
    // blocked.
    sigdelset(&unblocked, SIGTERM);
    sigdelset(&unblocked, SIGINT);

    std::printf("%s\n", slave_path.c_str());
    // A pipe is fully buffered, so without the flush a program waiting for the path would not get
    // it.
    std::fflush(stdout);

    sim_model model;
    std::string out;   // bytes due to the client that the master did not take yet
    std::string input; // partial command line
    bool quit = false;
    bool stdin_open = true;
    uint64_t listen_until = 0;   // watch for the next command until then
    while (!quit && !g_stop && stdin_open) {
        uint64_t now = mono_us();
        // The time is taken once before this loop, so a pass collects the bytes due by then and
        // later ones wait for the next pass.
        for (;;) {
            uint16_t errs = 0;
            int b = model.to_pc(now, &errs);
            if (b < 0) break;
            out.push_back((char)b);
        }
        while (!out.empty()) {
            // The master may take only part or nothing; what it leaves stays at the front of the
            // queue and keeps its order.
            ssize_t k = write(master, out.data(), out.size());
            if (k <= 0) break;
            out.erase(0, (size_t)k);
            // Every accepted write moves the end of the watch, so it counts from the last byte of
            // the reply.
            listen_until = mono_us() + LISTEN_US;
        }
        // UINT64_MAX stands for nothing due.
        uint64_t next = model.next_ready_us();
        // Right after a reply the next command is read as it comes, without the
        // wake-up of a sleep in between.
        if (out.empty() && next == UINT64_MAX && mono_us() < listen_until) {
            unsigned char buf[256];
            ssize_t k = read(master, buf, sizeof buf);
            if (k > 0) {
                uint64_t t = mono_us();
                for (ssize_t i = 0; i < k; i++) model.from_pc(buf[i], t);
                // A command has come, so the watch ends and the model's next due time decides how
                // to wait.
                listen_until = 0;
            }
            // Skips ppoll, so stdin and the signals wait until the watch is over, 300 us at most
            // after a write.
            continue;
        }
        // A byte due very soon is waited for on the clock: a timer wakes this
        // process some 50 to 150 us late, which would hold up every reply byte
        // by as much. The wait is short and only while a reply goes out.
        if (out.empty() && next != UINT64_MAX && next > now && next - now <= SPIN_US) {
            while (mono_us() < next) {
            }
            continue;
        }
        pollfd p[2];
        // Room for writing is asked about only while bytes are queued; a master that can take data
        // would otherwise end every wait at once.
        p[0] = {master, (short)(POLLIN | (out.empty() ? 0 : POLLOUT)), 0};
        p[1] = {0, POLLIN, 0};
        timespec ts{};
        // Stays null when nothing is due, and ppoll then waits without limit for input or a
        // signal.
        timespec* tsp = nullptr;
        if (next != UINT64_MAX) {
            // Woken early enough for the clock wait above to take the rest.
            uint64_t wait = next > now + SPIN_US ? next - now - SPIN_US : 0;
            // With the next byte 1146 us ahead the sleep is 946 us, and the last 200 us go to the
            // clock wait.
            ts.tv_sec = (time_t)(wait / 1000000);
            ts.tv_nsec = (long)(wait % 1000000) * 1000;
            tsp = &ts;
        }
        int r = ppoll(p, 2, tsp, &unblocked);
        if (r < 0) {
            // The signal handler has run; going back to the loop head lets g_stop be seen.
            if (errno == EINTR) continue;
            std::fprintf(stderr, "ctlsim: poll: %s\n", std::strerror(errno));
            break;
        }
        if (p[0].revents & POLLIN) {
            unsigned char buf[256];
            ssize_t k = read(master, buf, sizeof buf);
            // Read after the bytes are in, and shared by all bytes of this read. A failed read
            // gives -1 and the loop below does nothing.
            uint64_t t = mono_us();
            for (ssize_t i = 0; i < k; i++) model.from_pc(buf[i], t);
        } else if (p[0].revents & (POLLHUP | POLLERR)) {
            // Not expected while the slave is held; do not spin on it.
            usleep(10000);
        }
        // A closed pipe may report only a hang-up, so that leads to the read as well, which then
        // finds the end.
        if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            char buf[4096];
            ssize_t k = read(0, buf, sizeof buf);
            // The end of stdin ends the program; a last line without its newline is not carried
            // out.
            if (k <= 0) {
                stdin_open = false;
            } else {
                input.append(buf, (size_t)k);
                size_t nl;
                // One read may hold several commands or part of one: after "adc 0 5" and its
                // newline, "sta" stays in input until the rest arrives. Lines behind a "quit" are
                // not run.
                while (!quit && (nl = input.find('\n')) != std::string::npos) {
                    std::string line = input.substr(0, nl);
                    input.erase(0, nl + 1);
                    std::string answer = run_command(model, line, &quit);
                    if (!answer.empty()) {
                        std::printf("%s\n", answer.c_str());
                        std::fflush(stdout);
                    }
                }
            }
        }
    }
    close(slave);
    // A client that still has the slave open sees a hang-up from here on.
    close(master);
    return 0;
}
