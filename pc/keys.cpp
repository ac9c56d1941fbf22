// The keyboard: the BIOS key queue, the shift state, the console library's getch,
// and the key script of the headless runs (KORVAN_KEYS=FILE).
//
// Key words are scan code << 8 | character; Cyrillic characters are CP866 bytes.
// Words posted by the backends queue in a FIFO of 64; a full queue drops the key
// and beeps, as the BIOS did. bios_key_flush empties that queue only: scripted
// keys are not typed yet, so a flush never loses a step of a script.
//
// The key script, one event a line; blank lines and lines starting with '#' are
// ignored:
//   key NAME            a key as pc_key_by_name spells it ("Enter", "Shift-F3", "a")
//   text STRING         the rest of the line (after one blank), UTF-8; each character
//                       typed as its CP866 byte with the scan code of its key
//   down KEY / up KEY   Alt, LShift, RShift or Ctrl pressed / released
//   mouse X Y BUTTONS   pointer position in mode pixels (text mode: 640 x 200) and
//                       buttons (bit 0 left, 1 right, 2 middle)
//   wait MS             holds back the events after it until MS ms of the program's
//                       clock have passed since the line was reached
//   dump FILE           the 25 screen rows as UTF-8 text, '\n' after each
//   png FILE            the screen as a PNG image
// Relative file names are taken from the directory the program started in.
// A bad line ends the program with a message naming the line, exit code 2.
//
// How the program meets the script:
// - Events are taken in order, only as the program asks for input.
// - Every input query (bios_key_ready, kbhit, bios_key_read, getch, bios_shift_state,
//   mouse_get, pc_wait_key, pc_wait_event) first processes the wait, dump and png
//   lines at the head (a dump is written at once, before anything later is applied;
//   a wait starts counting when reached), then applies at most ONE state event
//   (down, up, mouse) at the head. So a press and a release in the script are seen
//   by two successive polls.
// - A key event at the head is taken by a key read (bios_key_read, getch);
//   bios_key_ready and kbhit only report it. Keys posted by a backend come first.
// - A blocking key read (bios_key_read, getch, pc_wait_key) applies state events
//   until a key heads the script, and sleeps through waits (the virtual clock jumps).
// - When the script has run out (or the headless backend runs without one, or the
//   program is ending after a close or a signal, pc.h) every key read gets Esc
//   (0x011B) and bios_key_ready reports one, so no program hangs. A program that reads 2000 such Esc keys without
//   ending (a box that ignores Esc) is ended with exit code 3 and a message.
// - Under the virtual clock each poll (bios_key_ready, kbhit, bios_shift_state, and
//   mouse_get when nothing was drawn since the previous mouse_get) moves the clock
//   on by 1 ms, so a loop that polls until a tick count passes ends, and a script
//   wait passes while a program polls. The mouse reads that drawing routines make
//   to hide the pointer cost no time, so a click is not released while a box draws.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <strings.h>
#include <unistd.h>

#include "core.h"

