// KV-ROZ: ADC console: channel watch, zero coefficient, optical density.
#include "kv_adc.h"

#include <cmath>

#include "kv_fun.h"
#include "pc.h"

namespace kvroz {

namespace {

enum adc_texts { TEXTS_DIR2, TEXTS_ADC2 };

// One 0x5D exchange, bracketed by the keyboard lock when it is on. A link
// failure or a status with bit 7 ends the command: -1 (the message printed).
int adc_read(int channel, adc_texts texts, unsigned* low, unsigned* high) {
    uint8_t st = 0, l = 0, h = 0;
    if (lock) kb_lock();
    int r = -1;
    if (out_rs(0x5D) == 0 && out_rs(uint8_t(channel)) == 0 && in_rs(&st) == 0 && in_rs(&l) == 0 &&
        in_rs(&h) == 0)
        r = 0;
    if (lock) kb_unlock();
    if (r != 0) return -1;
    if (st & 0x80) {
        if (st == 0x81)
            error_message(texts == TEXTS_DIR2 ? "Нет ответа от платы DIR-2!" : "Нет ответа от платы АЦП2!");
        else if (st == 0xA0)
            error_message("Нет сигнала готовности АЦП!");
        else
            error_message("Ошибка!");
        cprintf(" %02x", st);
        return -1;
    }
    *low = l;
    *high = h;
    return 0;
}

// Two-beam readings: the corrector question, answered and echoed.
bool ask_corrector() {
    cputs(" Корректор неселективного поглощения использовать (Y/N)? ");
    int scan;
    int c = upper(get_key(&scan));
    cprintf("%c\n\r", c);
    return c != 'N';
}

// Prints a label line at column col of the cursor's row; the row it stands on.
// A label that fills the row up to its last column moves the cursor down (and
// may scroll the screen), so the row is taken from where the cursor ended.
int label_line(int col, const char* text) {
    int y = wherey();
    gotoxy(col, y);
    cputs(text);
    return wherex() == 1 ? wherey() - 1 : y;
}

void put_at(int col, int row, const char* fmt, double v) {
    gotoxy(col, row);
    cprintf(fmt, v);
}

}  // namespace

float absorbance(float k, unsigned working, unsigned comparison) {
    float w = float(working == 0 ? 1 : working);
    float r = float(comparison == 0 ? 1 : comparison);
    float d = std::log10(k * (r / w));
    if (d > 2.0f) d = 2.0f;
    if (d < 0.0f) d = 0.0f;
    return d;
}

void help_ADC() {
    clrscr();
    cputs("\r\n Help ADC> R num - чтение информационного АЦП;");
    cputs("\r\n Help ADC> A     - измерение оптической плотности;");
    cputs("\r\n Help ADC> Z     - установка нуля информационного АЦП;");
    cputs("\r\n Help ADC> SPASE - прерывание работы;");
    cputs("\r\n Help ADC> ESC   - выход в монитор;\n\r");
}

int run_ADC() {
    clrscr();
    cputs("\r\n ADC> Работа с платой DIR-2.");
    for (;;) {
        cputs("\r\n ADC>");
        int scan;
        int c = get_key(&scan);
        if (c == ESC) break;
        if (c == 0) {
            if (scan == SCAN_F1) help_ADC();
            continue;
        }
        c = upper(c);
        if (c == 'R' || c == 'A' || c == 'Z') cprintf(" %c ", c);
        if (c == 'R') rd_ADC();
        if (c == 'A') m_absorb();
        if (c == 'Z') set_null();
    }
    clrscr();
    return 0;
}

int rd_ADC() {
    cputs(" Канал (0-рабочий;1-сравнительный;2-информационный;3-+5В;4...7-0В.)?");
    int scan;
    int c = get_key(&scan);
    if (c < '0' || c > '7') return -1;
    int channel = c - '0';
    int y = label_line(10, "Минимум сигнала=***; Максимум сигнала=***; Среднее значение=***.   ");
    int block = 0;
    while (!kbhit()) {
        uint32_t sum = 0;
        unsigned mn = 0xFFFF, mx = 0;
        for (int i = 0; i < 64; i++) {
            unsigned l, h;
            if (adc_read(channel, TEXTS_DIR2, &l, &h) != 0) return -1;
            unsigned v = (h & 0x0F) << 8 | l;
            sum += v;
            if (v < mn) mn = v;
            if (v > mx) mx = v;
        }
        gotoxy(26, y);
        cprintf("%03x", mn);
        gotoxy(48, y);
        cprintf("%03x", mx);
        gotoxy(70, y);
        cprintf("%03x", unsigned(sum / 64));
        // Three digits end at column 79; a fourth would reach the last column and
        // move (or scroll) the screen under the readout.
        gotoxy(77, y);
        cprintf("%03d", block % 1000);
        block++;
    }
    get_key(&scan);
    return 0;
}

int set_null() {
    bool corrector = ask_corrector();
    uint32_t sum_w = 0, sum_r = 0;
    for (int i = 0; i < 64; i++) {
        unsigned l, h;
        if (adc_read(0, TEXTS_ADC2, &l, &h) != 0) return -1;
        sum_w += (h << 8) + l;
        if (adc_read(1, TEXTS_ADC2, &l, &h) != 0) return -1;
        sum_r += (h << 8) + l;
    }
    unsigned w = sum_w / 64;
    unsigned r = corrector ? sum_r / 64 : 4095;
    if (r == 0) r = 1;
    k_null = float(w) / float(r);
    cprintf("\n\r        Рабочий сигнал=%03x; Сравнительный сигнал=%03x; Коэфф.=%06.3f", w, r, double(k_null));
    return 0;
}

int m_absorb() {
    bool corrector = ask_corrector();
    int y = label_line(7, "Минимум абсорбции=*****; Максимум абсорбции=*****; Среднее значение=*****.");
    while (!kbhit()) {
        float mn = 3.4e38f, mx = 0.0f, mean = 0.0f;
        for (int i = 0; i < 32; i++) {
            unsigned l, h;
            if (adc_read(0, TEXTS_ADC2, &l, &h) != 0) return -1;
            unsigned w = (h << 8) + l;
            if (adc_read(1, TEXTS_ADC2, &l, &h) != 0) return -1;
            unsigned r = corrector ? (h << 8) + l : 4095;
            float d = absorbance(k_null, w, r);
            mean += d / 32.0f;
            if (d < mn) mn = d;
            if (d > mx) mx = d;
        }
        put_at(25, y, "%05.3f", mn);
        put_at(51, y, "%05.3f", mx);
        put_at(75, y, "%05.3f", mean);
    }
    int scan;
    get_key(&scan);
    return 0;
}

}  // namespace kvroz
