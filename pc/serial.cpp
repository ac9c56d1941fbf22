// BIOS serial service (INT 14h) over termios devices, pseudo-terminals and
// in-process fakes.
//
// Status words: the high byte is the line status (COM_* bits). The low byte of
// the initialise and status calls is the modem status; we report CTS and DSR
// (0x30) on an open port and nothing else, since the programs never look at it.
// The low byte of a receive is the data byte.
//
// Waiting: a receive presents the screen, then waits up to the receive time-out
// of the program clock. With a fake peer under the virtual clock the clock jumps
// to the next byte the peer has due; with a device the wait is a real poll(),
// and under the virtual clock the program clock is moved on by the real time
// that passed, so a pseudo-terminal works under either clock.
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "internal.h"

namespace {

constexpr int PORT_COUNT = 4;
constexpr uint16_t MODEM_STATUS = 0x30;          // CTS + DSR
constexpr uint64_t SEND_WAIT_US = 2000000;       // room in the transmitter
constexpr unsigned DEFAULT_TIMEOUT_MS = 500;

enum port_kind { PORT_NONE, PORT_DEVICE, PORT_FAKE };

struct port_state {
    port_kind kind = PORT_NONE;
    std::string path;               // device path
    int fd = -1;
    bool failed = false;            // the device could not be opened or set up
    char error[200] = "";
    serial_fake_peer* peer = nullptr;
    uint8_t line_control = 0xE7;
    bool icount_ok = false;         // the driver counts line errors
    serial_icounter_struct icount{};
    uint16_t pending_errors = 0;    // line errors for the next byte received
    bool tx_maybe_busy = false;     // written to since the output queue was last seen empty
};

port_state g_ports[PORT_COUNT];
unsigned g_timeout_ms = 0;
bool g_timeout_known = false;
bool g_keyboard_masked = false;

bool valid_port(int port) { return port >= 0 && port < PORT_COUNT; }

const speed_t k_speeds[8] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600};
const unsigned k_bauds[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};

void set_error(port_state& p, const char* what, int err) {
    std::snprintf(p.error, sizeof p.error, "%s: %s: %s", p.path.c_str(), what, std::strerror(err));
}

void close_fd(port_state& p) {
    if (p.fd >= 0) ::close(p.fd);
    p.fd = -1;
    p.icount_ok = false;
    p.pending_errors = 0;
    p.tx_maybe_busy = false;
}

uint64_t real_us() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

// Error bits from the driver's counters that changed since the last look.
void collect_line_errors(port_state& p) {
    if (!p.icount_ok) return;
    serial_icounter_struct now{};
    if (ioctl(p.fd, TIOCGICOUNT, &now) != 0) {
        p.icount_ok = false;
        return;
    }
    if (now.overrun != p.icount.overrun || now.buf_overrun != p.icount.buf_overrun)
        p.pending_errors |= COM_OVERRUN;
    if (now.parity != p.icount.parity) p.pending_errors |= COM_PARITY;
    if (now.frame != p.icount.frame) p.pending_errors |= COM_FRAMING;
    if (now.brk != p.icount.brk) p.pending_errors |= COM_BREAK;
    p.icount = now;
}

// The output queue is asked only when something was written since it was last
// seen empty: a receive or a status call costs one system call less.
bool transmitter_empty(port_state& p) {
    if (!p.tx_maybe_busy) return true;
    int queued = 0;
    if (ioctl(p.fd, TIOCOUTQ, &queued) != 0) return true;
    if (queued == 0) p.tx_maybe_busy = false;
    return queued == 0;
}

bool device_byte_waiting(const port_state& p) {
    int n = 0;
    if (ioctl(p.fd, FIONREAD, &n) == 0) return n > 0;
    pollfd pfd{p.fd, POLLIN, 0};
    return ::poll(&pfd, 1, 0) > 0 && (pfd.revents & POLLIN);
}

