// The terminal backend (ncursesw): the 80 x 25 text screen in a terminal, CP866
// shown as UTF-8, the PC colours as the terminal can show them; the bytes the
// terminal sends decoded into BIOS key words by our own table (xterm, VT220,
// the Linux console and rxvt spellings), independent of the terminfo entry.
// curses runs the screen on the terminal's alternate screen where it has one (it
// switches inside newterm); a program that ends "without clearing the screen" gets
// its last screen printed onto the normal screen, with the cursor below it.
#define NCURSES_WIDECHAR 1
#include <ncursesw/curses.h>

#include <langinfo.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "backend.h"
#include "backend_keys.h"

// From pc.h and internal.h, which cannot be included beside curses.h (both have
// getch, ungetch...).
uint32_t cp866_to_unicode(uint8_t c);
int unicode_to_cp866(uint32_t cp);
void append_utf8(std::string& out, uint32_t cp);
uint16_t pc_key_word_for_char(uint8_t cp866_char);
std::string pc_screen_row_utf8(int row);
std::string utf8_to_cp866(const std::string& s);

// ---------------------------------------------------------------------------
// Key decoding
// ---------------------------------------------------------------------------

namespace {

constexpr uint16_t k_esc = 0x011B;
enum { MOD_SHIFT = 1, MOD_ALT = 2, MOD_CTRL = 4 };

// One byte below 0x80, not Esc: a control key or a printable character.
uint16_t byte_key(uint8_t c) {
    switch (c) {
    case 0x0D: return 0x1C0D;   // Enter
    case 0x0A: return 0x1C0A;   // Ctrl-Enter
    case 0x09: return 0x0F09;
    case 0x08:
    case 0x7F: return 0x0E08;   // Backspace, whichever the terminal sends
    case 0x00: return 0x0300;   // Ctrl-2 (Ctrl-@, Ctrl-Space)
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    default: break;
    }
    if (c >= 0x01 && c <= 0x1A) return uint16_t((pc_key_word_for_char(uint8_t('a' + c - 1)) & 0xFF00) | c);
    return pc_key_word_for_char(c);
}

// A key that does not start with Esc: one byte or one UTF-8 character.
size_t plain_key(const uint8_t* b, size_t n, bool final, uint16_t* word) {
    *word = 0;
    uint8_t c = b[0];
    if (c < 0x80) {
        *word = byte_key(c);
        return 1;
    }
    size_t len = (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0) return 1;   // not a UTF-8 lead byte
    uint32_t cp = c & (0x7F >> len);
    for (size_t i = 1; i < len; i++) {
        if (i >= n) return final ? n : 0;
        if ((b[i] & 0xC0) != 0x80) return i;   // broken character: drop what was read
        cp = cp << 6 | (b[i] & 0x3F);
    }
    int ch = unicode_to_cp866(cp);
    if (ch >= 0x20 && ch != 0x7F) *word = pc_key_word_for_char(uint8_t(ch));
    return len;
}

uint16_t mod_fkey(int n, int mods) {
    return bios_fkey_word(n, mods & MOD_SHIFT, mods & MOD_CTRL, mods & MOD_ALT);
}
uint16_t mod_nav(int key, int mods) { return bios_nav_word(key, mods & MOD_CTRL, mods & MOD_ALT); }

// ESC [ n ~ and the rxvt forms ESC [ n ^ / $ / @.
uint16_t tilde_key(int n, int mods) {
    switch (n) {
    case 1: case 7: return mod_nav(NAV_HOME, mods);
    case 2: return mod_nav(NAV_INS, mods);
    case 3: return mod_nav(NAV_DEL, mods);
    case 4: case 8: return mod_nav(NAV_END, mods);
    case 5: return mod_nav(NAV_PGUP, mods);
    case 6: return mod_nav(NAV_PGDN, mods);
    case 11: case 12: case 13: case 14: case 15: return mod_fkey(n - 10, mods);
    case 17: case 18: case 19: case 20: case 21: return mod_fkey(n - 11, mods);
    case 23: case 24: return mod_fkey(n - 12, mods);
    // F13..F20 of the Linux console and VT220: Shift-F1..Shift-F8.
    case 25: case 26: return mod_fkey(n - 24, mods | MOD_SHIFT);
    case 28: case 29: return mod_fkey(n - 25, mods | MOD_SHIFT);
    case 31: case 32: case 33: case 34: return mod_fkey(n - 26, mods | MOD_SHIFT);
    default: return 0;
    }
}

uint16_t letter_key(uint8_t c, int mods) {
    switch (c) {
    case 'A': return mod_nav(NAV_UP, mods);
    case 'B': return mod_nav(NAV_DOWN, mods);
    case 'C': return mod_nav(NAV_RIGHT, mods);
    case 'D': return mod_nav(NAV_LEFT, mods);
    case 'H': return mod_nav(NAV_HOME, mods);
    case 'F': return mod_nav(NAV_END, mods);
    case 'P': case 'Q': case 'R': case 'S': return mod_fkey(c - 'P' + 1, mods);
    default: return 0;
    }
}

// Modifier parameter of xterm: 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8).
int xterm_mods(int p) {
    if (p < 2) return 0;
    int m = p - 1;
    return (m & 1 ? MOD_SHIFT : 0) | (m & (2 | 8) ? MOD_ALT : 0) | (m & 4 ? MOD_CTRL : 0);
}

constexpr size_t k_max_sequence = 32;

// b[0] ESC, b[1] '['. extra: modifiers of an Esc prefix.
size_t csi_key(const uint8_t* b, size_t n, bool final, int extra, uint16_t* word) {
    *word = 0;
    if (n >= 3 && b[2] == '[') {   // Linux console F1..F5: ESC [ [ A..E
        if (n < 4) return final ? n : 0;
        if (b[3] >= 'A' && b[3] <= 'E') *word = mod_fkey(b[3] - 'A' + 1, extra);
        return 4;
    }
    int p[4] = {0, 0, 0, 0};
    int np = 0;
    bool priv = false;
    for (size_t i = 2; i < n; i++) {
        uint8_t c = b[i];
        if (c >= '0' && c <= '9') {
            if (p[np] < 10000) p[np] = p[np] * 10 + (c - '0');
            continue;
        }
        if (c == ';') {
            if (np < 3) np++;
            continue;
        }
        if (c == '<' || c == '=' || c == '>' || c == '?') {
            priv = true;
            continue;
        }
        bool rxvt_shift = c == '$' && i > 2;
        if (c >= 0x20 && c <= 0x2F && !rxvt_shift) continue;   // intermediate bytes
        if ((c < 0x40 || c > 0x7E) && !rxvt_shift) return i;    // not a sequence after all
        if (priv) return i + 1;                                   // reports, not keys
        int mods = xterm_mods(p[1]) | extra;
        if (c == '~') *word = tilde_key(p[0], mods);
        else if (c == '^') *word = tilde_key(p[0], mods | MOD_CTRL);
        else if (c == '$') *word = tilde_key(p[0], mods | MOD_SHIFT);
        else if (c == '@') *word = tilde_key(p[0], mods | MOD_CTRL | MOD_SHIFT);
        else if (c == 'Z') *word = 0x0F00;   // Shift-Tab
        else *word = letter_key(c, mods);
        return i + 1;
    }
    if (!final && n < k_max_sequence) return 0;
    if (n == 2) *word = bios_alt_word(0x1A);   // Esc then '[' typed: Alt-[
    return n;
}

// b[0] ESC, b[1] 'O': SS3 keys, the application keypad.
size_t ss3_key(const uint8_t* b, size_t n, bool final, int extra, uint16_t* word) {
    *word = 0;
    size_t i = 2;
    int p = 0;
    while (i < n && b[i] >= '0' && b[i] <= '9') {
        if (p < 10000) p = p * 10 + (b[i] - '0');
        i++;
    }
    if (i >= n) {
        if (!final && n < k_max_sequence) return 0;
        if (n == 2) *word = bios_alt_word(0x18);   // Esc then 'O' typed: Alt-O
        return n;
    }
    uint8_t c = b[i];
    int mods = xterm_mods(p) | extra;
    static const char keypad[] = "pqrstuvwxy";
    static const uint8_t keypad_scan[10] = {0x52, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49};
    if (const char* k = c ? strchr(keypad, c) : nullptr) {
        int d = int(k - keypad);
        *word = uint16_t(keypad_scan[d] << 8 | ('0' + d));
    } else {
        switch (c) {
        case 'n': *word = 0x532E; break;
        case 'M': *word = 0x1C0D; break;
        case 'j': *word = 0x372A; break;
        case 'k': *word = 0x4E2B; break;
        case 'm': *word = 0x4A2D; break;
        case 'o': *word = 0x352F; break;
        case 'l': *word = 0x332C; break;
        case 'X': *word = 0x0D3D; break;
        default: *word = letter_key(c, mods); break;
        }
    }
    return i + 1;
}

}  // namespace

