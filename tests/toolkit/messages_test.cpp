// Message boxes, menus, notices and buttons.
#include "toolkit_fixture.h"

#include <sys/stat.h>

#include <cstring>

namespace {
const char* QUESTION = "Выйти из программы?";
const char* items[] = {"Один", "Два", "Три", "Четыре"};
const char* help_keys[] = {"    m1", "    m2", "    m3", "    m4"};

// A left press and release at a pixel (text mode: of the virtual 640 x 200).
std::string click(int x, int y, int buttons = 1) {
    return "mouse " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(buttons) +
           "\nwait 100\nmouse " + std::to_string(x) + " " + std::to_string(y) + " 0\nwait 100\n";
}
// Pixel inside a cell: graphics 8 x 14, text mode 8 x 8 virtual pixels.
int px(bool graphics, int col) { return (col - 1) * 8 + 3; }
int py(bool graphics, int row) { return (row - 1) * (graphics ? 14 : 8) + (graphics ? 7 : 3); }

struct dialog_case {
    const char* name;
    bool is_menu;
    int start;               // menu: the item to start on; box: unused
    std::string (*script)(bool graphics);
    int expect;
};

// The question box: x = 28, y = 10; "Нет" on row 12, "Да " on row 13 from column 37.
// The menu at (20, 5): item i on row 5 + i from column 21.
const dialog_case dialog_cases[] = {
    {"box_enter_answers_no", false, 0, [](bool) { return std::string("key Enter\n"); }, 1},
    {"box_down", false, 0, [](bool) { return std::string("key Down\nkey Enter\n"); }, 2},
    {"box_up_wraps", false, 0, [](bool) { return std::string("key Up\nkey Enter\n"); }, 2},
    {"box_down_wraps", false, 0, [](bool) { return std::string("key Down\nkey Down\nkey Enter\n"); }, 1},
    {"box_end_home", false, 0, [](bool) { return std::string("key End\nkey Home\nkey Enter\n"); }, 1},
    {"box_esc_ignored", false, 0, [](bool) { return std::string("key Esc\nkey Down\nkey Esc\nkey Enter\n"); }, 2},
    {"box_help_goes_on", false, 0, [](bool) { return std::string("key F1\nkey Esc\nkey Down\nkey Enter\n"); }, 2},
    {"box_click_yes", false, 0, [](bool g) { return click(px(g, 38), py(g, 13)) + "key Esc\n"; }, 2},
    {"box_right_button_ignored", false, 0,
     [](bool g) { return click(px(g, 38), py(g, 13), 2) + "key Down\nkey Enter\n"; }, 2},
    {"box_click_beside_labels", false, 0, [](bool g) { return click(px(g, 50), py(g, 13)) + "key Enter\n"; }, 1},
    {"menu_enter", true, 2, [](bool) { return std::string("key Enter\n"); }, 2},
    {"menu_up_wraps", true, 1, [](bool) { return std::string("key Up\nkey Enter\n"); }, 4},
    {"menu_down_wraps", true, 4, [](bool) { return std::string("key Down\nkey Enter\n"); }, 1},
    {"menu_home_end", true, 2, [](bool) { return std::string("key End\nkey Enter\n"); }, 4},
    {"menu_esc", true, 3, [](bool) { return std::string("key Esc\n"); }, 0},
    {"menu_start_0", true, 0, [](bool) { return std::string("key Enter\n"); }, 1},
    {"menu_start_past_end", true, 9, [](bool) { return std::string("key Enter\n"); }, 4},
    {"menu_click_item", true, 1, [](bool g) { return click(px(g, 22), py(g, 8)); }, 3},
    {"menu_right_button", true, 2, [](bool g) { return click(px(g, 22), py(g, 8), 2); }, 0},
    {"menu_middle_button_helps_and_moves", true, 1,
     [](bool g) { return click(px(g, 22), py(g, 7), 4) + "key Esc\nkey Enter\n"; }, 2},
    {"menu_help_key", true, 2, [](bool) { return std::string("key F1\nkey Esc\nkey Down\nkey Enter\n"); }, 3},
};

class Dialogs : public ToolkitTest, public ::testing::WithParamInterface<std::tuple<dialog_case, bool>> {};
}  // namespace

