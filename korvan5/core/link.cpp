// The controller link: KORVAN5's serial primitives and ADC reads.
//
// The protocol (9600 baud, 8 data bits, no parity, 2 stop bits, through the
// BIOS serial service on com_port). The PC is the master: every command is an
// opcode and a fixed number of argument bytes, 16-bit values low byte first; the
// controller answers only the opcodes that have a reply, with a fixed number of
// bytes. A reply byte with bit 7 set where a status or a tag is expected is a
// controller_status. No marker, length, checksum, acknowledgement or retry:
// the routines here and their callers decide what to do after a missing or
// wrong answer.
//
//   op    command               arguments                     reply
//   0x04  stop heating          -                             1 byte (0 done, or a status)
//   0x0C  break off drive op    -                             none of its own
//   0x11  run drive             drive                         1 byte when done
//   0x15  home drive            drive                         1 byte when home
//   0x19  heating mode          heating_mode                  a triple (tag, lo, hi) per reading bit
//   0x1D  skip period           period                        -
//   0x22  power                 lo, hi                        -
//   0x26  phase angle           lo, hi                        -
//   0x2E  valves                ~valve_state lo, hi           -
//   0x33  set step count        drive, lo, hi (signed)        1 byte (status)
//   0x53  link test             0x11, 0x22, 0x33              0x53, 0x11, 0x22, 0x33
//   0x5D  read ADC channel      channel (0, 1, 2)             status, lo, hi
//   0x6D  drive run bracket     drive before a run, 0 after   -
//   0x88  start heating         -                             -
//
// ADC value: ((hi & 0x0F) << 8) | lo, 0..4095; a 10-bit board (spectro_type not
// 0) is scaled by 4.00293, so 1023 becomes 4095.
//
// Without an instrument (emulation not 0) nothing goes on the line: the byte
// routines succeed at once and ADC reads give dark_level after 5 ms.
#include "core/link.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/settings.h"
#include "core/state.h"
#include "pc.h"
#include "toolkit.h"

int16_t signal_source = SOURCE_TWO_CHANNELS;
int16_t meas_signal = 0, ref_signal = 0;
int16_t dark_level = 801;
int16_t kb_lock_flag = 0;

int16_t measuring_source() {
    // Absorption (method 0) reads SOURCE_ABSORPTION, emission SOURCE_EMISSION.
    if (param[P_LOG_METHOD] == 0) return signal_source;
    return (int16_t)(SOURCE_ABSORPTION - param[P_METHOD]);
}

void reset_link_state() {
    signal_source = SOURCE_TWO_CHANNELS;
    meas_signal = ref_signal = 0;
    dark_level = 801;
    kb_lock_flag = 0;
}

namespace {

constexpr uint16_t TX_READY = COM_THR_EMPTY | COM_TSR_EMPTY;
constexpr uint16_t RX_ERRORS = COM_TIMEOUT | COM_FRAMING | COM_PARITY | COM_OVERRUN;

// The last failed in_rs was a time-out (not a line error, which drains itself).
bool g_in_timed_out = false;

constexpr size_t BOX_TEXT_MAX = 74;   // the widest text a box takes

// A device name in at most `room` characters: whole; else its last component
// after ".../"; else that component with its middle left out.
std::string fit_device(const std::string& dev, size_t room) {
    if (dev.size() <= room) return dev;
    size_t slash = dev.rfind('/');
    std::string base = slash == std::string::npos ? dev : dev.substr(slash + 1);
    if (base.size() + 4 <= room) return ".../" + base;
    if (room < 5) return std::string(std::min<size_t>(room, 3), '.');
    size_t head = (room - 3) / 2, tail = room - 3 - head;
    return base.substr(0, head) + "..." + base.substr(base.size() - tail);
}

// The box's text for a port that cannot be opened.
std::string port_box_text(int port, const char* why) {
    char prefix[24];
    snprintf(prefix, sizeof prefix, "Порт СОМ%d: ", port + 1);
    std::string text = std::string(prefix) + why;
    if (text.size() <= BOX_TEXT_MAX) return text;
    // The system's text is "device: what: reason"; the reason is kept whole
    // and the device's name is made to fit.
    std::string w = why;
    size_t cut = w.rfind(": ");
    if (cut != std::string::npos && cut > 0) cut = w.rfind(": ", cut - 1);
    if (cut != std::string::npos) {
        std::string reason = w.substr(cut);
        size_t fixed = strlen(prefix) + reason.size();
        if (fixed < BOX_TEXT_MAX) return prefix + fit_device(w.substr(0, cut), BOX_TEXT_MAX - fixed) + reason;
    }
    return text.substr(0, BOX_TEXT_MAX);
}

// A port that cannot be opened is shown with its device and the system's reason
// in a box (a window started from a desktop has no stderr to read), and said
// once on stderr for a log; the link test's box follows.
void report_port_error() {
    static char last[200] = "";
    const char* why = serial_last_error(com_port);
    if (!why || !*why) return;
    if (strcmp(why, last) != 0) {
        snprintf(last, sizeof last, "%s", why);
        fprintf(stderr, "korvan5: COM%d: %s\n", com_port + 1, why);
    }
    std::string text = port_box_text(com_port, why);
    message_hide();
    message_box(text.c_str(), 1, button_list);
}

}  // namespace

