// The saved sets: the three kinds and their tables, copying a set with its
// files and dependent records to the other side, deleting it, and removing the
// archive's empty tables and what stopped runs left.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "archiver.h"
#include "db.h"
#include "pc.h"
#include "toolkit.h"

namespace {

// The tables removed from the archive at exit when empty, in this order;
// skan.dtk is a table of element spectra that this system never creates.
const char* const cleaned_tables[] = {"metodika.dtk", "uslov.dtk", "param.dtk", "protoc.dtk", "atom_tbl.dtk",
                                      "skan.dtk"};

const char* const no_work_dir = "Не могу выйти в дирректорию с базами данных!";
const char* const no_archive_dir = "Не могу выйти в дирректорию с архивными данными!";
const char* const no_free_id = "Нет свободного номера для нового наименования!";
const char* const bad_id = "Неправильный номер записи в таблице наименований!";

// A failure whose box has been shown.
struct copy_failed {};

void tell(const char* text) { message_box(text, 1, button_list); }

// Enters the directory of a side; its box when that fails.
bool enter_side(int side) {
    if (change_dir(side_path(side).c_str())) return true;
    tell(side == WORK_PANEL ? no_work_dir : no_archive_dir);
    return false;
}

// Fields first..last of src into dst, each with the accessor of its type in
// layout (both records of tables with that layout).
void copy_fields(const db_record& src, db_record& dst, int first, int last, const char* layout) {
    char codes[SET_TABLE_MAX_FIELDS][5];
    const char* ptrs[SET_TABLE_MAX_FIELDS];
    int n = layout_codes(layout, codes, ptrs, SET_TABLE_MAX_FIELDS);
    for (int f = first; f <= last && f <= n; f++) {
        int16_t fn = (int16_t)f;
        switch (codes[f - 1][0]) {
            case 'N': {
                int16_t v = 0;
                src.getN(fn, &v);
                dst.putN(fn, v);
                break;
            }
            case 'L': {
                int32_t v = 0;
                src.getL(fn, &v);
                dst.putL(fn, v);
                break;
            }
            case 'F': {
                float v = 0;
                src.getF(fn, &v);
                dst.putF(fn, v);
                break;
            }
            default: {
                char text[256] = "";
                src.getStr(fn, text, sizeof text);
                dst.putStr(fn, text, strlen(text));
                break;
            }
        }
    }
}

// copy_uslov and copy_param: a new record keyed `to` on the receiving side gets
// the fields of the first record keyed `from` on the giving side; later records
// keyed `from` there are erased. A record whose key is blank has none.
bool copy_keyed(const char* table, int32_t from, int32_t to) {
    int source = active_panel == WORK_PANEL ? WORK_PANEL : ARCHIVE_PANEL;
    for (int side : {WORK_PANEL, ARCHIVE_PANEL}) {
        if (!enter_side(side)) {
            close_db_area(3);
            close_db_area(4);
            return false;
        }
        select_area(side == source ? 3 : 4);
        open_db(table);
    }
    const char* layout = set_table_layout(table);
    select_area(4);
    db_record made;
    made.putN(1, (int16_t)to);
    select_area(3);
    go_top();
    bool first = true;
    while (!eof()) {
        db_record rec;
        rec.read();
        int16_t key = 0;
        rec.getN(1, &key);
        if (!rec.blank(1) && key == (int16_t)from) {
            if (first) {
                copy_fields(rec, made, 2, SET_TABLE_MAX_FIELDS, layout);
                first = false;
            } else {
                erase();
            }
        }
        // The record that moves into the place of an erased one is passed over.
        skip(1);
    }
    select_area(4);
    append_record(made);
    close_db_area(3);
    close_db_area(4);
    return true;
}

// The protocol header of the set whose file number is from (fields 3 to 146 of
// its directory record on the active side) into rec.
void copy_protoc(int32_t from, db_record& rec) {
    select_area((int16_t)(active_panel + 1));
    if (!set_find_id(from - FILE_NUMBER_OFFSET)) return;
    db_record src;
    src.read();
    copy_fields(src, rec, 3, SET_TABLE_MAX_FIELDS, set_table_layout("protoc.dtk"));
}

// The files and records of the copy under number on side `to`: removed as far
// as the disk lets them; the rest goes at the next start.
void discard(int to, int32_t number) {
    try {
        db_error_scope scope;
        set_remove(side_path(to), data_kind, number);
    } catch (const db_error&) {
    }
}

}  // namespace

const set_kind set_kinds[3] = {
    {"Методики измерений ", "arch1 "},
    {"Протоколы измерений", "arch2 "},
    {"Режимы атомизатора ", "arch3 "},
};

const set_layout& current_kind() { return set_layout_of(data_kind); }

const char* table_layout(const char* table) { return set_table_layout(table); }

