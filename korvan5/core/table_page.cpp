// The work table page and the main screen's display: grid, rows and cells,
// title line and screen titles, status panel and signal window frame.
#include "core/table_page.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/link.h"
#include "core/state.h"
#include "core/monitor.h"
#include "core/settings.h"
#include "db.h"
#include "toolkit.h"

// Keeps a page of the work table in parallel arrays and draws it with the rest of the main screen.
// One slot index addresses the same row in every array. show_table sends the data from the current
// work area's table through read_table_page into the arrays, and show_table_rows draws from the
// arrays alone, so a cell can be redrawn without reading the table. slot_row goes the other way,
// from a slot to a record. On screen, slot i is row i + 1 and stands on text line i + 6.
char row_shifr[TABLE_SLOTS][20];
int16_t row_cup[TABLE_SLOTS];
int16_t row_dose[TABLE_SLOTS];
int16_t row_doses[TABLE_SLOTS];
int16_t row_type[TABLE_SLOTS];
int16_t row_count[TABLE_SLOTS];
int16_t row_accepted[TABLE_SLOTS];
int16_t row_std[TABLE_SLOTS];
float row_dilution[TABLE_SLOTS];
float row_conc[TABLE_SLOTS];
float row_value[TABLE_SLOTS];
float row_sko[TABLE_SLOTS];

int32_t page_first_rec = 1;
int16_t page_rows = 0;
int16_t screen_context = CTX_TABLE_IDLE;
int16_t redraw_mode = REDRAW_NORMAL;
int16_t alt_bar = 0;
// Both hooks start null, so show_main_screen draws no key bar until one is set.
keybar_hook_table keybar_hooks = {nullptr, nullptr};

// Each scope remembers the mode it found, so nested scopes unwind to the outer mode.
redraw_scope::redraw_scope(redraw_mode_value mode) : was_(redraw_mode) { redraw_mode = mode; }
redraw_scope::~redraw_scope() { redraw_mode = was_; }

// Clears the template and scratch slots as well as the visible rows; keybar_hooks stay as they
// are.
void reset_table_page() {
    page_first_rec = 1;
    page_rows = 0;
    screen_context = CTX_TABLE_IDLE;
    redraw_mode = REDRAW_NORMAL;
    alt_bar = 0;
    for (int s = 0; s < TABLE_SLOTS; s++) fill_empty_row(s);
}

const char* const type_labels[7] = {" ", "А", "Н", "К", "Г", "М", "С"};
const char* const done_labels[2] = {" ", "√"};
// Here and in the tables below, labels are padded with blanks to one width, so that a new value
// fully overwrites the old one on screen.
const char* const yes_no_labels[2] = {"нет", "да "};
const char* const method_labels[2] = {"АБСОРБЦИОННЫЙ", "ЭМИССИОННЫЙ  "};
const char* const atomizer_labels[2] = {" ЭТА ", "ПЛАМЯ"};
const char* const dosing_labels[2] = {"АВТОМАТ", "РУЧНОЙ "};
const char* const quantity_labels[3] = {"ОПТИЧЕСКАЯ ПЛОТНОСТЬ", "КОНЦЕНТРАЦИЯ        ", "УРОВЕНЬ ЭМИССИИ     "};
const char* const processing_labels[4] = {"АМПЛИТУДА ПИКА  ", "    ПЛОЩАДЬ     ", "СРЕДНЕЕ/ОДНОКР. ",
                                          "СРЕДНЕЕ/МНОГОКР."};
const char* const units_labels[2] = {"мкг/л", "мг/л "};
const char* const calibration_labels[3] = {"ГРАД.РАСТВОРОВ", "   ДОБАВОК    ", "ОХВАТ.РАСТВОР."};

// The blank text lives in one static buffer, shared by all calls and cut to 63 bytes. With
// type_labels, a value of 9 gives a single blank, because the first label is one blank long.
const char* label_of(const char* const* labels, int n, int v) {
    if (v >= 0 && v < n) return labels[v];
    static char blank[64];
    size_t w = strlen(labels[0]);
    if (w >= sizeof blank) w = sizeof blank - 1;
    memset(blank, ' ', w);
    blank[w] = 0;
    return blank;
}

// ---------------------------------------------------------------------------
// The page
// ---------------------------------------------------------------------------

