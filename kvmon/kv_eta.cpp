// KV-ROZ: atomizer heating console. One engine runs the seven tests from their
// table rows: dialogue, set-up, start, blocks of 64 readings, stop.
#include "kv_eta.h"

#include <initializer_list>

#include "kv_fun.h"
#include "pc.h"

namespace kvroz {

namespace {

const char* const SEQ = "Ошибка последовательности сигналов !";

// Bounds of what is shown after a wrong tag.
constexpr int DRAIN_MAX_BYTES = 256;
constexpr uint64_t DRAIN_MAX_MS = 3000;
const char* const SEQ2 = "Ошибка последовательности сигналов!";

// One quantity of a reading: its tag and what a wrong tag prints.
struct quantity {
    uint8_t tag;
    const char* seq_text;
    const char* detail;      // nullptr: none
    bool expected_first;     // the detail names the expected tag first
    bool drain;              // after the stop, receive and show what follows
};

struct heat_test {
    bool power;              // regulated power, else a constant angle
    uint16_t (*correct)(uint16_t);
    uint8_t mode;            // heating_mode without the interlock
    int count;               // quantities per reading: 1 or 2
    quantity q[2];
    const char* label[2];
    int number_row;          // row of the block number: 0 the first, 1 the second (or only)
    bool adc_status;         // 0xA0 is "Нет готовности АЦП!"
    bool feedback;           // with the interlock, a block ending at power 0 fails
};

uint16_t angle_min(uint16_t v) { return v < 0x0100 ? 0x0100 : v; }
uint16_t angle_signal(uint16_t v) { return v < 0x1100 ? 0x3800 : v; }
uint16_t power_range(uint16_t v) { return (v < 0x0010 || v > 0x0400) ? 0x0010 : v; }

const char* const DETAIL_04 = "\n\r ETA> Ожидается 0x04, принято %02x; %04x; %04x.\n\r";
const char* const POWER_LABEL = "Минимум мощн. = ***; Максимум мощн. = ***; Средняя мощн. = ***.";

const heat_test T_ANGLE = {
    false, angle_min, 0x04, 1,
    {{0x04, SEQ, DETAIL_04, false, true}, {}},
    {POWER_LABEL, nullptr},
    1, false, false,
};

const heat_test T_ANGLE_UI = {
    false, angle_min, 0x02, 2,
    {{0x02, SEQ, "\n\r ETA> Ожидается 0x02, принято %02x; %04x; %04x.\n\r", false, true},
     {0x03, SEQ, nullptr, false, true}},
    {"Минимум тока  = ***; Максимум тока  = ***; Средний тока  = ***.",
     "Минимум напр. = ***; Максимум напр. = ***; Среднее напр. = ***."},
    0, false, false,
};

const heat_test T_ANGLE_S = {
    false, angle_signal, 0x10, 1,
    {{0x10, SEQ, "\n\r ETA> Ожидается %02x, принято %02x; %04x; %04x.\n\r", true, true}, {}},
    {"Минимум сигн. = ***; Максимум сигн. = ***; Средний сигн. = ***.", nullptr},
    1, false, false,
};

const heat_test T_POWER = {
    true, power_range, 0x0D, 2,
    {{0x04, SEQ2, DETAIL_04, false, true},
     {0x08, SEQ2, "\n\r ETA> Ожидается 0x08, принято %02x; %04x; %04x.\n\r", false, false}},
    {POWER_LABEL, "Минимум угла  = ***; Максимум угла  = ***; Средний угол  = ***."},
    1, false, true,
};

const heat_test T_POWER_S = {
    true, power_range, 0x31, 2,
    {{0x10, "Ошибка последовательности сигналов!\n\r", "\n\r ETA> Ожидается 0x10, принято %02x; %04x; %04x.\n\r",
      false, true},
     {0x20, SEQ2, "\n\r ETA> Ожидается 0x20, принято %02x; %04x; %04x.\n\r", false, true}},
    {"Минимум раб.  = ***; Максимум раб.  = ***; Рабочий сигн. = ***.",
     "Минимум сравн.= ***; Максимум сравн.= ***; Сравн. сигнал = ***."},
    1, true, false,
};

int send_all(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes)
        if (out_rs(b) != 0) return -1;
    return 0;
}

// From the start opcode 0x88 until a 0x04 has gone out.
bool g_heating_on = false;

// Any end of the program while a test heats (a signal, a closed window or
// terminal, a fatal error) stops the furnace and closes its valves, as far as the
// line lets; the first failed send gives up.
void heating_off_at_exit(void*) {
    if (!g_heating_on) return;
    g_heating_on = false;
    uint8_t b;
    if (out_rs(0x04) != 0) return;
    in_rs(&b);
    send_all({0x2E, 0xFF, 0xFF});
}

int start_heating() {
    pc_add_exit_hook(heating_off_at_exit, nullptr);
    g_heating_on = true;
    return out_rs(0x88);
}

int send_stop() {
    int r = out_rs(0x04);
    if (r == 0) g_heating_on = false;
    return r;
}

// 0x04 and its reply byte (not examined).
int stop_heat() {
    uint8_t b;
    if (send_stop() != 0) return -1;
    return in_rs(&b);
}

// Stops the heating after a failure: always -1.
int fail_stop() {
    stop_heat();
    return -1;
}

const char* status_text(uint8_t st, bool adc_status) {
    switch (st) {
        case 0x81: return "Нет ответа от внешнего устройства!";
        case 0x84: return "Пониженое давление защитного газа!";
        case 0x88: return "Перегрев или разрушение стоек!";
        case 0x90: return "Нет сигнала F-сети!";
        case 0xA0: return adc_status ? "Нет готовности АЦП!" : "Ошибка!";
        default: return "Ошибка!";
    }
}

// A reply whose tag is not the expected one: shown, the heating stopped, and
// (for most quantities) everything the controller still sends shown too.
int wrong_tag(const quantity& q, uint8_t mode, uint8_t tag, uint8_t low, uint8_t high) {
    error_message(q.seq_text);
    if (q.detail) {
        if (q.expected_first)
            cprintf(q.detail, q.tag, tag, low, high);
        else
            cprintf(q.detail, tag, low, high);
    }
    send_stop();
    if (!q.drain) return -1;
    // What the controller still sends, until it falls silent; a controller that
    // keeps sending is shown as far as the bounds, and Esc ends the showing.
    uint64_t until = pc_millis() + DRAIN_MAX_MS;
    uint8_t b;
    for (int n = 0; n < DRAIN_MAX_BYTES && pc_millis() < until; n++) {
        if ((bios_key_ready() & 0xFF) == ESC) {
            int scan;
            get_key(&scan);
            break;
        }
        if (in_rs(&b) != 0) break;
        cprintf(" %02x;", b);
    }
    cprintf("\n\r ETA> HEAT=0x%02x.", mode);
    return -1;
}

int run_test(const heat_test& t, uint8_t signal_tag) {
    heat_test test = t;
    if (signal_tag) {
        test.q[0].tag = signal_tag;
        test.mode = signal_tag;
    }
    // Dialogue.
    uint16_t value = test.power ? 0x0010 : 0x4000;
    cputs(test.power ? " Мощность ? " : " Угол ? ");
    if (input_hex(&value) < 0) return -1;
    value = test.correct(value);
    cprintf("%04x", value);
    uint8_t gas = 15;
    cputs("  Обдув ? ");
    if (input_dbyte(&gas) < 0) return -1;
    cprintf("%02d", gas);
    uint8_t valve = uint8_t(~gas & 0x0F);
    uint8_t period = 0;
    cputs("  Пропуск ? ");
    if (input_dbyte(&period) < 0) return -1;
    cprintf("%02d", period);
    cputs("  Блокировка (Y/N) ? ");
    int scan;
    int c = upper(get_key(&scan));
    if (c == ESC) return -1;
    cprintf("%c", c);
    uint8_t mode = uint8_t(test.mode | (c == 'N' ? 0x00 : 0x80));
    bool two = test.count == 2;
    cprintf("\n\r ETA> HEAT=0x%02x. SPACE - останов программы.\n\r%s", mode, two ? "\n\r" : "");
    int rows[2];
    rows[1] = wherey();
    rows[0] = two ? rows[1] - 1 : rows[1];

    // Set-up; the heating is not started when a send fails here.
    int r;
    if (test.power)
        r = send_all({0x22, uint8_t(value & 0xFF), uint8_t(value >> 8), 0x26, 0x00, 0x40, 0x1D, period, 0x19,
                      mode, 0x2E, valve, 0xFF});
    else
        r = send_all({0x26, uint8_t(value & 0xFF), uint8_t(value >> 8), 0x1D, period, 0x19, mode, 0x2E, valve, 0xFF});
    if (r != 0) return -1;
    for (int i = 0; i < test.count; i++) {
        gotoxy(7, rows[i]);
        cputs(test.label[i]);
    }
    if (start_heating() != 0) return fail_stop();

    // From here every way out stops the heating.
    int block = 0;
    for (;;) {
        uint32_t sum[2] = {0, 0};
        unsigned mn[2] = {0xFFFF, 0xFFFF}, mx[2] = {0, 0}, last[2] = {0, 0};
        block++;
        for (int n = 0; n < 64; n++) {
            if (send_all({0x19, mode}) != 0) return fail_stop();
            for (int i = 0; i < test.count; i++) {
                uint8_t tag, low, high;
                if (in_rs(&tag) != 0) return fail_stop();
                if (tag & 0x80) {
                    error_message(status_text(tag, test.adc_status));
                    cprintf(" %02x", tag);
                    return fail_stop();
                }
                if (in_rs(&low) != 0 || in_rs(&high) != 0) return fail_stop();
                if (tag != test.q[i].tag) return wrong_tag(test.q[i], mode, tag, low, high);
                unsigned v = unsigned(high) << 8 | low;
                sum[i] += v;
                if (v < mn[i]) mn[i] = v;
                if (v > mx[i]) mx[i] = v;
                last[i] = v;
            }
        }
        if (test.feedback && (mode & 0x80) && last[0] == 0) {
            error_message("Отсутствует обратная связь!");
            return fail_stop();
        }
        // The block number first, so that the cursor ends on the last row and the
        // next prompt comes below the readout.
        gotoxy(71, rows[test.number_row]);
        cprintf("%02d", block);
        for (int i = 0; i < test.count; i++) {
            gotoxy(23, rows[i]);
            cprintf("%04x", mn[i]);
            gotoxy(45, rows[i]);
            cprintf("%04x", mx[i]);
            gotoxy(66, rows[i]);
            cprintf("%04x", unsigned(sum[i] / 64));
        }
        // The keys waiting now; the last one decides. (The queue holds 64.)
        int key = -1;
        for (int k = 0; k < 64 && kbhit(); k++) {
            int ch = get_key(&scan);
            key = ch == 0 ? 0x100 | scan : ch;
        }
        if (key == ' ') return stop_heat() == 0 ? 0 : -1;
    }
}

}  // namespace

