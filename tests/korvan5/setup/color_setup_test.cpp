// The colour set-up: the editing keys with their wraps, and the set-up run by
// keys with its live sample, the colours of the entry written to color.cfg and
// read back from it by "Нет", and "Да " writing color.cfg.
#include <filesystem>
#include <fstream>

#include "e2e.h"
#include "fixture.h"
#include "setup/color_setup.h"

namespace {

// The area 1 normal colour: main item 1, area 1, "Нормальный цвет".
const char area1_normal[] = "key Enter\nkey Enter\nkey Enter\n";
const char leave_three[] = "key Esc\nkey Esc\nkey Esc\n";  // the entry, then the two menus above it

// Pixels of colour c in the cells c1..c2 of row r.
int pixels_of(int c, int c1, int c2, int r) {
    int n = 0;
    for (int y = cell_top(r); y <= cell_bottom(r); y++)
        for (int x = cell_left(c1); x <= cell_right(c2); x++) n += getpixel(x, y) == c;
    return n;
}

class ColorSetupTest : public K5Test {
protected:
    screen_change run(const std::string& script) {
        start(true, script);
        data_dir();
        at_start_ = color_table;
        return color_setup_menu();
    }
    bool table_as_at_start() const { return memcmp(&color_table, &at_start_, sizeof color_table) == 0; }
    std::string start_file(const std::string& name) const {
        return korvan_test::slurp(dir_.substr(0, dir_.rfind('/')) + "/" + name);
    }
    color_table_t at_start_;
};

}  // namespace

TEST_F(ColorSetupTest, KeysStepAndWrap) {
    struct row {
        uint16_t key;
        int entry;  // the entry the key changes
        int16_t before, after;
    };
    const color_item item = {0, 1, 43};
    const row rows[] = {
        {KEY_F2, 0, 15, 0},  {KEY_F3, 0, 0, 15}, {KEY_F2, 0, 4, 5},   {KEY_F4, 1, 15, 0},
        {KEY_F5, 1, 0, 15},  {KEY_F6, 43, 11, 0}, {KEY_F7, 43, 0, 11}, {KEY_F6, 43, 1, 2},
    };
    for (const row& r : rows) {
        color_table.g[r.entry] = r.before;
        color_changed = 0;
        EXPECT_TRUE(color_apply_key(r.key, item));
        EXPECT_EQ(color_table.g[r.entry], r.after) << std::hex << r.key;
        EXPECT_EQ(color_changed, 1);
    }
    // A member the item does not edit, or a key that is no editing key.
    const color_item colour_only = {4, COLOR_NOT_EDITED, COLOR_NOT_EDITED};
    const color_table_t before = color_table;
    color_changed = 0;
    for (uint16_t key : {KEY_F4, KEY_F5, KEY_F6, KEY_F7, KEY_ENTER, KEY_F1}) EXPECT_FALSE(color_apply_key(key, colour_only));
    EXPECT_EQ(memcmp(&before, &color_table, sizeof before), 0);
    EXPECT_EQ(color_changed, 0);
}

TEST_F(ColorSetupTest, ChangeShowsInTheSampleAndNoPutsTheEntryColoursBack) {
    // A scheme of the user's own in color.cfg: written again at entry, it is
    // what "Нет" reads back.
    std::string scheme = "0 7 11 5 14 5 1 10 10 0 13 0 10 14 6 0 3 14 4 0 3 13 14 11 1 14 4 4 11 8 11 4 14 15 9 11 5 "
                         "10 10 5 14 6 1 9 7 1 9 1 9 1 1 1 9 1 1 1 9 9 9 1 12";
    std::ofstream(path("color.cfg")) << scheme;
    // Area 1 normal colour one step up, then the pop-up menu's pattern one
    // step down: "Нет" puts both back.
    const screen_change changed = run(std::string(area1_normal) + "key F2\nwait 300\npng sample.png\n" + leave_three +
        "key Down\nkey Enter\nkey Enter\nkey F7\nkey Esc\nkey Esc\nkey Esc\nwait 100\ndump question.txt\nkey Enter\n");
    EXPECT_EQ(color_table.g[42], 12) << "the user's scheme was loaded";
    EXPECT_TRUE(table_as_at_start());
    EXPECT_EQ(start_file("color.cfg"), scheme);
    EXPECT_NE(start_file("question.txt").find(u8s("Сохранить изменения?")), std::string::npos);
    // The work-table sample stays drawn: its texts in the changed colour 1.
    EXPECT_GT(pixels_of(1, 9, 18, 6), 20);
    EXPECT_EQ(pixels_of(0, 9, 18, 6), 0);
    EXPECT_EQ(changed, CHANGED_ALL) << "the caller redraws its screen";
}