TEST_P(Dialogs, GiveTheirAnswerAndRestoreTheScreen) {
    const dialog_case& c = std::get<0>(GetParam());
    bool graphics = std::get<1>(GetParam());
    start(graphics, c.script(graphics) + "wait 5000\n");
    if (graphics) noise();
    set_color(2);
    out_text(1, 1, "beneath");
    std::vector<uint8_t> before = graphics ? pixels() : text_cells();
    std::vector<uint8_t> sh = shadow();
    int result;
    if (c.is_menu) {
        int16_t choice = (int16_t)c.start;
        menu(20, 5, 4, &choice, items, help_keys, "Меню");
        result = choice;
    } else {
        result = message_box(QUESTION, 2, button_list + 1);
    }
    EXPECT_EQ(result, c.expect);
    EXPECT_EQ(graphics ? pixels() : text_cells(), before);
    EXPECT_EQ(shadow(), sh);
    EXPECT_EQ(color_slot, 2);
}

INSTANTIATE_TEST_SUITE_P(Keys, Dialogs, ::testing::Combine(::testing::ValuesIn(dialog_cases), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_graphics" : "_text");
                         });

TEST_F(ToolkitTest, MenuAndBoxLayout) {
    start(true, "wait 200\ndump " + path("menu.txt") + "\nkey Enter\nwait 200\ndump " + path("box.txt") +
                     "\nkey Enter\nwait 5000\n");
    set_color(2);
    clear_window(1, 1, 80, 25);
    // A title longer than the items centres them under it.
    const char* short_items[] = {"аб", "вгд"};
    int16_t choice = 1;
    menu(10, 4, 2, &choice, short_items, help_keys, "Длинный заголовок");  // T = 17, W = 3, offset 7
    std::string menu_dump = read_file("menu.txt");
    std::vector<std::string> rows;
    for (size_t at = 0; at < menu_dump.size();) {
        size_t nl = menu_dump.find('\n', at);
        rows.push_back(menu_dump.substr(at, nl - at));
        at = nl + 1;
    }
    ASSERT_GE(rows.size(), 7u);
    auto cells = [](const std::string& utf8, int col, int n) {
        std::string cp = utf8_to_cp866(utf8);
        return cp.substr(col - 1, n);
    };
    EXPECT_EQ(cells(rows[3], 11, 17), "Длинный заголовок");
    EXPECT_EQ(cells(rows[4], 18, 2), "аб");
    EXPECT_EQ(cells(rows[5], 18, 3), "вгд");
    EXPECT_EQ(cells(rows[6], 10, 1), "└");

    // The acknowledge box: its text and the one button, centred.
    message_box("Файл не найден", 1, button_list);  // W = 21, x = 27, y = 10
    std::string box_dump = read_file("box.txt");
    std::vector<std::string> brows;
    for (size_t at = 0; at < box_dump.size();) {
        size_t nl = box_dump.find('\n', at);
        brows.push_back(utf8_to_cp866(box_dump.substr(at, nl - at)));
        at = nl + 1;
    }
    EXPECT_EQ(brows[10].substr(27, 14), "Файл не найден");
    EXPECT_EQ(brows[11].substr(27, 21), "ENTER для продолжения");
    EXPECT_EQ(brows[9].substr(26, 1), "┌");
    EXPECT_EQ(brows[12].substr(48, 1), "┘");
}

TEST_F(ToolkitTest, BoxRemovesNoticeFirstAndNoticesRestore) {
    start(true, "key Enter\nwait 5000\n");
    noise();
    std::vector<uint8_t> before = pixels();
    message_show("Идёт расчёт...");
    EXPECT_EQ(message_on, 1);
    EXPECT_NE(pixels(), before);
    message_show("Второе сообщение");  // replaces the first
    EXPECT_EQ(message_box("Готово", 1, button_list), 1);
    EXPECT_EQ(message_on, 0);
    EXPECT_EQ(pixels(), before);
    message_hide();  // nothing shown: nothing happens
    EXPECT_EQ(pixels(), before);

    uint64_t t0 = pc_millis();
    message_time("Недопустимое значение!");
    EXPECT_GE(pc_millis() - t0, 1000u);
    EXPECT_EQ(message_on, 0);
    EXPECT_EQ(pixels(), before);
}