void fill_empty_row(int slot) {
    // Ten blanks and a terminator at index 10; the rest of the 20 bytes stays untouched.
    memset(row_shifr[slot], ' ', 10);
    row_shifr[slot][10] = 0;
    row_type[slot] = 0;
    row_count[slot] = NO_VALUE;
    row_conc[slot] = NO_VALUE_F;
    row_value[slot] = NO_VALUE_F;
    row_sko[slot] = NO_VALUE_F;
    row_accepted[slot] = 0;
    row_std[slot] = 0;
    row_dilution[slot] = 1.0f;
    row_cup[slot] = NO_VALUE;
    row_dose[slot] = NO_VALUE;
    row_doses[slot] = NO_VALUE;
}

// Reads whatever record is current in the current work area, so the caller must position the table
// first.
void read_table_row(int slot) {
    const tabl_row r = tabl_read();
    memcpy(row_shifr[slot], r.code, sizeof r.code);
    row_type[slot] = r.type;
    row_count[slot] = r.count;
    row_conc[slot] = r.conc;
    row_value[slot] = r.value;
    row_sko[slot] = r.sko;
    row_accepted[slot] = r.done;
    row_std[slot] = r.standard;
    row_dilution[slot] = r.dilution;
    row_cup[slot] = r.cup;
    row_dose[slot] = r.dose;
    row_doses[slot] = r.doses;
    // The threshold also catches negative and tiny dilutions. Only the slot is corrected; the
    // stored record does not change here.
    if (row_dilution[slot] <= 1e-5f) row_dilution[slot] = 1.0f;
}

// The reverse of read_table_row. Only ten characters of the code are copied, so the terminator has
// to be set separately.
tabl_row slot_row(int slot) {
    tabl_row r;
    memcpy(r.code, row_shifr[slot], 10);
    r.code[10] = 0;
    r.type = row_type[slot];
    r.count = row_count[slot];
    r.conc = row_conc[slot];
    r.value = row_value[slot];
    r.sko = row_sko[slot];
    r.done = row_accepted[slot];
    r.standard = row_std[slot];
    r.dilution = row_dilution[slot];
    r.cup = row_cup[slot];
    r.dose = row_dose[slot];
    r.doses = row_doses[slot];
    return r;
}

// Builds the record only; writing it to the table is left to the caller.
db_record table_row_record(int slot) { return tabl_record(slot_row(slot)); }

// Needs the work table as the current area and moves its record position. With 20 records and
// page_first_rec 11, records 11 to 20 fill slots 0 to 9, slots 10 to 12 become empty and page_rows
// ends at 10.
void read_table_page() {
    go_to(page_first_rec);
    page_rows = 0;
    for (int i = 0; i < TABLE_ROWS; i++) {
        // Past the end the loop goes on, so that the remaining slots do not keep rows of the page
        // shown before.
        if (eof()) {
            fill_empty_row(i);
            continue;
        }
        read_table_row(i);
        page_rows++;
        skip(1);
    }
}

// ---------------------------------------------------------------------------
// Rows and cells
// ---------------------------------------------------------------------------

const char* cup_text(int16_t cup) {
    // Three characters and the terminator, in a static buffer that the next call overwrites.
    static char text[4];
    if (cup == NO_VALUE)
        memcpy(text, "   ", 4);
    else if (cup < -99 || cup > 999)
        memcpy(text, "***", 4);  // a damaged cup number does not fit
    else
        snprintf(text, sizeof text, "%3d", cup % 1000);
    return text;
}

// The buffer needs 7 bytes: -32768 takes six characters and the terminator.
void int3_text(int16_t value, char* buffer) { snprintf(buffer, 7, "%3d", value); }

// Empty or unreadable text and numbers out of range replace the old cup with NO_VALUE before the
// message appears; the old number is not kept.
void parse_cup(int16_t* cup, const char* text) {
    int v = 0;
    if (sscanf(text, "%d", &v) == 1 && v >= 0 && v <= 44) {
        *cup = (int16_t)v;
        return;
    }
    *cup = NO_VALUE;
    message_time(msg_table[15]);
}

// Such a concentration is stored as the limit minus BELOW_LIMIT_OFFSET, so adding the offset gives
// the limit back. A limit of 12.3456 prints as "<12.346" and is cut, not rounded, to "<12.34". The
// buffer needs 7 bytes to hold the whole text.
void below_limit_text(float value, char* buffer, int size) {
    char text[48];
    snprintf(text, sizeof text, "<%5.3f", (double)(value + BELOW_LIMIT_OFFSET));
    // The "<" and a width of at least five make six characters or more, so index 6 is either the
    // terminator or the first character to drop.
    text[6] = 0;
    snprintf(buffer, (size_t)size, "%.6s", text);
}

// row counts from 1, as on the screen, while the arrays count from 0.
int row_color(int row) { return row_type[row - 1] == SOL_AVERAGE ? SLOT_HIGHLIGHT : SLOT_TEXT; }

