// Named sets: the name chooser over a directory table, and the saving,
// loading and deleting of methods, atomizer programs and protocols.
#include "records/named_sets.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/data_dir.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_change.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "core/tables/points.h"
#include "core/tables/set_dirs.h"
#include "core/tables/work_table.h"
#include "core/tp_table.h"
#include "db.h"
#include "pc.h"
#include "records/input.h"
#include "records/protocol.h"
#include "records/protocol_state.h"
#include "toolkit.h"

namespace {

// The result of select_name: "M.ext" of at most five digits and three letters.
char chosen_name[16];

const char NO_FREE_ID[] = "Нет свободного номера для нового наименования!";
const char BAD_ID[] = "Неправильный номер записи в таблице наименований!";
const char SET_FILE_MISSING[] = "Нет файла %s! Информация не загружена!";
const char SET_FILE_DAMAGED[] = "Файл %s поврежден! Информация не загружена!";

// The work tables of a method in the order a save writes them, with the
// endings of their copies.
const char* const method_tables[5][2] = {
    {"tabl.dtk", ".tbl"}, {"grafic.dtk", ".grf"}, {"navecka.dtk", ".nav"}, {"vozd.dtk", ".voz"}, {"shifr.dtk", ".shi"},
};
// The endings of the calibration point files of a key.
const char* const grad_endings[3] = {"mnk.dtk", "dob.dtk", "oxv.dtk"};

// A companion file's name: the key or file number in decimal, then the rest.
std::string key_file(int32_t key, const char* rest) { return set_file("", key, rest); }

void tell(const char* text) { message_box(text, 1, button_list); }

// ---------------------------------------------------------------------------
// The chooser
// ---------------------------------------------------------------------------

constexpr int LIST_COL = 20;
constexpr int KEY_ROW = 21;

// Face 1 in save mode, 2 in load mode.
const bar_label key_labels[] = {
    {18, KEY_ROW, "F1-помощь", KEY_F1},
    {28, KEY_ROW, "F2-сохранить", KEY_F2, 0, 0, 1},
    {28, KEY_ROW, "F2-загрузить", KEY_F2, 0, 0, 2},
    {41, KEY_ROW, "F3-удалить", KEY_F3},
    {52, KEY_ROW, "Esc-выйти", KEY_ESC, 52, 61},
};

int label_slot() { return button_3D ? 21 : 20; }

const key_bar keys = make_bar(key_labels, click_rule::cells, label_slot);

struct chooser {
    char names[NAME_LINES][NAME_WIDTH + 1];
    int mode;         // 1 save, 2 load
    const char* ext;  // extension word of the set kind
    int kind;         // the kind it names
    int line;         // cursor line 1..15
    int lit;          // the line drawn highlighted, 0 none
    saved_window behind;
};

void press_label(const chooser& ch, uint16_t key) {
    bar_press(keys, key, ch.mode);
    set_color(20);
}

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
    bar_draw(keys, ch.mode);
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
    go_to(line_record(ch));
    int32_t id = 0;
    getL(SET_DIR_ID, &id);
    return id;
}