TEST_F(ToolkitTest, RaisedButtonsOnlyWithButton3D) {
    start(true);
    set_color(4);
    clear_window(1, 1, 80, 25);
    button_3D = 0;
    button_out(3, 3, "F2 Ввод");
    // Plain text in the slot colours: no grey edges anywhere on the button.
    for (int y = 28; y < 42; y++)
        for (int x = 16; x <= 80; x++) {
            int c = getpixel(x, y);
            ASSERT_TRUE(c == color_table.g[27] || c == color_table.g[28]) << x << "," << y << ": " << c;
        }
    // Raised: black outline, light top-left and dark bottom-right edges.
    pc_reset_for_tests();
    start(true);
    set_color(4);
    button_3D = 1;
    button_out(3, 3, "F2 Ввод");
    int left = 16, top = 28, right = (3 + 7 - 1) * 8 + 3, bottom = 3 * 14 - 1;
    EXPECT_EQ(getpixel(left, top), 0);
    EXPECT_EQ(getpixel(right, bottom), 0);
    EXPECT_EQ(getpixel(left + 1, top + 5), 7);
    EXPECT_EQ(getpixel(left + 5, top + 1), 7);
    EXPECT_EQ(getpixel(right - 1, top + 5), 8);
    EXPECT_EQ(getpixel(left + 5, bottom - 1), 8);
    EXPECT_EQ(cell_shadow_char(3, 3), 'F');
    button_pressed(3, 3, "F2 Ввод");
    EXPECT_EQ(getpixel(left + 1, top + 5), 8);  // sunk: dark along the inner top and left
    EXPECT_EQ(getpixel(left + 5, top + 1), 8);
}

// A key script's dump is made when the program asks for input, not at the
// pointer reads of the drawing routines: a notice is dumped with its text, never
// as a frame without it.
TEST_F(ToolkitTest, ScriptDumpWaitsForTheNoticeToBeDrawn) {
    for (bool graphics : {true, false}) {
        SCOPED_TRACE(graphics ? "graphics" : "text mode");
        start(graphics, "dump notice.txt\nkey Enter\n");
        message_show("Идёт расчёт...");   // L = 14: x = 31, the text at (32, 12)
        EXPECT_EQ(get_key(), KEY_ENTER);
        std::string d = read_file("notice.txt");
        size_t at = 0;
        for (int r = 1; r < 12; r++) at = d.find('\n', at) + 1;
        EXPECT_EQ(utf8_to_cp866(d.substr(at, d.find('\n', at) - at)).substr(30, 16), "│Идёт расчёт...│") << d;
        message_hide();
        pc_reset_for_tests();
        graph_mode = 0;
    }
}

// The index build's box in both modes: the text in its double frame with the
// shadow, the screen beneath put back when it closes.
TEST_F(ToolkitTest, ProgressBoxShowsItsTextAndRestores) {
    const char* text = "Индексирование базы данных.";
    for (bool graphics : {true, false}) {
        SCOPED_TRACE(graphics ? "graphics" : "text mode");
        start(graphics);
        if (graphics) noise();
        set_color(2);
        out_text(20, 10, "беневолентный фон под окном");
        std::vector<uint8_t> before = graphics ? pixels() : text_cells();
        std::vector<uint8_t> sh = shadow();
        progress_box_open(text);
        std::string row10 = utf8_to_cp866(row_text(10));
        EXPECT_EQ(row10.substr(22, 29), std::string("║") + text + "║");
        EXPECT_EQ(utf8_to_cp866(row_text(9)).substr(22, 2), "╔═");
        EXPECT_EQ(utf8_to_cp866(row_text(11)).substr(49, 2), "═╝");
        EXPECT_EQ(cell_shadow_slot(24, 10), 7);
        EXPECT_EQ(color_slot, 2) << "the caller's colours are kept";
        if (graphics) {
            // The double frame through the centres of (23, 9) and (51, 11), the
            // dotted shadow one cell right of the box.
            int x1 = cell_cx(23), y1 = cell_cy(9);
            EXPECT_NE(pixels(), before);
            EXPECT_EQ(getpixel(x1 - 1, y1 + 5), getpixel(x1 + 1, y1 + 5));
            EXPECT_NE(getpixel(x1, y1 + 5), getpixel(x1 - 1, y1 + 5));
        } else {
            EXPECT_EQ(text_cells()[(11 * 80 + 24) * 2], 0xB2);   // shadow at (25, 12)
        }
        progress_box_close();
        EXPECT_EQ(graphics ? pixels() : text_cells(), before);
        EXPECT_EQ(shadow(), sh);
        pc_reset_for_tests();
        graph_mode = 0;
    }
}