// Waits on a device for `events` up to budget_us of real time. Returns the poll
// events, 0 on time-out.
short device_wait(port_state& p, short events, uint64_t budget_us) {
    uint64_t start = real_us();
    for (;;) {
        uint64_t spent = real_us() - start;
        if (spent >= budget_us) return 0;
        uint64_t left = budget_us - spent;
        pollfd pfd{p.fd, events, 0};
        int ms = (int)((left + 999) / 1000);
        int r = ::poll(&pfd, 1, ms);
        if (r < 0 && errno == EINTR) continue;
        return r > 0 ? pfd.revents : 0;
    }
}

// Under the virtual clock, a wait on a device moves the program clock on by the
// real time it took (at most cap_us), counted from v0 / real0 at its start.
void follow_real_time(uint64_t v0, uint64_t real0, uint64_t cap_us) {
    if (!pc_clock_is_virtual()) return;
    uint64_t spent = real_us() - real0;
    if (spent > cap_us) spent = cap_us;
    uint64_t now = pc_micros();
    if (v0 + spent > now) pc_clock_advance_us(v0 + spent - now);
}

// The rest of a wait on a line that cannot deliver (hung up): time passes.
void idle_rest(uint64_t v0, uint64_t real0, uint64_t budget_us) {
    if (pc_clock_is_virtual()) {
        follow_real_time(v0, real0, budget_us);
        uint64_t now = pc_micros();
        if (v0 + budget_us > now) pc_clock_advance_us(v0 + budget_us - now);
        return;
    }
    uint64_t spent = real_us() - real0;
    if (spent < budget_us) pc_idle_until(pc_micros() + (budget_us - spent), false);
}

// Received bytes handed on at once, not held back: a USB serial adapter whose
// driver takes the flag (ftdi_sio sets its latency timer to 1 ms) no longer
// holds every reply for its latency timer, 16 ms by default. Drivers without
// the call (a pseudo-terminal, most others) are left as they are; see README.
void ask_low_latency(int fd) {
    serial_struct ss{};
    if (ioctl(fd, TIOCGSERIAL, &ss) != 0 || (ss.flags & ASYNC_LOW_LATENCY)) return;
    ss.flags |= ASYNC_LOW_LATENCY;
    ioctl(fd, TIOCSSERIAL, &ss);
}

bool open_device(port_state& p) {
    if (p.fd >= 0) return true;
    int fd = ::open(p.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        set_error(p, "cannot open", errno);
        p.failed = true;
        return false;
    }
    if (!isatty(fd)) {
        set_error(p, "not a serial line", ENOTTY);
        ::close(fd);
        p.failed = true;
        return false;
    }
    p.fd = fd;
    p.failed = false;
    p.error[0] = 0;
    ask_low_latency(fd);
    p.icount_ok = ioctl(fd, TIOCGICOUNT, &p.icount) == 0;
    p.pending_errors = 0;
    return true;
}

bool configure_device(port_state& p, uint8_t line_control) {
    termios t{};
    if (tcgetattr(p.fd, &t) != 0) {
        set_error(p, "cannot read line settings", errno);
        return false;
    }
    pc_serial_make_termios(line_control, &t);
    if (tcsetattr(p.fd, TCSANOW, &t) != 0) {
        // EINVAL also says the driver took the settings but kept some of its own
        // (a pseudo-terminal is always 8 bits without parity): the speed decides.
        int err = errno;
        termios back{};
        if (err != EINVAL || tcgetattr(p.fd, &back) != 0 || cfgetospeed(&back) != cfgetospeed(&t)) {
            set_error(p, "cannot set line settings", err);
            return false;
        }
    }
    return true;
}

// Raw mode without flow control, keeping the speed, parity, data and stop bits
// the device has.
bool make_raw_keeping_line(port_state& p) {
    termios t{};
    if (tcgetattr(p.fd, &t) != 0) {
        set_error(p, "cannot read line settings", errno);
        return false;
    }
    speed_t ispeed = cfgetispeed(&t), ospeed = cfgetospeed(&t);
    tcflag_t line = t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB);
    cfmakeraw(&t);
    t.c_iflag &= ~(tcflag_t)(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR | PARMRK);
    t.c_cflag &= ~(tcflag_t)(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    t.c_cflag |= line | CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, ispeed);
    cfsetospeed(&t, ospeed);
    if (tcsetattr(p.fd, TCSANOW, &t) != 0 && errno != EINVAL) {
        set_error(p, "cannot set line settings", errno);
        return false;
    }
    return true;
}

