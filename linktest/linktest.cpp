// LINKTEST: serial link test. The user picks COM1 or COM2, the line settings and a
// test byte in a menu, then sends the byte continuously or sends it and checks the
// echo, with counters and an error window. The port is driven through the BIOS
// serial service with the line-control byte the settings define.
#include "linktest.h"

#include <cstdio>

#include "pc.h"

namespace linktest {

int16_t port;
uint8_t kod;
int16_t speed_n;
int16_t speed;
int16_t inf_bit;
int16_t paritet;
int16_t stop_bit;
uint8_t mode;
int16_t count;
uint8_t error = 0xFF;

namespace {

const int16_t speed_table[8] = {110, 150, 300, 600, 1200, 2400, 4800, 9600};
const char* const paritet_names[3] = {"нет    ", "четн.  ", "нечетн."};

// Box-drawing characters of CP866.
constexpr uint8_t FRAME_TL = 0xC9, FRAME_TR = 0xBB, FRAME_BL = 0xC8, FRAME_BR = 0xBC;
constexpr uint8_t FRAME_H = 0xCD, FRAME_V = 0xBA;

// The menu box; values stand at column 20 of lines 2..9.
constexpr int MENU_LEFT = 25, MENU_TOP = 8, MENU_RIGHT = 51, MENU_BOTTOM = 17;
constexpr int VALUE_COL = 20;

// The counter boxes of the tests.
constexpr int SEND_LEFT = 20, SEND_RIGHT = 33, RECV_LEFT = 40, RECV_RIGHT = 53;
constexpr int BOX_TOP = 2, BOX_BOTTOM = 4;

// The error window.
constexpr int ERR_LEFT = 10, ERR_TOP = 20, ERR_RIGHT = 70, ERR_BOTTOM = 22;

// Menu keys (scan codes of extended keys).
constexpr int SCAN_F10 = 0x44, SCAN_UP = 0x48, SCAN_DOWN = 0x50;

// Clears a screen rectangle in an attribute.
void clear_area(int left, int top, int right, int bottom, int attr) {
    window(left, top, right, bottom);
    textattr(attr);
    clrscr();
}

// Puts the cursor at column col of menu line (1-based window line) in attr.
void menu_at(int col, int line, int attr) {
    window(MENU_LEFT, MENU_TOP, MENU_RIGHT, MENU_BOTTOM);
    gotoxy(col, line);
    textattr(attr);
}

// Shows the value of setting line 0..5 as its field shows it.
void show_setting(int line, int attr) {
    menu_at(VALUE_COL, line + 2, attr);
    switch (line) {
    case 0: cputs(port == 0 ? "COM1" : "COM2"); break;
    case 1: cprintf("%02x", kod); break;
    case 2: cprintf("%4d", speed); break;
    case 3: cprintf("%1x", inf_bit); break;
    case 4: cputs(paritet_names[paritet]); break;
    case 5: cprintf("%1x", stop_bit); break;
    }
}

// Runs the field of setting line 0..5: every key but an extended one goes to
// change(), which answers whether the value changed. The extended key's scan code
// is left in the queue for the menu loop.
void setting_field(int line, bool (*change)(int c)) {
    show_setting(line, select_color);
    for (;;) {
        int c = getch();
        if (c == 0) break;
        if (change(c)) show_setting(line, select_color);
    }
    show_setting(line, window_color);
}

// Marks or unmarks a test field (menu line 6 or 7).
void mark_test_field(int line, int attr) {
    menu_at(VALUE_COL, line + 2, attr);
    cputs("    ");
}

// Reads one key of a running test: the character, or 0x100 for an extended key,
// whose scan code is read too, so that it cannot pass for a character.
int read_test_key() {
    int c = getch();
    if (c == 0) {
        getch();
        return 0x100;
    }
    return c;
}

// Waits in a test field: true for Enter (run a test), false for an extended key,
// whose scan code stays for the menu loop.
bool wait_test_start() {
    for (;;) {
        int c = getch();
        if (c == 0) return false;
        if (c == '\r') return true;
    }
}

// Opens a counter box with its title and counter.
void counter_box(int left, const char* title, int counter_col, const char* fmt, long value) {
    wind_shad(left, BOX_TOP, left + (SEND_RIGHT - SEND_LEFT), BOX_BOTTOM, border_color, shadow_color);
    gotoxy(3, 1);
    cputs(title);
    gotoxy(counter_col, 2);
    textattr(window_color);
    cprintf(fmt, value);
}

// Updates the counter of the box at left.
void show_counter(int left, int counter_col, long value) {
    window(left, BOX_TOP, left + (SEND_RIGHT - SEND_LEFT), BOX_BOTTOM);
    gotoxy(counter_col, 2);
    textattr(window_color);
    cprintf("%6ld", value);
}

// Bits of a data byte that travel with the chosen word length.
uint8_t data_mask() { return inf_bit == 7 ? 0x7F : 0xFF; }

}  // namespace

void set_defaults() {
    port = 0;
    kod = 0xAA;
    speed_n = 7;
    speed = speed_table[speed_n];
    inf_bit = 8;
    paritet = 0;
    stop_bit = 2;
    mode = 0;
    count = 0;
    error = 0xFF;
}

void wind_shad(int left, int top, int right, int bottom, int box_attr, int shadow_attr) {
    clear_area(left + 1, top + 1, right + 1, bottom + 1, shadow_attr);
    clear_area(left, top, right, bottom, box_attr);
    for (int c = left + 1; c < right; c++) {
        put_cell(c, top, FRAME_H, box_attr);
        put_cell(c, bottom, FRAME_H, box_attr);
    }
    for (int r = top + 1; r < bottom; r++) {
        put_cell(left, r, FRAME_V, box_attr);
        put_cell(right, r, FRAME_V, box_attr);
    }
    put_cell(left, top, FRAME_TL, box_attr);
    put_cell(right, top, FRAME_TR, box_attr);
    put_cell(left, bottom, FRAME_BL, box_attr);
    put_cell(right, bottom, FRAME_BR, box_attr);
    gotoxy(1, 1);
}

void title_screen() {
    clear_area(1, 1, 80, 25, 0x0F);
    wind_shad(20, 5, 61, 12, 0x1B, 0x0F);
    gotoxy(10, 1);
    textattr(0x1B);
    cputs(" ТЕСТ ПОРТОВ COM1 и COM2 ");
    gotoxy(10, 3);
    textattr(0x1A);
    cputs("Версия 2.0 январь 1996г.");
    if (getch() == 0) getch();
}

void menu_out() {
    static const char* const labels[8] = {
        "Порт           :", "Код            :", "Скорость обмена:", "Информ.бит     :",
        "Контроль       :", "Стоп-бит       :", "Передача       :", "Передача/прием :",
    };
    wind_shad(MENU_LEFT, MENU_TOP, MENU_RIGHT, MENU_BOTTOM, border_color, shadow_color);
    gotoxy(11, 1);
    cputs(" МЕНЮ ");
    gotoxy(9, MENU_BOTTOM - MENU_TOP + 1);
    cputs(" F10-ВЫХОД ");
    textattr(window_color);
    for (int i = 0; i < 8; i++) {
        gotoxy(3, i + 2);
        cputs(labels[i]);
    }
}

void settings_out() {
    menu_at(VALUE_COL, 2, window_color);
    cputs(port == 0 ? "COM1" : "COM2");
    gotoxy(VALUE_COL, 3);
    cprintf("%2x", kod);
    gotoxy(VALUE_COL, 4);
    cprintf("%4d", speed);
    gotoxy(VALUE_COL, 5);
    cprintf("%1x", inf_bit);
    gotoxy(VALUE_COL, 6);
    cputs(paritet_names[paritet]);
    gotoxy(VALUE_COL, 7);
    cprintf("%1x", stop_bit);
}

void set_port() {
    setting_field(0, [](int c) {
        if (c != ' ') return false;
        port = port == 0 ? 1 : 0;
        return true;
    });
}

void set_kod() {
    setting_field(1, [](int c) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        kod = static_cast<uint8_t>((kod << 4) | digit);
        return true;
    });
}

