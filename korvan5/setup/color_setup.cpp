// The colour set-up: the menu tree over the graphics colour entries, the
// editing keys with their legend, and the samples of the screen parts.
#include "setup/color_setup.h"

#include <cstring>

#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "toolkit.h"

// Lets the user recolour the screen: menus pick an item, a triple of indexes into color_table.g,
// and edit_entry steps those entries with the function keys while a sample of the screen part is
// drawn again. Steps go straight into color_table, with no working copy in between.
// color_setup_menu therefore saves the colours before its first menu and, on leaving, writes the
// new ones or goes back to the old. color_changed joins the two ends: color_apply_key sets it and
// the closing question depends on it. Samples use slot numbers for set_color and items use entry
// numbers; the third graph line is slot 24 but entry 42.
int16_t color_changed = 0;

void reset_color_setup() { color_changed = 0; }

namespace {

// Labels get the raised key look only when both hold; in text mode button_3D alone changes nothing
// here.
bool raised() { return graph_mode && button_3D; }

// ---------------------------------------------------------------------------
// The samples: fixed texts in the places and colour slots of the real screen
// parts; none reads input.
// ---------------------------------------------------------------------------

void work_table_sample() {
    show_table_grid();
    for (int i = 0; i < 3; i++) {
        int y = 6 + i;
        // The three rows show the three looks of the area together: row 6 is normal, row 7 has its
        // name in slot 3 with the rest in slot 2, and row 8 is wholly in slot 14.
        set_color(i == 2 ? 14 : 2);
        out_int(2, y, (int16_t)(i + 1), 2);
        if (i == 1) set_color(3);
        out_text(9, y, "Шифр пробы");
        if (i == 1) set_color(2);
        out_text(35, y, " 1.123");
        out_text(44, y, "0.245");
        out_text(52, y, "0.001");
    }
    color_keys_legend();
}

void frame_sample() {
    set_color(11);
    frame_double(1, 2, 59, 19);
    frame_single(1, 2, 59, 19);
}

void title_sample() {
    set_color(23);
    clear_window(1, 1, 59, 1);
    out_text(2, 1, today);
    set_color(17);
    out_text(14, 1, "Элемент");
    set_color(23);
    out_text(22, 1, "Al");
    set_color(11);
    rect_box(13, 1, 24, 1);
    show_screen_title(1);
    work_table_sample();
}

// A level line of the signal window at percent of its height.
void signal_line(int slot, float percent) {
    set_color(slot);
    int y0 = cell_cy(25), y1 = cell_cy(20);
    // Screen y grows downwards, so the height is taken off the centre of row 25: 0 percent lies
    // there, 100 on the centre of row 20, and 77.5 is 0.775 of the way up, 3.875 rows above the
    // bottom.
    int y = y0 - round_long((float)(y0 - y1) * percent / 100.0f);
    line(cell_cx(51), y, cell_cx(79), y);
}

void status_sample() {
    show_status_panel();
    set_color(22);
    out_text(74, 16, " 0.005");
    set_color(5);
    out_text(60, 19, " 77.5");
    signal_line(5, 77.5f);
    set_color(19);
    out_text(67, 19, " 75.9");
    signal_line(19, 75.9f);
}

// A box in a slot with its frame and shadow.
void sample_box(int slot, int c1, int r1, int c2, int r2) {
    // The slot set here stays the current one for the text a caller writes next, as edit_sample
    // does. The shadow falls outside c2 and r2, so a sample's saved area has to be larger than its
    // box.
    set_color(slot);
    clear_window(c1, r1, c2, r2);
    window_shadow(c1, r1, c2, r2);
    frame_single(c1, r1, c2, r2);
}

// A text of a boxed sample in its slot, plain or as a button.
struct sample_text {
    int col, row, slot;
    const char* text;
    bool button;
};

// N is deduced from the array, so a text can be added to a sample without keeping a count beside
// it.
template <int N>
void boxed_sample(int slot, int c1, int r1, int c2, int r2, const sample_text (&texts)[N]) {
    sample_box(slot, c1, r1, c2, r2);
    for (const sample_text& t : texts) {
        set_color(t.slot);
        if (t.button)
            button_out(t.col, t.row, t.text);
        else
            out_text(t.col, t.row, t.text);
    }
}

// The last row, a button in slot 10, stands for the selected item, so the normal and the selected
// colours of the menu can be judged in one picture.
void menu_sample() {
    static const sample_text texts[] = {{15, 9, 9, "  Анализируемый   ", false},
                                        {15, 10, 9, "  Нулевой         ", false},
                                        {15, 11, 9, "  Градуировочный  ", false},
                                        {15, 12, 10, "  Корректирующий  ", true}};
    boxed_sample(9, 14, 8, 33, 13, texts);
}

void help_sample() {
    static const sample_text texts[] = {{15, 4, 0, "Помощь по данному пункту не предусмотрена!", false},
                                        {32, 3, 1, " Окно помощи ", true},
                                        {17, 18, 1, "Esc-выход", true},
                                        {30, 18, 1, "PgUp-пред.лист", true},
                                        {48, 18, 1, "PgDn-след.лист", true}};
    boxed_sample(0, 13, 3, 64, 18, texts);
}

void message_sample() {
    static const sample_text texts[] = {
        {11, 10, 7, "Вам нравится работать?", true}, {20, 11, 7, " Да", true}, {20, 12, 8, "Нет", true}};
    boxed_sample(7, 10, 9, 35, 13, texts);
}

void edit_sample() {
    sample_box(9, 20, 10, 57, 12);
    out_text(21, 11, "Введите сегодняшнюю дату:");
    set_color(6);
    out_text(47, 11, today);
    int bottom = cell_bottom(11);
    // Two lines one pixel apart under the first character of the date imitate the edit cursor.
    for (int k = 0; k < 2; k++) line(cell_left(47), bottom - k, cell_right(47), bottom - k);
}

// The element chooser's grid, two rows higher than the chooser draws it.
void grid_sample() {
    set_color(12);
    clear_window(5, 3, 75, 17);
    window_shadow(5, 3, 75, 17);
    for (int c = 5; c <= 75; c += 7) line_single(c, 3, c, 17);
    for (int r = 3; r <= 17; r += 2) line_single(5, r, 75, r);
    // element_table is read down the columns, seven names to a column: k = 2, r = 3 gives index 9,
    // written at column 15, row 8. The loops read indexes 0 to 69, so the table must hold at least
    // 70 names.
    for (int k = 1; k <= 10; k++)
        for (int r = 1; r <= 7; r++) out_text((k - 1) * 7 + 8, (r - 1) * 2 + 4, element_table[(k - 1) * 7 + r - 1]);
    // The first cell is painted over in the selected slot, which is why this follows the full
    // grid; its name has to be written again because clear_window wipes it.
    set_color(13);
    clear_window(5, 3, 12, 5);
    frame_single(5, 3, 12, 5);
    out_text(8, 4, element_table[0]);
}

void chooser_sample() {
    set_color(20);
    clear_window(17, 3, 62, 15);
    window_shadow(17, 3, 62, 15);
    frame_double(17, 3, 62, 15);
    line_double(17, 5, 62, 5);
    line_double(17, 13, 62, 13);
    out_text(20, 4, "Выберите наименование для сохранения:");
    out_text(20, 6, "Методика определения Al");
    set_color(21);
    // The trailing blanks carry the selected colour on past the name, so that it looks like a bar.
    out_text(20, 7, "Методика определения Cu                   ");
    // Raised keys take the selected slot; plain labels stay in the slot of the window. Without
    // this line the labels would keep slot 21 from the row above in both cases.
    set_color(raised() ? 21 : 20);
    button_out(18, 14, "F1-помощь");
    button_out(28, 14, "F2-сохранить");
    button_out(41, 14, "F3-удалить");
    button_out(52, 14, "Esc-выйти");
}

// The stored-graph frame with its axes and labels, no curve, and one line in
// the colour of the third graph line.
void graph_sample() {
    set_color(11);
    fill_box(1, 2, 59, 19);
    frame_double(1, 2, 59, 19);
    frame_single(1, 2, 59, 19);
    set_color(2);
    clear_window(2, 6, 47, 18);
    setlinestyle(DOTTED_LINE, 0, NORM_WIDTH);
    // Six labels go down from graph_scale at row 7 to 0 at row 17. The last has no dotted line,
    // because the horizontal axis is drawn there.
    for (int i = 0; i < 6; i++) {
        out_float(3, 7 + 2 * i, graph_scale * (float)(5 - i) / 5.0f, 4.2f);
        if (i < 5) line(cell_cx(7), cell_cy(7 + 2 * i), cell_cx(37), cell_cy(7 + 2 * i));
    }
    out_text(9, 6, param[P_METHOD] != 0 ? "уровень эмиссии" : "Б");
    // The time axis starts at column 7 and each fifth of the measuring time is 6 columns wide:
    // with P_TIME at 10 the labels read 2, 4, 6, 8 and 10 under columns 13 to 37.
    for (int i = 0; i < 5; i++) {
        int c = 13 + 6 * i;
        line(cell_cx(c), cell_cy(7), cell_cx(c), cell_cy(17));
        out_float(10 + 6 * i, 18, (float)param[P_TIME] * (float)(i + 1) / 5.0f, 5.1f);
    }
    // The line style is global to the graphics library: without this the axes, and lines drawn
    // later elsewhere, would come out dotted.
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);
    out_text(40, 16, "С");
    // Arrowheads at the ends of the two axes, given as character codes.
    out_char(7, 6, (char)30);
    out_char(40, 17, (char)16);
    line(cell_cx(7), cell_cy(6), cell_cx(7), cell_cy(18));
    line(cell_cx(7), cell_cy(17), cell_cx(40), cell_cy(17));
    // Row 8 lies between the dotted lines of rows 7 and 9, so the coloured line does not cover the
    // grid.
    set_color(24);
    line(cell_cx(7), cell_cy(8), cell_cx(40), cell_cy(8));
}