void create_table(const char* table) {
    char codes[SET_TABLE_MAX_FIELDS][5];
    const char* ptrs[SET_TABLE_MAX_FIELDS];
    int16_t n = layout_codes(table_layout(table), codes, ptrs, SET_TABLE_MAX_FIELDS);
    create_db(table, n, ptrs);
}

const std::string& side_path(int side) { return side == WORK_PANEL ? work_path : archive_path; }

std::string side_file(int side, int32_t number, const char* rest) { return set_file(side_path(side), number, rest); }

int open_kind() {
    const set_layout& k = current_kind();
    if (!change_dir(work_path.c_str())) {
        tell(no_work_dir);
        return 0;
    }
    select_area(1);
    if (!file_exists(k.table)) {
        tell("Не могу найти файлы рабочей базы данных!");
        return 0;
    }
    open_db(k.table);
    if (!change_dir(archive_path.c_str())) {
        tell(no_archive_dir);
        close_all_db();
        return 0;
    }
    select_area(2);
    // A method's records go with it: the archive gets their tables too.
    const char* needed[3] = {k.table, k.keyed[0], k.keyed[0] ? k.keyed[1] : nullptr};
    for (const char* t : needed)
        if (t && !file_exists(t)) create_table(t);
    open_db(k.table);
    return 1;
}

void copy_set(int32_t record, const char* name) {
    int from = active_panel, to = 1 - from;
    const set_layout& k = current_kind();
    select_area((int16_t)(from + 1));
    go_to(record);
    int32_t id = 0;
    getL(2, &id);
    if (!valid_set_id(id)) {
        tell(bad_id);
        return;
    }
    const int32_t old_number = id + FILE_NUMBER_OFFSET;
    select_area((int16_t)(to + 1));
    const int32_t new_id = set_new_id();
    if (!new_id) {
        tell(no_free_id);
        return;
    }
    const int32_t new_number = new_id + FILE_NUMBER_OFFSET;
    try {
        db_error_scope scope;
        // What a stopped run may have left under the new number goes first.
        set_remove(side_path(to), data_kind, new_number);
        // A source file that is missing is reported and passed over; a copy
        // that cannot be written gives the copy up.
        for (const char* const* list : {k.files, k.optional})
            for (const char* const* f = list; *f; f++) {
                std::string src = side_file(from, old_number, *f);
                if (list == k.optional && !file_exists(src.c_str())) continue;
                if (set_copy(src.c_str(), side_file(to, new_number, *f).c_str()) < 0) throw copy_failed{};
            }
        if (data_kind == SET_METHOD &&
            (!copy_uslov(old_number, new_number) || !copy_param(old_number, new_number)))
            throw copy_failed{};
        // The directory record last: the set is listed once it is whole.
        select_area((int16_t)(to + 1));
        db_record rec;
        char padded[41];
        size_t len = strnlen(name, 40);
        memcpy(padded, name, len);
        memset(padded + len, ' ', 40 - len);
        padded[40] = 0;
        rec.putStr(1, padded, 40);
        rec.putL(2, new_id);
        if (data_kind == SET_PROTOCOL) copy_protoc(old_number, rec);
        select_area((int16_t)(to + 1));
        append_record(rec);
    } catch (const db_error& e) {
        close_db_area(3);
        close_db_area(4);
        tell(e.what());
        discard(to, new_number);
    } catch (const copy_failed&) {
        discard(to, new_number);
    }
}

void delete_set(int32_t record) {
    int side = active_panel;
    int32_t n = 0;
    try {
        db_error_scope scope;
        select_area((int16_t)(side + 1));
        go_to(record);
        int32_t id = 0;
        getL(2, &id);
        n = id + FILE_NUMBER_OFFSET;
        erase();
    } catch (const db_error& e) {
        tell(e.what());
        return;
    }
    try {
        db_error_scope scope;
        set_remove(side_path(side), data_kind, n);
        // A second record of the same id goes too.
        select_area((int16_t)(side + 1));
        if (data_kind == SET_PROTOCOL && set_find_id(n - FILE_NUMBER_OFFSET)) erase();
    } catch (const db_error& e) {
        tell(e.what());
    }
}

bool copy_uslov(int32_t from, int32_t to) { return copy_keyed("uslov.dtk", from, to); }
bool copy_param(int32_t from, int32_t to) { return copy_keyed("param.dtk", from, to); }

void remove_empty_tables() {
    select_area(1);
    if (!change_dir(archive_path.c_str())) {
        tell(no_archive_dir);
        exit_program();
    }
    for (const char* t : cleaned_tables) {
        if (!file_exists(t)) continue;
        open_db(t);
        int32_t count = rec_count();
        close_db();
        if (count == 0) dos_remove(t);
    }
}

void clean_leftovers() {
    if (!pc_lock_dir(".")) return;
    pc_replace_clean(".");
    set_clean_orphans("");
}
