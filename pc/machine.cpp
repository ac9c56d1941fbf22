// The machine: start and the one exit routine, the display backend, presenting the
// screen, and waiting without busy loops.
//
// Presenting: drawing only marks the screen dirty; it is shown at most about 60
// times a second (pc_present_if_due, from output and input polls) and always before
// a blocking wait (pc_present_now).
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <unistd.h>

#include "core.h"

namespace {

pc_backend* g_backend = nullptr;
std::string g_backend_name = "headless";
std::string g_program = "korvan";
bool g_headless = true;
bool g_keep_screen = false;
bool g_exit_throws = false;
bool g_dirty = false;
uint64_t g_last_present_us = 0;   // real time of the last present
uint32_t g_frame_number = 0;
std::string g_dump_path;          // KORVAN_DUMP, made absolute at start

constexpr uint64_t PRESENT_INTERVAL_US = 16000;

// ---------------------------------------------------------------- ending

// SIGTERM, SIGINT and SIGHUP ask the program to end; a key query acts on it
// (pc_end_service). A repeat more than END_GRACE_S after the first request, while
// the program has not come to its end, ends it at once.
const int k_end_signals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int END_SIGNAL_COUNT = 3;
constexpr long END_GRACE_S = 5;
struct sigaction g_old_actions[END_SIGNAL_COUNT];
bool g_installed[END_SIGNAL_COUNT] = {false, false, false};
volatile sig_atomic_t g_end_reason = 0;      // 0, PC_END_CLOSE or a signal number
volatile sig_atomic_t g_end_since_s = 0;     // monotonic seconds of the first request
volatile sig_atomic_t g_in_signal = 0;
bool g_ending = false;                       // the hooks and the shutdown are under way
bool g_exiting = false;                      // pc_exit is under way

struct exit_hook {
    int id;
    pc_exit_hook hook;
    void* context;
};
std::vector<exit_hook> g_hooks;
int g_next_hook_id = 1;
void (*g_shutdown)() = nullptr;

long monotonic_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return long(ts.tv_sec);
}

