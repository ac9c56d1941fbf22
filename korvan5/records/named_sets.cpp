// Named sets: the name chooser over a directory table, and the saving,
// loading and deleting of methods, atomizer programs and protocols.
#include "records/named_sets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "db.h"
#include "pc.h"
#include "records/input.h"
#include "records/protocol_state.h"
#include "toolkit.h"

namespace {

// The result of select_name: "M.ext" of at most five digits and three letters.
char chosen_name[16];

const char NO_FREE_ID[] = "Нет свободного номера для нового наименования!";
const char BAD_ID[] = "Неправильный номер записи в таблице наименований!";

// The tables of a method in the order a save writes them, with the endings
// of their copies.
const char* const method_tables[5][2] = {
    {"tabl.dtk", ".tbl"}, {"grafic.dtk", ".grf"}, {"navecka.dtk", ".nav"}, {"vozd.dtk", ".voz"}, {"shifr.dtk", ".shi"},
};
// The endings of the calibration point files of a key.
const char* const grad_endings[3] = {"mnk.dtk", "dob.dtk", "oxv.dtk"};

// A companion file's name: the key or file number in decimal, then the rest.
std::string key_file(int32_t key, const char* rest) {
    // Key 26 with "mnk.dtk" gives "26mnk.dtk", file number 71 with ".tbl" gives "71.tbl". Elements
    // use keys from 0 to 69 and sets start at 71, so their files cannot collide.
    char name[32];
    snprintf(name, sizeof name, "%ld%s", (long)key, rest);
    return name;
}

// A set need not have each companion file, so a missing one is passed over.
void remove_file(const std::string& name) {
    if (file_exists(name.c_str())) dos_remove(name.c_str());
}

// ---------------------------------------------------------------------------
// The chooser
// ---------------------------------------------------------------------------

constexpr int LIST_COL = 20;
constexpr int KEY_ROW = 21;

struct key_label {
    int col, last;
    const char* text[2];  // save mode, load mode
    uint16_t key;
};
// chooser_key presses these labels by index (0 help, 2 delete, 3 leave), so their order is fixed.
// The click span col..last includes both ends and fits both texts: 28 to 39 is the twelve
// characters of either F2 label.
const key_label key_labels[4] = {
    {18, 26, {"F1-помощь", "F1-помощь"}, KEY_F1},
    {28, 39, {"F2-сохранить", "F2-загрузить"}, KEY_F2},
    {41, 50, {"F3-удалить", "F3-удалить"}, KEY_F3},
    {52, 61, {"Esc-выйти", "Esc-выйти"}, KEY_ESC},
};

// The cursor is a line of the page, not a record number; line_record joins it with
// window_first_rec. The line just after the last name is a valid cursor place too: typing there
// makes a new entry.
struct chooser {
    char names[NAME_LINES][NAME_WIDTH + 1];
    int mode;         // 1 save, 2 load
    const char* ext;  // extension word of the set kind
    int line;         // cursor line 1..15
    int lit;          // the line drawn highlighted, 0 none
    saved_window behind;
};

int label_slot() { return button_3D ? 21 : 20; }

void press_label(const chooser& ch, int i) {
    set_color(label_slot());
    button_press(key_labels[i].col, KEY_ROW, key_labels[i].text[ch.mode - 1]);
    set_color(20);
}

// The saved area reaches two columns and two rows beyond the frame, to take in the shadow. Each
// call saves the screen anew, so it must be paired with close_chooser before the next one. The
// page is read again here, which also sets window_rows.
void draw_chooser(chooser& ch) {
    mouse_hide_ptr();
    save_window(17, 2, 64, 24, &ch.behind);
    set_color(20);
    clear_window(17, 2, 62, 22);
    frame_double(17, 2, 62, 22);
    window_shadow(17, 2, 62, 22);
    line_double(17, 4, 62, 4);
    line_double(17, 20, 62, 20);
    if (ch.mode == 2)
        out_text(21, 3, "Выберите наименование для загрузки:");
    else
        out_text(20, 3, "Выберите наименование для сохранения:");
    set_color(label_slot());
    for (const key_label& k : key_labels) button_out(k.col, KEY_ROW, k.text[ch.mode - 1]);
    read_name_page(ch.names);
    show_name_page(ch.names);
    ch.lit = 0;
    mouse_show_ptr();
}

void close_chooser(chooser& ch) {
    mouse_hide_ptr();
    restore_window(17, 2, 64, 24, &ch.behind);
    mouse_show_ptr();
}

// Needed after window_first_rec moves or a record goes. The page is painted without a highlight,
// so lit is cleared to make highlight draw the cursor line again.
void reshow_page(chooser& ch) {
    read_name_page(ch.names);
    show_name_page(ch.names);
    ch.lit = 0;
}

// The highlight follows the cursor.
void highlight(chooser& ch) {
    if (ch.lit == ch.line) return;
    if (ch.lit) {
        set_color(20);
        out_text(LIST_COL, ch.lit + 4, ch.names[ch.lit - 1]);
    }
    set_color(21);
    out_text(LIST_COL, ch.line + 4, ch.names[ch.line - 1]);
    set_color(20);
    ch.lit = ch.line;
}

int32_t line_record(const chooser& ch) { return window_first_rec + ch.line - 1; }

// The id of the entry on the cursor line.
int32_t line_id(const chooser& ch) {
    // Moves the table to the cursor's record and leaves it there.
    go_to(line_record(ch));
    int32_t id = 0;
    getL(2, &id);
    return id;
}

// A left click: the key of a label, or the cursor moved to a list line.
uint16_t chooser_click(chooser& ch, int col, int row) {
    if (row == KEY_ROW) {
        for (const key_label& k : key_labels)
            if (col >= k.col && col <= k.last) return k.key;
        return 0;
    }
    if (row >= 5 && row <= 19 && col >= LIST_COL && col <= 60) {
        int line = row - 4;
        if (line > window_rows) {
            message_time(msg_table[1]);
            line = window_rows > 0 ? window_rows : 1;
        }
        ch.line = line;
    }
    return 0;
}

// Deletes the set of the entry on the cursor line: its files, its record
// and, for a method, its per-key records.
void delete_set(chooser& ch, int32_t id) {
    // The id must have passed valid_set_id. An id of -44 would give file number 26, and the files
    // removed below would then be the calibration points of element 26.
    int32_t m = id + FILE_NUMBER_OFFSET;
    char ending[8];
    snprintf(ending, sizeof ending, ".%.3s", ch.ext);
    remove_file(key_file(m, ending));
    go_to(line_record(ch));
    erase();
    // Only a method, told by its extension "tbl", has companion files and parameter records; for
    // the other kinds the one file and the directory record are the whole set.
    if (strcmp(ch.ext, "tbl") != 0) return;
    static const char* const others[8] = {".grf", "mnk.dtk", "dob.dtk", "oxv.dtk", ".nav", ".voz", ".shi", ".atz"};
    for (const char* rest : others) remove_file(key_file(m, rest));
    delete_uslov((int16_t)m);
    delete_param(m);
}

// F2 on a name: true when the chooser ends with that set's file name.
bool choose_entry(chooser& ch) {
    int32_t id = line_id(ch);
    if (!valid_set_id(id)) {
        message_time(BAD_ID);
        return false;
    }
    char name[sizeof chosen_name];
    snprintf(name, sizeof name, "%ld.%.3s", (long)(id + FILE_NUMBER_OFFSET), ch.ext);
    bool take;
    // Loading needs the set's file to exist, while saving asks before it replaces one; answer 2 is
    // the consent. Id 1 with "tbl" is looked up as "71.tbl". chosen_name is written only on
    // success, so a refused choice leaves it empty.
    if (ch.mode == 2) {
        take = file_exists(name);
        if (!take) message_box("Под этим именем нет информации!", 1, button_list);
    } else {
        take = !file_exists(name) ||
               message_box("Под этим именем уже есть информация! Переписать?", 2, button_list + 1) == 2;
    }
    if (take) snprintf(chosen_name, sizeof chosen_name, "%s", name);
    return take;
}

// Any other key: the cursor line is edited with it as the first key; on the
// line after the last name a new entry is made first.
void edit_line(chooser& ch, uint16_t key) {
    // Keeps new records contiguous: after the cursor has been left further down, typing still
    // lands on the line just after the last name.
    if (ch.line > window_rows + 1) ch.line = window_rows + 1;
    if (ch.line == window_rows + 1) {
        // The id is found before the record is added, so that a full directory gets no entry
        // without an id. The search also moves through the table, and append_blank must come after
        // it for putL to reach the new record.
        int32_t id = new_set_id();
        if (!id) {
            message_box(NO_FREE_ID, 1, button_list);
            return;
        }
        append_blank();
        putL(2, id);
        window_rows++;
    }
    char* text = ch.names[ch.line - 1];
    edit_string(LIST_COL, ch.line + 4, text, NAME_WIDTH, key);
    // Positions the table again before the write, on the new record too, since window_rows was
    // raised with it. The text is stored whichever key ended the edit.
    go_to(line_record(ch));
    putStr(1, text, NAME_WIDTH + 1);
    ch.lit = 0;
}

// One key of the chooser; true when it ends (chosen_name holds the result).
bool chooser_key(chooser& ch, uint16_t key) {
    switch (key) {
        case KEY_F1:
            press_label(ch, 0);
            // The chooser is taken down before the help opens and drawn afresh after it; drawing
            // over an open chooser would save its own picture as the background.
            close_chooser(ch);
            help(" metod");
            draw_chooser(ch);
            return false;
        case KEY_F2:
            // On the blank line after the last name there is no set to take, so F2 does nothing
            // there.
            if (ch.line <= window_rows && choose_entry(ch)) return true;
            return false;
        case KEY_F3:
            press_label(ch, 2);
            if (ch.line > window_rows) return false;
            {
                int32_t id = line_id(ch);
                if (!valid_set_id(id)) {
                    message_time(BAD_ID);
                    return false;
                }
                short_sound();
                if (message_box("Удалить информацию?", 2, button_list + 1) == 2) {
                    delete_set(ch, id);
                    reshow_page(ch);
                }
            }
            return false;
        // The empty name is what callers read as a cancelled choice.
        case KEY_ESC:
            press_label(ch, 3);
            chosen_name[0] = 0;
            return true;
        case KEY_UP:
            if (ch.line > 1) {
                ch.line--;
            } else if (window_first_rec > 1) {
                window_first_rec--;
                reshow_page(ch);
            }
            return false;
        case KEY_DOWN:
            if (ch.line >= window_rows + 1) {
                message_time(msg_table[1]);
            } else if (++ch.line > NAME_LINES) {
                ch.line = NAME_LINES;
                window_first_rec++;
                reshow_page(ch);
            }
            return false;
        case KEY_PGUP:
            if (window_first_rec > 1) {
                // From record 20 the page goes back to 5, from record 9 to 1; the cursor keeps its
                // line.
                window_first_rec = window_first_rec > NAME_LINES ? window_first_rec - NAME_LINES : 1;
                reshow_page(ch);
            }
            return false;
        case KEY_PGDN:
            if (window_rows == NAME_LINES) {
                window_first_rec += NAME_LINES;
                reshow_page(ch);
                if (ch.line > window_rows + 1) ch.line = window_rows + 1;
            } else {
                message_time(msg_table[1]);
            }
            return false;
        default:
            edit_line(ch, key);
            return false;
    }
}

}  // namespace