namespace {

// Cell columns of the ten table columns.
const int cell_col[11] = {0, 5, 9, 20, 24, 27, 31, 35, 42, 50, 58};

// One cell of screen row 1..13 in colour slot `slot`; a below-limit
// concentration has its own slot unless the cell is the cursor.
void draw_cell(int col, int row, int slot, bool cursor) {
    int i = row - 1, y = row + 5;
    set_color(slot);
    switch (col) {
        case 1: out_text(cell_col[1], y, cup_text(row_cup[i])); break;
        case 2: {
            char code[11];
            memcpy(code, row_shifr[i], 10);
            code[10] = 0;
            // A code that ends early is padded to ten characters; otherwise the tail of a longer
            // code drawn before would remain in the cell.
            for (int k = (int)strlen(code); k < 10; k++) code[k] = ' ';
            out_text(cell_col[2], y, code);
            break;
        }
        case 3: out_text(cell_col[3], y, label_of(type_labels, 7, row_type[i])); break;
        case 4: out_int(cell_col[4], y, row_dose[i], 2); break;
        case 5: out_int(cell_col[5], y, row_doses[i], 2); break;
        case 6: out_int(cell_col[6], y, row_count[i], 2); break;
        case 7:
            // Values of -4000 and less are treated as coded below-limit results and shown as text,
            // not as a number.
            if (row_conc[i] <= -4000.0f) {
                char text[8];
                below_limit_text(row_conc[i], text, sizeof text);
                if (!cursor) set_color(SLOT_GRAPH_LINE3);
                out_text(cell_col[7], y, text);
                // Gives the caller's colour back after the below-limit colour.
                set_color(slot);
            } else {
                out_float(cell_col[7], y, row_conc[i], 6.4f);
            }
            break;
        case 8: out_float(cell_col[8], y, row_value[i], value_format); break;
        case 9: out_float(cell_col[9], y, row_sko[i], value_format); break;
        case 10: out_text(cell_col[10], y, label_of(done_labels, 2, row_accepted[i])); break;
        default: break;
    }
}

// The standard number of a type 4 row after its letter, in small digits.
void draw_standard(int i, int y) {
    // Other rows blank both columns, so that a number drawn there for an earlier row disappears.
    // The colour is the one left by the last draw_cell.
    if (row_type[i] != SOL_STANDARD) {
        out_text(21, y, "  ");
        return;
    }
    // digits_small is a shared switch; left on, it would also affect the numbers drawn after this
    // one.
    digits_small = 1;
    // A single digit takes width 1, so it stands directly after the letter: 7 fills column 21, and
    // 12 fills columns 21 and 22.
    out_int(21, y, row_std[i], row_std[i] < 10 ? 1 : 2);
    digits_small = 0;
}

}  // namespace

// Draws all thirteen slots, empty ones included, so a short page wipes the rows of a longer one.
void show_table_rows() {
    for (int i = 0; i < TABLE_ROWS; i++) {
        int row = i + 1, y = i + 6;
        int slot = row_color(row);
        set_color(slot);
        // The number is the record number, counted on from the first: with page_first_rec 11, the
        // third row shows 13. Empty rows are numbered too.
        out_long(2, y, page_first_rec + i, 2);
        draw_cell(1, row, slot, false);
        draw_cell(2, row, slot, false);
        draw_cell(3, row, slot, false);
        draw_standard(i, y);
        for (int col = 4; col <= 10; col++) draw_cell(col, row, slot, false);
    }
}

void show_table_cell(int col, int row) { draw_cell(col, row, row_color(row), false); }

// Passing true for the cursor keeps a below-limit concentration in the given slot, so the cursor's
// colour is not replaced.
void show_table_cell_in(int col, int row, int slot) { draw_cell(col, row, slot, true); }

void show_value_header() {
    if (param[P_METHOD] == 1) {
        out_text(42, 3, "Уровень");
        out_text(42, 4, "эмиссии");
        // Wipes the unit that the absorption header writes in columns 53 and 54.
        out_text(53, 4, "  ");
    } else {
        out_text(42, 3, "Оптич. ");
        out_text(42, 4, "плот.Б ");
        out_text(53, 4, "Б");
        // With processing 1, the peak area, the unit gains a "с" for seconds. Column 48 is the
        // blank that ends the heading above, so the letter or the blank fits there without
        // shifting anything.
        const char* s = param[P_PROCESSING] == 1 ? "с" : " ";
        out_text(48, 4, s);
        out_text(54, 4, s);
    }
    out_text(36, 4, label_of(units_labels, 2, param[P_UNITS]));
}