TEST_F(ColorSetupTest, YesWritesColorCfg) {
    run(std::string(area1_normal) + "key F2\n" + leave_three + "key Esc\nkey Down\nkey Enter\n");
    EXPECT_EQ(color_table.g[0], 1);
    EXPECT_EQ(start_file("color.cfg"),
              "1 7 11 5 14 5 1 10 10 0 13 0 10 14 6 0 3 14 4 0 3 13 14 11 1 14 4 4 11 8 11 4 14 15 9 11 5 10 10 5 14 6 "
              "1 9 7 1 9 1 9 1 1 1 9 1 1 1 9 9 9 1 9");
}

TEST_F(ColorSetupTest, NothingChangedAsksNothing) {
    // F4 on a highlighted colour (no fill of its own) changes nothing; leaving
    // asks no question (an unanswered question would end the run on the Esc
    // keys that follow the script).
    run("key Enter\nkey Enter\nkey Down\nkey Down\nkey Enter\nkey F4\nkey F6\n" + std::string(leave_three) + "key Esc\n");
    EXPECT_EQ(color_changed, 0);
    EXPECT_TRUE(table_as_at_start());
}

// Without a color.cfg the colours in force (the compiled ones) are written at
// entry, and "Нет" after several changes reads exactly them back.
TEST_F(ColorSetupTest, TheEntryColoursGoToTheFileAndNoReadsThemBack) {
    const std::string defaults = "0 7 11 5 14 5 1 10 10 0 13 0 10 14 6 0 3 14 4 0 3 13 14 11 1 14 4 4 11 8 11 4 14 15 9 11 "
                                 "5 10 10 5 14 6 1 9 7 1 9 1 9 1 1 1 9 1 1 1 9 9 9 1 9";
    run(std::string(area1_normal) + "key F2\nkey F4\nkey F6\n" + leave_three +
        "key Down\nkey Enter\nkey Enter\nkey F3\nkey Esc\nkey Esc\nkey Esc\nkey Enter\n");
    EXPECT_EQ(start_file("color.cfg"), defaults);
    EXPECT_TRUE(table_as_at_start());
}

// A colour file that cannot be written: its box at entry, and "Нет" puts back
// the colours of the entry all the same.
TEST_F(ColorSetupTest, AColourFileThatCannotBeWrittenStillLetsNoPutTheColoursBack) {
    std::filesystem::create_directory(path("color.cfg"));
    run("wait 100\ndump box.txt\nkey Enter\n" + std::string(area1_normal) + "key F2\n" + leave_three +
        "key Esc\nkey Enter\n");
    EXPECT_NE(start_file("box.txt").find(u8s("Не могу записать файл COLOR.CNF!")), std::string::npos)
        << start_file("box.txt");
    EXPECT_EQ(color_changed, 1);
    EXPECT_TRUE(table_as_at_start());
}

TEST_F(ColorSetupTest, KeyColourNeedsRaisedButtons) {
    start(true, "key Down\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Down\nkey Up\nwait 200\ndump refused.txt\n"
                "key Enter\nkey Esc\n");
    data_dir();
    button_3D = 0;
    EXPECT_EQ(color_setup_menu(), CHANGED_NOTHING) << "no entry was edited: nothing to draw again";
    EXPECT_NE(start_file("refused.txt").find(u8s("У Вас не установлен режим имитации клавиш!")), std::string::npos);
}
