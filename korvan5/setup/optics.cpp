// The spectral block screen.
#include "setup/optics.h"

#include "core/monitor.h"
#include "core/settings.h"
#include "core/table_page.h"
#include "toolkit.h"

namespace {

constexpr int LINES = 10;
// Line n stands on row FIRST_ROW + n - 1, so the ten lines fill rows 4 to 13, just inside the
// frame of rows 3 to 14. Another line needs a taller window as well as new entries in the label
// and width tables.
constexpr int FIRST_ROW = 4;
constexpr int LABEL_COL = 10;
constexpr int VALUE_COL = 42;

const char* const labels[LINES] = {
    "Осветительная система .........", "Компенс. неселективных помех ..", "Дифракционная решетка .........",
    "Длина волны, нм ...............", "Деления барабана, нм...........", "Тип лампы .....................",
    "Ток лампы, мА .................", "Сигнал ........................", "Чувствительность ..............",
    "Постоянная времени, с .........",
};
const char* const illumination_labels[2] = {"Однолучевая", "Двухлучевая"};
// The shorter texts of these tables are padded to a common width, so a new value covers the one
// before it without the cell being cleared.
const char* const background_labels[2] = {"Нет", " Да"};
const char* const lamp_labels[3] = {"ВСБ", "ЛПК", "ЛВ "};
const char* const sensitivity_labels[5] = {" 1:1", " 2:1", " 5:1", "10:1", "20:1"};
const char* const time_constant_labels[5] = {"0.2", "0.6", "  1", "  5", " 10"};
// Cells of each value, for the mouse: a line is hit from its label's start to
// its value's end.
const int value_width[LINES] = {11, 3, 1, 5, 5, 3, 2, 1, 4, 3};

// Label and value are drawn in the same slot, so the highlight covers the whole line. Calling it
// again after a change is also what puts the new value on screen.
void show_line(int line, int slot) {
    set_color(slot);
    int row = FIRST_ROW + line - 1;
    out_text(LABEL_COL, row, labels[line - 1]);
    switch (line) {
        case 1: out_text(VALUE_COL, row, label_of(illumination_labels, 2, uslov.illumination)); break;
        case 2: out_text(VALUE_COL, row, label_of(background_labels, 2, uslov.background)); break;
        case 3: out_int(VALUE_COL, row, uslov.grating, 1); break;
        case 4: out_float(VALUE_COL, row, uslov.wavelength, 5.1f); break;
        case 5: out_float(VALUE_COL, row, uslov.drum, 5.1f); break;
        case 6: out_text(VALUE_COL, row, label_of(lamp_labels, 3, uslov.lamp_type)); break;
        case 7: out_int(VALUE_COL, row, uslov.lamp_current, 2); break;
        case 8: out_int(VALUE_COL, row, uslov.signal, 1); break;
        case 9: out_text(VALUE_COL, row, label_of(sensitivity_labels, 5, uslov.sensitivity)); break;
        case 10: out_text(VALUE_COL, row, label_of(time_constant_labels, 5, uslov.time_constant)); break;
        default: break;
    }
}

// The next of n values 0..n-1; a stored value outside them starts again at 0.
int16_t next_of(int16_t v, int n) { return (int16_t)(v >= 0 && v < n - 1 ? v + 1 : 0); }

// Edits a wavelength until it lies in 190.0 .. 855.0.
void edit_wavelength(int row, float* value, uint16_t key) {
    edit_float(VALUE_COL, row, value, 5.1f, key);
    // Shared by the wavelength and the drum reading. The limits themselves are accepted; 189.9
    // brings the message and the editor again, and the loop has no other way out than a value in
    // range.
    while (*value < 190.0f || *value > 855.0f) {
        message_box("Диапазон изменения: 190.0-855.0", 1, button_list);
        edit_float(VALUE_COL, row, value, 5.1f, KEY_ENTER);
    }
}

// Edits an integer until it lies in lo .. hi.
void edit_ranged(int row, int16_t* value, int width, int16_t lo, int16_t hi, const char* range_text,
                 uint16_t key) {
    edit_int(VALUE_COL, row, value, width, key);
    // The value is edited in place, so a number outside the limits sits in uslov until the analyst
    // corrects it.
    while (*value < lo || *value > hi) {
        message_box(range_text, 1, button_list);
        edit_int(VALUE_COL, row, value, width, KEY_ENTER);
    }
}

// Changes go straight into uslov with no copy kept, so Esc closes the window without undoing them.
// The numeric lines hand the key on to the editor; the others step whatever key it was.
void change(int line, uint16_t key) {
    int row = FIRST_ROW + line - 1;
    switch (line) {
        // A stored value other than 0 or 1 also lands inside the pair: 5 becomes 0. The grating
        // does the same with 1 and 2, where a stray value becomes 1.
        case 1: uslov.illumination = uslov.illumination == 0 ? 1 : 0; break;
        case 2: uslov.background = uslov.background == 0 ? 1 : 0; break;
        case 3: uslov.grating = uslov.grating == 1 ? 2 : 1; break;
        case 4: edit_wavelength(row, &uslov.wavelength, key); break;
        case 5: edit_wavelength(row, &uslov.drum, key); break;
        case 6: uslov.lamp_type = next_of(uslov.lamp_type, 3); break;
        case 7: edit_ranged(row, &uslov.lamp_current, 2, 0, 50, "Диапазон изменения: 0-50", key); break;
        case 8: edit_ranged(row, &uslov.signal, 1, 1, 6, "Диапазон изменения: 1-6", key); break;
        case 9: uslov.sensitivity = next_of(uslov.sensitivity, 5); break;
        case 10: uslov.time_constant = next_of(uslov.time_constant, 5); break;
        default: break;
    }
}

// The line a left click at pixel (x, y) falls on, 0 none.
int line_at(int x, int y) {
    for (int line = 1; line <= LINES; line++) {
        int row = FIRST_ROW + line - 1;
        int end = VALUE_COL + value_width[line - 1] - 1;
        if ((row - 1) * char_h < y && y < row * char_h && (LABEL_COL - 1) * char_w < x && x < end * char_w)
            return line;
    }
    return 0;
}

}  // namespace

