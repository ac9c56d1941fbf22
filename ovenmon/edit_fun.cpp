// EDIT-FUN: the 5-character number editor, the shadowed box, and the error,
// message and end-of-work boxes.
#include "edit_fun.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common.h"
#include "ovenmon.h"
#include "pc.h"

namespace ovenmon {

namespace {

// Edits a number in place and shows modal boxes over the screen. Each box saves the cells beneath
// it, draws itself through window_s, waits for a key or a delay, and puts the cells back.
// decimal_edit works on a text copy at the cursor and hands back the key that ended it, so the
// caller can decide where to go next. Link codes reach the error box through error_handler, which
// adds the port's own error note.
constexpr int FIELD = 5;
constexpr int KEY_ENTER_CH = 13;
constexpr int KEY_ESC_CH = 27;
constexpr int KEY_BS_CH = 8;
constexpr int SCAN_LEFT = 0x4B, SCAN_RIGHT = 0x4D, SCAN_DEL = 0x53;

void show_field(const char* field, int x, int y, int pos) {
    gotoxy(x, y);
    cputs(field);
    gotoxy(x + pos, y);
}

// A key for a box: an extended key's second byte is taken too.
int box_key() {
    int k = getch();
    if (k == 0) getch();
    return k;
}

// A double-framed box of `width` characters a line with a title in its top border.
void titled_frame(const char* title, int left_run, int right_run, int inner) {
    // left_run, the title and right_run must add up to inner, or the top border will not meet the
    // sides: 25 + 8 + 25 = 58 for the error box.
    gotoxy(1, 1);
    putch('╔');
    for (int i = 0; i < left_run; i++) putch('═');
    cputs(title);
    for (int i = 0; i < right_run; i++) putch('═');
    putch('╗');
    gotoxy(1, 2);
    putch('║');
    for (int i = 0; i < inner; i++) putch(' ');
    putch('║');
    gotoxy(1, 3);
    putch('╚');
    for (int i = 0; i < inner; i++) putch('═');
    putch('╝');
}

}  // namespace

// Returns 13 for Enter, 27 for Esc, or the scan code of an extended key that the editor does not
// use itself. The field takes five columns from the caller's cursor position.
int decimal_edit(uint16_t& value) {
    char field[FIELD + 1];
    textattr(select_color);
    std::snprintf(field, sizeof field, "%5d", value);
    int x = wherex(), y = wherey();
    int pos = 0;
    show_field(field, x, y, pos);

    int key = getch();
    // Even Left, Right or Del leaves here with value untouched; they edit only after some ordinary
    // key has come first.
    if (key == 0) return getch();  // an extended key leaves at once
    // A digit typed first replaces the old number instead of overwriting part of it.
    if (key >= '0' && key <= '9') std::memset(field, ' ', FIELD);
    for (;;) {
        if (key == KEY_ESC_CH) {
            // The blank field makes the sscanf below fail, so Esc keeps the old value and shows it
            // again.
            std::memset(field, ' ', FIELD);
            break;
        }
        if (key == KEY_ENTER_CH) break;
        if (key == 0) {
            int scan = getch();
            if (scan == SCAN_LEFT) {
                if (pos > 0) pos--;
            } else if (scan == SCAN_RIGHT) {
                if (pos < FIELD - 1) pos++;
            } else if (scan == SCAN_DEL) {
                std::memmove(field + pos, field + pos + 1, static_cast<size_t>(FIELD - 1 - pos));
                field[FIELD - 1] = ' ';
            } else {
                key = scan;
                break;
            }
        } else if (key == KEY_BS_CH) {
            if (pos > 0) {
                std::memmove(field + pos - 1, field + pos, static_cast<size_t>(FIELD - pos));
                field[FIELD - 1] = ' ';
                pos--;
            }
        } else if (key == ' ') {
            std::memset(field, ' ', FIELD);
        } else if (key >= '0' && key <= '9') {
            field[pos] = static_cast<char>(key);
            // Digits overwrite, and the cursor stops in the last column: typing 123456 leaves
            // 12346.
            if (pos < FIELD - 1) pos++;
        }
        show_field(field, x, y, pos);
        key = getch();
    }

    textattr(window_color);
    long v = 0;
    // A blank field keeps the old value, 99999 is cut to 32767, and reading stops at a gap, so "12
    // 34" gives 12.
    if (std::sscanf(field, "%ld", &v) == 1) value = static_cast<uint16_t>(v > 0x7FFF ? 0x7FFF : v);
    gotoxy(x, y);
    cprintf("%5d", value);
    return key;
}

void window_s(int left, int top, int right, int bottom, int box_attr, int shadow_attr) {
    window(left + 1, top + 1, right + 1, bottom + 1);
    textattr(shadow_attr);
    clrscr();
    window(left, top, right, bottom);
    textattr(box_attr);
    clrscr();
    // One column and row larger than the box, so that writing its bottom right corner does not
    // scroll the contents.
    window(left, top, right + 1, bottom + 1);
}

int error_message(const char* text, const char* note) {
    static uint8_t saved[62 * 4 * 2];
    // The saved area takes in the shadow, one cell beyond the box to the right and below, at two
    // bytes a cell: character and attribute.
    gettext(10, 10, 71, 13, saved);
    window_s(10, 10, 70, 12, e_border_color, e_shadow_color);
    titled_frame(" ОШИБКА ", 25, 25, 58);
    if (note && *note) {
        // In the bottom border, as far as it reaches.
        char line[57];
        // Cut to 56 characters, so from column 3 the note ends at column 58, short of the corner
        // in column 60.
        std::snprintf(line, sizeof line, " %s ", note);
        gotoxy(3, 3);
        cputs(line);
    }
    textattr(e_window_color);
    gotoxy(3, 2);
    cputs(text);
    putch('\a');
    // Keys typed before the box appeared are dropped, or one of them would close it unread.
    bios_key_flush();
    while (kbhit()) getch();
    int key = box_key();
    puttext(10, 10, 71, 13, saved);
    return key;
}

// Matches whole codes only: receive errors that come together, such as 0x600, get the default
// text, as does 0xFF.
const char* error_text(uint16_t code) {
    switch (code) {
        case 0x81: return "Ошибка чтения устройства контроллера!";
        case 0x82: return "Ошибка обмена по COM-порту!";
        case 0x84: return "Пониженное давление защитного газа!";
        case 0x88: return "Перегрев стоек ЭТА или разрушение кюветы!";
        case 0x90: return "Нет синхронизации с сетью!";
        case 0x91: return "Нет обратной связи по мощности ЭТА!";
        case 0xA0: return "Нет готовности АЦП!";
        case 0x100: return "Операция прервана пользователем!";
        case 0x200: return "Ошибка переполнения COM-порта!";
        case 0x400: return "Ошибка паритета COM-порта!";
        case 0x800: return "Ошибка кадра COM-порта!";
        case 0x4000: return "Time out COM-порта при выводе!";
        case 0x8000: return "Нет ответа от контроллера!";
        default: return "Неидентифицируемая ошибка!";
    }
}

// A port that could not be opened has its device and the system's reason under
// the text of every code.
void error_handler(uint16_t code) { error_message(error_text(code), serial_last_error(port)); }

void message_sound() {
    sound(800);
    delay(200);
    sound(600);
    delay(400);
    nosound();
}

void message(const char* text) {
    static uint8_t saved[62 * 4 * 2];
    gettext(10, 10, 71, 13, saved);
    window_s(10, 10, 70, 12, h_border_color, h_shadow_color);
    titled_frame(" СООБЩЕНИЕ ", 23, 24, 58);
    textattr(h_window_color);
    gotoxy(3, 2);
    cputs(text);
    message_sound();
    // No key is awaited: the box stays for the 600 ms of sound plus message_wait.
    delay(message_wait);
    puttext(10, 10, 71, 13, saved);
}

int end_work() {
    static uint8_t saved[32 * 5 * 2];
    gettext(25, 10, 56, 14, saved);
    window_s(25, 10, 55, 13, h_border_color, h_shadow_color);
    textattr(h_border_color);
    gotoxy(1, 1);
    cputs("╔════════════════════════════╗");
    gotoxy(1, 2);
    putch('║');
    textattr(h_window_color);
    cputs(" Enter - завершение работы; ");
    textattr(h_border_color);
    putch('║');
    gotoxy(1, 3);
    putch('║');
    textattr(h_window_color);
    cputs(" Esc   - продолжение работы.");
    textattr(h_border_color);
    putch('║');
    gotoxy(1, 4);
    cputs("╚════════════════════════════╝");
    // Any key closes the box, not just the two shown; the caller must test the result, which is 0
    // for an extended key.
    int key = box_key();
    puttext(25, 10, 56, 14, saved);
    return key;
}

}  // namespace ovenmon
