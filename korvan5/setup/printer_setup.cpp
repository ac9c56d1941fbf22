// The printer set-up screens over print.cft and print.cfg: a framed list of
// entries with a mark column, Space to mark, F10 to edit an entry's code
// string, and on print.cft F2 for the printer driver's command.
#include "setup/printer_setup.h"

#include <cstdio>
#include <cstring>

#include "core/state.h"
#include "toolkit.h"

namespace {

// Shows a list of printer modes where entries are marked and their code strings edited, then
// written back to the file on request. One class, setup_screen, runs both lists; a code_screen
// record supplies the file, layout, labels and the functions that set defaults and keep the marks
// consistent. Flags and codes are read into the object, changed there by keys and clicks, and
// reach the file only in finish, after a change and a confirmed question. Slot 7 has two uses: an
// ordinary entry in print.cfg, the driver command in print.cft.
const char* const cft_labels[7] = {
    "Начальная установка   ", "Черновая печать       ", "Качественная печать   ", "Сжатая печать         ",
    "Шрифт типа \"пайка\"    ", "Шрифт типа \"элит\"     ", "Пропорциональный шрифт",
};
const char* const cfg_labels[8] = {
    "60 точек на дюйм      ", "120 точек на дюйм     ", "120 т/д (высокоскор.) ", "240 точек на дюйм     ",
    "80 точек на дюйм      ", "72 точки на дюйм      ", "90 точек на дюйм      ", "144 точки на дюйм     ",
};
// Runs parallel to cft_labels; the rows left out, 8, 11 and 13, are where cft_lines draws the
// lines between groups.
const int cft_rows[7] = {7, 9, 10, 12, 14, 15, 16};
const int cfg_rows[8] = {7, 8, 9, 10, 11, 12, 13, 14};
const int cft_lines[3] = {8, 11, 13};

// F2 last: it is there on print.cft only.
const bar_label hints[] = {{1, 20, "F1-помощь         ", KEY_F1},  {1, 21, "Space-выбор режима", KEY_SPACE},
                           {1, 22, "F10-редактирование", KEY_F10}, {1, 23, "Esc -выход        ", KEY_ESC},
                           {1, 24, "F2-установ.драйвер", KEY_F2}};

// One of the two screens.
struct code_screen {
    const char* file;
    const char* damaged;           // the notice for a file that cannot be read
    int count;                     // entries on the list
    const int* rows;               // screen row of each entry
    const char* const* labels;
    int box_bottom;                // the frame spans rows 6..box_bottom, columns 15..44
    const int* lines;              // rows of the lines across, and how many
    int line_count;
    int mouse_right;               // an entry row is hit between column 15 and this one
    bool driver;                   // print.cft: F2 and the header of an installed driver
    // Flips one entry and clears the marks that may not stand beside it; the two files have
    // different rules.
    void (*toggle)(int* flags, int entry);
    void (*defaults)(int* flags, char codes[PRINT_ENTRIES][15]);
};

void set_codes(char codes[PRINT_ENTRIES][15], const char* const* strings) {
    for (int i = 0; i < PRINT_ENTRIES; i++) {
        // Each code is 14 characters padded with blanks plus a closing zero. memcpy brings no
        // terminator, so the padding survives: a two-byte code is followed by 12 blanks. A default
        // string must not be longer than 14.
        memset(codes[i], ' ', 14);
        memcpy(codes[i], strings[i], strlen(strings[i]));
        codes[i][14] = 0;
    }
}

void set_flags(int flags[PRINT_ENTRIES], int marked_a, int marked_b) {
    // Passing the same index twice marks a single entry, as print_cfg_defaults does.
    for (int i = 0; i < PRINT_ENTRIES; i++) flags[i] = i == marked_a || i == marked_b;
}


// One visit to one screen. The object is made anew each time, so the cursor starts at the top and
// changed_ at false; flags_ and codes_ have no values until run fills them.
class setup_screen {
public:
    explicit setup_screen(const code_screen& s) : s_(s) {}
    void run();

private:
    key_bar hint_bar() const {
        key_bar bar = make_bar(hints, click_rule::cells, key_label_slot_graphics);
        // Dropping the last label works only while F2 stays at the end of hints; it removes the
        // click zone together with the text.
        if (!s_.driver) bar.count--;
        return bar;
    }
    int save_top() const { return s_.driver ? 5 : 6; }
    void draw();
    void draw_marks();
    void draw_labels();
    void show_driver_header();
    void press_hint(uint16_t key);
    uint16_t next_key();
    void edit_code();
    void edit_driver();
    void finish();