void reset_named_sets() { chosen_name[0] = 0; }

int32_t new_set_id() {
    // Ids are marked in one pass and the first gap is taken, so the directory need not be in id
    // order and a deleted set's id is used again: 1, 2 and 4 give 3. The caller's position in the
    // table is lost.
    std::vector<uint8_t> used((size_t)SET_ID_MAX + 2, 0);
    go_top();
    while (!eof()) {
        int32_t id = 0;
        getL(2, &id);
        if (valid_set_id(id)) used[(size_t)id] = 1;
        skip(1);
    }
    for (int32_t id = 1; id <= SET_ID_MAX; id++)
        if (!used[(size_t)id]) return id;
    return 0;
}

int32_t set_file_number(const char* name) {
    // The conversion stops at the dot. An empty name, the result of Esc, converts to 0, and a
    // number above 32767 is refused because callers keep it in 16 bits.
    long m = strtol(name, nullptr, 10);
    return m > 0 && m <= SET_ID_MAX + FILE_NUMBER_OFFSET ? (int32_t)m : 0;
}

void read_name_page(char names[NAME_LINES][NAME_WIDTH + 1]) {
    go_to(window_first_rec);
    window_rows = 0;
    for (int i = 0; i < NAME_LINES; i++) {
        // The line is filled with blanks first, so that a short name overwrites the longer one
        // shown there before. Lines after the last record are still blanked, which is why the loop
        // goes on at the end of the table.
        memset(names[i], ' ', NAME_WIDTH);
        names[i][NAME_WIDTH] = 0;
        if (eof()) continue;
        char field[NAME_WIDTH + 1] = {};
        getStr(1, field, sizeof field);
        memcpy(names[i], field, strlen(field));
        window_rows++;
        skip(1);
    }
}