// Samples with c1 0 leave their picture on the screen after editing; the caller's full redraw
// removes it.
const color_sample work_table = {work_table_sample, 0, 0, 0, 0};
const color_sample frame = {frame_sample, 0, 0, 0, 0};
const color_sample title_line = {title_sample, 0, 0, 0, 0};
const color_sample status_panel = {status_sample, 0, 0, 0, 0};
// The saved areas go two or three columns and two rows beyond the boxes, to take in the shadow:
// the menu box ends at 33, 13 and its area at 35, 15. Move a box and its area must move with it.
const color_sample popup_menu = {menu_sample, 14, 8, 35, 15};
const color_sample help_window = {help_sample, 13, 3, 67, 20};
const color_sample message_window = {message_sample, 10, 9, 37, 15};
const color_sample key_legend = {color_keys_legend, 0, 0, 0, 0};
const color_sample field_editing = {edit_sample, 20, 10, 59, 14};
const color_sample element_grid = {grid_sample, 5, 3, 77, 19};
const color_sample name_chooser = {chooser_sample, 17, 3, 64, 17};
const color_sample stored_graph = {graph_sample, 0, 0, 0, 0};

// ---------------------------------------------------------------------------
// Editing
// ---------------------------------------------------------------------------

// The labels go in the slot in force. A click takes the cells of a label's
// columns, the row strictly inside; those of F3, F5 and F7 the text after them too.
const bar_label legend_labels[] = {
    {1, 20, "F1-помощь", KEY_F1}, {1, 21, "F2", KEY_F2},          {4, 21, "F3", KEY_F3, 4, 19},
    {7, 21, "цвет символов", 0},  {1, 22, "F4", KEY_F4},          {4, 22, "F5", KEY_F5, 4, 15},
    {7, 22, "цвет фона", 0},      {1, 23, "F6", KEY_F6},          {4, 23, "F7", KEY_F7, 4, 15},
    {7, 23, "стиль фона", 0},     {1, 24, "Esc -выход", KEY_ESC},
};
const key_bar legend = make_bar(legend_labels, click_rule::cell_columns);