uint16_t fake_status(port_state& p) {
    uint16_t s = COM_THR_EMPTY | COM_TSR_EMPTY;
    if (p.peer->next_ready_us() <= pc_micros()) s |= COM_DATA_READY;
    return s;
}

uint16_t device_status(port_state& p) {
    uint16_t s = 0;
    bool waiting = device_byte_waiting(p);
    bool empty = transmitter_empty(p);
    if (pc_clock_is_virtual() && (!waiting || !empty)) {
        // The line runs in real time: a loop that polls for a reply or for the
        // transmitter must see the program clock move too, or its time limit
        // comes before the far end has had the time to answer.
        struct pollfd pfd = {p.fd, POLLIN, 0};
        poll(&pfd, 1, 1);
        pc_clock_advance_us(1000);
        waiting = device_byte_waiting(p);
        empty = transmitter_empty(p);
    }
    if (waiting) s |= COM_DATA_READY;
    if (empty) s |= COM_THR_EMPTY | COM_TSR_EMPTY;
    return s;
}

// Opens the device of a port that nothing was attached to: KORVAN_COMn.
void attach_default(int port) {
    port_state& p = g_ports[port];
    char name[24];
    std::snprintf(name, sizeof name, "KORVAN_COM%d", port + 1);
    const char* env = std::getenv(name);
    char dflt[24];
    std::snprintf(dflt, sizeof dflt, "/dev/ttyS%d", port);
    p.kind = PORT_DEVICE;
    p.path = (env && *env) ? env : dflt;
}

uint16_t receive_fake(port_state& p) {
    uint64_t deadline = pc_micros() + (uint64_t)bios_serial_timeout_ms() * 1000;
    bool presented = false;
    for (;;) {
        uint64_t now = pc_micros();
        uint16_t errs = 0;
        int b = p.peer->to_pc(now, &errs);
        if (b >= 0) {
            return (uint16_t)(((errs & (COM_OVERRUN | COM_PARITY | COM_FRAMING | COM_BREAK)) |
                               COM_THR_EMPTY | COM_TSR_EMPTY) |
                              (uint8_t)b);
        }
        if (now >= deadline) break;
        uint64_t next = p.peer->next_ready_us();
        uint64_t target = next < deadline ? next : deadline;
        if (target <= now) target = deadline;  // said due, yet gave nothing: none will come
        if (!presented) pc_present_now();
        presented = true;
        pc_idle_until(target, false);
        if (pc_micros() == now && pc_clock_is_virtual()) pc_clock_advance_us(target - now);
        if (pc_micros() == now) break;        // a clock that does not move: give up
    }
    return COM_TIMEOUT;
}

uint16_t receive_device(port_state& p) {
    uint64_t budget = (uint64_t)bios_serial_timeout_ms() * 1000;
    uint64_t real0 = real_us();
    uint64_t v0 = pc_micros();
    // A reply byte is usually still on its way: the wait comes first and the
    // read after it, one system call less than a read that finds nothing. (A
    // wait cut short or ended by a hang-up goes on below.)
    pc_present_now();
    pollfd first{p.fd, POLLIN, 0};
    ::poll(&first, 1, (int)((budget + 999) / 1000));
    bool presented = true;
    for (;;) {
        collect_line_errors(p);
        uint8_t b = 0;
        ssize_t n = ::read(p.fd, &b, 1);
        if (n == 1) {
            follow_real_time(v0, real0, budget);
            collect_line_errors(p);
            uint16_t errs = p.pending_errors;
            p.pending_errors = 0;
            uint16_t s = errs | (transmitter_empty(p) ? (COM_THR_EMPTY | COM_TSR_EMPTY) : 0);
            return (uint16_t)(s | b);
        }
        uint64_t spent = real_us() - real0;
        if (spent >= budget) break;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            // EIO: the other end of a pseudo-terminal is closed. Nothing will come.
            idle_rest(v0, real0, budget);
            break;
        }
        if (!presented) pc_present_now();
        presented = true;
        short ev = device_wait(p, POLLIN, budget - spent);
        if (ev == 0) break;
        if ((ev & POLLIN) == 0) {
            idle_rest(v0, real0, budget);
            break;
        }
    }
    // A time-out lasts the whole time-out on the program clock.
    if (pc_clock_is_virtual()) {
        uint64_t now = pc_micros();
        if (v0 + budget > now) pc_clock_advance_us(v0 + budget - now);
    }
    return COM_TIMEOUT;
}

