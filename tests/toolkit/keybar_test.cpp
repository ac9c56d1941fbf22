// Key bars: the click rules at the cell edges, the table's faces and zones, and
// the drawing and press of the labels.
#include "toolkit_fixture.h"

namespace {

// Cells 3..6 of row 5.
const bar_label one_label[] = {{3, 5, "F1-x", KEY_F1}};

}  // namespace

TEST_F(ToolkitTest, BarClickRulesAtTheCellEdges) {
    char_w = 8;
    char_h = 14;
    struct point {
        int x, y;
        bool inside, cells, cell_columns;
    };
    // Columns 3..6 span pixels 16..47, row 5 pixels 56..69.
    const point points[] = {
        {16, 60, false, true, true},   {17, 60, true, true, true},   {47, 60, true, true, true},
        {48, 60, false, false, false}, {15, 60, false, false, false}, {30, 56, false, true, false},
        {30, 57, true, true, true},    {30, 69, true, true, true},   {30, 70, false, false, false},
    };
    graph_mode = 1;
    for (const point& p : points) {
        EXPECT_EQ(bar_click(make_bar(one_label, click_rule::inside), p.x, p.y), p.inside ? KEY_F1 : 0)
            << p.x << "," << p.y;
        EXPECT_EQ(bar_click(make_bar(one_label, click_rule::cells), p.x, p.y), p.cells ? KEY_F1 : 0)
            << p.x << "," << p.y;
        EXPECT_EQ(bar_click(make_bar(one_label, click_rule::cell_columns), p.x, p.y), p.cell_columns ? KEY_F1 : 0)
            << p.x << "," << p.y;
    }
    // In the text mode the mouse gives cells.
    graph_mode = 0;
    const key_bar by_cells = make_bar(one_label, click_rule::cells);
    EXPECT_EQ(bar_click(by_cells, 3, 5), KEY_F1);
    EXPECT_EQ(bar_click(by_cells, 6, 5), KEY_F1);
    EXPECT_EQ(bar_click(by_cells, 7, 5), 0);
    EXPECT_EQ(bar_click(by_cells, 4, 6), 0);
}

TEST_F(ToolkitTest, BarFacesZonesAndTheFirstLabelThatHolds) {
    const bar_label labels[] = {
        {10, 1, "Esc", KEY_ESC},                     // over the wider zone of F1 below
        {1, 1, "F1-a", KEY_F1, 1, 20},               // a zone wider than the label
        {1, 2, "F2-save", KEY_F2, 0, 0, 0},          // one text a face
        {1, 2, "F2-load", KEY_F2 + 0x100, 0, 0, 1},
        {1, 3, "Shift", KEY_SHIFT_F1, NO_CLICK},     // pressed by its key, never clicked
        {1, 4, "title", 0},                          // drawn only
        {30, 4, nullptr, KEY_ENTER, 30, 40},         // a zone with nothing drawn
    };
    const key_bar bar = make_bar(labels, click_rule::cells);
    struct row {
        int col, row, face;
        uint16_t key;
    };
    const row rows[] = {
        {11, 1, 0, KEY_ESC}, {13, 1, 0, KEY_F1},          {20, 1, 0, KEY_F1},  {21, 1, 0, 0},
        {3, 2, 0, KEY_F2},   {3, 2, 1, KEY_F2 + 0x100},   {3, 3, 0, 0},        {2, 4, 0, 0},
        {35, 4, 1, KEY_ENTER},
    };
    for (const row& r : rows) EXPECT_EQ(bar_click_cell(bar, r.col, r.row, r.face), r.key) << r.col << "," << r.row;
    EXPECT_EQ(bar_label_of(bar, KEY_SHIFT_F1)->row, 3);
    EXPECT_EQ(bar_label_of(bar, KEY_F2, 1), nullptr) << "the load face has no plain F2";
    EXPECT_EQ(bar_label_of(bar, KEY_ENTER), nullptr) << "a zone without a text has no label to press";
}

TEST_F(ToolkitTest, BarDrawsItsFaceInItsSlotsAndPressesTheLabelShown) {
    start(true);
    button_3D = 1;
    const bar_label labels[] = {
        {1, 20, "F1-main", KEY_F1, 0, 0, 0},
        {1, 21, "F5-run ", KEY_F5, 0, 0, 0, 18},
        {1, 20, "Esc-alt", KEY_ESC, 0, 0, 1},
    };
    const key_bar bar = make_bar(labels, click_rule::inside, key_label_slot, 1, 20, 30, 22);
    set_color(2);
    out_text(25, 22, "X");
    bar_draw(bar);
    EXPECT_EQ(row_text(20).substr(0, 7), "F1-main");
    EXPECT_EQ(cell_shadow_slot(1, 20), 4);
    EXPECT_EQ(cell_shadow_slot(1, 21), 18);
    EXPECT_EQ(cell_shadow_char(25, 22), ' ') << "the area is cleared first";
    EXPECT_EQ(cell_shadow_slot(25, 22), 17);
    EXPECT_FALSE(bar_press(bar, KEY_ESC)) << "Esc is on the other face";
    EXPECT_TRUE(bar_press(bar, KEY_F5));
    EXPECT_EQ(color_slot, 18);
    bar_draw(bar, 1);
    EXPECT_EQ(row_text(20).substr(0, 7), "Esc-alt");
    EXPECT_EQ(cell_shadow_char(1, 21), ' ');
    // A plain bar keeps plain text where labels are raised: no grey edge.
    key_bar plain = bar;
    plain.plain = true;
    bar_draw(plain);
    EXPECT_NE(getpixel(1, 19 * char_h + 5), 7);
    bar_draw(bar);
    EXPECT_EQ(getpixel(1, 19 * char_h + 5), 7);
}