void set_speed() {
    setting_field(2, [](int c) {
        if (c != ' ') return false;
        speed_n = (speed_n + 1) % 8;
        speed = speed_table[speed_n];
        return true;
    });
}

void set_inf_bit() {
    setting_field(3, [](int c) {
        if (c != ' ') return false;
        inf_bit = inf_bit == 7 ? 8 : 7;
        return true;
    });
}

void set_paritet() {
    setting_field(4, [](int c) {
        if (c != ' ') return false;
        paritet = (paritet + 1) % 3;
        return true;
    });
}

void set_stop_bit() {
    setting_field(5, [](int c) {
        if (c != ' ') return false;
        stop_bit = stop_bit == 1 ? 2 : 1;
        return true;
    });
}

void define_mode() {
    uint8_t parity_bits = paritet == 1 ? 0x18 : paritet == 2 ? 0x08 : 0x00;
    uint8_t stop_bits = stop_bit == 2 ? 0x04 : 0x00;
    uint8_t word_length = inf_bit == 7 ? 0x02 : 0x03;
    mode = static_cast<uint8_t>((speed_n << 5) | parity_bits | stop_bits | word_length);
}

void out_code() {
    const int line = 6;
    define_mode();
    long sent = 0;
    for (;;) {
        mark_test_field(line, select_color);
        if (!wait_test_start()) break;
        mark_test_field(line, window_color);
        counter_box(SEND_LEFT, " ПЕРЕДАЧА ", 6, "%04ld", sent);
        bios_serial_init(port, mode);
        int last = 0;
        while (last != ' ') {
            while (kbhit()) last = read_test_key();
            if (out_rs(kod) == 0) {
                sent++;
                show_counter(SEND_LEFT, 5, sent);
            }
        }
    }
    clr_error();
    clear_area(20, 2, 34, 5, bg_color);
    mark_test_field(line, window_color);
}

