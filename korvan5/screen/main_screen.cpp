// The main work-table screen and its key dispatcher.
#include "screen/main_screen.h"

#include <cstring>

#include "db.h"
#include "core/filter.h"
#include "core/state.h"
#include "core/link.h"
#include "core/monitor.h"
#include "pc.h"
#include "core/settings.h"
#include "core/data_dir.h"
#include "records/baza.h"
#include "records/samples.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "core/tp_table.h"
#include "measure/grad_window.h"
#include "records/named_sets.h"
#include "records/protocol.h"
#include "records/result_table.h"
#include "records/table_services.h"
#include "setup/automaton.h"
#include "setup/setup.h"
#include "measure/calibration.h"
#include "measure/row_runs.h"
#include "measure/statistics.h"
#include "screen/row_edit.h"
#include "setup/modes.h"
#include "setup/optics.h"
#include "setup/sprav.h"
#include "setup/tp_screen.h"
#include "setup/tuning_menu.h"
#include "toolkit.h"

// Runs the work table: a loop takes keys and mouse clicks, turns them into actions and keeps the
// cell cursor drawn. A key goes from main_loop through dispatch to classify_key, which picks an
// action from the key and the bar shown, and then to the routine found in action_table. The
// routines share the cursor, page_first_rec, page_rows and the row arrays of the page, and those
// that change records or borrow the arrays read the page again before drawing it. The table's
// database is expected in area 1, so a routine that uses another area selects area 1 again before
// it touches the table. After a repaint force_cursor is called, and draw_cursor puts the highlight
// back at the end of the pass.
table_cursor cursor = {1, 1, 0, 0};