void set_spectral_block() {
    // The pointer is hidden around each stretch of drawing and shown again while the loop waits.
    mouse_hide_ptr();
    set_color(SLOT_MENU);
    clear_window(9, 3, 54, 14);
    frame_double(9, 3, 54, 14);
    window_shadow(9, 3, 54, 14);
    int selected = 1;
    for (int line = 1; line <= LINES; line++) show_line(line, line == selected ? SLOT_MENU_BAR : SLOT_MENU);
    mouse_show_ptr();
    for (;;) {
        uint16_t key = (uint16_t)monitor_signal(10);
        if (key == (uint16_t)MONITOR_ALT) key = 0;
        // Kept so that the line losing the highlight can be redrawn once the key or click has
        // moved the selection.
        int previous = selected;
        // The mouse is read when no key came: a key is acted on before a
        // later click moves the selection.
        int x = 0, y = 0;
        // With a key in hand the switch gets 0 and the mouse is not read in this pass.
        switch (key ? 0 : mouse_press(&x, &y)) {
            case 1: {
                int line = line_at(x, y);
                if (line) selected = line;
                break;
            }
            case 2: key = KEY_ESC; break;
            case 4: key = KEY_F1; break;
            default: break;
        }
        // Tested before the pointer is hidden, so the window is left with the pointer showing and
        // hide and show stay paired.
        if (key == KEY_ESC) break;
        mouse_hide_ptr();
        if (key == KEY_F1) {
            help("usl_pl");
        } else if (key == KEY_UP) {
            selected = selected > 1 ? selected - 1 : LINES;
        } else if (key == KEY_DOWN) {
            selected = selected < LINES ? selected + 1 : 1;
        } else if (key != 0) {
            // Reached by keys other than Esc, F1 and the arrows. A click leaves key at 0, so it
            // selects a line without changing it.
            change(selected, key);
        }
        if (key != 0 || selected != previous) {
            // The order matters: after an edit both numbers are the same line, and the second call
            // must win so that it stays highlighted. A pass with no key and no move skips the
            // redraw.
            show_line(previous, 9);
            show_line(selected, 10);
        }
        mouse_show_ptr();
    }
}