size_t term_decode_key(const uint8_t* b, size_t n, bool final, uint16_t* word) {
    *word = 0;
    if (n == 0) return 0;
    if (b[0] != 0x1B) return plain_key(b, n, final, word);
    if (n == 1) {
        if (!final) return 0;
        *word = k_esc;
        return 1;
    }
    if (b[1] == '[') return csi_key(b, n, final, 0, word);
    if (b[1] == 'O') return ss3_key(b, n, final, 0, word);
    if (b[1] == 0x1B) {
        // Esc Esc: two Esc keys, unless a sequence follows (Alt with a key that
        // sends one).
        if (n == 2 && !final) return 0;
        if (n >= 3 && (b[2] == '[' || b[2] == 'O')) {
            size_t u = b[2] == '[' ? csi_key(b + 1, n - 1, final, MOD_ALT, word)
                                   : ss3_key(b + 1, n - 1, final, MOD_ALT, word);
            return u ? u + 1 : 0;
        }
        *word = k_esc;
        return 1;
    }
    // Esc and a key: that key with Alt.
    uint16_t w;
    size_t u = plain_key(b + 1, n - 1, final, &w);
    if (u == 0) return 0;
    *word = (w >> 8) ? bios_alt_word(uint8_t(w >> 8)) : 0;
    return u + 1;
}