namespace {

// A click on the Alt label switches the bar; the label stands for the key
// word of an Alt tap, which redraws it too.
constexpr uint16_t BAR_SWITCH = KEY_ALT_TAP;

// The main bar (face 0) and the Alt bar (face 1).
const bar_label bar_labels[] = {
    {1, 20, "F1-помощь           ", KEY_F1, 0, 0, 0},
    {1, 21, "F2-режим атомизатора", KEY_F2, 0, 0, 0},
    {1, 22, "F3-блок спектральный", KEY_F3, 0, 0, 0},
    {1, 23, "F4-настройка КЛВ    ", KEY_F4, 0, 0, 0},
    {1, 24, "F5-выполнить строку ", KEY_F5, 0, 0, 0, SLOT_AREA3_SELECTED},
    {1, 25, "F6-выполнить таблицу", KEY_F6, 0, 0, 0, SLOT_AREA3_SELECTED},
    {22, 20, "F7-статистич. диаграмма ", KEY_F7, 0, 0, 0},
    {22, 21, "F8-градуировочный график", KEY_F8, 0, 0, 0},
    {22, 22, "F9-подсчитать СКО       ", KEY_F9, 0, 0, 0},
    {22, 23, "F10-выбор элемента      ", KEY_F10, 0, 0, 0},
    {22, 24, "Tab-установка режимов   ", KEY_TAB, 0, 0, 0},
    {22, 25, "Alt-дополнит. функции   ", BAR_SWITCH, 0, 0, 0},
    {1, 20, "Esc-выход в DOS      ", KEY_ESC, 0, 0, 1},
    {1, 21, "Alt-основные функции ", BAR_SWITCH, 0, 0, 1},
    {1, 22, "F1-работа с архивом  ", KEY_F1, 0, 0, 1},
    {1, 23, "F2-данные по пробам  ", KEY_F2, 0, 0, 1},
    {1, 24, "F3-очистить таблицу  ", KEY_F3, 0, 0, 1},
    {1, 25, "F4-печатать таблицу  ", KEY_F4, 0, 0, 1},
    {23, 20, "F5-настроечные функции  ", KEY_F5, 0, 0, 1},
    {23, 21, "F6-работа с базой данных", KEY_F6, 0, 0, 1},
    {23, 22, "F7-дата измерений       ", KEY_F7, 0, 0, 1},
    {23, 23, "Del-удалить строку      ", KEY_DEL, 0, 0, 1},
    {23, 24, "Ins-вставить строку     ", KEY_INS, 0, 0, 1},
};
const key_bar main_bar = key_area_bar(bar_labels);

constexpr uint16_t KEY_SHIFT_F3 = KEY_SHIFT_F1 + 0x200;
const bar_label shift_labels[] = {
    {1, 20, "F1-спектральные линии элемента   ", KEY_SHIFT_F1},
    {1, 21, "F2-скопировать предыдущую строку ", KEY_SHIFT_F1 + 0x100},
    {1, 22, "F3-установить ноль               ", KEY_SHIFT_F3},
    {1, 23, "F4-измерять холостую пробу       ", KEY_SHIFT_F1 + 0x300},
    {1, 24, "F5-принять строку как выполненную", KEY_SHIFT_F1 + 0x400},
    {1, 25, "F6-переинициализировать COM-порт ", KEY_SHIFT_F1 + 0x500},
};
const key_bar shift_bar = key_area_bar(shift_labels);

// Columns count from 1, so a drawn column of 0 never equals the cursor's and the next draw_cursor
// has to paint. It also tells draw_cursor that no old cell needs its normal colour back.
void force_cursor() { cursor.drawn_col = 0; }

// ---------------------------------------------------------------------------
// The handlers the main loop owns
// ---------------------------------------------------------------------------

screen_change clear_table() {
    short_sound();
    if (message_box(msg_table[8], 2, button_list + 1) != 2) return CHANGED_NOTHING;
    clear_work_tables();
    // The empty table is shown from its first line, whatever page was shown.
    page_first_rec = 1;
    cursor.row = 1;
    return CHANGED_PAGE | CHANGED_ROWS;
}

// The date is edited in place in today. The restored window reaches to column 59 and row 14, past
// the box itself, and the new date goes on the screen only after that restore so that it is not
// painted over.
void enter_date() {
    saved_window rec;
    open_box(SLOT_MENU, 20, 10, 57, 12, 59, 14, &rec);
    out_text(21, 11, "Введите сегодняшнюю дату:");
    edit_date(47, 11, today, KEY_ENTER);
    help_zone[0] = 3;
    help_zone[1] = 12;
    help_zone[2] = 21;
    restore_window(20, 10, 59, 14, &rec);
    set_color(SLOT_AREA3_HIGHLIGHT);
    out_text(2, 1, today);
}

void set_zero() {
    if (alt_bar == 0) bar_press(shift_bar, KEY_SHIFT_F3);
    set_null();
}

// The port is initialised before anything is sent. The four break-off commands go out before the
// connection is tested, and the filter then starts afresh.
void reset_link() {
    init_rs();
    for (int i = 0; i < 4; i++) out_rs(OP_BREAK_OFF);
    connection_test();
    filter_reset();
}

// Esc: true when the analyst ends the work.
bool end_question() {
    if (message_box("Завершить работу?", 2, button_list + 1) == 2) {
        select_area(AREA_WORK_TABLE);
        close_db();
        return true;
    }
    delay(200);
    return false;
}

screen_change cursor_up() {
    if (cursor.row > 1) {
        cursor.row--;
        return CHANGED_NOTHING;
    }
    if (page_first_rec <= 1) return CHANGED_NOTHING;
    page_first_rec--;
    return CHANGED_PAGE | CHANGED_ROWS;
}

screen_change cursor_down() {
    if (cursor.row >= page_rows + 1) {
        message_time(msg_table[1]);
        return CHANGED_NOTHING;
    }
    cursor.row++;
    if (cursor.row <= TABLE_ROWS) return CHANGED_NOTHING;
    cursor.row = TABLE_ROWS;
    page_first_rec++;
    return CHANGED_PAGE | CHANGED_ROWS;
}

screen_change page_up() {
    if (page_first_rec <= 1) return CHANGED_NOTHING;
    page_first_rec -= TABLE_ROWS;
    if (page_first_rec < 1) page_first_rec = 1;
    return CHANGED_PAGE | CHANGED_ROWS;
}

screen_change page_down() {
    if (page_rows != TABLE_ROWS) {
        message_time(msg_table[1]);
        return CHANGED_NOTHING;
    }
    page_first_rec += TABLE_ROWS;
    // The cursor stays on a row of the new page or the line after it.
    read_table_page();
    if (cursor.row > page_rows + 1) cursor.row = (int16_t)(page_rows + 1);
    return CHANGED_ROWS;
}

// Whether the cursor row holds a record.
bool cursor_on_record() { return cursor.row <= page_rows; }

// ---------------------------------------------------------------------------
// The action table: one entry routine per action of the work table, and what
// the main screen draws again after it, besides what the routine returns. An
// action whose screen is not there has no routine.
// ---------------------------------------------------------------------------

// What an action leaves to the dispatcher: what it changed of the main screen,
// and whether the work ends.
struct action_result {
    screen_change changed = CHANGED_NOTHING;
    bool end = false;
    action_result(screen_change c = CHANGED_NOTHING) : changed(c) {}
};

using action_routine = action_result (*)(uint16_t key);

action_result act_help(uint16_t) {
    help(" izmer");
    return {};
}

action_result act_atomizer(uint16_t) {
    tp_table_edit();
    return {};
}

action_result act_statistics(uint16_t) {
    if (!cursor_on_record()) return {};
    if (param[P_PROCESSING] == 3) {
        message_box("Установлено \"СРЕДНЕЕ/МНОГОКР.\"!", 1, button_list);
        return {};
    }
    const int16_t slot = (int16_t)(cursor.row - 1);
    show_screen_title(3);
    // A row without stored measurements gets the notice alone: its count and
    // results stay as they are. Otherwise the row has its new results.
    const bool shown = row_statistics(slot);
    return shown ? CHANGED_TITLE | CHANGED_TABLE | CHANGED_KEYBAR : CHANGED_TITLE;
}

action_result act_graph(uint16_t) {
    if (param[P_QUANTITY] != 1 || param[P_PROCESSING] == 3) {
        message_box(msg_table[24], 1, button_list);
        return {};
    }
    // An analysed row under the cursor is the window's current sample.
    current_sample sample = {NO_VALUE, NO_VALUE_F, NO_VALUE_F};
    int slot = cursor.row - 1;
    if (cursor_on_record() && row_type[slot] == SOL_SAMPLE) sample = {(int16_t)slot, row_value[slot], row_conc[slot]};
    show_screen_title(4);
    grad_graph_window(sample);
    // The window kept its points in the page's arrays.
    return CHANGED_TITLE | CHANGED_KEYBAR | CHANGED_PAGE | CHANGED_TABLE;
}

action_result act_element(uint16_t) {
    change_element(select_element());
    cursor.row = 1;
    return {};
}

// F9: the average rows for the cursor row's code.
action_result act_sko(uint16_t) {
    sko_dialog(row_shifr[cursor.row - 1]);
    row_accepted[TEMPLATE_SLOT] = 0;
    return {};
}

// Alt-F1: the named method menu.
action_result act_methods(uint16_t) {
    static const char* const items[2] = {"Сохранить текущую серию анализов в архиве",
                                         "Загрузить данные из архива               "};
    static const char* const keys[2] = {"izmer6", "izmer7"};
    int16_t choice = 1;
    menu(15, 10, 2, &choice, items, keys, nullptr);
    screen_change changed = CHANGED_NOTHING;
    if (choice == 1) save_metodika();
    if (choice == 2) {
        load_metodika();
        page_first_rec = 1;
        cursor.row = 1;
        changed = CHANGED_PAGE | CHANGED_ROWS | CHANGED_PANEL;
    }
    filter_reset();
    return changed;
}

// Alt-F4: the results table printout, with the temperature program in the
// scratch area.
action_result act_print(uint16_t) {
    {
        table_scope program(PROGRAM_FILE, AREA_SCRATCH);
        select_area(AREA_WORK_TABLE);
        print_result_table();
    }
    select_area(AREA_WORK_TABLE);
    return {};
}

action_result act_spectral(uint16_t) {
    show_screen_title(12);
    set_spectral_block();
    return {};
}

action_result act_klv(uint16_t) {
    setup_KLV();
    return {};
}

action_result act_tuning(uint16_t) {
    set_color(SLOT_AREA3);
    clear_window(1, 20, 48, 25);
    const screen_change asked = nastr_menu();
    // The work table's title before the settings are written: the box of a
    // failed write stands under it.
    show_screen_title(1);
    save_param(param[P_ELEMENT]);
    write_system_cfg();
    return asked;
}

action_result act_clear(uint16_t) { return clear_table(); }

action_result act_date(uint16_t) {
    enter_date();
    return {};
}

action_result act_lines(uint16_t) {
    alt_lines();
    filter_reset();
    return {};
}

action_result act_zero(uint16_t) {
    set_zero();
    return {};
}

action_result act_link_reset(uint16_t) {
    reset_link();
    return {};
}

action_result act_end(uint16_t) {
    action_result r;
    r.end = end_question();
    return r;
}

action_result act_left(uint16_t) {
    cursor.col = (int16_t)(cursor.col > 1 ? cursor.col - 1 : 10);
    return {};
}

action_result act_right(uint16_t) {
    cursor.col = (int16_t)(cursor.col < 10 ? cursor.col + 1 : 1);
    return {};
}

action_result act_up(uint16_t) { return cursor_up(); }
action_result act_down(uint16_t) { return cursor_down(); }
action_result act_pgup(uint16_t) { return page_up(); }
action_result act_pgdn(uint16_t) { return page_down(); }

// Alt-F2: the sample information menu.
action_result act_samples(uint16_t) {
    static const char* const items[3] = {"Информация по сухим пробам  ", "Информация по пробам воздуха",
                                         "Информация по шифрам проб   "};
    static const char* const helps[3] = {"izmer8", "izmer9", "izme10"};
    int16_t choice = 1;
    menu(15, 10, 3, &choice, items, helps, nullptr);
    if (choice < 1 || choice > 3) return {};
    if (choice == 1) edit_navecka();
    if (choice == 2) edit_vozd();
    if (choice == 3) edit_shifr();
    select_area(AREA_WORK_TABLE);
    return CHANGED_PAGE | CHANGED_ALL;
}

// The marker ind.ind stands while baza.ind is known good: without it the index
// is rebuilt at the next open, so a run that stopped inside the database leaves
// no stale index behind.
void guard_baza_index() {
    // The marker is tested before it is removed; in the other order baza.ind would be deleted
    // every time. If a run stops between this call and mark_baza_index, ind.ind is missing and the
    // next call deletes the index.
    if (!file_exists("ind.ind")) dos_remove("baza.ind");
    dos_remove("ind.ind");
}

// Only the file's existence counts, so it is left empty. It must be called after the database work
// is finished; if it cannot be created, the next guard_baza_index deletes the index.
void mark_baza_index() {
    FILE* f = dos_fopen("ind.ind", "w+");
    if (!f)
        message_box(msg_table[19], 1, button_list);
    else
        fclose(f);
}

// Alt-F6: the results database menu.
action_result act_database(uint16_t) {
    static const char* const items[2] = {"Записать текущую серию анализов в базу данных",
                                         "Просмотреть информацию из базы данных        "};
    static const char* const helps[2] = {"izmer4", "izmer5"};
    int16_t choice = 1;
    menu(10, 10, 2, &choice, items, helps, nullptr);
    if (choice < 1 || choice > 2) return {};
    int32_t first = page_first_rec;
    if (choice == 1) {
        guard_baza_index();
        save_baza();
        mark_baza_index();
        select_area(AREA_WORK_TABLE);
        page_first_rec = first;
        return CHANGED_PAGE | CHANGED_ROWS;
    }
    select_area(AREA_WORK_TABLE);
    close_db();
    guard_baza_index();
    baza_hooks = {choose_element, build_and_show_protocol, view_saved_protocol, clear_protocol_choice};
    const screen_change shown = view_baza();
    mark_baza_index();
    page_first_rec = first;
    open_work_table();
    return CHANGED_PAGE | shown;
}

// F5, F6 and Shift-F4: the row runs.
action_result act_run_row(uint16_t) { return run_row(cursor.row); }
action_result act_run_table(uint16_t) { return run_table(&cursor.row, &cursor.col); }
action_result act_blank_row(uint16_t) { return run_blank_row(cursor.row); }

// Ins, Del, Shift-F2, Shift-F5 and the cell editor: the row editing.
action_result act_insert(uint16_t) { return insert_row(cursor.row); }
action_result act_delete(uint16_t) { return delete_row(&cursor.row); }
action_result act_copy_row(uint16_t) { return copy_row_above(cursor.row); }

action_result act_accept_row(uint16_t) {
    accept_row(cursor.row);
    return {};
}

action_result act_edit(uint16_t key) { return edit_cell(cursor.row, cursor.col, key); }

// Tab: the modes screen over the status panel, with only its two keys on the bar.
action_result act_modes(uint16_t) {
    show_modes_bar();
    show_table_cell(cursor.col, cursor.row);
    show_screen_title(5);
    set_modes();
    select_area(AREA_WORK_TABLE);
    save_param(param[P_ELEMENT]);
    return {};
}

struct action_entry {
    main_action action;
    action_routine run;
    screen_change after;  // drawn again after the routine, whatever it returns
};

// The title, the table and the key bar of the work table once its screen is left.
constexpr screen_change BACK_TO_TABLE = CHANGED_TITLE | CHANGED_TABLE | CHANGED_KEYBAR;

const action_entry action_table[] = {
    {ACT_HELP, act_help, CHANGED_NOTHING},
    {ACT_ATOMIZER, act_atomizer, BACK_TO_TABLE | CHANGED_PAGE},
    {ACT_SPECTRAL, act_spectral, CHANGED_TITLE | CHANGED_TABLE | CHANGED_SIGNAL},
    {ACT_KLV, act_klv, CHANGED_TITLE},
    {ACT_RUN_ROW, act_run_row, CHANGED_CELLS},
    {ACT_RUN_TABLE, act_run_table, CHANGED_CELLS},
    {ACT_STATISTICS, act_statistics, CHANGED_NOTHING},
    {ACT_GRAPH, act_graph, CHANGED_NOTHING},
    {ACT_SKO, act_sko, CHANGED_PAGE | CHANGED_ROWS},
    {ACT_ELEMENT, act_element, CHANGED_ALL},
    {ACT_METHODS, act_methods, CHANGED_SIGNAL},
    {ACT_SAMPLES, act_samples, CHANGED_NOTHING},
    {ACT_CLEAR, act_clear, CHANGED_NOTHING},
    {ACT_PRINT, act_print, CHANGED_PAGE | CHANGED_ALL},
    {ACT_TUNING, act_tuning, CHANGED_PAGE | CHANGED_KEYBAR},
    {ACT_DATABASE, act_database, CHANGED_NOTHING},
    {ACT_DATE, act_date, CHANGED_NOTHING},
    {ACT_LINES, act_lines, CHANGED_ALL | CHANGED_SIGNAL},
    {ACT_COPY_ROW, act_copy_row, CHANGED_CELLS},
    {ACT_ZERO, act_zero, CHANGED_NOTHING},
    {ACT_BLANK_ROW, act_blank_row, CHANGED_CELLS},
    {ACT_ACCEPT_ROW, act_accept_row, CHANGED_CELLS},
    {ACT_LINK_RESET, act_link_reset, CHANGED_NOTHING},
    {ACT_MODES, act_modes, BACK_TO_TABLE},
    {ACT_END, act_end, CHANGED_NOTHING},
    {ACT_DELETE, act_delete, CHANGED_CELLS},
    {ACT_INSERT, act_insert, CHANGED_CELLS},
    {ACT_LEFT, act_left, CHANGED_NOTHING},
    {ACT_RIGHT, act_right, CHANGED_NOTHING},
    {ACT_UP, act_up, CHANGED_NOTHING},
    {ACT_DOWN, act_down, CHANGED_NOTHING},
    {ACT_PGUP, act_pgup, CHANGED_NOTHING},
    {ACT_PGDN, act_pgdn, CHANGED_NOTHING},
    {ACT_EDIT, act_edit, CHANGED_CELLS},
};

const action_entry* entry_of(main_action a) {
    for (const action_entry& e : action_table)
        if (e.action == a) return &e;
    return nullptr;
}

// Draws again, once, what an action changed of the main screen.
void redraw(screen_change c) {
    if (c & CHANGED_TITLE) show_screen_title(1);
    if (c & CHANGED_PAGE) read_table_page();
    if (c & CHANGED_ALL) {
        show_main_screen();
    } else {
        if (c & CHANGED_TABLE)
            show_table();
        else if (c & CHANGED_ROWS)
            show_table_rows();
        if (c & CHANGED_PANEL) {
            show_status_panel();
            show_title_line();
        }
        if (c & CHANGED_KEYBAR) show_keybar();
    }
    if (c & CHANGED_SIGNAL) draw_signal_window();
    // Whatever drew over the table drew over its cursor.
    if (c & (CHANGED_PAGE | CHANGED_ALL | CHANGED_TABLE | CHANGED_ROWS | CHANGED_CELLS)) force_cursor();
}

// Returns true when the work ends.
bool dispatch(uint16_t key) {
    main_action a = classify_key(key, alt_bar);
    if (a == ACT_NONE) return false;
    // The key's label on the bar shown is pressed; a key reached by the Alt
    // code of the other bar has none there.
    if (a != ACT_EDIT) bar_press(main_bar, key, alt_bar);
    const action_entry* e = entry_of(a);
    if (!e) return false;
    const action_result r = e->run(key);
    redraw(e->after | r.changed);
    return r.end;
}

// Does nothing while the cursor stands still, so it can be called on every pass of the loop.
// Otherwise the old cell is given its normal colours first, unless drawn_col is 0, and the new one
// is highlighted.
void draw_cursor() {
    if (cursor.row == cursor.drawn_row && cursor.col == cursor.drawn_col) return;
    mouse_hide_ptr();
    if (cursor.drawn_col != 0) show_table_cell(cursor.drawn_col, cursor.drawn_row);
    show_table_cell_in(cursor.col, cursor.row, SLOT_SELECTED);
    set_color(SLOT_TEXT);
    cursor.drawn_row = cursor.row;
    cursor.drawn_col = cursor.col;
    mouse_show_ptr();
}

// A left click: its key, or the cursor moved to a cell, or the bar switched.
uint16_t left_click(int x, int y) {
    mouse_hit h = mouse_hit_test(x, y, alt_bar);
    uint16_t key = h.key;
    if (h.bar_switch) {
        mouse_hide_ptr();
        bar_press(main_bar, BAR_SWITCH, alt_bar);
        alt_bar = (int16_t)!alt_bar;
        show_keybar();
        mouse_show_ptr();
    }
    if (h.row) {
        cursor.row = h.row;
        cursor.col = h.col;
    }
    if (cursor.row > page_rows + 1) {
        cursor.row = (int16_t)(page_rows + 1);
        if (key == 0) message_time(msg_table[1]);
    }
    return key;
}

}  // namespace

