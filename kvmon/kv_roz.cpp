// KV-ROZ, the controller monitor: start-up, the "ROZ>" command loop and its help page.
#include "kv_roz.h"

#include <cstring>

#include "kv_adc.h"
#include "kv_cmnd.h"
#include "kv_eta.h"
#include "kv_fun.h"
#include "kv_klv.h"
#include "pc.h"

namespace kvroz {

namespace {

// Runs a one-key command prompt for the controller. roz_main sets up the shared port, file name
// and screen state, then loops: Esc leaves, F1 prints the help table, a few keys are handled in
// its switch, and the rest are looked up in a table of routines. Those routines take no arguments,
// and the loop drops their results. Help texts and commands sit in separate tables, so a new
// command needs an entry in both.
struct help_line {
    const char* key;
    const char* text;
};

const help_line k_help[] = {
    {"N", "прочитать номер контроллера;"},
    {"K", "проверить связь с контроллером;"},
    {"H", "прервать выполнение программы;"},
    {"0", "программный сброс контроллера;"},
    {"1", "выбор СОМ1 в качестве порта связи;"},
    {"2", "выбор СОМ2 в качестве порта связи;"},
    {"C", "инициализация порта связи;"},
    {"S", "установка/отмена блокировки клавиатуры;"},
    {"L file_name", "загрузка программы в ОЗУ контроллера;"},
    {"P", "управление автоматом КЛВ;"},
    {"E", "управление атомизатором;"},
    {"A", "работа с платой DIR-2;"},
    {"I adr", "чтение внешнего устройства по ПУШ;"},
    {"O adr", "запись во внешнее устройство по ПУШ;"},
    {"R adr", "циклическое чтение по ПУШ;"},
    {"W adr d1 d2", "циклическая запись по ПУШ;"},
    {"M adr", "редактирование ОЗУ с заданного адреса;"},
    {"D adr", "получить дамп ЗУ с заданного адреса;"},
    {"Z adr", "циклическое чтение памяти;"},
    {"X adr", "циклическая запись в память;"},
    {"G adr", "запуск п/п с заданного адреса;"},
    {"ESC", "выход в DOS;"},
};

// The commands that echo " %c " and run a routine.
struct command {
    char key;
    int (*run)();
};

// Folds any non-zero result of out_rs into -1, in the int() shape that the command table needs.
int reset_con() { return out_rs(0x00) == 0 ? 0 : -1; }

// Keys must be upper case, since roz_main folds the typed key before comparing. An entry for 1, 2,
// C or S would not be reached: the switch takes those first.
const command k_commands[] = {
    {'N', get_nom_con}, {'K', test_con},   {'H', stop_con},   {'0', reset_con},
    {'L', mem_load},    {'P', run_KLV},    {'E', run_ETA},    {'A', run_ADC},
    {'I', input55},     {'O', output55},   {'R', input55_l},  {'W', output55_l},
    {'M', mem_edit},    {'D', mem_dump},   {'Z', mem_rdl},    {'X', mem_wrl},
    {'G', run_subr},
};

}  // namespace

void help_MON() {
    clrscr();
    // Keys are padded to 12 columns; the longest have 11 characters, so the dashes line up.
    for (const help_line& h : k_help) cprintf("\r\n Help ROZ> %-12s- %s", h.key, h.text);
    cputs("\r\n");
}

void roz_main() {
    // 19 blanks and a terminator at index 19, so file_name needs room for at least 20 characters.
    memset(file_name, ' ', 19);
    file_name[19] = 0;
    k_null = 1.0f;
    port = 0;
    init_port();
    textattr(bg_color);
    clrscr();
    cputs("\r\n ROZ> Программа управления комплексом Корван-5. Версия 2.0. 3 ноября 1995г.");
    for (;;) {
        cputs("\r\n ROZ>");
        int scan;
        int c = get_key(&scan);
        if (c == ESC) break;
        if (c == 0) {
            if (scan == SCAN_F1) help_MON();
            continue;
        }
        c = upper(c);
        switch (c) {
            case '1':
                cprintf(" %c  Порт для связи СОМ1.", c);
                port = 0;
                serial_open(port);   // with the line settings it has, until C
                continue;
            case '2':
                cprintf(" %c  Порт для связи СОМ2.", c);
                port = 1;
                serial_open(port);
                continue;
            case 'C':
                cprintf(" %c ", c);
                init_port();
                continue;
            case 'S':
                // Any non-zero lock counts as set: S stores -1 when it is 0, and 0 otherwise.
                if (lock == 0) {
                    lock = -1;
                    cprintf(" %c  Блокировка клавиатуры установлена.", c);
                } else {
                    lock = 0;
                    cprintf(" %c  Блокировка клавиатуры отменена.", c);
                }
                continue;
            default:
                break;
        }
        // A key with no entry runs nothing and gives no message; the loop just prints a new
        // prompt.
        for (const command& k : k_commands) {
            if (k.key != c) continue;
            cprintf(" %c ", c);
            k.run();
            break;
        }
    }
}

}  // namespace kvroz

#ifndef KVROZ_NO_MAIN
int main() {
    pc_init("KV-ROZ", PC_DISPLAY_TERMINAL);
    pc_keep_screen_at_exit(true);
    kvroz::roz_main();
    pc_exit(0);
}
#endif