    // Held by reference, so the record must outlive the object; both records used here are
    // constants of this namespace.
    const code_screen& s_;
    int flags_[PRINT_ENTRIES];
    char codes_[PRINT_ENTRIES][15];
    int cursor_ = 0;
    bool changed_ = false;
};

void setup_screen::show_driver_header() {
    if (!flags_[7]) return;
    set_color(9);
    clear_window(15, 5, 44, 5);
    if (graph_mode && button_3D) set_color(10);
    button_out(16, 5, "Установлен драйвер принтера");
}

void setup_screen::draw_marks() {
    mouse_hide_ptr();
    for (int i = 0; i < s_.count; i++) {
        set_color(i == cursor_ ? 10 : 9);
        out_text(16, s_.rows[i], flags_[i] ? " √ " : "   ");
    }
    set_color(9);
    mouse_show_ptr();
}

void setup_screen::draw_labels() {
    mouse_hide_ptr();
    set_color(9);
    for (int i = 0; i < s_.count; i++) out_text(21, s_.rows[i], s_.labels[i]);
    mouse_show_ptr();
}

void setup_screen::draw() {
    mouse_hide_ptr();
    show_driver_header();
    bar_draw(hint_bar());
    set_color(9);
    clear_window(15, 6, 44, s_.box_bottom);
    window_shadow(15, 6, 44, s_.box_bottom);
    frame_double(15, 6, 44, s_.box_bottom);
    line_single(19, 6, 19, s_.box_bottom);
    for (int i = 0; i < s_.line_count; i++) line_single(15, s_.lines[i], 44, s_.lines[i]);
    mouse_show_ptr();
    draw_labels();
    draw_marks();
}

void setup_screen::press_hint(uint16_t key) {
    if (bar_press(hint_bar(), key)) set_color(9);
}

// A waiting key, or with the mouse on what a click gives: a hint its key, an
// entry row the cursor and Space; the right button Esc, the middle one F1.
uint16_t setup_screen::next_key() {
    for (;;) {
        if (bios_key_ready()) return bios_key_read();
        int x, y;
        int b = mouse_press(&x, &y);
        if (b == 2) return KEY_ESC;
        if (b == 4) return KEY_F1;
        if (b == 1) {
            int row = y / char_h + 1;
            uint16_t key = bar_click_cell(hint_bar(), x / char_w + 1, row);
            // A click on an entry moves the cursor there and returns Space, so it toggles the mark
            // in one step. The x test takes columns 16 up to mouse_right.
            for (int i = 0; i < s_.count; i++) {
                if (row == s_.rows[i] && 15 * char_w < x && x < s_.mouse_right * char_w) {
                    cursor_ = i;
                    draw_marks();
                    key = KEY_SPACE;
                }
            }
            delay(150);
            if (key) return key;
        }
        if (b == 0) wait_input();
    }
}

void setup_screen::edit_code() {
    int row = s_.rows[cursor_];
    mouse_hide_ptr();
    set_color(9);
    // The prompt is 8 characters, so the code field starts at column 29 and ends at 42. The labels
    // are padded to 22 characters and cover exactly this stretch when drawn again.
    out_text(21, row, "Код реж.");
    mouse_show_ptr();
    edit_string(29, row, codes_[cursor_], 14, KEY_ENTER);
    changed_ = true;
    if (s_.driver) {
        mouse_hide_ptr();
        set_color(9);
        out_text(21, row, s_.labels[cursor_]);
        mouse_show_ptr();
    } else {
        draw_labels();
    }
}

// F2: the DOS command of the printer driver, and whether it is installed.
void setup_screen::edit_driver() {
    saved_window rec;
    prompt_box(12, 5, 19, 59, 21, "Команда DOS для запуска драйвера:", &rec);
    const edit_end end = edit_string(42, 20, codes_[7], 14, KEY_ENTER);
    restore_window(5, 19, 61, 23, &rec);
    // Esc leaves the driver mark as it was; the header on row 5 is not touched either.
    if (end.key == KEY_ESC) return;
    changed_ = true;
    mouse_hide_ptr();
    set_color(9);
    clear_window(15, 5, 44, 5);
    mouse_show_ptr();
    // A command of 14 blanks counts as none: the driver is then marked as not installed without
    // asking.
    bool blank = strspn(codes_[7], " ") >= 14;
    flags_[7] = !blank && message_box("Установить драйвер?", 2, button_list + 1) == 2;
    mouse_hide_ptr();
    show_driver_header();
    mouse_show_ptr();
}

void setup_screen::finish() {
    // Without a change, or with any answer but the second button, the file stays untouched and the
    // edits are dropped with the object.
    if (!changed_ || message_box(msg_table[11], 2, button_list + 1) != 2) return;
    if (!write_print_codes(s_.file, flags_, codes_)) message_box(msg_table[19], 1, button_list);
}

void setup_screen::run() {
    int r = read_print_codes(s_.file, flags_, codes_);
    // A result of 0 or below means the arrays cannot be relied on, so the defaults fill them
    // before anything is drawn; a negative one also brings the notice of a damaged file.
    if (r <= 0) s_.defaults(flags_, codes_);
    if (r < 0) message_time(s_.damaged);
    color_note colors;
    note_colors(&colors);
    saved_window rec;
    // Colours and screen area are kept before draw paints over them; the bounds must match those
    // of restore_window below. The two extra columns and rows lie outside the frame.
    save_window(15, save_top(), 46, s_.box_bottom + 2, &rec);
    draw();
    for (;;) {
        uint16_t key = next_key();
        mouse_hide_ptr();
        if (key == KEY_ESC) {
            press_hint(key);
            finish();
            break;
        }
        switch (key) {
            case KEY_DOWN:
                cursor_ = (cursor_ + 1) % s_.count;
                draw_marks();
                break;
            case KEY_UP:
                // Adding count before the remainder keeps it from going negative: from entry 0 of
                // 7, (0 + 6) % 7 gives 6.
                cursor_ = (cursor_ + s_.count - 1) % s_.count;
                draw_marks();
                break;
            case KEY_F1:
                press_hint(key);
                help(" print");
                break;
            case KEY_SPACE:
                press_hint(key);
                s_.toggle(flags_, cursor_);
                draw_marks();
                delay(60);
                changed_ = true;
                break;
            case KEY_F10:
                press_hint(key);
                edit_code();
                break;
            case KEY_F2:
                // The keyboard can send F2 on print.cfg too, although its bar has no such label.
                if (!s_.driver) break;
                press_hint(key);
                edit_driver();
                break;
            default:
                break;
        }
        mouse_show_ptr();
    }
    restore_window(15, save_top(), 46, s_.box_bottom + 2, &rec);
    restore_colors(&colors);
    // Pairs with the hide at the top of the loop, since the Esc branch leaves before the show at
    // its end.
    mouse_show_ptr();
}

// Lists 7 entries of the 8 stored, so the cursor cannot reach the driver's slot; only F2 edits it.
const code_screen cft_screen = {"print.cft", "Испорчен файл PRINT.CFT", 7, cft_rows, cft_labels, 17, cft_lines, 3,
                                42, true, print_cft_toggle, print_cft_defaults};
const code_screen cfg_screen = {"print.cfg", "Испорчен файл PRINT.CFG", 8, cfg_rows, cfg_labels, 15, nullptr, 0,
                                43, false, print_cfg_toggle, print_cfg_defaults};

}  // namespace