main_action classify_key(uint16_t key, int16_t bar) {
    // These keys mean the same on both bars. They come before the character test because Esc and
    // Tab have character codes of their own and would otherwise open the cell editor.
    switch (key) {
        case 0: return ACT_NONE;
        case KEY_TAB: return ACT_MODES;
        case KEY_ESC: return ACT_END;
        case KEY_DEL: return ACT_DELETE;
        case KEY_INS: return ACT_INSERT;
        case KEY_LEFT: return ACT_LEFT;
        case KEY_RIGHT: return ACT_RIGHT;
        case KEY_UP: return ACT_UP;
        case KEY_DOWN: return ACT_DOWN;
        case KEY_PGUP: return ACT_PGUP;
        case KEY_PGDN: return ACT_PGDN;
        default: break;
    }
    if ((key & 0xFF) != 0) return ACT_EDIT;
    int scan = key >> 8;
    static const main_action shift_actions[6] = {ACT_LINES, ACT_COPY_ROW, ACT_ZERO,
                                                 ACT_BLANK_ROW, ACT_ACCEPT_ROW, ACT_LINK_RESET};
    // Shift-F1 to Shift-F6 have scan codes 0x54 to 0x59 and do not depend on the bar. The order
    // here must match the labels in show_shift_bar.
    if (scan >= 0x54 && scan <= 0x59) return shift_actions[scan - 0x54];
    int fn = 0;
    bool alt_code = false;
    if (scan >= 0x3B && scan <= 0x44) fn = scan - 0x3A;
    // Alt-F1 to Alt-F10 have scan codes 0x68 to 0x71, so 0x6A gives fn 3, the same number as plain
    // F3.
    if (scan >= 0x68 && scan <= 0x71) fn = scan - 0x67, alt_code = true;
    if (fn == 0) return ACT_EDIT;
    // The key of the bar shown, or its Alt code from the other bar.
    bool main_function = alt_code == (bar == 1);
    static const main_action main_actions[10] = {ACT_HELP, ACT_ATOMIZER, ACT_SPECTRAL, ACT_KLV, ACT_RUN_ROW,
                                                 ACT_RUN_TABLE, ACT_STATISTICS, ACT_GRAPH, ACT_SKO, ACT_ELEMENT};
    static const main_action alt_actions[7] = {ACT_METHODS, ACT_SAMPLES, ACT_CLEAR, ACT_PRINT,
                                               ACT_TUNING, ACT_DATABASE, ACT_DATE};
    if (main_function) return main_actions[fn - 1];
    // The Alt set ends at F7, so F8 to F10 fall through to the cell editor with their key code.
    return fn <= 7 ? alt_actions[fn - 1] : ACT_EDIT;
}