// One character on the line: start bit, data bits, parity and stop bits.
uint64_t byte_time_us(uint8_t line_control) {
    serial_line_settings s = serial_decode_line_control(line_control);
    uint64_t bits = 1u + (uint64_t)s.data_bits + (s.parity != 'N' ? 1u : 0u) + (uint64_t)s.stop_bits;
    return (bits * 1000000u + s.baud - 1) / s.baud;
}

// The quiet time is counted from the last byte taken, on the program clock.
int drain_fake(port_state& p, uint64_t quiet_us, int max_bytes) {
    int n = 0;
    uint64_t quiet_end = pc_micros() + quiet_us;
    while (n < max_bytes) {
        uint16_t errs = 0;
        if (p.peer->to_pc(pc_micros(), &errs) >= 0) {
            n++;
            quiet_end = pc_micros() + quiet_us;
            continue;
        }
        uint64_t now = pc_micros();
        if (now >= quiet_end) break;
        uint64_t next = p.peer->next_ready_us();
        uint64_t target = next > now && next < quiet_end ? next : quiet_end;
        pc_idle_until(target, false);
        if (pc_micros() == now && pc_clock_is_virtual()) pc_clock_advance_us(target - now);
        if (pc_micros() == now) break;   // a clock that does not move
    }
    return n;
}

// The quiet time is real time on a device; the program clock follows it.
int drain_device(port_state& p, uint64_t quiet_us, int max_bytes) {
    uint64_t real0 = real_us();
    uint64_t v0 = pc_micros();
    uint64_t last = real0;
    bool presented = false;
    int n = 0;
    uint8_t buf[64];
    while (n < max_bytes) {
        size_t want = sizeof buf;
        if ((size_t)(max_bytes - n) < want) want = (size_t)(max_bytes - n);
        ssize_t r = ::read(p.fd, buf, want);
        if (r > 0) {
            n += (int)r;
            last = real_us();
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) break;   // hung up: nothing will come
        uint64_t spent = real_us() - last;
        if (spent >= quiet_us) break;
        if (!presented) pc_present_now();
        presented = true;
        short ev = device_wait(p, POLLIN, quiet_us - spent);
        if ((ev & POLLIN) == 0) break;   // quiet, or hung up
    }
    collect_line_errors(p);
    p.pending_errors = 0;   // they came with the bytes thrown away
    follow_real_time(v0, real0, UINT64_MAX);
    return n;
}

uint16_t send_device(port_state& p, uint8_t byte) {
    uint64_t real0 = real_us();
    uint64_t v0 = pc_micros();
    for (;;) {
        ssize_t n = ::write(p.fd, &byte, 1);
        if (n == 1) {
            p.tx_maybe_busy = true;
            follow_real_time(v0, real0, SEND_WAIT_US);
            return COM_THR_EMPTY | COM_TSR_EMPTY;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) break;
        uint64_t spent = real_us() - real0;
        if (spent >= SEND_WAIT_US) break;
        short ev = device_wait(p, POLLOUT, SEND_WAIT_US - spent);
        if (ev == 0) break;
        if ((ev & POLLOUT) == 0) break;  // hung up or an error on the line
    }
    follow_real_time(v0, real0, SEND_WAIT_US);
    return COM_TIMEOUT;
}

}  // namespace