// A question box and a menu over a screen, and raised and pressed buttons, as
// the user sees them: the texts at their cells with the screen beneath kept
// outside the boxes, the light and dark edges of the buttons. The pictures are
// kept in the build's shots folder for looking at.
TEST_F(ToolkitTest, QuestionMenuAndButtonsAsShown) {
    std::string shots = std::string(KORVAN_BIN_DIR) + "/../shots";
    mkdir(shots.c_str(), 0755);
    start(true, "wait 200\ndump box.txt\npng " + shots + "/message_box.png\nkey Enter\nwait 200\ndump menu.txt\npng " +
                    shots + "/menu.png\nkey Enter\nwait 5000\n");
    button_3D = 1;
    set_color(2);
    clear_window(1, 1, 80, 25);
    set_color(11);
    frame_double(1, 1, 80, 25);
    set_color(4);
    button_out(3, 24, "F1 Помощь");
    button_out(15, 24, "F2 Запись");
    set_color(2);
    const char* beneath = "Образец экрана: рамка, кнопки, окно вопроса и меню";
    out_text(3, 3, beneath);
    EXPECT_EQ(message_box(QUESTION, 2, button_list + 1), 1);
    int16_t choice = 2;
    menu(20, 5, 4, &choice, items, help_keys, "Меню");
    EXPECT_EQ(choice, 2);
    auto row = [](const std::string& dump, int r) {
        size_t at = 0;
        for (int i = 1; i < r; i++) at = dump.find('\n', at) + 1;
        return utf8_to_cp866(dump.substr(at, dump.find('\n', at) - at));
    };
    for (const char* name : {"box.txt", "menu.txt"}) {
        std::string d = read_file(name);
        EXPECT_EQ(row(d, 3).substr(2, strlen(beneath)), beneath) << name;
        EXPECT_EQ(row(d, 24).substr(2, 9), "F1 Помощь") << name;
    }
    // The question box: x = 28, y = 10; its text, then "Нет" and "Да " from column 37.
    std::string box = read_file("box.txt");
    EXPECT_NE(row(box, 11).find(QUESTION), std::string::npos) << cp866_to_utf8(row(box, 11));
    EXPECT_EQ(row(box, 12).substr(36, 3), "Нет");
    EXPECT_EQ(row(box, 13).substr(36, 3), "Да ");
    // The menu at (20, 5): its title, and item i on row 5 + i from column 21.
    std::string m = read_file("menu.txt");
    EXPECT_NE(row(m, 5).find("Меню"), std::string::npos) << cp866_to_utf8(row(m, 5));
    for (int i = 0; i < 4; i++) EXPECT_EQ(row(m, 6 + i).substr(20, strlen(items[i])), items[i]);

    // Raised and pressed buttons: light top and left inner edges on the raised one,
    // dark on the pressed one.
    set_color(4);
    button_out(40, 10, "F3 Поднята");
    button_pressed(40, 12, "F4 Нажата ");
    auto edges = [](int col, int row) {
        int left = (col - 1) * 8, top = (row - 1) * 14;
        return std::make_pair(getpixel(left + 1, top + 5), getpixel(left + 5, top + 1));
    };
    EXPECT_EQ(edges(40, 10), std::make_pair(7, 7));
    EXPECT_EQ(edges(40, 12), std::make_pair(8, 8));
    EXPECT_EQ(cell_shadow_char(40, 10), 'F');
    EXPECT_TRUE(pc_dump_png((shots + "/buttons.png").c_str()));
}