term_style term_style_of(uint8_t attr, int colors) {
    // PC colour order (blue = 1, red = 4) to curses order (red = 1, blue = 4).
    static const int to_curses[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    int fg = attr & 0x0F, bg = (attr >> 4) & 0x07;
    term_style s{};
    s.blink = (attr & 0x80) != 0;
    if (colors >= 16) {
        s.fg = to_curses[fg & 7] + (fg & 8);
        s.bg = to_curses[bg];
    } else if (colors >= 8) {
        s.fg = to_curses[fg & 7];
        s.bg = to_curses[bg];
        s.bold = (fg & 8) != 0;
    } else {
        s.fg = s.bg = -1;
        s.bold = (fg & 8) != 0;
        s.reverse = bg != 0;
    }
    return s;
}

// ---------------------------------------------------------------------------
// Terminal state that the signal handlers restore
// ---------------------------------------------------------------------------

namespace {

termios g_shell_tty;                       // the terminal as the shell left it
volatile sig_atomic_t g_tty_taken = 0;
volatile sig_atomic_t g_signalled = 0;     // the terminal was put back by a signal
char g_restore_seq[256];                   // attributes off, cursor on, normal screen
size_t g_restore_len = 0;
volatile sig_atomic_t g_winch = 0;

// SIGINT, SIGTERM and SIGHUP ask the program to end (the machine's handlers): the
// terminal is put back by the normal close. SIGQUIT ends it at once.
const int k_fatal_signals[] = {SIGQUIT};
constexpr size_t FATAL_COUNT = sizeof k_fatal_signals / sizeof k_fatal_signals[0];
struct sigaction g_old_fatal[FATAL_COUNT];
struct sigaction g_old_winch;

void restore_tty_raw() {
    if (!g_tty_taken) return;
    g_tty_taken = 0;
    g_signalled = 1;
    tcsetattr(STDIN_FILENO, TCSANOW, &g_shell_tty);
    ssize_t r = write(STDOUT_FILENO, g_restore_seq, g_restore_len);
    (void)r;
}

void on_fatal_signal(int sig) {
    restore_tty_raw();
    for (size_t i = 0; i < FATAL_COUNT; i++)
        if (k_fatal_signals[i] == sig) sigaction(sig, &g_old_fatal[i], nullptr);
    raise(sig);   // delivered to the old disposition when this handler returns
}

void on_winch(int) { g_winch = 1; }

void at_exit_restore() { restore_tty_raw(); }

// Puts our handler in front of whatever handles the fatal signals now; ours puts
// the terminal back with async-signal-safe calls, then passes the signal on.
void take_fatal_signals() {
    struct sigaction sa{}, cur{};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < FATAL_COUNT; i++) {
        if (sigaction(k_fatal_signals[i], nullptr, &cur) != 0 || cur.sa_handler == on_fatal_signal) continue;
        sigaction(k_fatal_signals[i], &sa, &g_old_fatal[i]);
    }
}

uint64_t now_ms() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

void append_cap(std::string& s, const char* cap) {
    if (cap && cap != reinterpret_cast<const char*>(-1)) s += cap;
}

constexpr unsigned k_esc_delay_ms = 50;

// Why open failed; static, since the caller may read it after deleting the backend.
char why_buf[300];

struct term_backend final : pc_backend {
    SCREEN* scr = nullptr;
    int colors = 0;
    short pair_of[256];
    int next_pair = 1;
    uint8_t shown[25 * 80 * 2];
    bool shown_valid = false;
    int shown_cursor = -1;   // curs_set value in force
    int shown_col = -1, shown_row = -1;
    int lines_seen = 0, cols_seen = 0;
    uint8_t in[256];
    size_t in_n = 0;
    uint64_t in_last_ms = 0;
    bool eof = false;
    bool beeping = false;
    bool signals_checked = false;

    bool open(const char* program_name, const char** why) override;
    void present(const pc_frame& f) override;
    void poll() override;
    void wait(unsigned timeout_ms) override;
    void tone(unsigned hz) override;
    void close(bool keep_screen) override;
    void close_in_signal() override;

    void draw_cell(int row, int col, uint8_t ch, uint8_t attr);
    short pair_for(int fg, int bg);
    bool take_resize();
    void read_input();
    void decode_input();
    void restore_signals();
    void print_last_screen();
};

bool term_backend::open(const char*, const char** why) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        *why = "the terminal display needs a terminal on stdin and stdout";
        return false;
    }
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && (ws.ws_col < 80 || ws.ws_row < 25)) {
        snprintf(why_buf, sizeof why_buf, "the terminal is %d x %d; 80 x 25 is needed", ws.ws_col, ws.ws_row);
        *why = why_buf;
        return false;
    }
    // Wide characters need a UTF-8 character type; numbers keep the C locale.
    if (!setlocale(LC_CTYPE, "") || strcmp(nl_langinfo(CODESET), "UTF-8") != 0)
        if (!setlocale(LC_CTYPE, "C.UTF-8")) setlocale(LC_CTYPE, "en_US.UTF-8");

    if (tcgetattr(STDIN_FILENO, &g_shell_tty) != 0) {
        *why = "the terminal display cannot read the terminal settings";
        return false;
    }
    // Handlers go in first (the machine's for SIGINT and SIGTERM, ours for SIGQUIT
    // and SIGWINCH), so that curses leaves those signals to us.
    take_fatal_signals();
    struct sigaction sa{};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = on_winch;
    sigaction(SIGWINCH, &sa, &g_old_winch);

    scr = newterm(nullptr, stdout, stdin);
    if (!scr) {
        const char* t = getenv("TERM");
        snprintf(why_buf, sizeof why_buf, "the terminal type \"%s\" is not known", t ? t : "");
        *why = why_buf;
        restore_signals();
        return false;
    }
    set_term(scr);
    if (LINES < 25 || COLS < 80) {
        snprintf(why_buf, sizeof why_buf, "the terminal is %d x %d; 80 x 25 is needed", COLS, LINES);
        *why = why_buf;
        endwin();
        delscreen(scr);
        scr = nullptr;
        restore_signals();
        return false;
    }
    cbreak();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);   // keys are decoded from the raw bytes
    // Ctrl-S, Ctrl-Q and Ctrl-V are keys of the programs; Ctrl-C still interrupts.
    termios t;
    if (tcgetattr(STDIN_FILENO, &t) == 0) {
        t.c_iflag &= ~tcflag_t(IXON | IXOFF);
        t.c_lflag &= ~tcflag_t(IEXTEN);
        tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
    def_prog_mode();
    if (has_colors()) {
        start_color();
        colors = COLORS;
    }
    memset(pair_of, -1, sizeof pair_of);
    lines_seen = LINES;
    cols_seen = COLS;

    std::string r;
    append_cap(r, tigetstr("sgr0"));
    append_cap(r, tigetstr("cnorm"));
    append_cap(r, tigetstr("rmcup"));
    r += "\r\n";
    g_restore_len = std::min(r.size(), sizeof g_restore_seq);
    memcpy(g_restore_seq, r.data(), g_restore_len);
    g_tty_taken = 1;
    static bool at_exit_set = false;
    if (!at_exit_set) atexit(at_exit_restore);
    at_exit_set = true;
    return true;
}