void init_rs() {
    if (emulation != 0) return;
    char text[48];
    snprintf(text, sizeof text, "Инициализация порта СОМ%1d", com_port + 1);
    message_show(text);
    bios_serial_init(com_port, LINK_LINE_CONTROL);
    report_port_error();
    // Whatever is left on the line is taken away, not one byte only: stale
    // bytes would be read as the link test's echo.
    drain_rs();
    message_hide();
}

int16_t out_rs(uint8_t byte) {
    if (emulation != EMU_INSTRUMENT) return LINK_OK;
    long t0 = calendar_seconds();
    uint64_t since = pc_micros();
    for (;;) {
        if ((bios_serial_status(com_port) & TX_READY) == TX_READY) break;
        if (calendar_seconds() - t0 >= 2) {
            message_time("Нет готовности выходного порта!");
            return LINK_OUT_NOT_READY;
        }
        // A transmitter that stays busy is polled at a gentler pace (at once on
        // the virtual clock, which moves only while the program waits).
        if (pc_clock_is_virtual() || pc_micros() - since > 2000) delay(1);
    }
    if (bios_serial_send(com_port, byte) & COM_TIMEOUT) {
        message_time("Time out последовательного порта при выводе!");
        return LINK_OUT_TIMEOUT;
    }
    return 0;
}

int16_t in_rs(int16_t* byte) {
    if (emulation != EMU_INSTRUMENT) return LINK_OK;
    uint16_t w = bios_serial_receive(com_port);
    *byte = (int16_t)(w & 0xFF);
    if (!(w & RX_ERRORS)) return 0;
    g_in_timed_out = (w & COM_TIMEOUT) != 0;
    if (w & COM_TIMEOUT) {
        message_time("Нет ответа от контроллера!");
        *byte = 255;
        return LINK_IN_FAILED;
    }
    if (w & COM_OVERRUN) message_time("Ошибка переполнения последовательного порта при вводе!");
    if (w & COM_PARITY) message_time("Ошибка паритета последовательного порта при вводе!");
    if (w & COM_FRAMING) message_time("Ошибка кадра последовательного порта при вводе!");
    init_rs();
    return LINK_IN_FAILED;
}

int16_t wait_rs(int16_t seconds) {
    uint32_t end = bios_ticks() + (uint32_t)(seconds * 18.2);
    while (bios_ticks() <= end) {
        if (bios_serial_status(com_port) & COM_DATA_READY) return (int16_t)bios_serial_receive(com_port);
        if (bios_key_ready()) {
            if (bios_key_read() == KEY_ESC) return WAIT_RS_NONE;
            continue;
        }
        pc_wait_key(1);
    }
    message_time("(Time out) Нет ответа от устройства!");
    return WAIT_RS_NONE;
}

int drain_rs() {
    if (emulation != 0) return 0;
    return serial_drain(com_port, DRAIN_QUIET_BYTES, DRAIN_MAX_BYTES);
}

int flush_rs() {
    if (emulation != 0) return 0;
    return serial_discard_input(com_port, DRAIN_MAX_BYTES);
}

