// The measurement modes screen: the coupled rules as one table, the moves
// between items and the mouse zones, the range re-edits, and the question that
// recalculates the table when the processing changed.
#include "measure/measure_fixture.h"
#include "setup/modes.h"

namespace {

class ModesTest : public MeasureTest {};

// The settings the rules couple, in param order of their names.
struct modes {
    // Field order matters: the test rows and current() fill this struct by position, so a field
    // moved here shifts every number in the table without a compile error, all seven being
    // int16_t.
    int16_t method, atomizer, dosing, quantity, processing, units, calibration;
    // Compares all seven fields, so a row also fails when a change touches a setting it should
    // have left alone.
    bool operator==(const modes&) const = default;
};
modes current() {
    return {param[P_METHOD],     param[P_ATOMIZER], param[P_DOSING],     param[P_QUANTITY],
            param[P_PROCESSING], param[P_UNITS],    param[P_CALIBRATION]};
}
// Overwrites all seven words, so no row inherits a setting from the row before it.
void set(const modes& m) {
    param[P_METHOD] = m.method, param[P_ATOMIZER] = m.atomizer, param[P_DOSING] = m.dosing;
    param[P_QUANTITY] = m.quantity, param[P_PROCESSING] = m.processing, param[P_UNITS] = m.units;
    param[P_CALIBRATION] = m.calibration;
}
// gtest prints a mismatch through this operator; without it a failure would show only the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& o, const modes& m) {
    return o << "method " << m.method << " atomizer " << m.atomizer << " dosing " << m.dosing << " quantity "
             << m.quantity << " processing " << m.processing << " units " << m.units << " calibration "
             << m.calibration;
}

}  // namespace