void clear_legend() {
    set_color(17);
    clear_window(1, 20, 47, 25);
}

// The key a left click on the legend gives; Enter elsewhere.
uint16_t legend_click(int x, int y) {
    // A click off the legend becomes Enter, which color_apply_key does not know and edit_entry
    // ignores, so it has no effect on the colours.
    uint16_t key = bar_click(legend, x, y);
    return key != 0 ? key : (uint16_t)KEY_ENTER;
}

void press_label(uint16_t key) {
    // Keys without a label leave before set_color, so that they do not disturb the current slot.
    if (!bar_label_of(legend, key)) return;
    set_color(4);
    bar_press(legend, key);
}

// The remainder in C++ takes the sign of the dividend, hence the second one: from 0 a step of -1
// gives -1, then 15, then 15 with n = 16. From 15 a step of 1 gives 0. A stored value outside the
// range is brought back into it by its first step.
int16_t wrap(int16_t v, int step, int n) { return (int16_t)(((v + step) % n + n) % n); }

// One entry: the legend, the sample drawn again after every change, the
// screen beneath a sample that saves it put back at the end.
void edit_entry(color_item item, const color_sample& sample) {
    saved_window rec;
    mouse_hide_ptr();
    color_keys_legend();
    // Saved after the legend is drawn and before the sample, with the pointer hidden so that it
    // does not get into the picture. The same c1 test guards the restore, as rec is filled only
    // here.
    if (sample.c1) save_window(sample.c1, sample.r1, sample.c2, sample.r2, &rec);
    sample.draw();
    mouse_show_ptr();
    for (;;) {
        uint16_t key = color_edit_keys(item.color, item.fill, item.pattern);
        if (key == KEY_ESC) break;
        // Keys other than Esc that changed nothing come back unaltered and fall through without a
        // redraw.
        if (key == 0) {
            mouse_hide_ptr();
            sample.draw();
            mouse_show_ptr();
        }
    }
    mouse_hide_ptr();
    if (sample.c1) restore_window(sample.c1, sample.r1, sample.c2, sample.r2, &rec);
    // This has to follow the restore: the help window's saved area includes row 20, the first row
    // of the legend, and would bring part of it back.
    clear_legend();
    mouse_show_ptr();
}

