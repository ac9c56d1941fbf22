// The archiver's start: the command line, the screen with its two panels, the
// work directory found as KORVAN5 finds its data directory, the archive
// directory asked for, and the panels filled with the names of the sets.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "archiver.h"
#include "db.h"
#include "db_ui.h"
#include "pc.h"
#include "toolkit.h"

std::string work_path;
std::string archive_path;
char archive_field[29] = "A:\\";
uint8_t active_panel = WORK_PANEL;
int16_t data_kind = 1;
int32_t work_top = 1, archive_top = 1;
int16_t rows_shown = 0;
char work_rows[10][41];
char archive_rows[10][41];

namespace {

// path.cfg's first word is read up to this many bytes.
constexpr int PATH_WORD_MAX = 4095;
// The heading shows this many characters of a directory.
constexpr int SHOWN_PATH = 28;

int ask_hook(const char* text) { return message_box(text, 2, button_list + 1); }
void tell_hook(const char* text) { message_box(text, 1, button_list); }

// The first 28 characters of a directory name, padded with blanks.
std::string shown_path(const std::string& path) {
    std::string s = path.substr(0, SHOWN_PATH);
    s.resize(SHOWN_PATH, ' ');
    return s;
}

void draw_archive_heading() {
    set_color(21);
    out_text(30, 13, shown_path(archive_path).c_str());
    set_color(20);
    rect_box(19, 13, 58, 13);
}

// Asks for the archive directory until one can be entered that is not the
// work directory; Esc ends the program.
void ask_archive_dir(const std::string& work_real) {
    for (;;) {
        size_t len = strnlen(archive_field, SHOWN_PATH);
        memset(archive_field + len, ' ', SHOWN_PATH - len);
        archive_field[SHOWN_PATH] = 0;
        set_color(21);
        const edit_end end = edit_string(30, 13, archive_field, SHOWN_PATH, KEY_ENTER);
        out_text(30, 13, archive_field);
        set_color(20);
        rect_box(19, 13, 58, 13);
        if (end.key == KEY_ESC) exit_program();
        len = strnlen(archive_field, SHOWN_PATH);
        while (len > 0 && archive_field[len - 1] == ' ') archive_field[--len] = 0;
        if (!change_dir(archive_field)) {
            message_box("Не могу выйти в дирректорию с архивными данными!", 1, button_list);
            continue;
        }
        // Copies into the directory they come from, and the clean-up of the
        // archive's tables at exit, would damage the work database.
        if (dos_getcwd() == work_real) {
            message_box("Архив не может находиться в дирректории рабочей базы!", 1, button_list);
            continue;
        }
        return;
    }
}

// A panel's box and its heading: the directory in the brackets, the heading's
// box in the panel's colour.
void draw_panel(int side, const char* heading, const std::string& path) {
    int top = side == WORK_PANEL ? 2 : 13;
    set_color(panel_slot(side));
    fill_box(18, top, 59, top + 11);
    frame_double(18, top, 59, top + 11);
    frame_single(18, top, 59, top + 11);
    set_color(panel_lit_slot(side));
    out_text(19, top, heading);
    out_text(30, top, shown_path(path).c_str());
    set_color(panel_slot(side));
    rect_box(19, top, 58, top);
}

void fill_panel(int side) {
    select_area((int16_t)(side + 1));
    go_to(panel_top(side));
    bool counted = (side == WORK_PANEL) == (active_panel == WORK_PANEL);
    if (counted) rows_shown = 0;
    char(*rows)[41] = panel_rows(side);
    set_color(panel_slot(side));
    for (int r = 1; r <= 10; r++) {
        if (eof()) {
            memset(rows[r - 1], ' ', 40);
            rows[r - 1][40] = 0;
            continue;
        }
        getStr(1, rows[r - 1], 41);
        if (counted) rows_shown++;
        skip(1);
    }
    for (int r = 1; r <= 10; r++) out_text(19, panel_screen_row(side, r), rows[r - 1]);
}

}  // namespace

void archiver_reset() {
    work_path.clear();
    archive_path.clear();
    snprintf(archive_field, sizeof archive_field, "A:\\");
    active_panel = WORK_PANEL;
    data_kind = 1;
    work_top = archive_top = 1;
    rows_shown = 0;
    memset(work_rows, 0, sizeof work_rows);
    memset(archive_rows, 0, sizeof archive_rows);
}