// Each row applies one change_mode() to a complete state and compares the complete result. In the
// first row item 2 turns atomizer 0 into 1 and pulls dosing 0 to 1, processing 0 to 2 and units 0
// to 1, while quantity stays 1. In the switches of item 2 the units move only when the processing
// has to move: the row that keeps a mean also keeps units 0.
TEST_F(ModesTest, EachChangeWithTheSettingsItPullsAlong) {
    struct row {
        const char* what;
        modes before;
        int item;
        modes after;
    };
    //                 method atom dos qty proc units cal
    const row rows[] = {
        {"flame from peak: single mean, mg/l, manual", {0, 0, 0, 1, 0, 0, 0}, 2, {0, 1, 1, 1, 2, 1, 0}},
        {"flame from area", {0, 0, 1, 0, 1, 0, 0}, 2, {0, 1, 1, 0, 2, 1, 0}},
        {"flame keeps a mean", {0, 0, 1, 0, 2, 0, 0}, 2, {0, 1, 1, 0, 2, 0, 0}},
        {"furnace from a mean: peak, ug/l", {0, 1, 1, 1, 3, 1, 0}, 2, {0, 0, 1, 1, 0, 0, 0}},
        {"furnace keeps an area", {0, 1, 1, 0, 1, 1, 0}, 2, {0, 0, 1, 0, 1, 1, 0}},
        {"dosing with the furnace", {0, 0, 0, 0, 0, 0, 0}, 3, {0, 0, 1, 0, 0, 0, 0}},
        {"dosing with the flame stays manual", {0, 1, 1, 0, 2, 1, 0}, 3, {0, 1, 1, 0, 2, 1, 0}},
        {"emission turns a density into an emission level", {0, 1, 1, 0, 2, 1, 0}, 1, {1, 1, 1, 2, 2, 1, 0}},
        {"absorption turns an emission level into a density", {1, 1, 1, 2, 2, 1, 0}, 1, {0, 1, 1, 0, 2, 1, 0}},
        {"emission keeps a concentration", {0, 1, 1, 1, 2, 1, 0}, 1, {1, 1, 1, 1, 2, 1, 0}},
        {"concentration", {0, 0, 0, 0, 0, 0, 0}, 4, {0, 0, 0, 1, 0, 0, 0}},
        {"emission level in absorption: emission", {0, 0, 0, 1, 0, 0, 0}, 4, {1, 0, 0, 2, 0, 0, 0}},
        {"density in emission: absorption", {1, 0, 0, 2, 0, 0, 0}, 4, {0, 0, 0, 0, 0, 0, 0}},
        {"furnace processing wraps after the single mean", {0, 0, 0, 0, 2, 0, 0}, 5, {0, 0, 0, 0, 0, 0, 0}},
        {"flame processing reaches the multiple mean", {0, 1, 1, 0, 2, 1, 0}, 5, {0, 1, 1, 0, 3, 1, 0}},
        {"a furnace left at the multiple mean starts again", {0, 0, 0, 0, 3, 0, 0}, 5, {0, 0, 0, 0, 0, 0, 0}},
        {"units in concentration mode", {0, 0, 0, 1, 0, 0, 0}, 10, {0, 0, 0, 1, 0, 1, 0}},
        {"no units outside it", {0, 0, 0, 0, 0, 0, 0}, 10, {0, 0, 0, 0, 0, 0, 0}},
        {"calibration methods wrap", {0, 0, 0, 1, 0, 0, 2}, 12, {0, 0, 0, 1, 0, 0, 0}},
        {"no calibration method outside concentration", {0, 0, 0, 0, 0, 0, 1}, 12, {0, 0, 0, 0, 0, 0, 1}},
        {"a damaged stored method steps to absorption", {7, 0, 0, 0, 0, 0, 0}, 1, {0, 0, 0, 0, 0, 0, 0}},
        {"a damaged quantity steps to a density", {0, 0, 0, -3, 0, 0, 0}, 4, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        set(r.before);
        change_mode(r.item);
        EXPECT_EQ(current(), r.after);
    }
    // The graph flag is not a field of modes, so item 11 is checked apart from the table: 1 steps
    // to 0.
    param[P_GRAPH] = 1;
    change_mode(11);
    EXPECT_EQ(param[P_GRAPH], 0);
}

TEST_F(ModesTest, UpDownSkipItem12OutsideConcentrationAndClicksPickItems) {
    start(true);
    struct row {
        int16_t quantity;
        int from, step, to;
    };
    // With quantity 0, item 12 is passed over in both directions (11 to 13, 13 to 11); with
    // quantity 1 it is a stop again. The ends join: 13 steps to 1 and 1 back to 13.
    for (row r : {row{0, 11, 1, 13}, row{0, 13, -1, 11}, row{1, 11, 1, 12}, row{1, 13, -1, 12}, row{0, 13, 1, 1},
                  row{0, 1, -1, 13}, row{1, 5, 1, 6}}) {
        param[P_QUANTITY] = r.quantity;
        EXPECT_EQ(next_mode_item(r.from, r.step), r.to) << r.from << " " << r.step << " quantity " << r.quantity;
    }
    // The middle of a cell, in pixels.
    auto at = [](int col, int row, uint16_t* key) {
        // Columns and rows count from 1, hence the half cell taken off: with cells 8 pixels wide,
        // column 70 gives 556, the middle of 552..559.
        return mode_item_at(col * char_w - char_w / 2, row * char_h - char_h / 2, key);
    };
    // A result of 0 means no item was hit, but the click may still stand for a key, which comes
    // back through this variable.
    uint16_t key = 0;
    param[P_QUANTITY] = 0;
    EXPECT_EQ(at(70, 1, &key), 1);
    EXPECT_EQ(at(73, 2, &key), 2);
    EXPECT_EQ(at(79, 6, &key), 6);
    EXPECT_EQ(at(79, 9, &key), 9);
    EXPECT_EQ(at(75, 16, &key), 13);
    EXPECT_EQ(at(70, 12, &key), 0) << "no calibration method outside concentration mode";
    param[P_QUANTITY] = 1;
    // The same cell gave 0 a moment ago; only the quantity has changed, so the mouse follows the
    // same rule for item 12 as the arrow keys.
    EXPECT_EQ(at(70, 12, &key), 12);
    EXPECT_EQ(at(65, 6, &key), 0) << "a label is no item";
    EXPECT_EQ(at(3, 20, &key), 0);
    EXPECT_EQ(key, KEY_F1);
    EXPECT_EQ(at(3, 21, &key), 0);
    EXPECT_EQ(key, KEY_ESC);
}

TEST_F(ModesTest, NumbersOutOfRangeAreAskedAgain) {
    // Item 7 (time) with 0, then 5; item 8 (smoothing) with 51, then 7; item 6
    // (delay) with 0; item 13 (zero level) with 0.05. A box ignores Right,
    // which keeps its dump from being taken before it is drawn.
    auto keys = [](const char* k, int n) {
        std::string s;
        for (int i = 0; i < n; i++) s += std::string("key ") + k + "\n";
        return s;
    };
    // The moves count from item 1: six Down reach 7, one more 8, two Up 6, and six more Up pass
    // item 1 and wrap to 13. After a refused number, Enter closes the box and the next text goes
    // straight into the reopened editor. The delay of 0 has no such Enter, since no box is
    // expected there.
    std::string script = keys("Down", 6) + "text 0\nkey Enter\nkey Right\ndump time.txt\n" +
                         "key Enter\ntext 5\nkey Enter\n" + keys("Down", 1) +
                         "text 51\nkey Enter\nkey Right\ndump smooth.txt\n" + "key Enter\ntext 7\nkey Enter\n" +
                         keys("Up", 2) + "text 0\nkey Enter\n" + keys("Up", 6) + "text .05\nkey Enter\nkey Esc\n";
    screen(0, script, false);
    // Starts at a value other than 0, so the 0 checked below can only come from the typed entry.
    param[P_DELAY] = 3;
    filter_reset();
    show_status_panel();
    set_modes();
    EXPECT_EQ(param[P_TIME], 5);
    EXPECT_EQ(param[P_SMOOTHING], 7);
    EXPECT_EQ(param[P_DELAY], 0) << "0 is a delay";
    EXPECT_NEAR(zero_level, 0.05f, 1e-6);
    EXPECT_NE(script_file("time.txt").find(u8s(msg_table[10])), std::string::npos) << script_file("time.txt");
    EXPECT_NE(script_file("smooth.txt").find(u8s(msg_table[44])), std::string::npos) << script_file("smooth.txt");
}

TEST_F(ModesTest, AChangedProcessingRecalculatesAFilledTableOnRequest) {
    struct row {
        const char* what;
        int rows;
        int16_t quantity, from;
        std::string keys;  // after the processing item is reached
        int16_t processing, quantity_after;
        bool recalculated;
    };
    const std::string esc = "key Esc\n";
    const row rows[] = {
        {"peak to area, \"Нет\"", 2, 0, 0, "key Space\n" + esc + "key Enter\n", 0, 0, false},
        {"peak to area, \"Да \"", 2, 0, 0, "key Space\n" + esc + "key Down\nkey Enter\n", 1, 0, true},
        {"an empty table asks nothing", 0, 0, 0, "key Space\n" + esc, 1, 0, false},
        {"single to multiple mean asks nothing", 2, 0, 2, "key Space\n" + esc, 3, 0, false},
        {"multiple mean in concentration mode: a density", 0, 1, 2, "key Space\n" + esc, 3, 0, false},
        {"\"Нет\" in concentration mode: a single mean for a multiple", 2, 1, 3, "key Space\n" + esc + "key Enter\n",
         2, 1, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Four Down go from item 1 to item 5, the processing; the Space that opens each row's keys
        // steps it.
        screen(r.rows, "key Down\nkey Down\nkey Down\nkey Down\n" + r.keys, false);
        param[P_QUANTITY] = r.quantity;
        param[P_PROCESSING] = r.from;
        // The multiple mean (3) is reached only with atomizer 1; with 0 the step from 2 would wrap
        // to 0 and the rows expecting 3 would fail.
        param[P_ATOMIZER] = 1;
        for (int16_t id = 1; id <= r.rows; id++) {
            graph_buffer[0] = 1.0f;
            // Three different numbers, so the value found in the table tells which of them it was
            // recalculated from.
            save_grafic(id, 0, 1, 0.5f, 0.25f, 0.75f);  // peak, mean, area
        }
        show_status_panel();
        set_modes();
        EXPECT_EQ(param[P_PROCESSING], r.processing);
        // Arriving at the multiple mean turns quantity 1 into 0, while "Нет" in the last row keeps
        // 1 and settles on processing 2, not on the 3 it began with.
        EXPECT_EQ(param[P_QUANTITY], r.quantity_after);
        if (r.rows) {
            select_area(1);
            go_to(1);
            float value = 0;
            getF(TABL_VALUE, &value);
            // 0.1 is the value record 1 keeps when nothing is recalculated; 0.75 is the area saved
            // above.
            EXPECT_EQ(value, r.recalculated ? 0.75f : 0.1f) << "the area of the stored measurement";
        }
        // Gives the next row a fresh fixture. The SetUp() after the last row is needed too,
        // because gtest calls TearDown() once more when the test ends.
        TearDown();
        SetUp();
    }
}