// A menu of n items, each an entry edited with the sample, until Esc; true when
// an entry was edited.
bool edit_choice(int col, int row, int n, const char* const* items, const char* const* keys, const color_item* entries,
                 const color_sample& sample) {
    // Kept outside the loop, so menu gets the last choice back when it is called again. items,
    // keys and entries are parallel arrays of n; choice counts from 1.
    int16_t choice = 1;
    bool edited = false;
    for (;;) {
        menu(col, row, n, &choice, items, keys, nullptr);
        if (choice == 0) return edited;
        edit_entry(entries[choice - 1], sample);
        // Set even when the user pressed Esc at once: the sample has been drawn, and that alone
        // calls for a redraw by the caller.
        edited = true;
    }
}

const char* const pair_items[3] = {"Нормальный цвет", "Выбранный цвет ", "Выделенный цвет"};
const char* const pair_keys[3] = {"colo14", "colo15", "colo16"};

// The three areas of the screen: normal, selected, highlighted; true when an
// entry was edited.
bool edit_areas() {
    static const char* const items[3] = {"Цвета 1-й области", "Цвета 2-й области", "Цвета 3-й области"};
    static const char* const keys[3] = {"colo11", "colo12", "colo13"};
    // The first index is the area, the second the row of pair_items. Area 2 with "Нормальный цвет"
    // edits colour 5, fill 6 and pattern 45 on the status panel. Over all the menus each of the
    // entries 0 to 60 belongs to exactly one item; a new item needs an entry of its own.
    static const color_item areas[3][3] = {
        {{0, 1, 43}, {2, 3, 44}, {4, COLOR_NOT_EDITED, COLOR_NOT_EDITED}},
        {{5, 6, 45}, {7, 8, 46}, {9, COLOR_NOT_EDITED, COLOR_NOT_EDITED}},
        {{10, 11, 47}, {12, 13, 48}, {14, COLOR_NOT_EDITED, COLOR_NOT_EDITED}},
    };
    static const color_sample* const samples[3] = {&work_table, &status_panel, &title_line};
    int16_t choice = 1;
    bool edited = false;
    for (;;) {
        menu(23, 8, 3, &choice, items, keys, nullptr);
        if (choice == 0) return edited;
        // The |= keeps an earlier true when a later visit to the submenu ends without an edit.
        edited |= edit_choice(25, 8, 3, pair_items, pair_keys, areas[choice - 1], *samples[choice - 1]);
    }
}