void term_backend::restore_signals() {
    for (size_t i = 0; i < FATAL_COUNT; i++) sigaction(k_fatal_signals[i], &g_old_fatal[i], nullptr);
    sigaction(SIGWINCH, &g_old_winch, nullptr);
}

short term_backend::pair_for(int fg, int bg) {
    if (fg == COLOR_WHITE && bg == COLOR_BLACK) return 0;
    int key = fg * 16 + bg;
    if (key < 0 || key >= 256) return 0;
    if (pair_of[key] >= 0) return pair_of[key];
    if (next_pair >= COLOR_PAIRS || fg >= colors || bg >= colors) return 0;
    init_pair(short(next_pair), short(fg), short(bg));
    pair_of[key] = short(next_pair);
    return short(next_pair++);
}

void term_backend::draw_cell(int row, int col, uint8_t ch, uint8_t attr) {
    term_style st = term_style_of(attr, colors);
    attr_t a = A_NORMAL;
    if (st.bold) a |= A_BOLD;
    if (st.blink) a |= A_BLINK;
    if (st.reverse) a |= A_REVERSE;
    short pair = st.fg >= 0 ? pair_for(st.fg, st.bg) : 0;
    uint32_t cp = cp866_to_unicode(ch);
    wchar_t wc[2] = {cp < 0x20 ? L' ' : wchar_t(cp), 0};
    cchar_t cc;
    setcchar(&cc, wc, a, pair, nullptr);
    mvadd_wch(row, col, &cc);
}

