// The tuning menu.
#include "setup/tuning_menu.h"

#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "measure/recording.h"
#include "setup/dose_correction.h"
#include "setup/light_filter.h"
#include "setup/program_settings.h"
#include "setup/setup_box.h"
#include "toolkit.h"

namespace {

// Clears the strip at the lower left where a screen opened from this menu may have left its key
// labels.
void clear_keybar() {
    set_color(SLOT_AREA3);
    clear_window(1, 20, 48, 25);
}

// The box of items 3 and 5: two prompt lines and the value's field at (40, 9).
template <typename edit_fn>
void input_box(const char* line1, const char* line2, edit_fn edit) {
    // The second prompt line starts at column 15 and is padded with blanks beneath the field at
    // column 40, so it has to be drawn before edit() runs. The pointer is hidden while the text is
    // written so that the two do not overdraw each other.
    setup_box box;
    open_box(&box, 14, 7, 45, 10, SLOT_MENU);
    mouse_hide_ptr();
    out_text(15, 8, line1);
    out_text(15, 9, line2);
    mouse_show_ptr();
    edit();
    close_box(&box);
}

// A menu of a 0/1 (or 0..n-1) setting, opened on its value; the value chosen,
// or -1 after Esc.
int16_t choose(int col, int row, int n, int16_t value, const char* const* items, const char* const* keys) {
    // Menu items count from 1 and the settings from 0: value 1 opens on item 2, and picking item 1
    // returns 0. Esc leaves choice at 0, hence the -1 that callers test before storing.
    int16_t choice = (int16_t)(value + 1);
    menu(col, row, n, &choice, items, keys, "");
    return (int16_t)(choice - 1);
}

void power_coefficient() {
    input_box("Введите коэффициент коррекции ", "температуры нагрева           ",
              [] { edit_float(40, 9, &power_coef, POWER_COEF_FIELD, KEY_ENTER); });
    // Below 0.01 (or what the field cannot show) the coefficient is 1.0; the
    // rule system.cfg is read with, so what is entered here is read back.
    if (!power_coef_valid(power_coef)) power_coef = 1.0f;
}

void result_interval() {
    input_box("Задержка между измерениями для", "принятия результата, с        ",
              [] { edit_int(40, 9, &accept_delay, 2, KEY_ENTER); });
}

void zero_compensation_menu() {
    static const char* const items[2] = {"Компенсация ноля отменена   ", "Компенсация ноля установлена"};
    static const char* const keys[2] = {"nastr6", "nastr7"};
    int16_t v = choose(18, 8, 2, zero_compensation, items, keys);
    // After Esc the value is -1 and the old setting stays.
    if (v >= 0) zero_compensation = v;
}

void calibration_line_menu() {
    static const char* const items[2] = {"D=A+B*C", "D=B*C  "};
    static const char* const keys[2] = {"vgrad1", "vgrad2"};
    int16_t v = choose(30, 8, 2, through_zero, items, keys);
    // Setting 1 is the line without the constant A, which gives D = 0 at C = 0.
    if (v >= 0) through_zero = v;
}

void logarithm_menu() {
    static const char* const items[2] = {"Программное логарифмирование", "Аппаратное логарифмирование "};
    static const char* const keys[2] = {"log1  ", "log2  "};
    // The hardware logarithm only on a spectrophotometer that has it.
    int16_t v = choose(18, 8, spectro_type != 0 ? 2 : 1, param[P_LOG_METHOD], items, keys);
    if (v < 0) return;
    param[P_LOG_METHOD] = v;
    // Going to the program logarithm also resets the range, the graph scale and the value format,
    // even if that method was already chosen; Esc has returned earlier and changes none of them.
    if (v == 0) {
        param[P_RANGE] = 1;
        graph_scale = 1.0f;
        value_format = 7.3f;
    } else {
        // nastr_menu does not offer the corrector item under the hardware logarithm, so ref_fixed
        // is put to 0 here, the value that corrector_menu lists as switched on.
        ref_fixed = 0;
    }
}

void corrector_menu() {
    static const char* const items[2] = {"Корректор включен ", "Корректор выключен"};
    static const char* const keys[2] = {"nast12", "nast13"};
    // The stored value runs against intuition: 0 means the corrector is on and 1 that it is off,
    // following the order of the items.
    int16_t v = choose(18, 8, 2, ref_fixed, items, keys);
    if (v < 0) return;
    ref_fixed = v;
    // Saved as soon as an item is picked; Esc has returned before this point and writes nothing.
    write_system_cfg();
}

}  // namespace

// Shows the menu again after each item until Esc. Choice is kept between rounds, so the menu
// reopens on the item used last. The corrector stands last in the list, so leaving it out does not
// shift the numbers of the other items.
screen_change nastr_menu() {
    static const char* const items[9] = {
        "Коррекция дозы отбираемой пробы    ", "Коррекция по светофильтру          ",
        "Коэф. коррекции по температуре     ", "Программные установки              ",
        "Интервал времени между измерениями ", "Компенсация ноля при атомизации    ",
        "Вид градуировочной зависимости     ", "Способ логарифмирования сигналов   ",
        "Корректор неселективного поглощения"};
    static const char* const keys[9] = {"dozat1", "nastr1", "Knagr ", "nastr5", "nastr4",
                                        "nastr8", "gradui", "logar ", "korrek"};
    show_screen_title(7);
    clear_keybar();
    int16_t choice = 1;
    screen_change changed = CHANGED_NOTHING;
    for (;;) {
        // With the hardware logarithm the corrector is not offered.
        menu(15, 6, param[P_LOG_METHOD] != 0 ? 8 : 9, &choice, items, keys, "");
        switch (choice) {
            case 0: return changed;
            case 1:
                doz_table_edit();
                show_table();
                show_screen_title(7);
                break;
            case 2:
                show_screen_title(8);
                {
                    // The inner braces end this scope before show_table, so the table is drawn
                    // once the hidden state is over.
                    redraw_scope hidden(REDRAW_HIDDEN);
                    korr_table_edit();
                    clear_keybar();
                    show_screen_title(7);
                }
                show_table();
                break;
            case 3: power_coefficient(); break;
            case 4:
                show_screen_title(9);
                // Changes are collected with |= because the settings can be opened several times
                // before Esc; the caller receives the sum of all visits.
                changed |= settings_menu();
                show_screen_title(7);
                clear_keybar();
                break;
            case 5: result_interval(); break;
            case 6: zero_compensation_menu(); break;
            case 7: calibration_line_menu(); break;
            case 8: logarithm_menu(); break;
            case 9: corrector_menu(); break;
            default: break;
        }
    }
}