// Async-signal-safe: notes the request; only a late repeat ends the program here.
void on_end_signal(int sig) {
    long now = monotonic_seconds();
    if (g_end_reason == 0) {
        g_end_since_s = sig_atomic_t(now);
        g_end_reason = sig;
        return;
    }
    if (now - long(g_end_since_s) < END_GRACE_S) return;
    // The program did not come to its end: the terminal back, then the signal's own end.
    if (!g_in_signal) {
        g_in_signal = 1;
        if (g_backend) g_backend->close_in_signal();
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void install_signals() {
    for (int i = 0; i < END_SIGNAL_COUNT; i++) {
        struct sigaction old;
        if (sigaction(k_end_signals[i], nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
        struct sigaction sa;
        memset(&sa, 0, sizeof sa);
        sa.sa_handler = on_end_signal;
        sigemptyset(&sa.sa_mask);
        // No SA_RESTART: a signal wakes a poll or a sleep, so a key wait sees the request.
        if (sigaction(k_end_signals[i], &sa, &g_old_actions[i]) == 0) g_installed[i] = true;
    }
}

void restore_signals() {
    for (int i = 0; i < END_SIGNAL_COUNT; i++)
        if (g_installed[i]) {
            sigaction(k_end_signals[i], &g_old_actions[i], nullptr);
            g_installed[i] = false;
        }
}

// The hooks still registered, the newest first; each is removed before it runs,
// so a hook that ends the program is not run again.
void run_exit_hooks() {
    while (!g_hooks.empty()) {
        exit_hook h = g_hooks.back();
        g_hooks.pop_back();
        h.hook(h.context);
    }
}

// A program that returns from main without pc_exit still gets its terminal back.
void close_at_process_exit() {
    if (!g_exiting) {
        g_exiting = true;
        run_exit_hooks();
    }
    if (g_backend) {
        g_backend->close(g_keep_screen);
        g_backend = nullptr;
    }
}

void close_backend() {
    if (g_backend) {
        g_backend->close(g_keep_screen);
        delete g_backend;
        g_backend = nullptr;
    }
}

void sleep_real_ms(unsigned ms) {
    if (g_backend) {
        g_backend->wait(ms);
        return;
    }
    timespec ts{time_t(ms / 1000), long(ms % 1000) * 1000000L};
    nanosleep(&ts, nullptr);
}

std::string absolute(const char* p) {
    if (p[0] == '/') return p;
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd) == nullptr) return p;
    return std::string(cwd) + "/" + p;
}

}  // namespace

pc_backend* pc_backend_ptr() { return g_backend; }

const char* pc_program_name() { return g_program.c_str(); }

const char* pc_backend_name() { return g_backend_name.c_str(); }

[[noreturn]] void pc_fail_start(const char* message) {
    fprintf(stderr, "%s\n", message);
    close_backend();
    restore_signals();
    if (g_exit_throws) throw pc_exit_exception{2};
    std::exit(2);
}

void pc_reset_for_tests() {
    close_backend();
    restore_signals();
    if (pc_graphics_active()) closegraph();
    g_backend_name = "headless";
    g_headless = true;
    g_keep_screen = false;
    g_dump_path.clear();
    pc_clock_reset();
    pc_input_reset();
    pc_mouse_reset_state();
    pc_speaker_reset();
    pc_console_reset();
    pc_cell_shadow_reset();
    g_dirty = false;
    g_last_present_us = 0;
    g_hooks.clear();
    g_shutdown = nullptr;
    g_end_reason = 0;
    g_end_since_s = 0;
    g_in_signal = 0;
    g_ending = false;
    g_exiting = false;
}

void pc_init(const char* program_name, pc_display_default dflt) {
    pc_reset_for_tests();
    g_program = program_name && *program_name ? program_name : "korvan";
    pc_clock_init();
    pc_input_init();

    std::string name;
    const char* d = getenv("KORVAN_DISPLAY");
    if (d && *d)
        name = d;
    else if (dflt == PC_DISPLAY_TERMINAL && isatty(0) && isatty(1))
        name = "term";
    else
        name = "sdl";
    // The handlers of the signals that ask for the end go in before the display
    // opens, so that curses finds them and leaves those signals alone.
    install_signals();
    pc_backend* b = nullptr;
    if (name == "headless")
        b = pc_make_headless_backend();
    else if (name == "sdl")
        b = pc_make_sdl_backend();
    else if (name == "term")
        b = pc_make_term_backend();
    else
        pc_fail_start((g_program + ": unknown display '" + name + "' (KORVAN_DISPLAY: sdl, term or headless)").c_str());
    if (b == nullptr)
        pc_fail_start((g_program + ": cannot open the display '" + name + "': not built into this program").c_str());
    const char* why = nullptr;
    if (!b->open(g_program.c_str(), &why)) {
        std::string reason = why && *why ? why : "no reason given";  // copied before the backend goes
        delete b;
        pc_fail_start((g_program + ": cannot open the display '" + name + "': " + reason).c_str());
    }
    g_backend = b;
    g_backend_name = name;
    g_headless = name == "headless";
    pc_input_set_no_live_input(g_headless);

    const char* dump = getenv("KORVAN_DUMP");
    if (dump && *dump) g_dump_path = absolute(dump);

    static bool registered = false;
    if (!registered) {
        atexit(close_at_process_exit);
        registered = true;
    }
    pc_mark_dirty();
    pc_present_now();
}

[[noreturn]] void pc_exit(int code) {
    if (!g_exiting) {
        // Once: a hook that fails on its way out does not run the hooks again.
        g_exiting = true;
        run_exit_hooks();
    }
    nosound();
    pc_present_now();
    close_backend();
    restore_signals();
    if (!g_dump_path.empty() && !pc_dump_text(g_dump_path.c_str()))
        fprintf(stderr, "%s: cannot write the screen dump '%s': %s\n", g_program.c_str(), g_dump_path.c_str(),
                strerror(errno));
    serial_close_all();
    printer_close();
    if (g_exit_throws) throw pc_exit_exception{code};
    std::exit(code);
}

void pc_set_exit_throws(bool on) { g_exit_throws = on; }

int pc_add_exit_hook(pc_exit_hook hook, void* context) {
    for (const exit_hook& h : g_hooks)
        if (h.hook == hook && h.context == context) return h.id;
    g_hooks.push_back(exit_hook{g_next_hook_id, hook, context});
    return g_next_hook_id++;
}

void pc_remove_exit_hook(int id) {
    for (size_t i = 0; i < g_hooks.size(); i++)
        if (g_hooks[i].id == id) {
            g_hooks.erase(g_hooks.begin() + long(i));
            return;
        }
}

void pc_set_shutdown(void (*shutdown)()) { g_shutdown = shutdown; }

int pc_end_requested() { return g_end_reason; }

void pc_request_end(int reason) {
    if (g_end_reason != 0 || reason == 0) return;
    g_end_since_s = sig_atomic_t(monotonic_seconds());
    g_end_reason = reason;
}

bool pc_end_pending() { return g_end_reason != 0 && !g_ending; }

void pc_end_service() {
    if (!pc_end_pending() || g_exiting) return;
    g_ending = true;
    pc_input_end();
    run_exit_hooks();
    if (g_shutdown) g_shutdown();
    pc_exit(0);
}

void pc_keep_screen_at_exit(bool keep) { g_keep_screen = keep; }

// ---------------------------------------------------------------- presenting

uint32_t pc_frame_number() { return g_frame_number; }

void pc_mark_dirty() {
    g_dirty = true;
    g_frame_number++;
}

void pc_present_now() {
    pc_speaker_service();
    if (!g_dirty || g_backend == nullptr) return;
    g_dirty = false;
    g_last_present_us = pc_real_micros();
    g_backend->present(pc_current_frame());
}

void pc_present_if_due() {
    if (!g_dirty || g_backend == nullptr) {
        pc_speaker_service();
        return;
    }
    if (pc_real_micros() - g_last_present_us >= PRESENT_INTERVAL_US) pc_present_now();
}

pc_frame pc_current_frame() {
    pc_frame f{};
    f.graphics = pc_gfx_active();
    if (f.graphics) {
        f.width = pc_gfx_width();
        f.height = pc_gfx_height();
        f.max_color = pc_gfx_maxcolor();
        f.pixels = pc_gfx_pixels();
    } else {
        f.width = 640;   // the mouse's virtual screen of the text mode
        f.height = 200;
        f.max_color = 15;
        f.pixels = nullptr;
    }
    f.text = pc_text_cells();
    pc_text_cursor(&f.cursor_col, &f.cursor_row, &f.cursor_type);
    f.mouse_visible = pc_mouse_visible();
    pc_mouse_position(&f.mouse_x, &f.mouse_y);
    f.frame_number = g_frame_number;
    return f;
}

// ---------------------------------------------------------------- waiting

uint64_t pc_next_external_event_us() {
    uint64_t a = pc_script_next_due_us();
    uint64_t b = pc_serial_next_ready_us();
    return a < b ? a : b;
}

// Returns at the deadline, when input comes (wake_on_input), or when an outside
// event that was still ahead becomes due; callers loop until their own condition.
void pc_idle_until(uint64_t deadline_us, bool wake_on_input) {
    pc_present_now();
    uint64_t seen = pc_input_event_count();
    for (;;) {
        if (g_backend) g_backend->poll();
        if (wake_on_input && (pc_input_event_count() != seen || pc_input_pending() || pc_end_pending())) return;
        uint64_t now = pc_micros();
        if (now >= deadline_us) return;
        // The earliest outside event still ahead: one already due (a serial byte
        // nobody has taken yet) must not hide a later one, or the clock would stall.
        uint64_t ext = UINT64_MAX;
        for (uint64_t t : {pc_script_next_due_us(), pc_serial_next_ready_us()})
            if (t > now && t < ext) ext = t;
        bool to_ext = ext < deadline_us;
        uint64_t target = to_ext ? ext : deadline_us;
        if (pc_clock_is_virtual()) {
            if (target != UINT64_MAX) {
                pc_clock_set_us(target);
                if (to_ext) return;
                continue;
            }
            // Nothing is due by the clock: only a live backend can end this wait.
            if (g_headless || !wake_on_input) return;
            sleep_real_ms(100);
            continue;
        }
        uint64_t us = target - now;
        if (us > 1000000u) us = 1000000u;
        if (pc_speaker_service() && us > 20000u) us = 20000u;
        if (g_headless || us < 2000u) {
            // No window events to wake for (or too short a wait for them): sleep to
            // the microsecond, so paced exchanges on a line keep their rate.
            timespec ts{time_t(us / 1000000u), long(us % 1000000u) * 1000L};
            nanosleep(&ts, nullptr);
        } else {
            sleep_real_ms(unsigned((us + 999) / 1000));
        }
        if (to_ext && pc_micros() >= ext) return;
    }
}
