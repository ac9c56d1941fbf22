// The dosing automaton's service screens.
#include "setup/automaton.h"

#include <cstdio>
#include <functional>

#include "core/drives.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "setup/setup_box.h"
#include "toolkit.h"

namespace {

constexpr char WORKING[] = "Работает автомат подачи пробы";
constexpr char FAILURE[] = "Сбой в работе автомата подачи пробы!";
constexpr char BAD_PARAMETERS[] = "Некорректно заданы параметры!";

// What the dialogs remember between calls: the dosing dialog's cups and dose,
// the check's dose.
struct remembered_values {
    int16_t source = NO_VALUE, target = NO_VALUE, dose = 0;
    int16_t check_dose = 0;
};
remembered_values remembered;

// Drives 1, 2/3 and 4 home: the needle up over cup 0.
bool home_needle() { return init_sm_U() && init_sm_FT() && init_sm_L(); }
bool lower_needle() { return move_sm_U(-NEEDLE_STEPS) != 0; }
bool raise_needle() { return init_sm_U() != 0; }

// A failed movement of the menus: the notice goes, the automaton must be
// homed again, and the box says so.
void movement_failed() {
    message_hide();
    klv_homed = 0;
    message_box(FAILURE, 1, button_list);
}

// The next key, or a new press of the mouse buttons (*buttons, with the
// pointer at *x, *y; the key is 0 then). Waits for one of them.
uint16_t next_input(int* buttons, int* x, int* y) {
    for (;;) {
        layout_switch();
        *buttons = 0;
        if (bios_key_ready()) return bios_key_read();
        *buttons = mouse_press(x, y);
        if (*buttons) return 0;
        wait_input();
    }
}

// The cell row and column a pointer position lies in.
int cell_row(int y) { return y / char_h + 1; }
int cell_col(int x) { return x / char_w + 1; }

// Edits a cup in the three-character field at (col, row), shown from start (a
// cup not set shows blank), the edit begun with key. False after Esc;
// otherwise *cup is the cup typed, or NO_VALUE with the notice when it lies
// outside 0..44.
bool edit_cup(int col, int row, int16_t start, uint16_t key, int16_t* cup) {
    char text[8];
    snprintf(text, sizeof text, "%s", cup_text(start));
    if (edit_string(col, row, text, 3, key).key == KEY_ESC) return false;
    parse_cup(cup, text);
    return true;
}

// A framed box over (20, 10)-(right, 12) asking a cup: the prompt at (21, 11),
// the three-character field at (field, 11) from start. Each text typed goes to
// take, which sets *cup and says whether the box closes (false: the field is
// edited again). False after Esc.
bool ask_cup(int right, const char* prompt, int field, int16_t start,
             const std::function<bool(const char*, int16_t*)>& take, int16_t* cup) {
    setup_box box;
    open_box(&box, 20, 10, right, 12, SLOT_MENU);
    out_text(21, 11, prompt);
    char text[8];
    snprintf(text, sizeof text, "%s", cup_text(start));
    bool given = false;
    for (;;) {
        if (edit_string(field, 11, text, 3, KEY_ENTER).key == KEY_ESC) break;
        if (take(text, cup)) {
            given = true;
            break;
        }
    }
    close_box(&box);
    return given;
}

// The cup of the doser's solvent, 1..43; 0 after Esc.
int16_t ask_solvent_cup(int16_t start) {
    int16_t cup = 0;
    auto take = [](const char* text, int16_t* c) {
        parse_cup(c, text);
        if (*c == NO_VALUE) return false;
        if (*c >= 1 && *c <= 43) return true;
        message_time(msg_table[15]);
        return false;
    };
    return ask_cup(54, "Номер стакана с растворителем: ", 51, start, take, &cup) ? cup : 0;
}

// Filling the doser with bidistilled water through the wash valve, the needle
// in the drain cup. False when a movement failed.
bool fill_doser() {
    int16_t cup = 0;
    auto take = [](const char* text, int16_t* c) {
        parse_cup(c, text);
        return *c != NO_VALUE;
    };
    if (!ask_cup(48, "Номер стакана для слива: ", 45, 0, take, &cup)) return true;
    message_show(WORKING);
    if (klv_homed == 0 && !home_needle()) return false;
    if (cup != 0 && !go_cup(cup)) return false;
    if (!lower_needle() || !init_sm_D()) return false;
    bool opened = valve_wash_on() != 0;
    if (opened) {
        setup_box box;
        open_box(&box, 11, 10, 71, 13, SLOT_MESSAGE);
        out_text(12, 11, "Идет заполнение системы. Пробел для прекращения.           ");
        out_text(12, 12, "ВНИМАНИЕ! Не допускайте опорожнения стакана с бидистилятом!");
        get_key_time(60.0f);
        close_box(&box);
    }
    // The valve is closed whatever happened to it; a word that did not go out
    // is sent once more.
    bool closed = valves_off() || valves_off();
    if (!opened || !closed) return false;
    if (!raise_needle()) return false;
    if (cup != 0 && !home_needle()) return false;
    message_hide();
    return true;
}

// Rinsing the doser with the acid solvent of a cup: three draws of 99 ul
// given back into the cup. False when a movement failed.
bool rinse_doser() {
    int16_t cup = ask_solvent_cup(wash_cup != 0 ? wash_cup : 43);
    if (cup == 0) return true;
    message_show("Промывка дозатора");
    if (klv_homed == 0 && !home_needle()) return false;
    if (!init_sm_D() || !go_cup(cup) || !lower_needle() || !init_sm_D()) return false;
    for (int i = 0; i < 3; i++)
        if (!doser_take(99.0f) || !init_sm_D()) return false;
    if (!home_needle()) return false;
    message_hide();
    return true;
}

void washing_mode() {
    static const char* const items[2] = {"Установить промывку кислотным растворителем",
                                         "Отменить промывку кислотным растворителем  "};
    static const char* const keys[2] = {"dozat6", "dozat7"};
    int16_t choice = wash_cup > 0 ? 1 : 2;
    menu(10, 8, 2, &choice, items, keys, " Режим промывки дозатора ");
    if (choice == 1) wash_cup = ask_solvent_cup(wash_cup != 0 ? wash_cup : 43);
    if (choice == 2) wash_cup = 0;
}

// ---------------------------------------------------------------------------
// The dialogs: a column of value lines and a start button, read directly (the
// signal monitor does not run in them).
// ---------------------------------------------------------------------------

struct dialog_line {
    int label_col, row;
    const char* label;
};

void draw_line(const dialog_line& l, bool selected) {
    set_color(selected ? SLOT_MENU_BAR : SLOT_MENU);
    out_text(l.label_col, l.row, l.label);
}

// A dialog of value lines and, last, its start button. Lines are chosen with
// Up and Down (wrapping) or a click between the columns given; any key but
// Enter on the button edits the line chosen; a second click on the button, or
// Enter on it, starts when can_start allows. True when started, false after Esc.
struct dialog {
    const dialog_line* lines;
    int n;
    const char* help_key;
    int click_c1, click_c2;
    const key_bar* legend;  // the keys of clicks elsewhere, nullptr none
    std::function<void(int line, uint16_t key)> edit;
    std::function<bool()> can_start;
};

bool run_dialog(const dialog& d) {
    int selected = d.n;
    mouse_hide_ptr();
    for (int i = 0; i < d.n; i++) draw_line(d.lines[i], i + 1 == selected);
    mouse_show_ptr();
    for (;;) {
        int buttons = 0, x = 0, y = 0;
        uint16_t key = next_input(&buttons, &x, &y);
        int previous = selected;
        if (buttons == 1) {
            int row = cell_row(y), col = cell_col(x);
            if (d.legend) key = bar_click_cell(*d.legend, col, row);
            for (int i = 0; i < d.n; i++) {
                if (row != d.lines[i].row || col < d.click_c1 || col > d.click_c2) continue;
                if (i + 1 == d.n && selected == d.n) key = KEY_ENTER;
                selected = i + 1;
            }
        }
        if (buttons == 2) key = KEY_ESC;
        if (buttons == 4) key = KEY_F1;
        if (buttons) delay(150);
        if (key == KEY_ESC) return false;
        mouse_hide_ptr();
        if (key == KEY_F1) {
            help(d.help_key);
        } else if (key == KEY_UP) {
            selected = selected > 1 ? selected - 1 : d.n;
        } else if (key == KEY_DOWN) {
            selected = selected < d.n ? selected + 1 : 1;
        } else if (key != 0 && selected == d.n) {
            if (key == KEY_ENTER) {
                if (d.can_start()) {
                    mouse_show_ptr();
                    return true;
                }
                message_time(BAD_PARAMETERS);
            }
        } else if (key != 0) {
            d.edit(selected, key);
        }
        if (selected != previous) {
            draw_line(d.lines[previous - 1], false);
            draw_line(d.lines[selected - 1], true);
        }
        mouse_show_ptr();
    }
}

// What the start of a dialog checks: the value lines, then a start allowed.
struct dosing_values {
    int16_t source, target, dose;
};

void show_dosing_values(const dosing_values& v) {
    set_color(SLOT_MENU);
    out_text(34, 8, cup_text(v.source));
    out_text(34, 9, cup_text(v.target));
    out_int(34, 10, v.dose, 3);
}

// Edits a cup line of a dialog until the cup lies in lo..hi or Esc.
void edit_cup_line(int col, int row, int16_t* cup, int16_t unset_start, int16_t lo, int16_t hi, uint16_t key) {
    int16_t value = *cup == NO_VALUE ? unset_start : *cup;
    for (;;) {
        int16_t typed = value;
        if (!edit_cup(col, row, value, key, &typed)) break;
        key = KEY_ENTER;
        if (typed != NO_VALUE && typed >= lo && typed <= hi) {
            *cup = typed;
            break;
        }
        if (typed != NO_VALUE) message_time(msg_table[15]);
    }
    set_color(SLOT_MENU);
    out_text(col, row, cup_text(*cup));
}

// Edits a number line of a dialog until it lies in lo..hi or Esc; the notice
// tells the range.
void edit_number_line(int col, int row, int16_t* value, int width, int16_t lo, int16_t hi, const char* range,
                      uint16_t key) {
    int16_t v = *value;
    for (;;) {
        if (edit_int(col, row, &v, width, key).key == KEY_ESC) break;
        key = KEY_ENTER;
        if (v >= lo && v <= hi) {
            *value = v;
            break;
        }
        message_time(range);
    }
    set_color(SLOT_MENU);
    out_int(col, row, *value, width);
}

// The dose carried from the source cup to the target cup. False when a
// movement failed (the automaton is to be homed again then).
bool carry_dose(const dosing_values& v, int16_t correction) {
    if (klv_homed == 0) {
        if (!home_needle()) return false;
        klv_homed = 1;
    }
    float x = correction ? dose_correction(v.dose) : (float)v.dose;
    return wash_doser((int16_t)((int)x + 5)) && go_cup(v.source) && lower_needle() && doser_take(x) &&
           raise_needle() && doser_take(4.0f) && go_cup(v.target) && lower_needle() && doser_give(x + 10.0f) &&
           raise_needle() && doser_take(6.0f) && init_sm_FT() && init_sm_L();
}

}  // namespace

