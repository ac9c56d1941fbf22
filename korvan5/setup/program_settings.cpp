// The program settings menu and the video-mode choice.
#include "setup/program_settings.h"

#include <cstdio>

#include "core/link.h"
#include "core/monitor.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "records/records.h"
#include "setup/color_setup.h"
#include "setup/printer_setup.h"
#include "toolkit.h"

namespace {

// A menu of two choices for a 0/1 setting: it opens on the current value and
// sets the value chosen; false after Esc, the setting unchanged.
bool choose(int16_t* setting, int col, int row, const char* title, const char* first, const char* second,
            const char* first_key, const char* second_key) {
    const char* const items[2] = {first, second};
    const char* const keys[2] = {first_key, second_key};
    int16_t choice = *setting != 0 ? 2 : 1;
    menu(col, row, 2, &choice, items, keys, title);
    if (choice == 0) return false;
    *setting = (int16_t)(choice - 1);
    return true;
}

// A framed box with one number field: the prompt at (21, 11), the field at
// (field_col, 11). The box spans columns 20..right of rows 10..12.
void number_box(int right, const char* prompt, int field_col, int16_t* value, int width) {
    saved_window rec;
    prompt_box(9, 20, 10, right, 12, prompt, &rec);
    edit_int(field_col, 11, value, width, KEY_ENTER);
    // Two columns and two rows more than the box itself are put back, because the shadow lies
    // there: with right = 52 the area is columns 20..54, rows 10..14.
    restore_window(20, 10, right + 2, 14, &rec);
}

// The scope object needs its name: an unnamed temporary would be destroyed at the end of its own
// statement, before the main screen is drawn.
void redraw_without_keybar() {
    redraw_scope no_keybar(REDRAW_NO_KEYBAR);
    show_main_screen();
}

// Shows title 11 while the colour menu runs and puts title 9, the one of the settings menu, back
// afterwards. getmaxcolor() gives the highest colour number, so 15 means sixteen colours, the
// least this menu accepts.
screen_change colour_setup() {
    if (getmaxcolor() < 15) {
        message_box("Функция реализована только для цветных дисплеев!", 1, button_list);
        return CHANGED_NOTHING;
    }
    set_color(17);
    clear_window(24, 1, 58, 1);
    show_screen_title(11);
    const screen_change changed = color_setup_menu();
    set_color(17);
    clear_window(24, 1, 58, 1);
    show_screen_title(9);
    return changed;
}

// The raised look needs the font height plus 5 pixels inside one character cell: an 8-pixel font
// is accepted from a cell height of 13 on. select_video_mode() applies the same test after a mode
// switch, so the two must stay alike.
void raised_buttons() {
    if (textheight("A") + 5 > char_h) {
        message_box("При данном режиме дисплея функция не работает!", 1, button_list);
        return;
    }
    choose(&button_3D, 20, 8, nullptr, "Отменить иммитацию клавиш  ", "Установить иммитацию клавиш", " set8", " set9");
}

// The choice goes into a copy first, because the order of steps around mouse_flag matters: the
// pointer is hidden while the flag is still set, and only then is the flag cleared.
void mouse_setting() {
    int16_t wanted = mouse_flag;
    if (!choose(&wanted, 20, 8, nullptr, "Отменить поддержку \"мыши\"  ", "Установить поддержку \"мыши\"", " set10",
                " set11"))
        return;
    if (wanted == 0) {
        mouse_hide_ptr();
        mouse_flag = 0;
        return;
    }
    mouse_flag = 1;
    // The flag is set before this call and tested again after it, so a driver that is not there
    // shows as a flag that has gone back to 0.
    mouse_init();
    if (!mouse_flag) message_box("Не установлен драйвер \"мыши\"", 1, button_list);
}

// The port is initialised again after a choice, even when the same port is picked; Esc leaves the
// running connection alone.
void serial_port() {
    if (choose(&com_port, 15, 8, "Поддержка связи с обьектом через:", "COM1", "COM2", " set12", " set13")) init_rs();
}

void page_setting() {
    // page_lines holds two things in one value: 0 means continuous printing, anything else the
    // lines per page. The 0/1 value for the menu is therefore derived here and not stored.
    int16_t paged = page_lines != 0;
    if (!choose(&paged, 20, 8, " Печатать: ", "   сплошным текстом     ", "с разбивкой на страницы ", "print7", "print8"))
        return;
    if (!paged) {
        page_lines = 0;
        return;
    }
    number_box(52, "Число строк на странице :", 47, &page_lines, 3);
    // A 0 or a negative entry ends as 0, which is continuous printing again, although paging was
    // chosen a moment before.
    if (page_lines < 0) page_lines = 0;
}

void hard_copy_setting() {
    if (!choose(&print_screen_bios, 22, 10, nullptr, "программными средствами", "используя GRAPHICS.COM ", "print6",
                "print5"))
        return;
    if (print_screen_bios != 0) return;
    // The program's own hard copy has a scale.
    static const char* const items[3] = {" 1:1 ", " 2:1 ", " 4:1 "};
    static const char* const keys[3] = {"print9", "prin10", "prin11"};
    static const int16_t mags[3] = {1, 2, 4};
    int16_t choice = dump_mag == 4 ? 3 : dump_mag == 2 ? 2 : 1;
    menu(25, 8, 3, &choice, items, keys, " Масштаб ");
    // Esc here keeps the old scale only; the choice of the program's own hard copy made in the
    // first menu already stands.
    if (choice != 0) dump_mag = mags[choice - 1];
}

void printer_menu() {
    static const char* const items[4] = {"Способ печати таблиц    ", "Способ печати графиков  ",
                                         "Качество и формат печати", "Сплошная/листовая печать"};
    static const char* const keys[4] = {" set14", " set15", " set16", " set18"};
    // Declared outside the loop, so the menu opens again on the line used last.
    int16_t choice = 1;
    for (;;) {
        menu(20, 8, 4, &choice, items, keys, nullptr);
        switch (choice) {
            case 0: return;
            case 1:
                choose(&print_mode, 22, 10, nullptr, "в графическом режиме", "в текстовом режиме  ", "print4", "print3");
                break;
            case 2: hard_copy_setting(); break;
            case 3:
                printer_text_setup();
                set_color(17);
                clear_window(1, 20, 47, 25);
                break;
            case 4: page_setting(); break;
            default: break;
        }
    }
}

void template_menu() {
    static const char* const items[2] = {"Протокол потока проб   ", "Анализ содержания пробы"};
    static const char* const keys[2] = {"potok ", "analiz"};
    int16_t choice = 1;
    for (;;) {
        menu(20, 8, 2, &choice, items, keys, nullptr);
        if (choice == 0) return;
        // The editor clears the whole screen, which is then drawn again.
        forma_edit(choice);
        redraw_without_keybar();
    }
}

// Esc returns before anything is changed or written. The second model leaves the logarithm method
// and the range as they are; for the first one the stored range and the active scale are set
// together so that they agree.
void spectrophotometer() {
    if (!choose(&spectro_type, 15, 8, "Спектрофотометр:", "С-240   ", "МИРТАН-3", "nastr9", "nast10")) return;
    if (spectro_type == 0) {
        // This model has no hardware logarithm: the program computes it, in range 1.
        param[P_LOG_METHOD] = 0;
        param[P_RANGE] = 1;
        set_range_scale(1);
    }
    write_system_cfg();
}

}  // namespace