mouse_hit mouse_hit_test(int x, int y, int16_t bar) {
    mouse_hit h = {0, 0, 0, false};
    const int cw = char_w, ch = char_h;
    auto on_row = [&](int r) { return (r - 1) * ch < y && y < r * ch; };
    if (x > 59 * cw) {
        h.key = KEY_TAB;
        return h;
    }
    h.key = bar_click(main_bar, x, y, bar);
    if (h.key == BAR_SWITCH) h.key = 0, h.bar_switch = true;
    // Each column's range, strict at both ends: the grid lines between them select nothing.
    static const int lo[10] = {4, 8, 19, 23, 26, 30, 34, 41, 49, 57};
    static const int hi[10] = {7, 18, 22, 25, 29, 33, 40, 48, 56, 58};
    for (int i = 0; i < TABLE_ROWS; i++) {
        if (!on_row(i + 6)) continue;
        for (int c = 0; c < 10; c++) {
            if (lo[c] * cw < x && x < hi[c] * cw) {
                h.row = (int16_t)(i + 1);
                h.col = (int16_t)(c + 1);
            }
        }
    }
    return h;
}

void show_shift_bar() { bar_draw(shift_bar); }

void show_keybar() {
    mouse_hide_ptr();
    bar_draw(main_bar, alt_bar);
    mouse_show_ptr();
}