void reset_automaton() { remembered = remembered_values(); }

void dozir_sample(int16_t dose, int16_t correction) {
    static const dialog_line lines[4] = {
        {20, 8, "из стакана No"}, {20, 9, "в стакан No  "}, {20, 10, "Величина дозы"}, {20, 11, "Запустить процесс"}};
    dosing_values v = {remembered.source, remembered.target, dose};
    setup_box box;
    open_box(&box, 19, 7, 37, 12, SLOT_MENU);
    mouse_hide_ptr();
    out_text(23, 7, " Дозировать: ");
    show_dosing_values(v);
    mouse_show_ptr();
    // Clicks at the left of rows 21 and 22 give F1 and Esc.
    static const bar_label zones[] = {{3, 21, nullptr, KEY_F1, 3, 11}, {3, 22, nullptr, KEY_ESC, 3, 12}};
    static const key_bar keys = make_bar(zones, click_rule::cells);
    dialog d{lines, 4, "dozir ", 20, 37, &keys, {}, {}};
    d.edit = [&v](int line, uint16_t key) {
        if (line == 1) edit_cup_line(34, 8, &v.source, 0, 0, 44, key);
        if (line == 2) edit_cup_line(34, 9, &v.target, 1, 0, 44, key);
        if (line == 3) {
            edit_number_line(34, 10, &v.dose, 3, 0, 100, "Параметр изменяется в пределах от 0 до 100", key);
            remembered.dose = v.dose;
        }
        remembered.source = v.source;
        remembered.target = v.target;
    };
    d.can_start = [&v] { return v.source >= 0 && v.source <= 44 && v.target >= 0 && v.target <= 44 && v.dose > 0; };
    bool start = run_dialog(d);
    close_box(&box);
    if (!start) return;
    message_show("Работает дозатор");
    // After a failure the needle stands where the failing move left it: the
    // next movement homes the automaton first.
    if (!carry_dose(v, correction)) klv_homed = 0;
    message_hide();
}