// After the terminal changed size: curses learns the size, everything is redrawn.
bool term_backend::take_resize() {
    if (!g_winch) return false;
    g_winch = 0;
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
        resize_term(ws.ws_row, ws.ws_col);
    shown_valid = false;
    shown_cursor = -1;
    clearok(curscr, TRUE);
    return true;
}

void term_backend::present(const pc_frame& f) {
    if (!scr) return;
    if (!signals_checked) {
        // The machine sets up its own handlers after open; ours go in front of them.
        take_fatal_signals();
        signals_checked = true;
    }
    take_resize();
    uint8_t cells[25 * 80 * 2];
    if (!f.graphics && f.text) {
        memcpy(cells, f.text, sizeof cells);
    } else {
        // A graphics mode: the text the toolkit put in each cell.
        for (int r = 0; r < 25; r++) {
            std::string s = f.graphics ? utf8_to_cp866(pc_screen_row_utf8(r + 1)) : std::string();
            for (int c = 0; c < 80; c++) {
                cells[(r * 80 + c) * 2] = c < int(s.size()) ? uint8_t(s[c]) : ' ';
                cells[(r * 80 + c) * 2 + 1] = 0x07;
            }
        }
    }
    bool changed = false;
    for (int i = 0; i < 25 * 80; i++) {
        if (shown_valid && cells[i * 2] == shown[i * 2] && cells[i * 2 + 1] == shown[i * 2 + 1]) continue;
        draw_cell(i / 80, i % 80, cells[i * 2], cells[i * 2 + 1]);
        changed = true;
    }
    memcpy(shown, cells, sizeof shown);
    shown_valid = true;

    // _NOCURSOR 0, _SOLIDCURSOR 1, _NORMALCURSOR 2, _UNDERLINECURSOR 3.
    int vis = f.graphics || f.cursor_type == 0 ? 0 : f.cursor_type == 1 ? 2 : 1;
    if (vis != shown_cursor) {
        curs_set(vis);
        shown_cursor = vis;
        changed = true;
    }
    int col = f.cursor_col < 1 ? 0 : f.cursor_col > 80 ? 79 : f.cursor_col - 1;
    int row = f.cursor_row < 1 ? 0 : f.cursor_row > 25 ? 24 : f.cursor_row - 1;
    if (col != shown_col || row != shown_row) changed = true;
    shown_col = col;
    shown_row = row;
    if (!changed) return;
    move(row, col);
    refresh();
}

void term_backend::read_input() {
    if (eof) return;
    for (;;) {
        if (in_n == sizeof in) return;
        pollfd p{STDIN_FILENO, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return;
        ssize_t r = read(STDIN_FILENO, in + in_n, sizeof in - in_n);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            // The terminal went away: the program gets Esc keys and can end.
            eof = true;
            pc_post_quit();
            return;
        }
        in_n += size_t(r);
        in_last_ms = now_ms();
    }
}