bool edit_graphs() {
    static const char* const items[3] = {"Цвета 1-го графика", "Цвета 2-го графика", "Цвета 3-го графика"};
    static const char* const keys[3] = {"colo17", "colo18", "colo19"};
    static const color_item lines[3] = {{20, COLOR_NOT_EDITED, COLOR_NOT_EDITED},
                                        {19, COLOR_NOT_EDITED, COLOR_NOT_EDITED},
                                        {42, COLOR_NOT_EDITED, COLOR_NOT_EDITED}};
    // The first two graph colours share the status panel, whose signal window carries two level
    // lines.
    static const color_sample* const samples[3] = {&status_panel, &status_panel, &stored_graph};
    int16_t choice = 1;
    bool edited = false;
    for (;;) {
        menu(23, 8, 3, &choice, items, keys, nullptr);
        if (choice == 0) return edited;
        edit_entry(lines[choice - 1], *samples[choice - 1]);
        edited = true;
    }
}

bool edit_tables() {
    static const char* const items[2] = {"Первый вариант", "Второй вариант"};
    static const char* const keys[2] = {"colo20", "colo21"};
    int16_t choice = 1;
    bool edited = false;
    for (;;) {
        menu(23, 8, 2, &choice, items, keys, nullptr);
        if (choice == 0) return edited;
        if (choice == 1)
            edited |= color_edit_pair({34, 35, 57}, {36, 37, 58}, element_grid, 2);
        else
            edited |= color_edit_pair({38, 39, 59}, {40, 41, 60}, name_chooser, 2);
    }
}

}  // namespace

bool color_apply_key(uint16_t key, color_item item) {
    int16_t* g = color_table.g;
    int16_t* target = nullptr;
    int step = 0, n = 16;
    // Colours and fills run 0 to 15, patterns 0 to 11, the predefined styles of setfillstyle; 12
    // would be its user-defined one. A member the item does not edit leaves target null, and the
    // key is refused.
    switch (key) {
        case KEY_F2: target = &g[item.color], step = 1; break;
        case KEY_F3: target = &g[item.color], step = -1; break;
        case KEY_F4: target = item.fill >= 0 ? &g[item.fill] : nullptr, step = 1; break;
        case KEY_F5: target = item.fill >= 0 ? &g[item.fill] : nullptr, step = -1; break;
        case KEY_F6: target = item.pattern >= 0 ? &g[item.pattern] : nullptr, step = 1, n = 12; break;
        case KEY_F7: target = item.pattern >= 0 ? &g[item.pattern] : nullptr, step = -1, n = 12; break;
        default: break;
    }
    if (!target || item.color < 0) return false;
    *target = wrap(*target, step, n);
    // Stays set even if further steps bring the entry back to its first value, so the question on
    // leaving is still asked.
    color_changed = 1;
    return true;
}

void color_keys_legend() {
    clear_legend();
    // Raised labels get slot 4; plain ones keep slot 17, left by clear_legend, with a slash in
    // column 3 between the two keys of each pair. bar_draw sets no slot of its own choice, so it
    // comes last.
    if (raised()) {
        set_color(4);
    } else {
        for (int r = 21; r <= 23; r++) out_text(3, r, "/");
    }
    bar_draw(legend);
}