void show_name_page(char names[NAME_LINES][NAME_WIDTH + 1]) {
    set_color(20);
    for (int i = 0; i < NAME_LINES; i++) out_text(LIST_COL, i + 5, names[i]);
}

// The mode comes in through window_first_rec, 2 for loading and anything else for saving, and is
// read before that variable takes its real use as the page start. The result points to a shared
// buffer that the next call clears.
const char* select_name(const char* ext) {
    chooser ch;
    ch.mode = window_first_rec == 2 ? 2 : 1;
    ch.ext = ext;
    ch.line = 1;
    ch.lit = 0;
    window_first_rec = 1;
    chosen_name[0] = 0;
    draw_chooser(ch);
    for (;;) {
        highlight(ch);
        loop_input in = poll_input();
        uint16_t key = in.key;
        if (in.button == 1) key = chooser_click(ch, in.col, in.row);
        if (in.button == 2) key = KEY_ESC;
        if (in.button == 4) key = KEY_F1;
        // A click that only moved the cursor gives no key; the highlight follows at the top of the
        // loop.
        if (!key) continue;
        mouse_hide_ptr();
        bool done = chooser_key(ch, key);
        mouse_show_ptr();
        if (done) break;
    }
    close_chooser(ch);
    return chosen_name;
}

// ---------------------------------------------------------------------------
// Methods
// ---------------------------------------------------------------------------