void pc_serial_make_termios(uint8_t line_control, termios* t) {
    serial_line_settings s = serial_decode_line_control(line_control);
    cfmakeraw(t);
    t->c_iflag &= ~(tcflag_t)(IXON | IXOFF | IXANY | INPCK | ISTRIP | IGNPAR | PARMRK);
    t->c_cflag &= ~(tcflag_t)(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | HUPCL);
    t->c_cflag |= CLOCAL | CREAD;
    switch (s.data_bits) {
        case 5: t->c_cflag |= CS5; break;
        case 6: t->c_cflag |= CS6; break;
        case 7: t->c_cflag |= CS7; break;
        default: t->c_cflag |= CS8; break;
    }
    if (s.parity == 'O') t->c_cflag |= PARENB | PARODD;
    if (s.parity == 'E') t->c_cflag |= PARENB;
    if (s.stop_bits == 2) t->c_cflag |= CSTOPB;
    t->c_cc[VMIN] = 0;
    t->c_cc[VTIME] = 0;
    speed_t sp = k_speeds[(line_control >> 5) & 7];
    cfsetispeed(t, sp);
    cfsetospeed(t, sp);
}

serial_line_settings serial_decode_line_control(uint8_t lc) {
    serial_line_settings s{};
    s.baud = k_bauds[(lc >> 5) & 7];
    switch ((lc >> 3) & 3) {
        case 1: s.parity = 'O'; break;
        case 3: s.parity = 'E'; break;
        default: s.parity = 'N'; break;
    }
    s.stop_bits = (lc & 0x04) ? 2 : 1;
    s.data_bits = 5 + (lc & 3);
    return s;
}

bool serial_device_settings(int port, serial_line_settings* out) {
    if (!valid_port(port) || !out) return false;
    port_state& p = g_ports[port];
    if (p.kind != PORT_DEVICE || p.fd < 0) return false;
    termios t{};
    if (tcgetattr(p.fd, &t) != 0) return false;
    speed_t sp = cfgetospeed(&t);
    out->baud = 0;
    for (int i = 0; i < 8; i++)
        if (k_speeds[i] == sp) out->baud = k_bauds[i];
    switch (t.c_cflag & CSIZE) {
        case CS5: out->data_bits = 5; break;
        case CS6: out->data_bits = 6; break;
        case CS7: out->data_bits = 7; break;
        default: out->data_bits = 8; break;
    }
    if (!(t.c_cflag & PARENB)) out->parity = 'N';
    else out->parity = (t.c_cflag & PARODD) ? 'O' : 'E';
    out->stop_bits = (t.c_cflag & CSTOPB) ? 2 : 1;
    return true;
}

uint16_t bios_serial_init(int port, uint8_t line_control) {
    if (!valid_port(port)) return COM_TIMEOUT;
    port_state& p = g_ports[port];
    if (p.kind == PORT_NONE) attach_default(port);
    p.line_control = line_control;
    if (p.kind == PORT_FAKE) {
        p.peer->on_init(line_control, pc_micros());
        return (uint16_t)(fake_status(p) | MODEM_STATUS);
    }
    if (!open_device(p)) return COM_TIMEOUT;
    if (!configure_device(p, line_control)) {
        close_fd(p);
        p.failed = true;
        return COM_TIMEOUT;
    }
    return (uint16_t)(device_status(p) | MODEM_STATUS);
}

bool serial_open(int port) {
    if (!valid_port(port)) return false;
    port_state& p = g_ports[port];
    if (p.kind == PORT_NONE) attach_default(port);
    if (p.kind == PORT_FAKE) return true;
    if (p.fd >= 0) return true;
    if (!open_device(p)) return false;
    if (!make_raw_keeping_line(p)) {
        close_fd(p);
        p.failed = true;
        return false;
    }
    return true;
}

uint16_t bios_serial_send(int port, uint8_t byte) {
    if (!valid_port(port)) return COM_TIMEOUT;
    port_state& p = g_ports[port];
    if (p.kind == PORT_FAKE) {
        p.peer->from_pc(byte, pc_micros());
        return COM_THR_EMPTY | COM_TSR_EMPTY;
    }
    if (p.kind != PORT_DEVICE || p.fd < 0) return COM_TIMEOUT;
    return send_device(p, byte);
}