void print_cft_defaults(int flags[PRINT_ENTRIES], char codes[PRINT_ENTRIES][15]) {
    static const char* const strings[PRINT_ENTRIES] = {"\x1b@", "\x1bx0", "\x1bx1", "\x1b\x0f",
                                                       "\x1bP", "\x1bM",  "\x1bp",  ""};
    set_codes(codes, strings);
    // Draft printing and the first of the three typefaces start marked, one from each group of
    // exclusive entries.
    set_flags(flags, 1, 4);
}

void print_cfg_defaults(int flags[PRINT_ENTRIES], char codes[PRINT_ENTRIES][15]) {
    static const char* const strings[PRINT_ENTRIES] = {"\x1bK",  "\x1bL",  "\x1bY",  "\x1bZ",
                                                       "\x1b*4", "\x1b*5", "\x1b*6", "\x1b*7"};
    set_codes(codes, strings);
    set_flags(flags, 1, 1);
}

void print_cft_toggle(int flags[PRINT_ENTRIES], int entry) {
    // The driver's mark, entry 7, is refused here and is set by edit_driver alone.
    if (entry < 0 || entry >= 7) return;
    flags[entry] = !flags[entry];
    // Entries 1 and 2 exclude each other, as do 4, 5 and 6, while 0 and 3 stand alone. From marks
    // 1 and 4, toggling 6 gives 1 and 6; toggling 6 again leaves only 1, so a group may be empty.
    if (entry == 1) flags[2] = 0;
    if (entry == 2) flags[1] = 0;
    if (entry >= 4)
        for (int i = 4; i < 7; i++)
            if (i != entry) flags[i] = 0;
}

void print_cfg_toggle(int flags[PRINT_ENTRIES], int entry) {
    if (entry < 0 || entry >= PRINT_ENTRIES) return;
    flags[entry] = !flags[entry];
    // Only a newly set mark clears the others, so at most one density is marked; toggling the
    // marked entry leaves none.
    if (flags[entry])
        for (int i = 0; i < PRINT_ENTRIES; i++)
            if (i != entry) flags[i] = 0;
}

void printer_text_setup() {
    // In this print mode the text set-up opens the print.cfg list instead, so print.cft is not
    // touched.
    if (print_mode == 0) {
        printer_graph_setup();
        return;
    }
    setup_screen(cft_screen).run();
}

void printer_graph_setup() { setup_screen(cfg_screen).run(); }