void check_KLV() {
    static const dialog_line lines[5] = {{15, 7, "Номер начального стакана    "},
                                         {15, 8, "Номер конечного стакана     "},
                                         {15, 9, "Величина дозы ...........   "},
                                         {15, 10, "Количество циклов .......   "},
                                         {20, 11, "Начать проверку"}};
    int16_t first = 1, last = 43, cycles = 1;
    // The dose of the last run-through, else 20 (there is no fallback dose).
    int16_t dose = remembered.check_dose > 0 ? remembered.check_dose : 20;
    setup_box box;
    open_box(&box, 14, 6, 43, 12, SLOT_MENU);
    mouse_hide_ptr();
    set_color(SLOT_MENU);
    out_text(40, 7, cup_text(first));
    out_text(40, 8, cup_text(last));
    out_int(41, 9, dose, 2);
    out_int(41, 10, cycles, 2);
    mouse_show_ptr();
    dialog d{lines, 5, " auto ", 15, 43, {}, {}, {}};
    d.edit = [&](int line, uint16_t key) {
        if (line == 1) edit_cup_line(40, 7, &first, 1, 1, 43, key);
        if (line == 2) edit_cup_line(40, 8, &last, 1, 1, 43, key);
        if (line == 3) {
            edit_number_line(41, 9, &dose, 2, 0, 99, "Параметр изменяется в пределах от 0 до 99", key);
            remembered.check_dose = dose;
        }
        if (line == 4) edit_number_line(41, 10, &cycles, 2, 1, 99, "Параметр изменяется в пределах от 1 до 99", key);
    };
    d.can_start = [&] { return first >= 1 && first <= 43 && last >= 1 && last <= 43 && dose > 0 && cycles > 0; };
    bool start = run_dialog(d);
    close_box(&box);
    if (!start) return;
    // The run box in the same place, without a frame.
    saved_window rec;
    mouse_hide_ptr();
    save_window(14, 6, 45, 11, &rec);
    set_color(SLOT_MENU);
    clear_window(14, 6, 43, 9);
    window_shadow(14, 6, 43, 9);
    out_text(16, 7, "Номер текущего цикла:");
    out_text(16, 8, "Номер текущего стакана:");
    set_color(SLOT_MENU_BAR);
    button_out(22, 6, "Работает КЛВ!");
    button_out(19, 9, "Esc-прервать работу");
    mouse_show_ptr();
    // Esc before each step ends the check; any other key waiting is dropped.
    bool stopped = false;
    auto go_on = [&stopped] {
        if (bios_key_ready() && bios_key_read() == KEY_ESC) stopped = true;
        return !stopped;
    };
    bool ok = home_needle();
    for (int16_t c = 1; ok && !stopped && c <= cycles; c++) {
        set_color(SLOT_MENU);
        out_int(41, 7, c, 2);
        for (int16_t cup = first; ok && cup <= last; cup++) {
            out_text(40, 8, cup_text(cup));
            if (!go_on()) break;
            ok = wash_doser((int16_t)(dose + 5));
            if (!ok || !go_on()) break;
            ok = go_cup(cup);
            if (!ok || !go_on()) break;
            ok = dose_sample(dose);
        }
    }
    // After a failure the automaton is homed before its next movement.
    if (!ok) klv_homed = 0;
    mouse_hide_ptr();
    restore_window(14, 6, 45, 11, &rec);
    mouse_show_ptr();
}