// A left click: the key of a label, or the cursor moved to a list line.
uint16_t chooser_click(chooser& ch, int col, int row) {
    if (row == KEY_ROW) return bar_click_cell(keys, col, row, ch.mode);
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

// Any other key: the cursor line is edited with it as the first key. On the
// line after the last name the entry is new: its id is taken first, and the
// record, name and id together, is appended once the editor ends, so that no
// entry is ever without its name or id. An existing entry's record is written
// whole with its new name.
void edit_line(chooser& ch, uint16_t key) {
    if (ch.line > window_rows + 1) ch.line = window_rows + 1;
    bool fresh = ch.line == window_rows + 1;
    int32_t id = 0;
    if (fresh) {
        id = set_new_id();
        if (!id) {
            message_box(NO_FREE_ID, 1, button_list);
            return;
        }
    }
    char* text = ch.names[ch.line - 1];
    edit_string(LIST_COL, ch.line + 4, text, NAME_WIDTH, key);
    try {
        db_error_scope scope;
        db_record rec;
        if (fresh) {
            rec.putL(SET_DIR_ID, id);
        } else {
            go_to(line_record(ch));
            rec.read();
        }
        rec.putStr(SET_DIR_NAME, text, NAME_WIDTH + 1);
        if (fresh) {
            append_record(rec);
            window_rows++;
        } else {
            write_record(rec);
        }
    } catch (const db_error& e) {
        tell(e.what());
        reshow_page(ch);
    }
    ch.lit = 0;
}

// One key of the chooser; true when it ends (chosen_name holds the result).
bool chooser_key(chooser& ch, uint16_t key) {
    switch (key) {
        case KEY_F1:
            press_label(ch, key);
            close_chooser(ch);
            help(" metod");
            draw_chooser(ch);
            return false;
        case KEY_F2:
            if (ch.line <= window_rows && choose_entry(ch)) return true;
            return false;
        case KEY_F3:
            press_label(ch, key);
            if (ch.line > window_rows) return false;
            {
                int32_t id = line_id(ch);
                if (!valid_set_id(id)) {
                    message_time(BAD_ID);
                    return false;
                }
                short_sound();
                if (message_box("Удалить информацию?", 2, button_list + 1) == 2) {
                    delete_set(ch.kind, id);
                    reshow_page(ch);
                }
            }
            return false;
        case KEY_ESC:
            press_label(ch, key);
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
        memset(names[i], ' ', NAME_WIDTH);
        names[i][NAME_WIDTH] = 0;
        if (eof()) continue;
        char field[NAME_WIDTH + 1] = {};
        getStr(SET_DIR_NAME, field, sizeof field);
        memcpy(names[i], field, strlen(field));
        window_rows++;
        skip(1);
    }
}

void show_name_page(char names[NAME_LINES][NAME_WIDTH + 1]) {
    set_color(20);
    for (int i = 0; i < NAME_LINES; i++) out_text(LIST_COL, i + 5, names[i]);
}

const char* select_name(const char* ext) {
    chooser ch;
    ch.mode = window_first_rec == 2 ? 2 : 1;
    ch.ext = ext;
    ch.kind = SET_METHOD;
    for (int k : {SET_METHOD, SET_PROTOCOL, SET_ATOMIZER})
        if (strcmp(set_layout_of(k).ext, ext) == 0) ch.kind = k;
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
// Saving, loading and deleting a set
// ---------------------------------------------------------------------------

namespace {

// A failure whose box has been shown.
struct set_failed {};

// The work table a set file of this ending is copied over.
const char* work_table_of(const char* ending) {
    for (const auto& t : method_tables)
        if (strcmp(t[1], ending) == 0) return t[0];
    if (strcmp(ending, ".atz") == 0 || strcmp(ending, ".atm") == 0) return "atomizat.dtk";
    return nullptr;
}

// A copy that must be written: a failure (its box shown) gives up the save.
void copy_or_fail(const char* from, const std::string& to) {
    if (set_copy(from, to.c_str()) != 1) throw set_failed{};
}

// The files and per-key records of a method under number m, from the work;
// the point files of the current element, or of the earlier set `earlier`
// where the element has none.
void write_method(int32_t m, int32_t earlier) {
    for (const auto& t : method_tables) copy_or_fail(t[0], key_file(m, t[1]));
    save_param((int16_t)m);
    for (const char* rest : grad_endings) {
        std::string own = key_file(param[P_ELEMENT], rest), kept = key_file(earlier, rest);
        if (file_exists(own.c_str()))
            copy_or_fail(own.c_str(), key_file(m, rest));
        else if (valid_set_id(earlier - FILE_NUMBER_OFFSET) && file_exists(kept.c_str()))
            copy_or_fail(kept.c_str(), key_file(m, rest));
    }
    save_uslov((int16_t)m);
    copy_or_fail("atomizat.dtk", key_file(m, ".atz"));
}

// The directory entry of id takes the id fresh, with a protocol's header, in
// one record write.
static_assert(PROTOC_COLUMNS == PROT_COLUMNS, "a protocol's header keeps every column");
void switch_entry(const set_layout& k, int32_t id, int32_t fresh, const protoc_header* header) {
    set_free_area t;
    if (!t.open(k.table)) throw set_failed{};
    if (!set_find_id(id)) {
        tell(BAD_ID);
        throw set_failed{};
    }
    db_record rec;
    rec.read();
    rec.putL(SET_DIR_ID, fresh);
    if (header) {
        protoc_row h;
        h.kind = header->kind;
        // The header text, blank-padded: the date (10 characters) or the object (29).
        memset(h.text, ' ', 29);
        h.text[29] = 0;
        const char* from = header->text ? header->text : "";
        memcpy(h.text, from, strnlen(from, header->kind == 1 ? 10 : 29));
        h.count = header->count;
        h.units = prot_units;
        memcpy(h.format, prot_elem_format, sizeof h.format);
        memcpy(h.element, prot_elem_list, sizeof h.element);
        protoc_put(rec, h);
    }
    write_record(rec);
}

// Removes what a number holds, as far as the disk lets it; the rest is left
// for the clean-up at the next start.
void remove_quietly(int kind, int32_t m) {
    try {
        db_error_scope scope;
        set_remove("", kind, m);
    } catch (const db_error&) {
    }
}

// The kind of a saved protocol as its directory record holds it, 0 when unknown.
int16_t saved_prot_kind(int32_t id) {
    set_free_area t;
    int16_t kind = 0;
    if (t.open("protoc.dtk") && set_find_id(id)) getN(PROTOC_KIND, &kind);
    return kind == 1 || kind == 2 ? kind : 0;
}

// Every file the set of m holds opened as its work table, its box when one
// does not open.
bool set_files_sound(int kind, int32_t m, int16_t prot_kind) {
    const set_layout& k = set_layout_of(kind);
    for (const char* const* list : {k.files, k.optional})
        for (const char* const* e = list; *e; e++) {
            std::string name = key_file(m, *e);
            bool needed = list == k.files;
            if (!needed && !file_exists(name.c_str())) continue;
            db_probe_result r = probe_set_file(name.c_str(), *e, prot_kind);
            if (r == DB_SOUND) continue;
            char text[96];
            snprintf(text, sizeof text, r == DB_MISSING ? SET_FILE_MISSING : SET_FILE_DAMAGED, name.c_str());
            tell(text);
            return false;
        }
    return true;
}

}  // namespace

db_probe_result probe_set_file(const char* path, const char* ending, int16_t prot_kind) {
    char codes[WORK_TABLE_MAX_FIELDS][5];
    const char* ptrs[WORK_TABLE_MAX_FIELDS];
    int16_t n = 0;
    if (const char* table = work_table_of(ending)) {
        n = work_table_codes(work_table_number(table), codes, ptrs);
    } else if (strcmp(ending, ".prt") == 0) {
        db_probe_result r = DB_LAYOUT_DIFFERS;
        for (int kind : {1, 2}) {
            if (prot_kind && prot_kind != kind) continue;
            n = layout_codes(prot_layout(kind), codes, ptrs, WORK_TABLE_MAX_FIELDS);
            r = probe_db(path, n, ptrs);
            if (r != DB_LAYOUT_DIFFERS) return r;
        }
        return r;
    } else {
        n = layout_codes(POINTS_LAYOUT, codes, ptrs, WORK_TABLE_MAX_FIELDS);
    }
    return probe_db(path, n, ptrs);
}

bool save_set(int kind, int32_t id, const protoc_header* header) {
    const set_layout& k = set_layout_of(kind);
    int32_t fresh = 0;
    try {
        db_error_scope scope;
        {
            set_free_area t;
            if (t.open(k.table)) fresh = set_new_id();
        }
        if (!fresh) {
            tell(NO_FREE_ID);
            return false;
        }
        const int32_t m = fresh + FILE_NUMBER_OFFSET, earlier = id + FILE_NUMBER_OFFSET;
        try {
            // What a stopped run may have left under the fresh number goes first.
            set_remove("", kind, m);
            if (kind == SET_METHOD)
                write_method(m, earlier);
            else
                copy_or_fail(kind == SET_ATOMIZER ? "atomizat.dtk" : "prot.dtk", key_file(m, k.files[0]));
            switch_entry(k, id, fresh, header);
        } catch (const db_error& e) {
            tell(e.what());
            remove_quietly(kind, m);
            return false;
        } catch (const set_failed&) {
            remove_quietly(kind, m);
            return false;
        }
        // The entry names the new set: the earlier one is left over now.
        remove_quietly(kind, earlier);
        return true;
    } catch (const db_error& e) {
        tell(e.what());
        return false;
    }
}

bool load_set(int kind, int32_t id) {
    const set_layout& k = set_layout_of(kind);
    const int32_t m = id + FILE_NUMBER_OFFSET;
    if (!set_files_sound(kind, m, kind == SET_PROTOCOL ? saved_prot_kind(id) : 0)) return false;
    if (kind != SET_METHOD)
        return change_tables([&](db_group& group) {
            group.put_file(kind == SET_ATOMIZER ? "atomizat.dtk" : "prot.dtk", key_file(m, k.files[0]).c_str());
        });
    // The set's parameters name its element, whose points come back. The
    // tables, the points, the atomizer program, the element's records of the
    // loaded words and conditions and the element in system.cfg change in one
    // group: the next start finds the method loaded whole or not at all. The
    // words go back as they were when it fails.
    int16_t kept_param[PARAM_WORDS];
    memcpy(kept_param, param, sizeof param);
    const float kept_k = k_conc;
    const uslov_record kept_uslov = uslov;
    load_param((int16_t)m);
    load_uslov((int16_t)m);
    const bool loaded = change_tables([&](db_group& group) {
        for (const auto& t : method_tables) group.put_file(t[0], key_file(m, t[1]).c_str());
        for (const char* rest : grad_endings) {
            std::string from = key_file(m, rest);
            if (file_exists(from.c_str())) group.put_file(key_file(param[P_ELEMENT], rest).c_str(), from.c_str());
        }
        std::string atz = key_file(m, ".atz");
        if (file_exists(atz.c_str())) group.put_file("atomizat.dtk", atz.c_str());
        group.join("param.dtk");
        save_param(param[P_ELEMENT]);
        group.join("uslov.dtk");
        save_uslov(param[P_ELEMENT]);
        const std::string cfg = system_cfg_text();
        group.put_bytes("system.cfg", cfg.data(), cfg.size());
    });
    if (!loaded) {
        memcpy(param, kept_param, sizeof param);
        k_conc = kept_k;
        uslov = kept_uslov;
    }
    return loaded;
}

void delete_set(int kind, int32_t id) {
    const set_layout& k = set_layout_of(kind);
    try {
        db_error_scope scope;
        set_free_area t;
        if (!t.open(k.table) || !set_find_id(id)) return;
        erase();
    } catch (const db_error& e) {
        tell(e.what());
        return;
    }
    remove_quietly(kind, id + FILE_NUMBER_OFFSET);
}

// ---------------------------------------------------------------------------
// The chooser's callers
// ---------------------------------------------------------------------------

namespace {

// The chooser over a directory table opened in work area `area` (ANY_FREE_AREA:
// the first free one); the table is closed again and the caller's area current.
// The id of the entry chosen, 0 after Esc.
int32_t choose_in(int16_t area, const char* table, int mode, const char* ext) {
    std::string name;
    {
        table_scope t(table, area);
        window_first_rec = mode;
        name = select_name(ext);
    }
    int32_t m = set_file_number(name.c_str());
    return m ? m - FILE_NUMBER_OFFSET : 0;
}

// Saves (mode 1) or loads (mode 2) the chosen set with the current table
// closed; false when no set was chosen and nothing was closed.
bool save_or_load(int kind, int32_t id, int mode) {
    if (!id) {
        if (mode == 1) message_time(msg_table[30]);
        return false;
    }
    close_db();
    message_show(msg_table[mode == 1 ? 29 : 31]);
    if (mode == 1)
        save_set(kind, id);
    else
        load_set(kind, id);
    message_hide();
    return true;
}

// A method set; tabl.dtk is closed meanwhile.
void metodika_set(int mode) {
    int32_t id = choose_in(AREA_SCREEN, "metodika.dtk", mode, "tbl");
    select_area(AREA_WORK_TABLE);
    if (save_or_load(SET_METHOD, id, mode)) open_work_table();
}

// An atomizer program set; atomizat.dtk is closed meanwhile.
void atomizat_set(int mode) {
    int32_t id = choose_in(AREA_FRONT, "atom_tbl.dtk", mode, "atm");
    select_area(AREA_SCREEN);
    if (!save_or_load(SET_ATOMIZER, id, mode)) return;
    select_area(AREA_SCREEN);
    open_db(PROGRAM_FILE);
}

}  // namespace

void save_metodika() { metodika_set(1); }
void load_metodika() { metodika_set(2); }
void save_atomizat() { atomizat_set(1); }
void load_atomizat() { atomizat_set(2); }

void save_protoc(int16_t kind, const char* text, int16_t count) {
    area_guard back;
    int32_t id = choose_in(ANY_FREE_AREA, "protoc.dtk", 1, "prt");
    if (!id) {
        message_time(msg_table[30]);
        return;
    }
    message_show(msg_table[29]);
    protoc_header header = {kind, text, count};
    save_set(SET_PROTOCOL, id, &header);
    message_hide();
}

int32_t load_protoc() {
    area_guard back;
    int32_t id = choose_in(ANY_FREE_AREA, "protoc.dtk", 2, "prt");
    bool loaded = false;
    if (id) {
        message_show(msg_table[31]);
        loaded = load_set(SET_PROTOCOL, id);
        message_hide();
    }
    return loaded ? id : 0;
}