void change_element(int16_t element) {
    int16_t old = param[P_ELEMENT];
    // The current settings are saved under the old element while param still holds them. If the
    // same element was chosen, this saving is all that happens.
    save_param(old);
    param[P_ELEMENT] = element;
    if (element == old) return;
    // Each element keeps its own spectral conditions: the old ones go to the
    // old element's record before the new element's are loaded.
    save_uslov(old);
    load_param(element);
    // Set again because load_param fills the parameters from the element's record, and the number
    // kept there must not replace the chosen one.
    param[P_ELEMENT] = element;
    blank_value = 0.0f;
    load_uslov(element);
    filter_reset();
}

// A drawn column of 0 makes the first draw_cursor paint the cell. The hooks let other code show
// either bar without knowing this screen.
void reset_main_screen() {
    alt_bar = 0;
    cursor = {1, 1, 0, 0};
    keybar_hooks = {show_keybar, show_shift_bar};
}

void main_loop() {
    reset_main_screen();
    empty_float = -9.0;
    empty_int = -9;
    empty_long = -9;
    check_resources();
    signal_source = SOURCE_TWO_CHANNELS;
    filter_reset();
    open_work_table();
    read_table_page();
    show_main_screen();
    message_time("Не забудьте выбрать элемент!");
    cursor = {1, 1, 0, 0};
    for (;;) {
        uint16_t key = (uint16_t)monitor_signal(monitor_count);
        if (key == KEY_ALT_TAP) {
            bar_show(main_bar, BAR_SWITCH, alt_bar);
            delay(60);
            key = 0;
        }
        if (mouse_flag == 1) {
            int x = 0, y = 0;
            int b = mouse_press(&x, &y);
            if (b == 1) key = left_click(x, y);
            if (b == 2) key = KEY_ESC;
            if (b == 4) key = KEY_F1;
        }
        if (key) {
            mouse_hide_ptr();
            bool end = dispatch(key);
            mouse_show_ptr();
            if (end) return;
        }
        draw_cursor();
    }
}