void term_backend::decode_input() {
    while (in_n > 0) {
        bool final = now_ms() - in_last_ms >= k_esc_delay_ms || in_n == sizeof in;
        uint16_t w;
        size_t used = term_decode_key(in, in_n, final, &w);
        if (used == 0) return;
        if (w) pc_post_key(w);
        memmove(in, in + used, in_n - used);
        in_n -= used;
    }
}

void term_backend::poll() {
    if (!scr) return;
    if (take_resize()) present(pc_current_frame());
    read_input();
    decode_input();
}

void term_backend::wait(unsigned timeout_ms) {
    if (!scr) return;
    if (take_resize()) {
        present(pc_current_frame());
        return;
    }
    unsigned t = timeout_ms;
    if (in_n > 0) {
        // Part of a sequence waits for the rest until the Esc delay is over.
        uint64_t waited = now_ms() - in_last_ms;
        unsigned left = waited >= k_esc_delay_ms ? 0 : unsigned(k_esc_delay_ms - waited);
        if (left < t) t = left;
    }
    int ms = t > 1000000 ? 1000000 : int(t);
    pollfd p{STDIN_FILENO, POLLIN, 0};
    int r = ::poll(&p, eof ? 0 : 1, ms);
    if (r < 0 && errno == EINTR) {
        if (take_resize()) present(pc_current_frame());
        return;
    }
    read_input();
    decode_input();
}

// The terminal bell stands in for the speaker: once at the start of a tone.
void term_backend::close_in_signal() { restore_tty_raw(); }

void term_backend::tone(unsigned hz) {
    if (scr && hz && !beeping) beep();
    beeping = hz != 0;
}

// The last screen as lines of text on the normal screen, in its colours, down to
// its last row in use; the cursor ends on the line below.
void term_backend::print_last_screen() {
    if (!shown_valid) return;
    const char* setaf = tigetstr("setaf");
    const char* setab = tigetstr("setab");
    const char* bold = tigetstr("bold");
    const char* blink = tigetstr("blink");
    const char* rev = tigetstr("rev");
    const char* sgr0 = tigetstr("sgr0");
    auto ok = [](const char* c) { return c && c != reinterpret_cast<const char*>(-1); };
    // Rows below the last one in use (and below the cursor) are left out, so a
    // short last screen is not pushed off the top of a 25-row terminal.
    int rows = shown_row + 1;
    for (int r = 24; r >= rows; r--) {
        bool used = false;
        for (int c = 0; c < 80 && !used; c++) {
            uint8_t ch = shown[(r * 80 + c) * 2], attr = shown[(r * 80 + c) * 2 + 1];
            used = (ch != ' ' && ch != 0) || (attr & 0x70) != 0;
        }
        if (used) {
            rows = r + 1;
            break;
        }
    }
    std::string out;
    for (int r = 0; r < rows; r++) {
        int last_attr = -1;
        for (int c = 0; c < 80; c++) {
            uint8_t ch = shown[(r * 80 + c) * 2], attr = shown[(r * 80 + c) * 2 + 1];
            if (attr != last_attr) {
                term_style st = term_style_of(attr, colors);
                if (ok(sgr0)) out += sgr0;
                if (st.fg >= 0 && ok(setaf) && ok(setab)) {
                    out += tiparm(setaf, st.fg);
                    out += tiparm(setab, st.bg);
                }
                if (st.bold && ok(bold)) out += bold;
                if (st.blink && ok(blink)) out += blink;
                if (st.reverse && ok(rev)) out += rev;
                last_attr = attr;
            }
            uint32_t cp = cp866_to_unicode(ch);
            append_utf8(out, cp < 0x20 ? uint32_t(' ') : cp);
        }
        if (ok(sgr0)) out += sgr0;
        out += "\r\n";
    }
    fwrite(out.data(), 1, out.size(), stdout);
}

void term_backend::close(bool keep_screen) {
    if (!scr) return;
    if (g_signalled) {
        // Called from a signal handler after ours put the terminal back: curses
        // cannot run here.
        scr = nullptr;
        return;
    }
    endwin();
    if (keep_screen) print_last_screen();
    fflush(stdout);
    tcsetattr(STDIN_FILENO, TCSANOW, &g_shell_tty);
    g_tty_taken = 0;
    delscreen(scr);
    scr = nullptr;
    restore_signals();
}

}  // namespace

pc_backend* pc_make_term_backend() { return new term_backend(); }