int16_t connection_test() {
    if (emulation == 1) return 1;
    for (;;) {
        flush_rs();
        bool sent = true;
        for (size_t i = 0; i < ECHO_BYTES && sent; i++) sent = out_rs(link_test_bytes[i]) == 0;
        // All four bytes are read before they are compared, so that a wrong
        // echo leaves nothing behind for the next attempt.
        uint8_t echo[ECHO_BYTES];
        if (sent && receive_reply(echo, ECHO_BYTES, decode_echo).fault == REPLY_OK) return 1;
        if (message_box("Связь с контроллером отсутствует !", 2, msg_table + 48) == 2) abort_work();
        init_rs();
    }
}

int16_t read_adc_channel(int16_t channel) {
    if (emulation != 0) {
        delay(5);
        return dark_level;
    }
    // A reply is read only after the line is empty, and a failed exchange leaves
    // nothing behind: a late or stray byte would otherwise shift every later
    // reply by one, each channel reading another's value.
    // (A line error has had the port initialised and drained by in_rs already.)
    flush_rs();
    if (out_rs(OP_READ_ADC) != 0 || out_rs((uint8_t)channel) != 0) return ADC_FAILED;
    uint8_t bytes[ADC_REPLY_BYTES];
    const bool ten_bit = spectro_type != 0;
    const adc_reply r = receive_reply(bytes, ADC_REPLY_BYTES,
                                      [ten_bit](const uint8_t* b, size_t n) { return decode_adc_reply(b, n, ten_bit); });
    switch (r.fault) {
        case REPLY_OK: return r.value;
        case REPLY_SHORT:
            if (g_in_timed_out) drain_rs();
            break;
        case REPLY_OUT_OF_STEP:
            // Nothing of a reply out of step is kept.
            message_time(msg_table[47]);
            drain_rs();
            break;
        case REPLY_STATUS:
            if (r.status == CS_NO_DEVICE) {
                message_time("Нет ответа от платы АЦП!");
            } else if (r.status == CS_ADC_NOT_READY) {
                message_time("Нет сигнала готовности АЦП!");
            } else {
                char text[32];
                snprintf(text, sizeof text, "Ошибка! %X", (unsigned)r.status);
                message_time(text);
            }
            break;
        default: break;
    }
    return ADC_FAILED;
}

namespace {

int16_t read_signals_instrument() {
    if (param[P_KB_LOCK]) kb_lock();
    int16_t result;
    if (signal_source < SOURCE_TWO_CHANNELS) {
        result = read_adc_channel(ADC_INFORMATION);
    } else {
        int16_t working = read_adc_channel(ADC_WORKING);
        if (working == ADC_FAILED) {
            result = ADC_FAILED;
        } else {
            int16_t comparison = ref_fixed == 1 ? REF_FIXED_CODE : read_adc_channel(ADC_COMPARISON);
            if (comparison == ADC_FAILED) {
                result = ADC_FAILED;
            } else {
                meas_signal = working;
                ref_signal = comparison;
                result = 1;
            }
        }
    }
    if (param[P_KB_LOCK]) kb_unlock();
    return result;
}

}  // namespace

int16_t read_signals() {
    if (emulation == 1) {
        meas_signal = 3475;
        ref_signal = 3481;
        float l = (float)std::log10((double)ref_signal / (double)meas_signal);
        switch (signal_source) {
            case SOURCE_ABSORPTION: {
                float r = 1.0f;
                switch (param[P_RANGE]) {
                    case 0: r = 2.0f; break;
                    case 2: r = 0.5f; break;
                    case 3: r = 0.2f; break;
                    case 4: r = 0.1f; break;
                    default: break;
                }
                int32_t v = round_long((float)dark_level + l * (float)(4095 - dark_level) / r);
                return (int16_t)(v < 4095 ? v : 4095);
            }
            case SOURCE_EMISSION: {
                int32_t v = round_long(l * 4095.0f);
                return (int16_t)(v < 4095 ? v : 4095);
            }
            case SOURCE_TWO_CHANNELS: return 0;
            default: break;
        }
    }
    return read_signals_instrument();
}

void kb_lock() {
    kb_lock_flag = 1;
    pc_mask_keyboard(true);
}

void kb_unlock() {
    kb_lock_flag = 0;
    pc_mask_keyboard(false);
}
