// KV-ROZ: serial primitives, error line, beep, keyboard lock and operand editors.
#include "kv_fun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "pc.h"

namespace kvroz {

int16_t port = 0;
int16_t lock = 0;
int bg_color = 0x0A;
int error_color = 0x4E;
float k_null = 1.0f;
char file_name[20] = "                   ";

namespace {

constexpr uint16_t TX_EMPTY = 0x6000;   // holding and shift registers empty

bool is_hex(int c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// Typed digits: echoed as they come, the entry ends on the last one.
int typed_hex(int digits, unsigned* out) {
    char buf[8];
    int n = 0;
    while (n < digits) {
        int scan;
        int c = get_key(&scan);
        if (c == 0) continue;   // extended keys are ignored
        if (c == ESC) return -1;
        c = lower(c);
        if (is_hex(c)) {
            buf[n++] = char(c);
            putch(c);
        } else if (c == BACKSPACE && n > 0) {
            n--;
            cputs("\b \b");
        }
    }
    buf[n] = 0;
    *out = unsigned(strtoul(buf, nullptr, 16));
    return 0;
}

// A field at the cursor: redrawn there after every key, the cursor left on its
// first character.
struct field_pos {
    int x, y;
};
field_pos field_here() { return field_pos{wherex(), wherey()}; }
void field_draw(field_pos p, const char* text) {
    gotoxy(p.x, p.y);
    cputs(text);
    gotoxy(p.x, p.y);
}

// What a key does to a digit field: shared by the hex and decimal fields.
enum field_action { FIELD_ESC, FIELD_DONE, FIELD_DEL, FIELD_BACK, FIELD_CHAR, FIELD_IGNORE };
field_action field_key(int* ch) {
    int scan;
    int c = get_key(&scan);
    *ch = c;
    if (c == 0) return scan == SCAN_DEL ? FIELD_DEL : FIELD_DONE;
    if (c == ESC) return FIELD_ESC;
    if (c == BACKSPACE) return FIELD_BACK;
    if (c > 32) return FIELD_CHAR;
    return FIELD_DONE;
}

// Shifts digits in from the right of f[0..n-1], or out to the right with '0'
// entering on the left.
void shift_in(char* f, int n, char c) {
    memmove(f, f + 1, size_t(n - 1));
    f[n - 1] = c;
}
void shift_back(char* f, int n) {
    memmove(f + 1, f, size_t(n - 1));
    f[0] = '0';
}

// A port that could not be opened: its device and the system's reason on a line
// of their own under the error line, in the normal attribute.
void port_detail() {
    const char* why = serial_last_error(port);
    if (why && *why) cprintf("\r\n       %s", why);
}

}  // namespace

int out_rs(uint8_t byte) {
    long t0 = calendar_seconds();
    while ((bios_serial_status(port) & TX_EMPTY) != TX_EMPTY) {
        if (calendar_seconds() - t0 >= 2) {
            error_message("Нет готовности выходного порта!");
            port_detail();
            return 0x100;
        }
        delay(1);
    }
    if (bios_serial_send(port, byte) & 0x8000) {
        error_message("Time out последовательного порта при выводе!");
        port_detail();
        return 0x8000;
    }
    return 0;
}

int in_rs(uint8_t* byte) {
    uint16_t w = bios_serial_receive(port);
    *byte = uint8_t(w & 0xFF);
    if ((w & (COM_TIMEOUT | COM_FRAMING | COM_PARITY | COM_OVERRUN)) == 0) return 0;
    if (w & COM_TIMEOUT) {
        error_message("Нет ответа от контроллера!");
        port_detail();
        *byte = 0xFF;
        return -1;
    }
    if (w & COM_OVERRUN) error_message("Ошибка переполнения последовательного порта при вводе!");
    if (w & COM_PARITY) error_message("Ошибка паритета последовательного порта при вводе!");
    if (w & COM_FRAMING) error_message("Ошибка кадра последовательного порта при вводе!");
    init_port();
    return -1;
}

void init_port() {
    bios_serial_init(port, LINE_CONTROL);
    // What waits on the line goes, without waiting out the receive time-out.
    serial_drain(port, DRAIN_QUIET_BYTES, DRAIN_MAX_BYTES);
}

void error_message(const char* text) {
    textattr(error_color);
    cputs("\r\n ROZ> ");
    cputs(text);
    putch(7);
    textattr(bg_color);
}

void message_sound() {
    sound(3000);
    delay(200);
    sound(2500);
    delay(400);
    nosound();
}

// The mark goes to column 79 of the cursor's row; the cursor stays where it was.
static void lock_mark(char mark) {
    int x = wherex(), y = wherey();
    gotoxy(79, y);
    putch(mark);
    gotoxy(x, y);
}

void kb_lock() {
    pc_mask_keyboard(true);
    lock_mark('L');
}

void kb_unlock() {
    pc_mask_keyboard(false);
    lock_mark('U');
}

int get_key(int* scan) {
    int c = getch();
    if (c == 0) {
        *scan = getch();
        return 0;
    }
    *scan = 0;
    return c;
}

int upper(int c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }
int lower(int c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

int get_mem_adr(uint16_t* adr) {
    unsigned v;
    if (typed_hex(4, &v) < 0) return -1;
    *adr = uint16_t(v);
    return 0;
}

int get_data(uint8_t* data) {
    unsigned v;
    if (typed_hex(2, &v) < 0) return -1;
    *data = uint8_t(v);
    return 0;
}

// The edit loop of a digit field: the digits stand in digits[0..n-1], a typed
// key that take() turns into a digit shifts in from the right, Backspace shifts
// them back, Del clears them; with sign set, '-' flips text[0]. -1 on Esc, 0 on Enter.
static int edit_digits(const field_pos& p, char* text, char* digits, int n, int (*take)(int), bool sign) {
    for (;;) {
        field_draw(p, text);
        int c;
        field_action a = field_key(&c);
        if (a == FIELD_ESC) return -1;
        if (a == FIELD_DONE) return 0;
        if (a == FIELD_DEL) {
            memset(digits, '0', size_t(n));
        } else if (a == FIELD_BACK) {
            shift_back(digits, n);
        } else if (a == FIELD_CHAR && sign && c == '-') {
            text[0] = text[0] == '-' ? ' ' : '-';
        } else if (a == FIELD_CHAR && take(c)) {
            shift_in(digits, n, char(take(c)));
        }
    }
}

// Hex digits are kept in lower case, as typed in either.
static int hex_key(int c) { return is_hex(lower(c)) ? lower(c) : 0; }
static int digit_key(int c) { return is_digit(c) ? c : 0; }

int input_hex(uint16_t* value) {
    char f[5];
    snprintf(f, sizeof f, "%04x", unsigned(*value));
    field_pos p = field_here();
    if (edit_digits(p, f, f, 4, hex_key, false) < 0) return -1;
    *value = uint16_t(strtoul(f, nullptr, 16));
    return 0;
}

int input_dbyte(uint8_t* value) {
    char f[4];
    snprintf(f, sizeof f, "%03d", int(*value));
    field_pos p = field_here();
    if (edit_digits(p, f, f, 3, digit_key, false) < 0) return -1;
    *value = uint8_t(atoi(f) & 0xFF);
    return 0;
}

int input_dec(int16_t* value) {
    char f[7];
    int v = *value;
    snprintf(f, sizeof f, "%c%05d", v < 0 ? '-' : ' ', v < 0 ? -v : v);
    field_pos p = field_here();
    if (edit_digits(p, f, f + 1, 5, digit_key, true) < 0) return -1;
    long n = atol(f + 1);
    if (f[0] == '-') n = -n;
    // Five digits reach past the 16-bit range: a count or a cup number held there
    // keeps its sign and size instead of wrapping to another value.
    if (n > INT16_MAX) n = INT16_MAX;
    if (n < INT16_MIN) n = INT16_MIN;
    *value = int16_t(n);
    gotoxy(p.x + 7, p.y);
    return 0;
}

int input_string(char* text, int width) {
    char f[128];
    if (width < 1) return 0;
    if (width > int(sizeof f) - 1) width = int(sizeof f) - 1;
    memcpy(f, text, size_t(width));
    f[width] = 0;
    for (int i = 0; i < width; i++)
        if (f[i] == 0) f[i] = ' ';
    // Right-aligned while it is edited.
    for (int i = 0; i < width - 1; i++) {
        uint8_t last = uint8_t(f[width - 1]);
        if (last != ' ' && last >= 32) break;
        memmove(f + 1, f, size_t(width - 1));
        f[0] = ' ';
    }
    field_pos p = field_here();
    for (;;) {
        field_draw(p, f);
        int scan;
        int c = get_key(&scan);
        if (c == 0) {
            if (scan != SCAN_DEL) break;
            memset(f, ' ', size_t(width));
            continue;
        }
        if (c == ESC) return -1;
        if (c == BACKSPACE) {
            memmove(f + 1, f, size_t(width - 1));
            f[0] = ' ';
        } else if (c >= 33 && c <= 127) {
            memmove(f, f + 1, size_t(width - 1));
            f[width - 1] = char(c);
        } else {
            break;
        }
    }
    // Left-aligned when taken.
    for (int i = 0; i < width - 1 && f[0] == ' '; i++) {
        memmove(f, f + 1, size_t(width - 1));
        f[width - 1] = ' ';
    }
    memcpy(text, f, size_t(width));
    text[width] = 0;
    return 0;
}

void file_name_with(const char* ext, char* out, int size) {
    int n = int(strlen(file_name));
    while (n > 0 && file_name[n - 1] == ' ') n--;
    snprintf(out, size_t(size), "%.*s%s", n, file_name, ext);
}

}  // namespace kvroz