int c_angle() { return run_test(T_ANGLE, 0); }
int c_angle_UI() { return run_test(T_ANGLE_UI, 0); }
int c_angle_s(uint8_t signal) { return run_test(T_ANGLE_S, signal); }
int c_power() { return run_test(T_POWER, 0); }
int c_power_s() { return run_test(T_POWER_S, 0); }

void help_ETA() {
    static const struct {
        const char* key;
        const char* text;
    } k_help[] = {
        {"U", "нагрев с постоянным углом и выдачей измеренной мощности;"},
        {"P", "нагрев с постоянной мощностью и выдачей вычисленного угла;"},
        {"А", "нагрев с пост. мощн. и выдачей раб. и сравн. сигналов;"},
        {"W", "нагрев с пост. углом. и выдачей рабочего сигнала;"},
        {"C", "нагрев с пост. углом. и выдачей сравнительного сигнала;"},
        {"I", "нагрев с пост. углом. и выдачей информационного сигнала;"},
        {"F", "нагрев с пост. углом. и выдачей измеренных тока и напряжения;"},
        {"ESC", "выход в монитор;"},
    };
    for (const auto& h : k_help) cprintf("\r\n Help ETA> %-4s- %s", h.key, h.text);
    cputs("\r\n");
}

int run_ETA() {
    clrscr();
    cputs("\r\n ETA> Работа с электротермическим атомизатором.");
    for (;;) {
        cputs("\r\n ETA>");
        int scan;
        int c = get_key(&scan);
        if (c == ESC) return 0;
        if (c == 0) {
            if (scan == SCAN_F1) help_ETA();
            continue;
        }
        c = upper(c);
        switch (c) {
            case 'U': cprintf(" %c ", c); c_angle(); break;
            case 'F': cprintf(" %c ", c); c_angle_UI(); break;
            case 'W': cprintf(" %c ", c); c_angle_s(0x10); break;
            case 'C': cprintf(" %c ", c); c_angle_s(0x20); break;
            case 'I': cprintf(" %c ", c); c_angle_s(0x40); break;
            case 'P': cprintf(" %c ", c); c_power(); break;
            case 'A': cprintf(" %c ", c); c_power_s(); break;
            default: break;
        }
    }
}

}  // namespace kvroz
