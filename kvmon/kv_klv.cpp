// KV-ROZ: automaton console: homing, runs, step counts, speed, cup positions,
// home sensors, motor release, and the command-file interpreter.
#include "kv_klv.h"

#include <initializer_list>
#include <cstdio>

#include "kv_fun.h"
#include "pc.h"

namespace kvroz {

// Step counts for drive 4, indexed by cup number; idti reads the same index here and in tab_vdv,
// so the two tables must be changed together. Cup 24, for example, takes 204 steps on drive 4 and
// -32 on drive 2.
const int16_t tab_povr[CUPS] = {
    0,   206, 190, 174, 157, 139, 120, 102, 83,  65,  47,  31,  212, 197, 178,
    160, 140, 120, 100, 79,  60,  40,  22,  222, 204, 186, 165, 143, 120, 98,
    75,  52,  32,  12,  232, 215, 194, 171, 148, 120, 95,  68,  45,  18,  120,
};

// Step counts for drive 2. They are signed, and idti homes the drive before using them, so each
// count is measured from the home position and not from the previous cup.
const int16_t tab_vdv[CUPS] = {
    0,   176, 140, 119, 100, 94,  100, 107, 128, 162, 200, 240, 95,  54,  30,
    12,  5,   10,  22,  45,  75,  110, 160, 8,   -32, -65, -80, -88, -87, -72,
    -44, -6,  39,  94,  -77, -117, -152, -173, -185, -181, -161, -134, -93, -61, 390,
};

namespace {

constexpr long DRIVE_WAIT_S = 600;

// Stops at the first byte that fails, so the rest of the command is not sent. out_rs has already
// printed the error line, and callers only pass the -1 on.
int send_all(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        if (out_rs(b) != 0) return -1;
    return 0;
}

// U, F, L, D name drives 1, 2, 4, 5; 0 for any other letter.
int drive_of_letter(int c) {
    // Drive 3 has no letter here, so G, S and V cannot address it; it is reached only through
    // init_sm(3).
    switch (c) {
        case 'U': return 1;
        case 'F': return 2;
        case 'L': return 4;
        case 'D': return 5;
        default: return 0;
    }
}

// A status with bit 7 from the drive board: 0x82 named, every one shown.
int drive_status(uint8_t st, bool name_other, bool homing) {
    // Bit 7 separates errors from success: 0x05 passes as 0, while 0x83 returns -1. Without
    // name_other, 0x83 shows only its hex value, with no error line before it.
    if ((st & 0x80) == 0) return 0;
    if (st == 0x82)
        error_message("Недопустимый номер привода!");
    else if (homing && st == 0x81)
        error_message("Ошибка чтения ДНП!");
    else if (name_other)
        error_message("Ошибка!");
    cprintf(" %02x", st);
    return -1;
}

// Runs (0x11) or homes (0x15) a drive and waits for its completion byte, a key
// or 600 seconds. Keyboard and line status are polled in turn.
int drive_wait(uint8_t op, int drive) {
    if (send_all({op, uint8_t(drive)}) != 0) return -1;
    long t0 = calendar_seconds();
    uint8_t b;
    for (;;) {
        // The key is consumed here, both halves of an extended one, so it does not reach the
        // console as a command. 0x0C is then sent and one reply byte read and dropped; the result
        // is -1 whatever that byte says.
        if (pc_wait_key(1)) {
            int scan;
            get_key(&scan);
            if (out_rs(0x0C) != 0) return -1;
            in_rs(&b);
            return -1;
        }
        if (calendar_seconds() - t0 > DRIVE_WAIT_S) {
            error_message("Time out при управлении приводом КЛВ!");
            if (out_rs(0x0C) != 0) return -1;
            in_rs(&b);
            return -1;
        }
        // in_rs reports a time-out as a failure of its own, so it is called only once the line
        // status shows a byte waiting. That lets a long movement use the full 600 seconds.
        if (bios_serial_status(port) & COM_DATA_READY) break;
    }
    if (op == 0x11 && out_rs(0x0C) != 0) return -1;
    if (in_rs(&b) != 0) return -1;
    // Homing passes true as the last argument, so only there is 0x81 reported as a sensor reading
    // error; after a run the same code gets the general message.
    return drive_status(b, true, op == 0x15);
}

void ok_line() { cputs("\r\n      Успешное завершение."); }

// Command files: characters upper-cased; numbers after white space.
struct klv_file {
    // but_work opens and closes this stream; the parsing functions only borrow it.
    FILE* f;
};

int next_char(klv_file& k) {
    int c = fgetc(k.f);
    return c == EOF ? EOF : upper(c);
}

enum { NUM_OK = 0, NUM_EOF = 1, NUM_NONE = 2 };

// A signed decimal number within lo..hi; NUM_NONE for no number or one outside.
int read_number(klv_file& k, long lo, long hi, long* out) {
    int c;
    // Line ends are skipped too, so a number may stand on the line after its command letter.
    do c = fgetc(k.f);
    while (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f');
    if (c == EOF) return NUM_EOF;
    bool neg = false;
    if (c == '-' || c == '+') {
        neg = c == '-';
        c = fgetc(k.f);
    }
    if (c < '0' || c > '9') {
        // The character that is not a digit goes back to the stream, to be read as the next
        // command. A sign before it stays consumed.
        if (c != EOF) ungetc(c, k.f);
        return NUM_NONE;
    }
    long v = 0;
    bool big = false;
    while (c >= '0' && c <= '9') {
        // The test keeps v at 9999999 or less, so it cannot overflow a 32-bit long. With 12345678,
        // v is 1234567 when the 8 arrives, so big is set and the number is refused.
        if (v < 1000000) v = v * 10 + (c - '0');
        else big = true;
        c = fgetc(k.f);
    }
    if (c != EOF) ungetc(c, k.f);
    if (neg) v = -v;
    if (big || v < lo || v > hi) return NUM_NONE;
    *out = v;
    return NUM_OK;
}

// The drive letter of G and S: after blanks and tabs, echoed. 0 at the end of
// the file, -1 for a letter that names no drive.
int read_drive(klv_file& k) {
    int c;
    do c = fgetc(k.f);
    while (c == ' ' || c == '\t');
    // Drives are numbered from 1, which leaves 0 free for the end of the file; the 0 that
    // drive_of_letter gives for a wrong letter therefore becomes -1 below. A line end right after
    // G or S counts as a wrong letter.
    if (c == EOF) return 0;
    c = upper(c);
    cprintf(" %c", c);
    int d = drive_of_letter(c);
    return d ? d : -1;
}

// KLV_DONE and KLV_FAIL both end the file, but only KLV_FAIL makes but_work return -1.
enum klv_end { KLV_GO_ON, KLV_DONE, KLV_FAIL };

klv_end unexpected_end() {
    error_message("Непредвиденный конец командного файла!");
    return KLV_FAIL;
}

klv_end format_error() {
    error_message("Ошибка формата командного файла!");
    return KLV_FAIL;
}

klv_end number_arg(klv_file& k, long lo, long hi, long* v) {
    int r = read_number(k, lo, hi, v);
    if (r == NUM_EOF) return unexpected_end();
    if (r == NUM_NONE) return format_error();
    cprintf(" %ld", *v);
    return KLV_GO_ON;
}

// Any failed drive command ends the whole file, including a movement interrupted by a key.
klv_end step(int r) { return r == 0 ? KLV_GO_ON : KLV_FAIL; }

// One command of a file, c being its letter.
klv_end klv_command(klv_file& k, int c) {
    long n;
    int d;
    klv_end e;
    switch (c) {
        case ';':
            for (;;) {
                int x = fgetc(k.f);
                // A comment on the last line needs its line end; without one the file ends in an
                // error instead of going on.
                if (x == EOF) return unexpected_end();
                if (x == '\n') return KLV_GO_ON;
                if (x != '\r') putch(x);
            }
        case 'U': return step(init_sm(1));
        case 'F': return step(init_sm(2));
        case 'T': return step(init_sm(3));
        case 'L': return step(init_sm(4));
        case 'D': return step(init_sm(5));
        case 'G':
            d = read_drive(k);
            if (d == 0) return unexpected_end();
            if (d < 0) return format_error();
            return step(go_sm(d));
        case 'S':
            d = read_drive(k);
            if (d == 0) return unexpected_end();
            if (d < 0) return format_error();
            if ((e = number_arg(k, INT16_MIN, INT16_MAX, &n)) != KLV_GO_ON) return e;
            return step(set_sm(d, int16_t(n)));
        case 'I':
            if ((e = number_arg(k, INT16_MIN, INT16_MAX, &n)) != KLV_GO_ON) return e;
            // number_arg admits the full 16-bit range and idti does the cup check, so 45 is echoed
            // first and then refused.
            return step(idti(int(n)));
        case 'R':
            return step(rd_DNP());
        case 'H': {
            cputs(" Для продолжения нажмите любую клавишу. ESC - прервать работу.");
            int scan;
            // An extended key comes back as 0 and so continues like any other key.
            return get_key(&scan) == ESC ? KLV_DONE : KLV_GO_ON;
        }
        case 'W':
            // n x 100 ms must fit the 16-bit millisecond count.
            if ((e = number_arg(k, 0, 655, &n)) != KLV_GO_ON) return e;
            // The largest argument gives 65500 ms; 656 would give 65600, above 65535.
            delay(unsigned(n) * 100u);
            return KLV_GO_ON;
        default:
            // Blanks and line ends between commands arrive here and are passed over, as is any
            // character that names no command.
            return KLV_GO_ON;
    }
}

}  // namespace

// Hands over the step count, low byte first; go_sm does the running. A count of -32 is 0xFFE0 and
// goes out as E0 FF.
int set_sm(int drive, int16_t steps) {
    uint16_t s = uint16_t(steps);
    uint8_t st;
    if (send_all({0x33, uint8_t(drive), uint8_t(s & 0xFF), uint8_t(s >> 8)}) != 0 || in_rs(&st) != 0)
        return -1;
    return drive_status(st, false, false);
}

int set_v_sm(int drive, uint8_t factor) {
    uint8_t st;
    if (send_all({0x82, uint8_t(drive), factor}) != 0 || in_rs(&st) != 0) return -1;
    return drive_status(st, false, false);
}

int go_sm(int drive) { return drive_wait(0x11, drive); }

int init_sm(int drive) { return drive_wait(0x15, drive); }

int idti(int cup) {
    // This must come before the table reads, since both tables are indexed directly with cup.
    if (cup < 0 || cup > 44) {
        error_message("Недопустимый номер стакана!");
        return -1;
    }
    // Homing comes first because the table counts start from home. Each call waits for its drive
    // to finish, and any failure stops the sequence before the next movement. Drive 1 is not moved
    // here.
    if (init_sm(2) != 0 || init_sm(3) != 0 || init_sm(4) != 0) return -1;
    if (set_sm(4, tab_povr[cup]) != 0 || set_sm(2, tab_vdv[cup]) != 0) return -1;
    // Both counts are set before either drive runs; drive 4 finishes its turn before drive 2
    // starts.
    if (go_sm(4) != 0 || go_sm(2) != 0) return -1;
    return 0;
}

int rd_DNP() {
    for (;;) {
        uint8_t st, b;
        // Both reply bytes are read before the status is judged, so the second one is not left in
        // the line for the next command to take as its status.
        if (send_all({0x35, 0xD0}) != 0 || in_rs(&st) != 0 || in_rs(&b) != 0) return -1;
        if (st & 0x80) {
            error_message(st == 0x81 ? "Нет ответа от пдаты ZO ZIR2 !" : "Ошибка!");
            return -1;
        }
        // The low three bits are masked off: 0xB7 is shown as b0. Every key except Esc then
        // triggers a new reading, so R in a command file also waits for Esc.
        cprintf("-%02x ", b & 0xF8);
        int scan;
        if (get_key(&scan) == ESC) return 0;
    }
}

int but_work() {
    cputs(" Имя командного файла (без расширения) ? ");
    if (input_string(file_name, 19) < 0) return -1;
    char name[32];
    // The typed name has at most 19 characters, so with the extension and the NUL it needs 24 of
    // the 32 bytes.
    file_name_with(".klv", name, sizeof name);
    klv_file k{dos_fopen(name, "r")};
    if (k.f == nullptr) {
        error_message("Ошибка открытия фаила!");
        return -1;
    }
    klv_end e = KLV_GO_ON;
    // A key pressed between commands stops the file with result 0. It is only detected here, not
    // read, so it stays for the next get_key.
    while (e == KLV_GO_ON && !kbhit()) {
        int c = next_char(k);
        // A file has to finish with '&'; running out of characters is an error even after a
        // complete command.
        if (c == EOF) {
            e = unexpected_end();
            break;
        }
        if (c == '&') {
            e = KLV_DONE;
            break;
        }
        if (c > 20) cprintf("\n\r COM> %c", c);
        e = klv_command(k, c);
    }
    fclose(k.f);
    return e == KLV_FAIL ? -1 : 0;
}

void help_KLV() {
    static const struct {
        const char* key;
        const char* text;
    } k_help[] = {
        {"G U(D,F,L)", "запустить шаговый двигатель;"},
        {"S U(D,F,L)", "задать число шагов привода;"},
        {"V U(D,F,L)", "установить скорость привода;"},
        {"U", "начальное положение привода вверх/вниз;"},
        {"F", "начальное положение привода вперед/назад;"},
        {"T", "точная установка привода вперед/назад;"},
        {"L", "начальное положение привода влево/вправо;"},
        {"D", "начальное положение привода дозатора;"},
        {"I nom", "установить дозатор над стаканом;"},
        {"R", "чтение датчиков начального положения;"},
        {"B filename", "выполнение командного файла;"},
        {"0", "разблокировка шаговых двигателей;"},
        {"SPASE", "аварийная остановка всех приводов;"},
        {"ESC", "выход в монитор;"},
    };
    clrscr();
    for (const auto& h : k_help) cprintf("\r\n Help KLV> %-11s- %s", h.key, h.text);
}

int run_KLV() {
    clrscr();
    // cup and factor live outside the loop, so their fields open with the value entered last; the
    // step count of S starts from 0 each time.
    int16_t cup = 0;
    uint8_t factor = 0;
    cputs("\r\n KLV> Работа с автоматом подготовки и дозирования пробы.");
    static const struct {
        char key;
        int drive;
        const char* text;
    } k_homing[] = {
        {'U', 1, " %c Установка вертикального привода в исходное положение. "},
        {'F', 2, " %c Установка поступательного привода в исходное положение. "},
        {'T', 3, " %c Точная установка поступательного привода. "},
        {'L', 4, " %c Установка поворотного привода в исходное положение. "},
        {'D', 5, " %c Привода дозатора в исходное положение. "},
    };
    for (;;) {
        cputs("\r\n KLV>");
        int scan;
        int c = get_key(&scan);
        if (c == ESC) return 0;
        if (c == 0) {
            if (scan == SCAN_F1) help_KLV();
            continue;
        }
        c = upper(c);
        bool homing = false;
        for (const auto& h : k_homing) {
            if (h.key != c) continue;
            homing = true;
            cprintf(h.text, c);
            if (init_sm(h.drive) == 0) ok_line();
        }
        // The continue inside the table loop only moves to the next row, so this flag is what
        // returns a handled homing key to the prompt.
        if (homing) continue;
        switch (c) {
            case 'G': {
                cprintf(" %c Запустить привод (U;F;L;D)? ", c);
                int k = get_key(&scan);
                if (k == ESC) return 0;
                k = upper(k);
                cprintf("%c ", k);
                int d = drive_of_letter(k);
                if (d && go_sm(d) == 0) cputs("Успешное завершение.");
                break;
            }
            case 'S':
            case 'V': {
                cprintf(c == 'S' ? " %c Задать число шагов привода (U;F;L;D)?"
                                 : " %c Задать фактор скорости привода (U;F;L;D)?",
                        c);
                int k = get_key(&scan);
                if (k == ESC) break;
                k = upper(k);
                cprintf("%c ", k);
                int d = drive_of_letter(k);
                if (d == 0) break;
                if (c == 'S') {
                    int16_t steps = 0;
                    if (input_dec(&steps) == 0) set_sm(d, steps);
                } else if (input_dbyte(&factor) == 0) {
                    // input_dbyte keeps the low 8 bits of its three digits, so an entry of 300 is
                    // sent as 44.
                    set_v_sm(d, factor);
                }
                break;
            }
            case 'I':
                cprintf(" %c Установить пробоотборник над стаканом (0-44)? ", c);
                if (input_dec(&cup) == 0 && idti(cup) == 0) cputs("Успешное завершение.");
                break;
            case 'R':
                cprintf(" %c Чтение датчиков КЛВ-5   -", c);
                rd_DNP();
                break;
            case '0':
                cprintf(" %c Шаговые двигатели разблокированы.", c);
                // Five groups of three bytes, each starting with 0x3A; the first four end in 0xFF
                // and the last in 0x00. No reply is read after them.
                for (uint8_t b : {0x3A, 0xD1, 0xFF, 0x3A, 0xD3, 0xFF, 0x3A, 0xD5, 0xFF, 0x3A, 0xD7, 0xFF, 0x3A, 0xDD, 0x00})
                    out_rs(b);
                break;
            case 'B':
                cprintf(" %c ", c);
                but_work();
                break;
            default:
                break;
        }
    }
}

}  // namespace kvroz