void out_in_code() {
    const int line = 7;
    define_mode();
    long sent = 0, received = 0;
    for (;;) {
        mark_test_field(line, select_color);
        if (!wait_test_start()) break;
        mark_test_field(line, window_color);
        counter_box(SEND_LEFT, " ПЕРЕДАЧА ", 4, "%6ld", sent);
        counter_box(RECV_LEFT, " ПРИЕМ ", 4, "%6ld", received);
        bios_serial_init(port, mode);
        bios_serial_receive(port);
        int last = 0;
        while (last != ' ') {
            while (kbhit()) last = read_test_key();
            if (out_rs(kod) != 0) continue;
            sent++;
            show_counter(SEND_LEFT, 4, sent);
            uint8_t byte;
            if (in_rs(byte) != 0) continue;
            // With 7 data bits the eighth bit never travels, so it is not compared.
            if ((byte & data_mask()) == (kod & data_mask())) {
                received++;
                show_counter(RECV_LEFT, 4, received);
            } else {
                error_message(" Ошибка обмена!");
                cprintf(" Принят код %02x.", byte);
                delay(500);
            }
        }
    }
    clr_error();
    clear_area(20, 2, 54, 5, bg_color);
    mark_test_field(line, window_color);
}

int out_rs(uint8_t byte) {
    long start = calendar_seconds();
    while ((bios_serial_status(port) & 0x6000) != 0x6000) {
        if (calendar_seconds() - start >= 2) {
            error_message("Нет готовности выходного порта!");
            return 0x100;
        }
        delay(1);
    }
    if (bios_serial_send(port, byte) & 0x8000) {
        error_message("Time out последовательного порта при выводе!");
        return 0x8000;
    }
    return 0;
}

int in_rs(uint8_t& byte) {
    uint16_t word = bios_serial_receive(port);
    byte = static_cast<uint8_t>(word & 0xFF);
    if ((word & 0x8E00) == 0) return 0;
    if (word & 0x8000) {
        error_message("Time out последовательного порта при вводе!");
        return -1;
    }
    if (word & 0x0200) error_message("Ошибка переполнения последовательного порта при вводе!");
    if (word & 0x0400) error_message("Ошибка паритета последовательного порта при вводе!");
    if (word & 0x0800) error_message("Ошибка кадра последовательного порта при вводе!");
    bios_serial_init(port, mode);
    bios_serial_receive(port);
    return -1;
}

void error_window() {
    wind_shad(ERR_LEFT, ERR_TOP, ERR_RIGHT, ERR_BOTTOM, e_border_color, e_shadow_color);
    gotoxy(27, 1);
    cputs(" ОШИБКА ");
    error = 0;
}

void error_message(const char* text) {
    if (error != 0) error_window();
    // A port that could not be opened: its device and the system's reason in the
    // bottom border, as far as it reaches; the border is drawn afresh each time.
    for (int c = ERR_LEFT + 1; c < ERR_RIGHT; c++) put_cell(c, ERR_BOTTOM, FRAME_H, e_border_color);
    const char* why = serial_last_error(port);
    if (why && *why) {
        char note[ERR_RIGHT - ERR_LEFT - 3];
        snprintf(note, sizeof note, " %s ", why);
        for (int i = 0; note[i]; i++) put_cell(ERR_LEFT + 2 + i, ERR_BOTTOM, uint8_t(note[i]), e_border_color);
    }
    window(ERR_LEFT, ERR_TOP, ERR_RIGHT, ERR_BOTTOM);
    textattr(e_window_color);
    // Clear the line inside the frame, then write the text; the cursor stays after
    // it, so that a caller can add to the same line.
    gotoxy(2, 2);
    for (int c = 2; c < ERR_RIGHT - ERR_LEFT + 1; c++) putch(' ');
    gotoxy(2, 2);
    putch(' ');
    cputs(text);
}

void clr_error() {
    clear_area(10, 20, 71, 23, bg_color);
    error = 0xFF;
}

}  // namespace linktest

#ifndef LINKTEST_NO_MAIN
int main() {
    using namespace linktest;
    pc_init("LINKTEST", PC_DISPLAY_TERMINAL);
    pc_keep_screen_at_exit(true);
    set_defaults();
    _setcursortype(_NOCURSOR);
    title_screen();
    clear_area(1, 1, 80, 25, bg_color);
    menu_out();
    settings_out();
    for (;;) {
        switch (count) {
        case 0: set_port(); break;
        case 1: set_kod(); break;
        case 2: set_speed(); break;
        case 3: set_inf_bit(); break;
        case 4: set_paritet(); break;
        case 5: set_stop_bit(); break;
        case 6: out_code(); break;
        case 7: out_in_code(); break;
        }
        int scan = getch();
        if (scan == SCAN_F10) {
            _setcursortype(_NORMALCURSOR);
            pc_exit(0);
        }
        if (scan == SCAN_UP) count = count == 0 ? 7 : count - 1;
        else if (scan == SCAN_DOWN) count = count == 7 ? 0 : count + 1;
    }
}
#endif
