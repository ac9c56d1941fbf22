// The work table (tabl.dtk, one record a row): the in-memory page of thirteen
// rows with its template and scratch slots, the grid, rows and cells on the
// main screen, the title line with the screen titles, the status panel and the
// frame of the live signal window.
#pragma once

#include <cstdint>

#include "core/tables/work_table.h"
#include "db.h"
#include "keybar.h"

// window_first_rec and window_rows, the page of the short list windows.
#include "core/list_window.h"

// Slots of the page: 0..12 the visible rows, 13 the template of the next row,
// 14 a scratch row (row id 0).
constexpr int TABLE_ROWS = 13;
constexpr int TABLE_SLOTS = 15;
constexpr int TEMPLATE_SLOT = 13;
constexpr int SCRATCH_SLOT = 14;

// The page, one array per field of tabl.dtk (core/tables/work_table.h).
extern char row_shifr[TABLE_SLOTS][20];   // f1 sample code, 10 characters used
extern int16_t row_cup[TABLE_SLOTS];      // f10
extern int16_t row_dose[TABLE_SLOTS];     // f11
extern int16_t row_doses[TABLE_SLOTS];    // f12
extern int16_t row_type[TABLE_SLOTS];     // f2 solution_type
extern int16_t row_count[TABLE_SLOTS];    // f3 measurements of the series
extern int16_t row_accepted[TABLE_SLOTS]; // f7 done mark
extern int16_t row_std[TABLE_SLOTS];      // f8 standard number
extern float row_dilution[TABLE_SLOTS];   // f9
extern float row_conc[TABLE_SLOTS];       // f4
extern float row_value[TABLE_SLOTS];      // f5
extern float row_sko[TABLE_SLOTS];        // f6

extern int32_t page_first_rec;  // record of slot 0, from 1
extern int16_t page_rows;       // records loaded into the page, 0..13

// What the screen is doing (screen_context).
enum screen_context_value : int16_t {
    CTX_OTHER = 0,         // a table run or another screen
    CTX_ROW = 1,           // a single row is measured from the table
    CTX_TABLE_IDLE = 3,    // the work table is idle: the monitor handles Alt and Shift
    CTX_LIGHT_FILTER = 4,  // the light-filter correction
};
extern int16_t screen_context;
// How the main screen is drawn (redraw_mode).
enum redraw_mode_value : int16_t {
    REDRAW_NORMAL = 0,
    REDRAW_HIDDEN = 1,      // another screen is in front: show_table draws nothing
    REDRAW_NO_KEYBAR = 2,   // the main screen is redrawn without its key bar
};
extern int16_t redraw_mode;
// The main screen drawn another way while a screen is in front of it; the way
// before comes back at the end of the scope.
class redraw_scope {
public:
    explicit redraw_scope(redraw_mode_value mode);
    ~redraw_scope();
    redraw_scope(const redraw_scope&) = delete;
    redraw_scope& operator=(const redraw_scope&) = delete;

private:
    int16_t was_;
};

// What a screen changed of the main screen, which the main screen then draws
// again, once, in this order.
enum screen_change : uint16_t {
    CHANGED_NOTHING = 0,
    CHANGED_TITLE = 1 << 0,   // the title bar: the work table's title again
    CHANGED_PAGE = 1 << 1,    // tabl.dtk: the page read again
    CHANGED_ALL = 1 << 2,     // everything: the whole main screen
    CHANGED_TABLE = 1 << 3,   // the table: its grid and rows
    CHANGED_ROWS = 1 << 4,    // the rows, from the page
    CHANGED_PANEL = 1 << 5,   // the method and element: the status panel and the title line
    CHANGED_KEYBAR = 1 << 6,  // the key bar
    CHANGED_SIGNAL = 1 << 7,  // the live signal window: cleared and framed anew
    CHANGED_CELLS = 1 << 8,   // cells of the table drawn over: the cursor drawn again
};
constexpr screen_change operator|(screen_change a, screen_change b) { return screen_change(unsigned(a) | unsigned(b)); }
inline screen_change& operator|=(screen_change& a, screen_change b) { return a = a | b; }
// Which key bar the main screen shows: 0 the main functions, 1 the Alt functions.
extern int16_t alt_bar;
// The main screen's key bars, drawn by the main screen itself; the page and the
// live monitor call them through these hooks (null: nothing is drawn).
struct keybar_hook_table {
    void (*show_keybar)();     // the bar alt_bar names
    void (*show_shift_bar)();  // the Shift bar of the idle work table
};
extern keybar_hook_table keybar_hooks;
// A bar in the key bar area (1,20)-(48,25) of the work screens: the area
// cleared in colour slot 17, then the labels in key_label_slot.
template <size_t N>
constexpr key_bar key_area_bar(const bar_label (&labels)[N], click_rule rule = click_rule::inside) {
    return make_bar(labels, rule, key_label_slot, 1, 20, 48, 25);
}

// solution_type values.
enum { SOL_NONE = 0, SOL_SAMPLE = 1, SOL_ZERO = 2, SOL_CORRECTING = 3, SOL_STANDARD = 4, SOL_MODIFIER = 5,
       SOL_AVERAGE = 6 };

// Label tables of the settings and of the table's columns.
extern const char* const type_labels[7];        // by solution_type
extern const char* const done_labels[2];        // " ", "√"
extern const char* const yes_no_labels[2];      // "нет", "да "
extern const char* const method_labels[2];      // param[12]
extern const char* const atomizer_labels[2];    // param[6]
extern const char* const dosing_labels[2];      // param[7]
extern const char* const quantity_labels[3];    // param[9]
extern const char* const processing_labels[4]; // param[10]
extern const char* const units_labels[2];       // param[8]
extern const char* const calibration_labels[3]; // param[11]
// The label of value v in a table of n labels; blanks of the width of the
// first label when v is outside it.
const char* label_of(const char* const* labels, int n, int v);

// The page as a new program has it: empty slots, first record 1 (tests).
void reset_table_page();
void read_table_page();
// The current record of tabl.dtk into a slot (a dilution of 0 reads as 1).
void read_table_row(int slot);
// The row of a slot, and as one record of tabl.dtk, the current area's table.
tabl_row slot_row(int slot);
db_record table_row_record(int slot);
void fill_empty_row(int slot);
void show_table();
// The working part of the screen: the box (1, 2)-(59, 19) filled in colour slot
// 2 with its double and single frame in slot 11 (the work table and the
// correction tables stand in it).
void table_frame();
// The table's frame, headings and column lines without its rows.
void show_table_grid();
// The value column header and the units label of the table header, in the
// current colour.
void show_value_header();
void show_table_rows();
void show_table_cell(int col, int row);
// The cell in a colour slot of its own (the cursor).
void show_table_cell_in(int col, int row, int slot);
// The colour slot of screen row 1..13: an average row has its own.
int row_color(int row);
void show_title_line();
void show_screen_title(int n);
void show_status_panel();
void draw_signal_window();
void show_main_screen();
const char* cup_text(int16_t cup);
void int3_text(int16_t value, char* buffer);
void parse_cup(int16_t* cup, const char* text);
// The text of a concentration below the limit: "<" and the limit, 6 characters.
void below_limit_text(float value, char* buffer, int size);