namespace {

// The chooser over a directory table opened in work area `area`; the table is
// closed again. The chosen name, "" after Esc.
std::string choose_in(int16_t area, const char* table, int mode, const char* ext) {
    // The area stays selected after the table is closed, so callers must select their own again.
    // The name is copied out of the chooser's shared buffer.
    select_area(area);
    open_db(table);
    window_first_rec = mode;
    std::string name = select_name(ext);
    close_db();
    return name;
}

}  // namespace

void save_grad_tables(int16_t m) {
    // With element 26 and file number 71, 26mnk.dtk goes to 71mnk.dtk, and so on for the three
    // endings.
    for (const char* rest : grad_endings) remove_file(key_file(m, rest));
    for (const char* rest : grad_endings) {
        std::string from = key_file(param[P_ELEMENT], rest);
        if (file_exists(from.c_str())) copy_file(from.c_str(), key_file(m, rest).c_str());
    }
}

void load_grad_tables(int16_t m) {
    // Nothing is removed first: where the set has no point file of a kind, the element's present
    // one stays.
    for (const char* rest : grad_endings) {
        std::string from = key_file(m, rest);
        if (file_exists(from.c_str())) copy_file(from.c_str(), key_file(param[P_ELEMENT], rest).c_str());
    }
}

namespace {

// Saves (mode 1) or loads (mode 2) a method set; tabl.dtk is closed meanwhile.
void metodika_set(int mode) {
    std::string name = choose_in(2, "metodika.dtk", mode, "tbl");
    select_area(1);
    // The cast is lossless, as set_file_number returns at most 32767. A cancelled choice gives 0
    // and leaves before tabl.dtk is closed, so the work table stays open in area 1.
    const int16_t m = (int16_t)set_file_number(name.c_str());
    if (!m) {
        if (mode == 1) message_time(msg_table[30]);
        return;
    }
    // Area 1 was selected above, so this closes tabl.dtk, which is copied as a whole file below
    // and opened again at the end.
    close_db();
    message_show(msg_table[mode == 1 ? 29 : 31]);
    if (mode == 1) {
        for (const auto& t : method_tables) copy_file(t[0], key_file(m, t[1]).c_str());
        save_param(m);
        save_grad_tables(m);
        save_uslov(m);
        save_atz(m);
    } else {
        for (const auto& t : method_tables) copy_file(key_file(m, t[1]).c_str(), t[0]);
        // The set's parameters name its element, whose points come back.
        load_param(m);
        load_grad_tables(m);
        load_uslov(m);
        restore_atz(m);
    }
    message_hide();
    select_area(1);
    open_db("tabl.dtk");
}

}  // namespace