namespace {

constexpr int KEY_QUEUE_SIZE = 64;

uint16_t g_queue[KEY_QUEUE_SIZE];
int g_queue_head = 0;
int g_queue_count = 0;
uint16_t g_shift = 0;
int g_unget = -1;          // ungetch's character
int g_pending_scan = -1;   // getch's second byte of an extended key
bool g_quit = false;
// Esc keys given after the input ended; past the limit the program is ended.
constexpr int ESC_AFTER_END_LIMIT = 2000;
int g_esc_after_end = 0;
uint64_t g_events = 0;

enum script_kind { EV_KEY, EV_DOWN, EV_UP, EV_MOUSE, EV_WAIT, EV_DUMP, EV_PNG };
struct script_event {
    script_kind kind;
    uint16_t word;      // EV_KEY: the key word; EV_DOWN/EV_UP: the shift bit
    int x, y, buttons;  // EV_MOUSE
    uint64_t ms;        // EV_WAIT
    std::string path;   // EV_DUMP, EV_PNG
};

std::vector<script_event> g_script;
size_t g_pos = 0;
bool g_script_loaded = false;
bool g_no_live_input = false;
bool g_holding = false;
uint64_t g_hold_until = 0;

// ---------------------------------------------------------------- key tables

// US layout: scan codes of 0x20..0x7E.
const uint8_t k_ascii_scan[95] = {
    0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28,  //  !"#$%&'
    0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,  // ()*+,-./
    0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08,  // 01234567
    0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,  // 89:;<=>?
    0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // @ABCDEFG
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // HIJKLMNO
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // PQRSTUVW
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,  // XYZ[\]^_
    0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22,  // `abcdefg
    0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,  // hijklmno
    0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11,  // pqrstuvw
    0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29,        // xyz{|}~
};

// The Latin key that carries each Cyrillic letter А..Я on the ЙЦУКЕН layout.
const char k_cyrillic_keys[] = "f,dult;pbqrkvyjghcnea[wxio]sm'.z";

uint8_t ascii_scan(uint8_t c) { return (c >= 0x20 && c <= 0x7E) ? k_ascii_scan[c - 0x20] : 0; }

struct named_key {
    const char* name;
    uint16_t normal, shift, ctrl, alt;
};

const named_key k_named[] = {
    {"Enter", 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
    {"Esc", 0x011B, 0x011B, 0x011B, 0x0100},
    {"Tab", 0x0F09, 0x0F00, 0x9400, 0xA500},
    {"Backspace", 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {"Space", 0x3920, 0x3920, 0x3920, 0x3920},
    {"Up", 0x4800, 0x4800, 0x8D00, 0x9800},
    {"Down", 0x5000, 0x5000, 0x9100, 0xA000},
    {"Left", 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {"Right", 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {"PgUp", 0x4900, 0x4900, 0x8400, 0x9900},
    {"PgDn", 0x5100, 0x5100, 0x7600, 0xA100},
    {"Home", 0x4700, 0x4700, 0x7700, 0x9700},
    {"End", 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {"Ins", 0x5200, 0x5200, 0x9200, 0xA200},
    {"Del", 0x5300, 0x5300, 0x9300, 0xA300},
    {"F11", 0x8500, 0x8700, 0x8900, 0x8B00},
    {"F12", 0x8600, 0x8800, 0x8A00, 0x8C00},
};

enum modifier { MOD_NONE, MOD_SHIFT, MOD_CTRL, MOD_ALT };

uint16_t named_word(const char* name, modifier mod) {
    for (const named_key& k : k_named) {
        if (strcasecmp(name, k.name) != 0) continue;
        switch (mod) {
            case MOD_SHIFT: return k.shift;
            case MOD_CTRL: return k.ctrl;
            case MOD_ALT: return k.alt;
            default: return k.normal;
        }
    }
    // F1..F10
    if ((name[0] == 'F' || name[0] == 'f') && name[1] >= '1' && name[1] <= '9') {
        int n = name[1] - '0';
        if (name[2] == '0' && name[3] == 0 && n == 1)
            n = 10;
        else if (name[2] != 0)
            return 0;
        uint16_t base = mod == MOD_SHIFT ? 0x5400 : mod == MOD_CTRL ? 0x5E00 : mod == MOD_ALT ? 0x6800 : 0x3B00;
        return uint16_t(base + ((n - 1) << 8));
    }
    return 0;
}

uint16_t char_word(uint8_t c, modifier mod) {
    uint16_t plain = pc_key_word_for_char(c);
    uint8_t scan = uint8_t(plain >> 8);
    switch (mod) {
        case MOD_NONE:
            return plain;
        case MOD_SHIFT:
            if (c >= 'a' && c <= 'z') return pc_key_word_for_char(uint8_t(c - 32));
            if (c >= 'A' && c <= 'Z') return plain;
            return 0;
        case MOD_CTRL:
            if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return uint16_t(scan << 8 | (c & 0x1F));
            if (c == '[') return 0x1A1B;
            if (c == '\\') return 0x2B1C;
            if (c == ']') return 0x1B1D;
            return 0;
        case MOD_ALT:
            if (c >= '1' && c <= '9') return uint16_t((0x78 + c - '1') << 8);
            if (c == '0') return 0x8100;
            if (c == '-') return 0x8200;
            if (c == '=') return 0x8300;
            if (scan == 0 || c < 0x20) return 0;
            return uint16_t(scan << 8);
    }
    return 0;
}

// ---------------------------------------------------------------- the script

bool script_ended() { return (g_script_loaded || g_no_live_input) && g_pos >= g_script.size() && !g_holding; }

bool input_ended() { return g_quit || script_ended(); }

// Processes the wait, dump and png lines at the head; the event now at the head,
// or nullptr when the script is held by a wait or has run out.
const script_event* script_head() {
    for (;;) {
        if (g_holding) {
            if (pc_micros() < g_hold_until) return nullptr;
            g_holding = false;
        }
        if (g_pos >= g_script.size()) return nullptr;
        const script_event& e = g_script[g_pos];
        switch (e.kind) {
            case EV_WAIT:
                g_holding = true;
                g_hold_until = pc_micros() + e.ms * 1000u;
                g_pos++;
                continue;
            case EV_DUMP:
                if (!pc_dump_text(e.path.c_str()))
                    fprintf(stderr, "%s: cannot write the screen dump '%s': %s\n", pc_program_name(),
                            e.path.c_str(), strerror(errno));
                g_pos++;
                continue;
            case EV_PNG:
                if (!pc_dump_png(e.path.c_str()))
                    fprintf(stderr, "%s: cannot write the screen image '%s'\n", pc_program_name(), e.path.c_str());
                g_pos++;
                continue;
            default:
                return &e;
        }
    }
}

// Applies the state event at the head, if one is there.
bool apply_one_state() {
    const script_event* e = script_head();
    if (e == nullptr || e->kind == EV_KEY) return false;
    if (e->kind == EV_MOUSE) {
        pc_mouse_apply(e->x, e->y, e->buttons);
    } else {
        uint16_t s = e->kind == EV_DOWN ? uint16_t(g_shift | e->word) : uint16_t(g_shift & ~e->word);
        pc_post_shift_state(s);
    }
    g_pos++;
    return true;
}

// The key the next read gets, if one is there; taken when take is set.
bool next_key(uint16_t* word, bool take) {
    if (g_queue_count > 0) {
        *word = g_queue[g_queue_head];
        if (take) {
            g_queue_head = (g_queue_head + 1) % KEY_QUEUE_SIZE;
            g_queue_count--;
        }
        return true;
    }
    const script_event* e = script_head();
    if (e != nullptr && e->kind == EV_KEY) {
        *word = e->word;
        if (take) g_pos++;
        return true;
    }
    if (input_ended()) {
        *word = KEY_ESC;
        if (take && ++g_esc_after_end > ESC_AFTER_END_LIMIT) {
            // A box that ignores Esc would ask for keys for ever, at full speed.
            fprintf(stderr, "%s: there is no more input (the key script has run out, or the program "
                    "is ending) and the program still asks for keys; it is ended\n", pc_program_name());
            pc_exit(3);
        }
        return true;
    }
    return false;
}

// What every input query does first.
void begin_query(bool poll_tick) {
    if (poll_tick && pc_clock_is_virtual()) pc_clock_poll_tick();
    if (pc_backend* b = pc_backend_ptr()) b->poll();
    pc_end_service();
    pc_present_if_due();
    apply_one_state();
}

// ---------------------------------------------------------------- parsing

std::string g_script_name;
int g_line_no = 0;

[[noreturn]] void bad_line(const std::string& why) {
    std::string m = std::string(pc_program_name()) + ": key script '" + g_script_name + "', line " +
                    std::to_string(g_line_no) + ": " + why;
    pc_fail_start(m.c_str());
}

// UTF-8 to CP866; false when a character is malformed or has no CP866 byte.
bool utf8_to_cp866_strict(const std::string& s, std::string* out) {
    out->clear();
    size_t i = 0;
    while (i < s.size()) {
        uint8_t b = uint8_t(s[i]);
        uint32_t cp;
        size_t len;
        if (b < 0x80) {
            cp = b, len = 1;
        } else if ((b & 0xE0) == 0xC0) {
            cp = b & 0x1F, len = 2;
        } else if ((b & 0xF0) == 0xE0) {
            cp = b & 0x0F, len = 3;
        } else if ((b & 0xF8) == 0xF0) {
            cp = b & 0x07, len = 4;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        for (size_t k = 1; k < len; k++) {
            uint8_t c = uint8_t(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = cp << 6 | (c & 0x3F);
        }
        i += len;
        int c = cp < 0x80 ? int(cp) : unicode_to_cp866(cp);
        if (c <= 0) return false;
        *out += char(c);
    }
    return true;
}

std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) a++;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) b--;
    return s.substr(a, b - a);
}

bool parse_int(const std::string& s, long lo, long hi, long* out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = strtol(s.c_str(), &end, 10);
    if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
    *out = v;
    return true;
}

std::string absolute_path(const std::string& p, const std::string& start_dir) {
    if (p.empty() || p[0] == '/' || start_dir.empty()) return p;
    return start_dir + "/" + p;
}

void parse_line(const std::string& raw, const std::string& start_dir) {
    std::string line = raw;
    size_t lead = 0;
    while (lead < line.size() && (line[lead] == ' ' || line[lead] == '\t')) lead++;
    if (lead == line.size() || line[lead] == '#') return;
    size_t sp = line.find_first_of(" \t", lead);
    std::string cmd = line.substr(lead, sp == std::string::npos ? std::string::npos : sp - lead);
    std::string rest = sp == std::string::npos ? std::string() : line.substr(sp + 1);
    std::string arg = trim(rest);
    script_event e{};

    if (cmd == "key") {
        std::string name;
        if (arg.empty()) bad_line("'key' needs a key name");
        if (!utf8_to_cp866_strict(arg, &name) || (e.word = pc_key_by_name(name.c_str())) == 0)
            bad_line("unknown key '" + arg + "'");
        e.kind = EV_KEY;
        g_script.push_back(e);
    } else if (cmd == "text") {
        std::string text;
        if (!utf8_to_cp866_strict(rest, &text)) bad_line("the text has a character that CP866 lacks");
        for (char c : text) {
            e.kind = EV_KEY;
            e.word = pc_key_word_for_char(uint8_t(c));
            g_script.push_back(e);
        }
    } else if (cmd == "down" || cmd == "up") {
        if (strcasecmp(arg.c_str(), "Alt") == 0)
            e.word = SHIFT_ALT;
        else if (strcasecmp(arg.c_str(), "LShift") == 0)
            e.word = SHIFT_LEFT;
        else if (strcasecmp(arg.c_str(), "RShift") == 0)
            e.word = SHIFT_RIGHT;
        else if (strcasecmp(arg.c_str(), "Ctrl") == 0)
            e.word = SHIFT_CTRL;
        else
            bad_line("'" + cmd + "' needs Alt, LShift, RShift or Ctrl, not '" + arg + "'");
        e.kind = cmd == "down" ? EV_DOWN : EV_UP;
        g_script.push_back(e);
    } else if (cmd == "mouse") {
        char xs[32], ys[32], bs[32], extra[2];
        long x, y, b;
        if (sscanf(arg.c_str(), "%31s %31s %31s %1s", xs, ys, bs, extra) != 3 || !parse_int(xs, 0, 4095, &x) ||
            !parse_int(ys, 0, 4095, &y) || !parse_int(bs, 0, 7, &b))
            bad_line("'mouse' needs X Y BUTTONS (pixels, buttons 0..7), not '" + arg + "'");
        e.kind = EV_MOUSE;
        e.x = int(x), e.y = int(y), e.buttons = int(b);
        g_script.push_back(e);
    } else if (cmd == "wait") {
        long ms;
        if (!parse_int(arg, 0, LONG_MAX / 1000, &ms)) bad_line("'wait' needs milliseconds, not '" + arg + "'");
        e.kind = EV_WAIT;
        e.ms = uint64_t(ms);
        g_script.push_back(e);
    } else if (cmd == "dump" || cmd == "png") {
        if (arg.empty()) bad_line("'" + cmd + "' needs a file name");
        e.kind = cmd == "dump" ? EV_DUMP : EV_PNG;
        e.path = absolute_path(arg, start_dir);
        g_script.push_back(e);
    } else {
        bad_line("unknown command '" + cmd + "'");
    }
}

void load_script(const char* path) {
    g_script_name = path;
    FILE* f = fopen(path, "rb");
    if (f == nullptr) {
        std::string m = std::string(pc_program_name()) + ": cannot read the key script '" + path +
                        "': " + strerror(errno);
        pc_fail_start(m.c_str());
    }
    std::string data;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    bool failed = ferror(f) != 0;
    fclose(f);
    if (failed) {
        std::string m = std::string(pc_program_name()) + ": cannot read the key script '" + path + "'";
        pc_fail_start(m.c_str());
    }
    char cwd[4096];
    std::string start_dir = getcwd(cwd, sizeof cwd) ? cwd : "";
    g_line_no = 0;
    size_t at = 0;
    while (at < data.size()) {
        size_t end = data.find('\n', at);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        g_line_no++;
        parse_line(line, start_dir);
        at = end + 1;
    }
    g_script_loaded = true;
}

}  // namespace

// ---------------------------------------------------------------- machine side

void pc_input_reset() {
    g_esc_after_end = 0;
    g_queue_head = g_queue_count = 0;
    g_shift = 0;
    g_unget = g_pending_scan = -1;
    g_quit = false;
    g_events = 0;
    g_script.clear();
    g_pos = 0;
    g_script_loaded = false;
    g_no_live_input = false;
    g_holding = false;
    g_hold_until = 0;
}

void pc_input_init() {
    pc_input_reset();
    const char* path = getenv("KORVAN_KEYS");
    if (path != nullptr && *path != 0) load_script(path);
}

void pc_input_set_no_live_input(bool on) { g_no_live_input = on; }

bool pc_script_active() { return g_script_loaded; }

uint64_t pc_script_next_due_us() { return g_holding ? g_hold_until : UINT64_MAX; }

uint64_t pc_input_event_count() { return g_events; }

void pc_input_note_event() { g_events++; }

bool pc_input_apply_one_state() { return apply_one_state(); }

bool pc_input_pending() {
    if (g_queue_count > 0 || input_ended()) return true;
    return script_head() != nullptr;
}

void pc_post_key(uint16_t key_word) {
    g_events++;
    if (g_queue_count == KEY_QUEUE_SIZE) {
        pc_beep();
        return;
    }
    g_queue[(g_queue_head + g_queue_count) % KEY_QUEUE_SIZE] = key_word;
    g_queue_count++;
}

void pc_post_shift_state(uint16_t state) {
    if (state == g_shift) return;
    g_shift = state;
    g_events++;
}

void pc_post_quit() {
    g_events++;
    pc_request_end(PC_END_CLOSE);
}

void pc_input_end() { g_quit = true; }

// ---------------------------------------------------------------- program side

int bios_key_ready() {
    begin_query(true);
    uint16_t w;
    if (!next_key(&w, false)) return 0;
    return w != 0 ? w : 1;
}

uint16_t bios_key_read() {
    pc_present_now();
    begin_query(false);
    for (;;) {
        uint16_t w;
        if (next_key(&w, true)) return w;
        if (apply_one_state()) continue;
        pc_idle_until(UINT64_MAX, true);
        if (pc_backend* b = pc_backend_ptr()) b->poll();
        pc_end_service();
    }
}

uint16_t bios_shift_state() {
    begin_query(true);
    return g_shift;
}

void bios_key_flush() {
    if (pc_backend* b = pc_backend_ptr()) b->poll();
    g_queue_head = g_queue_count = 0;
}

int pc_wait_key(unsigned ms) {
    uint64_t deadline = pc_micros() + uint64_t(ms) * 1000u;
    pc_present_now();
    begin_query(false);
    for (;;) {
        uint16_t w;
        if (next_key(&w, false)) return w != 0 ? w : 1;
        if (apply_one_state()) continue;
        if (pc_micros() >= deadline) return 0;
        pc_idle_until(deadline, true);
        if (pc_backend* b = pc_backend_ptr()) b->poll();
        pc_end_service();
    }
}

void pc_wait_event(unsigned ms) {
    uint64_t deadline = pc_micros() + uint64_t(ms) * 1000u;
    uint64_t seen = g_events;
    pc_present_now();
    if (pc_backend* b = pc_backend_ptr()) b->poll();
    pc_end_service();
    for (;;) {
        uint16_t w;
        if (apply_one_state() || g_events != seen || next_key(&w, false)) return;
        if (pc_micros() >= deadline) return;
        pc_idle_until(deadline, true);
        if (pc_backend* b = pc_backend_ptr()) b->poll();
        pc_end_service();
    }
}

int kbhit() {
    if (g_unget >= 0 || g_pending_scan >= 0) return 1;
    return bios_key_ready() != 0;
}

int getch() {
    int c;
    if (g_unget >= 0) {
        c = g_unget;
        g_unget = -1;
        return c;
    }
    if (g_pending_scan >= 0) {
        c = g_pending_scan;
        g_pending_scan = -1;
        return c;
    }
    uint16_t w = bios_key_read();
    // A character byte of 0 marks an extended key; 0xE0 is the CP866 letter 'р'
    // here, since the backends never post it as a prefix.
    if ((w & 0xFF) == 0) {
        g_pending_scan = w >> 8;
        return 0;
    }
    return w & 0xFF;
}

int ungetch(int ch) {
    if (ch == EOF || g_unget >= 0) return EOF;
    g_unget = ch & 0xFF;
    return g_unget;
}

uint16_t pc_key_word_for_char(uint8_t c) {
    switch (c) {
        case 0x00: return 0x0300;
        case 0x08: return 0x0E08;
        case 0x09: return 0x0F09;
        case 0x0A: return 0x1C0A;
        case 0x0D: return 0x1C0D;
        case 0x1B: return 0x011B;
        case 0x1C: return 0x2B1C;
        case 0x1D: return 0x1B1D;
        case 0x1E: return 0x071E;
        case 0x1F: return 0x0C1F;
        case 0x7F: return 0x0E7F;
        default: break;
    }
    if (c < 0x1B) return uint16_t(ascii_scan(uint8_t('a' + c - 1)) << 8 | c);   // Ctrl-letter
    if (c < 0x80) return uint16_t(ascii_scan(c) << 8 | c);
    int letter = -1;   // 0..31 for А..Я
    if (c <= 0x9F)
        letter = c - 0x80;
    else if (c <= 0xAF)
        letter = c - 0xA0;
    else if (c >= 0xE0 && c <= 0xEF)
        letter = c - 0xE0 + 16;
    if (letter >= 0) return uint16_t(ascii_scan(uint8_t(k_cyrillic_keys[letter])) << 8 | c);
    if (c == 0xF0 || c == 0xF1) return uint16_t(0x29 << 8 | c);   // Ё ё: the ` key
    return c;                                                     // no key of its own
}

uint16_t pc_key_by_name(const char* name) {
    if (name == nullptr || *name == 0) return 0;
    modifier mod = MOD_NONE;
    static const struct {
        const char* prefix;
        modifier mod;
    } k_prefixes[] = {{"Shift-", MOD_SHIFT}, {"Ctrl-", MOD_CTRL}, {"Alt-", MOD_ALT}};
    for (const auto& p : k_prefixes) {
        size_t n = strlen(p.prefix);
        if (strlen(name) > n && strncasecmp(name, p.prefix, n) == 0) {
            mod = p.mod;
            name += n;
            break;
        }
    }
    if (name[1] == 0) {
        uint8_t c = uint8_t(name[0]);
        if (c < 0x20 && c != 0x1B) return 0;
        return char_word(c, mod);
    }
    return named_word(name, mod);
}