uint16_t color_edit_keys(int16_t color, int16_t fill, int16_t pattern) {
    uint16_t key = get_key();
    // get_key reports a click as Enter; mouse_flag tells it from the real key, and bit 0 of
    // mouse_buttons is the left button.
    if (key == KEY_ENTER && mouse_flag == 1 && (mouse_buttons & 1)) key = legend_click(mouse_x, mouse_y);
    mouse_hide_ptr();
    press_label(key);
    mouse_show_ptr();
    color_item item = {color, fill, pattern};
    if (key == KEY_F1) {
        help(" color");
        return 0;
    }
    if (!color_apply_key(key, item)) return key;
    // color_apply_key has accepted the key, so pattern is a valid index here. An item without a
    // fill keeps the fill colour in force. The delay holds a repeating key to about eight patterns
    // a second.
    if (key == KEY_F6 || key == KEY_F7) {
        fillsettingstype fs;
        getfillsettings(&fs);
        setfillstyle(color_table.g[pattern], fill >= 0 ? color_table.g[fill] : fs.color);
        delay(120);
    }
    return 0;
}

bool color_edit_pair(color_item first, color_item second, const color_sample& sample, int kind) {
    // With kind 1 the second item is never read, so callers pass an empty one.
    if (kind != 2) {
        edit_entry(first, sample);
        return true;
    }
    const color_item items[2] = {first, second};
    return edit_choice(25, 8, 2, pair_items, pair_keys, items, sample);
}

screen_change color_setup_menu() {
    static const char* const items[9] = {
        "Цвета рабочих частей экрана    ", "Цвета появляющегося меню       ", "Цвета окна помощи              ",
        "Цвета окна сообщений           ", "Цвет клавиш                    ", "Цвета рисования графиков       ",
        "Цвет рамки рабочей части экрана", "Цвета редактирования переменных", "Цвета вывода таблиц            ",
    };
    static const char* const keys[9] = {"color1", "color2", "color3", "color4", "color5",
                                        "color6", "color7", "color8", "color9"};
    // The colours in force at entry go to the colour file, from which "Нет"
    // reads them back; only when it cannot be written are they kept here.
    color_changed = 0;
    const color_table_t at_entry = color_table;
    const bool in_file = save_colors();
    int16_t choice = 1;
    bool edited = false;
    for (;;) {
        menu(10, 6, 9, &choice, items, keys, nullptr);
        if (choice == 0) break;
        switch (choice) {
            case 1: edited |= edit_areas(); break;
            case 2: edited |= color_edit_pair({15, 16, 49}, {17, 18, 50}, popup_menu, 2); break;
            case 3: edited |= color_edit_pair({23, 24, 51}, {25, 26, 52}, help_window, 2); break;
            case 4: edited |= color_edit_pair({29, 30, 53}, {31, 32, 54}, message_window, 2); break;
            case 5:
                // The key colours show only on raised keys, so without button_3D a message
                // replaces the editor and edited stays as it was.
                if (button_3D)
                    edited |= color_edit_pair({27, 28, 55}, {}, key_legend, 1);
                else
                    message_box("У Вас не установлен режим имитации клавиш!", 1, button_list);
                break;
            case 6: edited |= edit_graphs(); break;
            case 7: edited |= color_edit_pair({33, COLOR_NOT_EDITED, COLOR_NOT_EDITED}, {}, frame, 1); break;
            case 8: edited |= color_edit_pair({21, 22, 56}, {}, field_editing, 1); break;
            case 9: edited |= edit_tables(); break;
            default: break;
        }
    }
    // An entry edited has drawn its sample over the screen.
    const screen_change changed = edited ? CHANGED_ALL : CHANGED_NOTHING;
    // No question without a change, yet the caller still learns that samples were drawn.
    if (!color_changed) return changed;
    // Button 2 keeps the colours; any other answer drops them.
    if (message_box(msg_table[11], 2, button_list + 1) == 2)
        save_colors();
    else if (in_file)
        load_colors();
    else
        color_table = at_entry;
    return changed;
}