void adjust_KLV() {
    static const char* const items[4] = {"Установить пробоотборник над промывочным стаканом ",
                                         "Установить пробоотборник над выбраным стаканом    ",
                                         "Установить пробоотборник над кюветой              ",
                                         "Запустить полную программу прогонки пробоотборника"};
    static const char* const keys[4] = {" just6", " just2", " just4", "just11"};
    int16_t choice = 1;
    for (;;) {
        menu(15, 8, 4, &choice, items, keys, "");
        if (choice == 0) {
            klv_homed = 0;
            return;
        }
        if (klv_homed == 0 || choice == 1) {
            message_show(WORKING);
            if (!home_needle() || !init_sm_D()) {
                movement_failed();
                return;
            }
            klv_homed = 1;
            message_hide();
        }
        if (choice == 4) {
            check_KLV();
            continue;
        }
        bool moved = true;
        if (choice == 2) {
            // One entry: a cup outside 0..43 moves nothing.
            int16_t cup = NO_VALUE;
            auto take = [](const char* text, int16_t* c) {
                int v = -1;
                if (sscanf(text, "%d", &v) == 1 && v >= 0 && v <= 43) {
                    *c = (int16_t)v;
                } else {
                    *c = NO_VALUE;
                    message_time("Номера стаканов изменяютя от 0 до 43!");
                }
                return true;
            };
            if (!ask_cup(46, "Введите номер стакана:", 43, 39, take, &cup) || cup == NO_VALUE) continue;
            moved = raise_needle() && go_cup(cup);
        }
        if (choice == 3) moved = raise_needle() && go_cup(FURNACE_CUP);
        if (!moved) {
            movement_failed();
            return;
        }
        // Lowering and raising the needle where it stands.
        bool down = false;
        for (;;) {
            const char* loop_items[2] = {down ? "Поднять пробоотборник " : "Опустить пробоотборник",
                                         "Продолжить проверку   "};
            const char* loop_keys[2] = {down ? " just9" : " just7", " just8"};
            int16_t step = 1;
            menu(22, 8, 2, &step, loop_items, loop_keys, "");
            if (step != 1) break;
            if (!(down ? raise_needle() : lower_needle())) {
                movement_failed();
                return;
            }
            down = !down;
        }
    }
}

