// The element chooser headless: by keys with its wraps, by the mouse, and F10
// on the main screen loading the element chosen.
#include "fixture.h"
#include "setup/setup.h"

namespace {

class ElementTest : public K5Test {
protected:
    void SetUp() override {
        K5Test::SetUp();
        start(true);
        data_dir();
    }
    // A left click on a screen cell, pressed and released.
    static std::string click(int col, int row) {
        std::string at = std::to_string(cell_cx(col)) + " " + std::to_string(cell_cy(row));
        return "mouse " + at + " 1\nwait 300\nmouse " + at + " 0\nwait 300\n";
    }
    int16_t choose(const std::string& script) {
        rescript(script, true);
        return select_element();
    }
};

}  // namespace

TEST_F(ElementTest, KeysMoveTheHighlightWithWrapsAndEscKeepsTheElement) {
    struct row {
        const char* keys;
        int16_t current;
        int16_t want;
    };
    const row rows[] = {
        {"key Enter\n", 14, 0},                                  // the highlight starts on Ag
        {"key Up\nkey Enter\n", 0, 6},                           // row 1 up to row 7
        {"key Up\nkey Down\nkey Down\nkey Enter\n", 0, 1},       // row 7 down to row 1
        {"key Left\nkey Enter\n", 0, 63},                        // column 1 left to column 10
        {"key Left\nkey Right\nkey Right\nkey Down\nkey Enter\n", 0, 8},
        {"key Right\nkey Right\nkey Up\nkey a\nkey Esc\n", 14, 14},  // Esc: the element at entry
        {"key Esc\n", NO_ELEMENT, NO_ELEMENT},
    };
    for (const row& r : rows) {
        param[P_ELEMENT] = r.current;
        EXPECT_EQ(choose(r.keys), r.want) << r.keys;
    }
}

TEST_F(ElementTest, TheGridAndItsHighlight) {
    param[P_ELEMENT] = 3;
    choose("key Down\nkey Right\nwait 100\ndump grid.txt\npng grid.png\nkey Enter\n");
    // Symbols down the columns: column 1 Ag..Be, column 10 U..Zr.
    EXPECT_EQ(screen_text(8, 9, 6), "Ag") << read_file("grid.txt");
    EXPECT_EQ(screen_text(8, 9, 18), "Be");
    EXPECT_EQ(screen_text(71, 72, 6), " U");
    EXPECT_EQ(screen_text(71, 72, 18), "Zr");
    EXPECT_EQ(screen_text(15, 16, 8), "Ca");
    EXPECT_EQ(cell_shadow_slot(15, 8), 13) << "the highlighted cell, column 2 row 2";
    EXPECT_EQ(cell_shadow_slot(8, 6), 12) << "the cell left";
}

TEST_F(ElementTest, ASecondClickOnACellPicksIt) {
    // Column 3, row 2 (Dy): its symbol at (22, 8).
    EXPECT_EQ(choose(click(22, 8) + click(22, 8)), 15);
    EXPECT_EQ(choose(click(22, 8) + click(36, 12) + "key Enter\n"), 31) << "another cell only moves the highlight";
    EXPECT_EQ(choose(click(8, 6)), 0) << "a click on the highlighted cell picks it";
    EXPECT_EQ(choose(click(22, 7) + click(12, 8) + "key Enter\n"), 0) << "grid lines pick nothing";
    EXPECT_EQ(choose(click(22, 8) + click(59, 24)), 15) << "the Enter zone";
    param[P_ELEMENT] = 9;
    rescript("mouse 100 100 2\nwait 300\nmouse 100 100 0\n", true);
    EXPECT_EQ(select_element(), 9) << "the right button is Esc";
}

TEST_F(ElementTest, F10ChoosesTheElementAndLoadsItsRecords) {
    // Element 1 (Al) was last used with a recording time of 7 s.
    param[P_TIME] = 7;
    save_param(1);
    param[P_TIME] = 3;
    param[P_ELEMENT] = 0;
    blank_value = 0.4f;
    select_area(1);
    rescript("key F10\nkey Down\nwait 100\ndump chooser.txt\nkey Enter\nwait 500\ndump after.txt\n"
             "key Esc\nkey Down\nkey Enter\n",
             true);
    main_loop();
    EXPECT_EQ(param[P_ELEMENT], 1);
    EXPECT_EQ(param[P_TIME], 7);
    EXPECT_EQ(blank_value, 0.0f);
    EXPECT_NE(read_file("chooser.txt").find("Al"), std::string::npos);
    std::string after = read_file("after.txt");
    EXPECT_EQ(row_of(after, 1).find(u8s("Элемент Al")) != std::string::npos, true) << after;
    // The old element's record kept what it had.
    load_param(0);
    EXPECT_EQ(param[P_TIME], 3);
}