void save_metodika() { metodika_set(1); }
void load_metodika() { metodika_set(2); }

// ---------------------------------------------------------------------------
// Atomizer programs
// ---------------------------------------------------------------------------

namespace {

void atomizat_set(int mode) {
    std::string name = choose_in(3, "atom_tbl.dtk", mode, "atm");
    select_area(2);
    if (name.empty()) {
        if (mode == 1) message_time(msg_table[30]);
        return;
    }
    // atomizat.dtk, open in area 2, is closed while its file is copied, then opened again. After
    // Esc it was left open.
    close_db();
    message_show(msg_table[mode == 1 ? 29 : 31]);
    if (mode == 1)
        copy_file("atomizat.dtk", name.c_str());
    else
        copy_file(name.c_str(), "atomizat.dtk");
    message_hide();
    open_db("atomizat.dtk");
}

}  // namespace

void save_atomizat() { atomizat_set(1); }
void load_atomizat() { atomizat_set(2); }

// ---------------------------------------------------------------------------
// Protocols
// ---------------------------------------------------------------------------

namespace {

// The first free work area, for protoc.dtk.
int16_t protoc_area() {
    int16_t a = free_area();
    if (a < 0) fatal_exit("Нет свободной рабочей области!", 1);
    return a;
}

}  // namespace

void save_protoc(int16_t kind, const char* text, int16_t count) {
    // The caller's area is kept because the directory table takes a free one; both ways out select
    // it again.
    int16_t caller = current_area();
    int16_t area = protoc_area();
    std::string name = choose_in(area, "protoc.dtk", 1, "prt");
    int32_t m = set_file_number(name.c_str());
    if (!m) {
        message_time(msg_table[30]);
        select_area(caller);
        return;
    }
    message_show(msg_table[29]);
    copy_file("prot.dtk", name.c_str());
    // The chooser returns only a file name, so the directory record is found again by its id:
    // "75.prt" is file number 75 and id 5.
    int32_t id = m - FILE_NUMBER_OFFSET;
    open_db("protoc.dtk");
    for (go_top(); !eof(); skip(1)) {
        int32_t r = 0;
        getL(2, &r);
        if (r != id) continue;
        // The header text, blank-padded: the date (10 characters) or the object (29).
        char header[30];
        // The blanks overwrite the rest of a longer header from an earlier save under the same
        // name. A null text gives a blank header.
        memset(header, ' ', 29);
        header[29] = 0;
        size_t n = strnlen(text ? text : "", kind == 1 ? 10 : 29);
        if (n) memcpy(header, text, n);
        putN(3, kind);
        putStr(4, header);
        putN(5, count);
        putN(6, prot_units);
        // The column formats take fields 7 to 76 and the element numbers fields 77 to 146, so a
        // saved protocol keeps its own layout.
        for (int i = 0; i < PROT_COLUMNS; i++) putF((int16_t)(7 + i), prot_elem_format[i]);
        for (int i = 0; i < PROT_COLUMNS; i++) putN((int16_t)(77 + i), prot_elem_list[i]);
        break;
    }
    close_db();
    message_hide();
    select_area(caller);
}

int32_t load_protoc() {
    int16_t caller = current_area();
    std::string name = choose_in(protoc_area(), "protoc.dtk", 2, "prt");
    int32_t m = set_file_number(name.c_str());
    // Only the rows are brought back into prot.dtk. The header, formats and elements stay in the
    // directory record, which the caller can find by the returned id.
    if (m) {
        message_show(msg_table[31]);
        copy_file(name.c_str(), "prot.dtk");
        message_hide();
    }
    select_area(caller);
    return m ? m - FILE_NUMBER_OFFSET : 0;
}