void setup_KLV() {
    static const char* const items[5] = {
        "Юстировка автомата подачи пробы          ", "Заполнение дозатора бидистиллятом        ",
        "Промывка дозатора кислотным растворителем", "Дозирование пробы пробоотборником        ",
        "Установить режим промывки                "};
    static const char* const keys[5] = {"dozat4", "dozat2", "dozat3", "dozat5", "nastr3"};
    klv_ready();
    mouse_hide_ptr();
    set_color(SLOT_AREA3_SELECTED);
    button_out(27, 1, "НАСТРОЙКА АВТОМАТА КЛВ-5");
    mouse_show_ptr();
    remembered.dose = 0;
    int16_t choice = 1;
    for (;;) {
        menu(13, 6, 5, &choice, items, keys, "");
        if (choice == 0) break;
        switch (choice) {
            case 1:
                adjust_KLV();
                klv_homed = 0;
                break;
            case 2:
                if (!fill_doser()) {
                    movement_failed();
                    return;
                }
                break;
            case 3:
                if (!rinse_doser()) {
                    movement_failed();
                    return;
                }
                break;
            case 4: dozir_sample(remembered.dose, 1); break;
            case 5: washing_mode(); break;
            default: break;
        }
    }
    remembered = remembered_values{0, 0, 0, 0};
    message_show(WORKING);
    if (!home_needle()) {
        movement_failed();
        return;
    }
    klv_homed = 1;
    message_hide();
}