uint16_t bios_serial_receive(int port) {
    if (!valid_port(port)) return COM_TIMEOUT;
    port_state& p = g_ports[port];
    if (p.kind == PORT_FAKE) return receive_fake(p);
    if (p.kind != PORT_DEVICE || p.fd < 0) return COM_TIMEOUT;
    return receive_device(p);
}

int serial_discard_input(int port, int max_bytes) {
    if (!valid_port(port)) return 0;
    port_state& p = g_ports[port];
    int n = 0;
    if (p.kind == PORT_FAKE) {
        uint16_t errs = 0;
        while (n < max_bytes && p.peer->to_pc(pc_micros(), &errs) >= 0) n++;
        return n;
    }
    if (p.kind != PORT_DEVICE || p.fd < 0) return 0;
    uint8_t buf[64];
    while (n < max_bytes) {
        size_t want = sizeof buf;
        if ((size_t)(max_bytes - n) < want) want = (size_t)(max_bytes - n);
        ssize_t r = ::read(p.fd, buf, want);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        n += (int)r;
    }
    collect_line_errors(p);
    p.pending_errors = 0;   // they came with the bytes thrown away
    return n;
}

int serial_drain(int port, int quiet_bytes, int max_bytes) {
    if (!valid_port(port)) return 0;
    port_state& p = g_ports[port];
    uint64_t quiet_us = byte_time_us(p.line_control) * (uint64_t)(quiet_bytes > 0 ? quiet_bytes : 0);
    if (p.kind == PORT_FAKE) return drain_fake(p, quiet_us, max_bytes);
    if (p.kind != PORT_DEVICE || p.fd < 0) return 0;
    return drain_device(p, quiet_us, max_bytes);
}

uint16_t bios_serial_status(int port) {
    if (!valid_port(port)) return COM_TIMEOUT;
    port_state& p = g_ports[port];
    if (p.kind == PORT_FAKE) return (uint16_t)(fake_status(p) | MODEM_STATUS);
    if (p.kind != PORT_DEVICE || p.fd < 0) return COM_TIMEOUT;
    return (uint16_t)(device_status(p) | MODEM_STATUS);
}

unsigned bios_serial_timeout_ms() {
    if (!g_timeout_known) {
        g_timeout_ms = DEFAULT_TIMEOUT_MS;
        const char* env = std::getenv("KORVAN_RS_TIMEOUT_MS");
        if (env && *env) {
            char* end = nullptr;
            unsigned long v = std::strtoul(env, &end, 10);
            if (end && *end == 0 && v <= 600000) g_timeout_ms = (unsigned)v;
        }
        g_timeout_known = true;
    }
    return g_timeout_ms;
}

void bios_serial_set_timeout_ms(unsigned ms) {
    g_timeout_ms = ms;
    g_timeout_known = true;
}

bool serial_attach_device(int port, const char* path) {
    if (!valid_port(port) || !path || !*path) return false;
    port_state& p = g_ports[port];
    close_fd(p);
    p.peer = nullptr;
    p.kind = PORT_DEVICE;
    p.path = path;
    p.failed = false;
    p.error[0] = 0;
    return open_device(p);
}

void serial_attach_fake(int port, serial_fake_peer* peer) {
    if (!valid_port(port)) return;
    port_state& p = g_ports[port];
    close_fd(p);
    p.failed = false;
    p.error[0] = 0;
    p.path.clear();
    p.peer = peer;
    p.kind = peer ? PORT_FAKE : PORT_NONE;
}

void serial_close_all() {
    for (port_state& p : g_ports) {
        close_fd(p);
        p = port_state{};
    }
}

const char* serial_last_error(int port) {
    if (!valid_port(port)) return "no such port";
    return g_ports[port].error;
}

void pc_mask_keyboard(bool masked) { g_keyboard_masked = masked; }

uint64_t pc_serial_next_ready_us() {
    uint64_t best = UINT64_MAX;
    for (port_state& p : g_ports) {
        if (p.kind != PORT_FAKE) continue;
        uint64_t t = p.peer->next_ready_us();
        if (t < best) best = t;
    }
    return best;
}