void table_frame() {
    set_color(SLOT_TEXT);
    fill_box(1, 2, 59, 19);
    set_color(SLOT_FRAME);
    frame_double(1, 2, 59, 19);
    frame_single(1, 2, 59, 19);
}

void show_table_grid() {
    table_frame();
    set_color(SLOT_TEXT);
    out_text(2, 3, "No Ном   Шифр     Тип До Кол Кол Концен           СКО    ");
    out_text(2, 4, "пп ст.   пробы    рас за доз изм                         ");
    // Fills the stretch left blank in the two heading lines, because this column's title and the
    // units depend on the settings.
    show_value_header();
    line_single(1, 5, 59, 5);
    // The lines stand between the cell columns: the value header occupies columns 42 to 48,
    // between the lines at 41 and 49.
    static const int verticals[10] = {4, 8, 19, 23, 26, 30, 34, 41, 49, 57};
    for (int c : verticals) line_single(c, 2, c, 19);
}

// While hidden, the page is not read either, so the arrays keep their earlier rows until a later
// call in another mode.
void show_table() {
    if (redraw_mode == REDRAW_HIDDEN) return;
    show_table_grid();
    read_table_page();
    show_table_rows();
}

// ---------------------------------------------------------------------------
// Title line, screen titles, status panel, signal window
// ---------------------------------------------------------------------------

void show_title_line() {
    set_color(SLOT_AREA3_HIGHLIGHT);
    clear_window(1, 1, 46, 1);
    out_text(2, 1, today);
    set_color(SLOT_AREA3);
    // Without an element, blanks of the same width wipe the word.
    out_text(14, 1, param[P_ELEMENT] == NO_ELEMENT ? "       " : "Элемент");
    set_color(SLOT_AREA3_HIGHLIGHT);
    out_text(22, 1, label_of(element_table, 71, param[P_ELEMENT]));
    set_color(SLOT_FRAME);
    rect_box(13, 1, 24, 1);
    // This also sets screen_context to CTX_TABLE_IDLE, so a caller that needs another context must
    // set it after this call.
    show_screen_title(1);
}

// Besides drawing, this sets screen_context: title 1 makes the table idle and the others give
// CTX_OTHER. Title 2, the measurement, keeps the context the caller has set. A number outside the
// table or without a title only clears the title area and gives CTX_OTHER.
void show_screen_title(int n) {
    static const char* const titles[16] = {
        nullptr,
        " РАБОЧАЯ ТАБЛИЦА ",
        " ИЗМЕРЕНИЕ ",
        " СТАТИСТИКА ИЗМЕРЕНИЯ ",
        " ГРАДУИРОВОЧНЫЙ ГРАФИК ",
        " УСТАНОВКА РЕЖИМОВ ",
        " ГРАФИК ИЗМЕРЕНИЯ ",
        " НАСТРОЕЧНЫЕ ФУНКЦИИ ",
        " КОРРЕКЦИЯ ПО СВЕТОФИЛЬТРУ ",
        " ПРОГРАММНЫЕ УСТАНОВКИ ",
        nullptr,
        " НАСТРОЙКА ЦВЕТОВ ПРОГРАММЫ ",
        " БЛОК СПЕКТРАЛЬНЫЙ ",
        nullptr,
        " РЕЖИМЫ АТОМИЗАТОРА ",
        " ТАБЛИЦА СОХРАНЕННЫХ ДАННЫХ ",
    };
    set_color(SLOT_AREA3);
    clear_window(27, 1, 58, 1);
    if (n >= 0 && n < 16 && titles[n]) {
        set_color(SLOT_AREA3_SELECTED);
        button_out(27, 1, titles[n]);
    }
    if (n == 1)
        screen_context = CTX_TABLE_IDLE;
    else if (n != 2)
        screen_context = CTX_OTHER;
}