std::string find_work_path() {
    if (file_exists("path.cfg")) {
        std::string word;
        if (FILE* f = dos_fopen("path.cfg", "r")) {
            char buf[PATH_WORD_MAX + 1] = "";
            if (fscanf(f, "%4095s", buf) == 1) word = buf;
            fclose(f);
        }
        return word;
    }
    std::string here = dos_getcwd();
    bool root = !here.empty() && (here.back() == '/' || here.back() == '\\');
    return here + (root ? "DTK" : "/DTK");
}

int32_t& panel_top(int side) { return side == WORK_PANEL ? work_top : archive_top; }
char (*panel_rows(int side))[41] { return side == WORK_PANEL ? work_rows : archive_rows; }
int panel_slot(int side) { return side == WORK_PANEL ? 12 : 20; }
int panel_lit_slot(int side) { return side == WORK_PANEL ? 13 : 21; }
int panel_screen_row(int side, int r) { return side == WORK_PANEL ? r + 2 : r + 13; }

namespace {
const bar_label key_labels[] = {{20, 24, "F1-помощь", KEY_F1},
                                {30, 24, "Tab-\x18\x19", KEY_TAB},
                                {37, 24, "F2-копир.", KEY_F2},
                                {47, 24, "Del-удалить", KEY_DEL}};
}  // namespace

const key_bar archiver_keys = {key_labels, 4, click_rule::inside, nullptr, {0, 0, 0, 0}, true};

void draw_archiver_screen() {
    setfillstyle(9, 0);
    fill_box(58, 2, 60, 25);
    fill_box(20, 23, 60, 25);
    draw_panel(WORK_PANEL, " Рабочая: [                            ]", work_path);
    draw_panel(ARCHIVE_PANEL, " Архивная:[                            ]", archive_path);
    set_color(12);
    clear_window(19, 24, 58, 24);
    set_color(13);
    bar_draw(archiver_keys);
    set_color(20);
    rect_box(19, 24, 58, 24);
}

void fill_work_panel() { fill_panel(WORK_PANEL); }
void fill_archive_panel() { fill_panel(ARCHIVE_PANEL); }
void fill_active_panel() { fill_panel(active_panel == WORK_PANEL ? WORK_PANEL : ARCHIVE_PANEL); }

int archiver_main(int argc, char** argv) {
    kb_mode = 0;
    if (argc > 1 && argv[1]) {
        errno = 0;
        long v = strtol(argv[1], nullptr, 10);
        if (errno != ERANGE && v == 3) kb_mode = 1;
    }
    archiver_reset();
    pc_init("archiver", PC_DISPLAY_WINDOW);
    init_screen();
    init_graph();
    db_ask = ask_hook;
    db_tell = tell_hook;
    db_progress_open = progress_box_open;
    db_progress_close = progress_box_close;

    set_color(17);
    clear_window(1, 1, 80, 25);
    set_color(18);
    button_out(13, 1, " ПРОГРАММА АРХИВИРОВАНИЯ ДАННЫХ ДЛЯ КОМПЛЕКСА КОРВАН-5М ");
    set_color(11);
    rect_box(1, 1, 80, 25);

    std::string dir = find_work_path();
    if (!change_dir(dir.c_str())) {
        message_box("Не могу выйти в дирректорию с базами данных!", 1, button_list);
        exit_program();
    }
    // KORVAN5 or another archiver on the same tables would overwrite each
    // other's records.
    claim_data_dir();
    // Files replaced whole leave a temporary file beside them when a run was
    // stopped on the way; the work directory is ours now.
    for (const char* dir : {".", (const char*)start_dir}) pc_replace_clean(dir);
    // So do sets whose save, copy or deletion was stopped half way.
    set_clean_orphans("");
    // The full name: a relative path.cfg entry would name another directory
    // once the archive directory has been entered.
    work_path = dos_getcwd();
    archive_path = archive_field;
    draw_archiver_screen();
    message_time("Задайте координаты архива!");
    ask_archive_dir(work_path);
    archive_path = dos_getcwd();
    // The archive may be another installation's data directory: what stopped
    // runs left there goes only while no program works in it, as its own
    // program would remove it at its next start.
    clean_leftovers();
    draw_archive_heading();
    // From here a close of the window, SIGTERM or SIGHUP ends as the end question does.
    pc_set_shutdown(archiver_end);
    archiver_menu();
}