void select_video_mode() {
    static const char* const items[6] = {"1-й видеорежим", "2-й видеорежим", "3-й видеорежим",
                                         "4-й видеорежим", "5-й видеорежим", "6-й видеорежим"};
    static const char* const keys[6] = {" set22", " set22", " set22", " set22", " set22", " set22"};
    int driver = DETECT, highest = 0, lo = 0;
    detectgraph(&driver, &highest);
    getmoderange(driver, &lo, &highest);
    // Modes count from 0, so a highest mode of 2 gives three menu lines. The limit of 6 is the
    // size of the two arrays above.
    int n = highest + 1 > 6 ? 6 : highest + 1;
    int16_t choice = (int16_t)(getgraphmode() + 1);
    menu(25, 8, n, &choice, items, keys, nullptr);
    if (choice == 0) return;
    int mode = choice - 1;
    // Must be read before initgraph(), since getmaxcolor() answers for the mode in force at the
    // time of the call.
    int colours_before = getmaxcolor();
    // initgraph() writes through both pointers, an error code included, so it gets copies; driver
    // and mode are still needed unchanged for regim.dat.
    int d = driver, m = mode;
    initgraph(&d, &m, "");
    // Kept in a variable because graphresult() resets the error state when it is read: a second
    // call would report success.
    int err = graphresult();
    if (err != grOk) {
        // The mode in force stays.
        char text[120];
        snprintf(text, sizeof text, "Ошибка графической системы: %s", grapherrormsg(err));
        message_box(text, 1, button_list);
        return;
    }
    // The new cell size has to be in place before the font is compared with char_h and before the
    // screen is drawn.
    set_cell_size();
    // Three cases: a mode with fewer than 16 colours gets the mono set, a change from such a mode
    // to 16 colours loads the scheme again, and a change between two colour modes leaves the
    // colours alone.
    if (getmaxcolor() < 15)
        set_mono_colors();
    else if (colours_before < 15)
        load_colors();  // the user's scheme back after a black-and-white mode
    // Switched off without a message; a later change to a mode with taller cells does not switch
    // it on again.
    if (textheight("A") + 5 > char_h) button_3D = 0;
    if (mouse_flag) mouse_init();
    redraw_without_keybar();
    char text[32];
    // Driver number and mode number as text with a space between them: driver 9 in mode 2 is
    // written as "9 2". If the write fails, the new mode stays in force for this session.
    int len = snprintf(text, sizeof text, "%d %d", driver, mode);
    if (!write_file_whole("regim.dat", text, (size_t)len))
        message_box("Не могу записать файл REGIM.DAT!", 1, button_list);
}