// Clears the whole panel first, so lines drawn only for some settings, such as the calibration
// method, vanish when they no longer apply.
void show_status_panel() {
    set_color(SLOT_AREA2);
    clear_window(60, 1, 80, 19);
    out_text(60, 16, "Уровень нуля:       Б");
    set_color(SLOT_AREA2_SELECTED);
    out_text(60, 17, "Оптич.плотн.:       Б");
    set_color(SLOT_AREA2_HIGHLIGHT);
    out_float(74, 16, zero_level, 6.3f);
    out_text(74, 18, "Измер. ");
    out_text(79, 19, "%");
    set_color(SLOT_GRAPH_LINE1);
    out_text(60, 18, "Рабоч. ");
    out_text(65, 19, "%");
    set_color(SLOT_GRAPH_LINE2);
    out_text(67, 18, "Сравн. ");
    out_text(72, 19, "%");
    rect_box(60, 16, 80, 16);
    draw_signal_window();
    // draw_signal_window leaves its own colour behind, so the colour is chosen again here.
    set_color(SLOT_AREA2);
    out_text(60, 1, "Метод");
    out_text(60, 2, "Атомизатор");
    out_text(60, 3, "Режим дозир.");
    out_text(60, 6, "Задер.нач.изм., c");
    out_text(60, 7, "Время измерен., с");
    out_text(60, 8, "Постоян. сглажив.");
    out_text(60, 9, "Постоян. фильтра");
    out_text(60, 10, "Единицы измер.");
    out_text(60, 11, "График атомизац.");
    set_color(SLOT_AREA2_HIGHLIGHT);
    out_text(66, 1, label_of(method_labels, 2, param[P_METHOD]));
    out_text(71, 2, label_of(atomizer_labels, 2, param[P_ATOMIZER]));
    out_text(73, 3, label_of(dosing_labels, 2, param[P_DOSING]));
    out_text(60, 4, label_of(quantity_labels, 3, param[P_QUANTITY]));
    out_text(60, 5, label_of(processing_labels, 4, param[P_PROCESSING]));
    out_int(78, 6, param[P_DELAY], 2);
    out_int(78, 7, param[P_TIME], 2);
    out_int(78, 8, param[P_SMOOTHING], 2);
    out_int(78, 9, param[P_MEDIAN], 2);
    // Only a concentration has selectable units. Otherwise absorption shows "Б", with "с" added
    // for the peak area, and emission shows no unit.
    if (param[P_QUANTITY] == 1) {
        out_text(75, 10, label_of(units_labels, 2, param[P_UNITS]));
    } else {
        out_text(75, 10, "     ");
        if (param[P_METHOD] == 0) {
            out_text(75, 10, "Б");
            if (param[P_PROCESSING] == 1) out_text(76, 10, "с");
        }
    }
    out_text(77, 11, label_of(yes_no_labels, 2, param[P_GRAPH]));
    if (param[P_QUANTITY] == 1) {
        set_color(SLOT_AREA2);
        out_text(60, 12, "Метод");
        set_color(SLOT_AREA2_HIGHLIGHT);
        out_text(66, 12, label_of(calibration_labels, 3, param[P_CALIBRATION]));
    }
}

// Erases the live trace along with the window, so it is also the way to start the trace afresh.
void draw_signal_window() {
    set_color(SLOT_AREA2);
    clear_window(49, 20, 80, 25);
    for (int r = 24; r >= 21; r--) out_text(50, r, "-");
    static const char top[] = {0x1E, ' ', '1', '0', '0', '%', 0};
    out_text(50, 20, top);
    line_single(50, 20, 50, 25);
    if (signal_source == SOURCE_TWO_CHANNELS) {
        line_single(50, 25, 80, 25);
        out_text(80, 25, "\x10");
    } else if (graph_mode) {
        // The base line starts in the middle of text row 25 and rises with dark_level, five text
        // rows for 4095. With char_h 16, a dark_level of 0 gives y 392, and 819, a fifth of 4095,
        // gives 392 - 16 = 376.
        int y = round_long(24.0f * char_h + char_h / 2.0f - 5.0f * char_h * dark_level / 4095.0f);
        line(49 * char_w + char_w / 2, y, 79 * char_w + char_w / 2, y);
        // The same height, but a quarter row further up, because the text is placed by its top
        // edge and has to sit level with the line.
        int ty = round_long(24.0f * char_h + char_h / 4.0f - 5.0f * char_h * dark_level / 4095.0f);
        // The pointer is hidden while text is drawn at pixel positions; hide and show must stay
        // paired.
        mouse_hide_ptr();
        outtextxy(79 * char_w, ty, "\x10");
        mouse_show_ptr();
    }
    // The window is now empty, so the trace goes back to its starting position.
    trace_x = trace_start();
    set_color(SLOT_AREA2_HIGHLIGHT);
    rect_box(49, 20, 80, 25);
}


// The full clear comes first, since each later step draws only its own area. In REDRAW_HIDDEN mode
// the frame, title, panel and key bar still appear; only show_table draws nothing.
void show_main_screen() {
    set_color(SLOT_AREA3);
    clear_window(1, 1, 80, 25);
    table_frame();
    show_title_line();
    show_status_panel();
    if (redraw_mode != REDRAW_NO_KEYBAR && keybar_hooks.show_keybar) keybar_hooks.show_keybar();
    show_table();
}