screen_change settings_menu() {
    // The texts, the help keys below and the case numbers of the switch belong together by
    // position: a new line in the middle shifts all three.
    static const char* const items[12] = {
        "Настройка цветов программы", "Иммитация нажатия клавиш  ", "Установка мыши            ",
        "Выбор COM-порта           ", "Выбор видеорежима монитора", "Настройка принтера        ",
        "Формы выдачи протоколов   ", "Поддержка кирилицы        ", "Тип автомата подачи пробы ",
        "Блокировка клавиатуры     ", "Тип спектрофотометра      ", "Усредняющая постоянная    ",
    };
    static const char* const keys[12] = {"  set1", "  set2", "  set3", "  set4", "  set5", "  set6",
                                         "  set7", " set17", " setav", " setkl", "setmir", "setKCH"};
    int16_t choice = 1;
    screen_change changed = CHANGED_NOTHING;
    for (;;) {
        menu(18, 5, 12, &choice, items, keys, nullptr);
        switch (choice) {
            case 0: return changed;
            // The results are collected with |= over the whole stay in the menu, so a second visit
            // that changes nothing does not lose what the first one reported.
            case 1: changed |= colour_setup(); break;
            case 2: raised_buttons(); break;
            case 3: mouse_setting(); break;
            case 4: serial_port(); break;
            case 5: select_video_mode(); break;
            case 6: printer_menu(); break;
            case 7: template_menu(); break;
            case 8:
                choose(&kb_mode, 20, 8, nullptr, "Внешний драйвер кирилицы      ", "Программная поддержка кирилицы",
                       "cyril1", "cyril2");
                break;
            case 9:
                choose(&klv_variant, 20, 8, "Тип автомата подачи пробы", "КЛВ-5 с 5-ю датчиками ",
                       "КЛВ-5 с 4-мя датчиками", "   klv", "   klv");
                break;
            case 10:
                choose(&param[P_KB_LOCK], 20, 8, "Блокировка", "отменена   ", "установлена", " setkl", " setkl");
                break;
            case 11: spectrophotometer(); break;
            case 12:
                number_box(46, "Значение постоянной:", 42, &monitor_count, 2);
                // The averaging constant is kept at 1 or more: an entry of 0 or below becomes 1.
                if (monitor_count < 1) monitor_count = 1;
                break;
            default: break;
        }
    }
}
