// The saved sets: the three kinds and their tables, the new id, copying a set
// with its files and dependent records to the other side, deleting it, and
// removing the archive's empty tables.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "archiver.h"
#include "db.h"
#include "pc.h"
#include "toolkit.h"

namespace {

const char* const method_files[] = {".tbl", ".grf", ".nav", ".voz", ".shi", nullptr};
const char* const method_optional[] = {".atz", "mnk.dtk", "dob.dtk", "oxv.dtk", nullptr};
const char* const protocol_files[] = {".prt", nullptr};
const char* const atomizer_files[] = {".atm", nullptr};
const char* const none[] = {nullptr};

struct table_layout_entry {
    const char* table;
    const char* layout;
};
const table_layout_entry layouts[] = {
    {"metodika.dtk", "A40 L"},
    {"uslov.dtk", "4N 2F 5N"},
    {"param.dtk", "15N F"},
    {"protoc.dtk", "A40 L N A29 2N 70F 70N"},
    {"atom_tbl.dtk", "A40 L"},
};
// The tables removed from the archive at exit when empty, in this order;
// skan.dtk is a table of element spectra that this system never creates.
const char* const cleaned_tables[] = {"metodika.dtk", "uslov.dtk", "param.dtk", "protoc.dtk", "atom_tbl.dtk",
                                      "skan.dtk"};

constexpr int MAX_FIELDS = 146;

const char* const no_work_dir = "Не могу выйти в дирректорию с базами данных!";
const char* const no_archive_dir = "Не могу выйти в дирректорию с архивными данными!";

void tell(const char* text) { message_box(text, 1, button_list); }

// Enters the directory of a side; its box when that fails.
bool enter_side(int side) {
    if (change_dir(side_path(side).c_str())) return true;
    tell(side == WORK_PANEL ? no_work_dir : no_archive_dir);
    return false;
}

// One field of the current record of area `from` into that of area `to`.
template <class T>
void copy_value(int16_t from, int16_t to, int16_t f, void (*get)(int16_t, T*), void (*put)(int16_t, T)) {
    T v{};
    select_area(from);
    get(f, &v);
    select_area(to);
    put(f, v);
}

// Copies fields first..last of the current record of area `from` into that of
// area `to`, each with the accessor of its type in layout.
void copy_fields(int16_t from, int16_t to, int first, int last, const char* layout) {
    char codes[MAX_FIELDS][5];
    const char* ptrs[MAX_FIELDS];
    int n = layout_codes(layout, codes, ptrs, MAX_FIELDS);
    for (int f = first; f <= last && f <= n; f++) {
        int16_t fn = (int16_t)f;
        switch (codes[f - 1][0]) {
            case 'N': copy_value<int16_t>(from, to, fn, getN, putN); break;
            case 'L': copy_value<int32_t>(from, to, fn, getL, putL); break;
            case 'F': copy_value<float>(from, to, fn, getF, putF); break;
            default: {
                char text[256] = "";
                select_area(from);
                getStr(fn, text, sizeof text);
                select_area(to);
                putStr(fn, text, strlen(text));
                break;
            }
        }
    }
}

// copy_uslov and copy_param: a new record keyed `to` on the receiving side gets
// the fields of the first record keyed `from` on the giving side; later records
// keyed `from` there are erased.
void copy_keyed(const char* table, int32_t from, int32_t to) {
    int source = active_panel == WORK_PANEL ? WORK_PANEL : ARCHIVE_PANEL;
    for (int side : {WORK_PANEL, ARCHIVE_PANEL}) {
        if (!enter_side(side)) {
            close_db_area(3);
            close_db_area(4);
            return;
        }
        select_area(side == source ? 3 : 4);
        open_db(table);
    }
    const char* layout = table_layout(table);
    char codes[MAX_FIELDS][5];
    const char* ptrs[MAX_FIELDS];
    int n = layout_codes(layout, codes, ptrs, MAX_FIELDS);
    select_area(4);
    append_blank();
    putN(1, (int16_t)to);
    select_area(3);
    go_top();
    bool first = true;
    while (!eof()) {
        int16_t key = 0;
        getN(1, &key);
        if (key == (int16_t)from) {
            if (first) {
                copy_fields(3, 4, 2, n, layout);
                select_area(3);
                first = false;
            } else {
                erase();
            }
        }
        // The record that moves into the place of an erased one is passed over.
        skip(1);
    }
    close_db_area(3);
    close_db_area(4);
}

// del_uslov and del_param: the first record keyed n in the active side's table.
void del_keyed(const char* table, int32_t n) {
    if (!enter_side(active_panel)) return;
    select_area(3);
    open_db(table);
    go_top();
    while (!eof()) {
        int16_t key = 0;
        getN(1, &key);
        if (key == (int16_t)n) {
            erase();
            break;
        }
        skip(1);
    }
    close_db_area(3);
}

// Goes to the first record of the current area whose id is `id`; false when
// there is none.
bool find_id(int32_t id) {
    go_top();
    while (!eof()) {
        int32_t v = 0;
        getL(2, &v);
        if (v == id) return true;
        skip(1);
    }
    return false;
}

}  // namespace

const set_kind set_kinds[3] = {
    {"Методики измерений ", "arch1 ", "metodika.dtk", method_files, method_optional},
    {"Протоколы измерений", "arch2 ", "protoc.dtk", protocol_files, none},
    {"Режимы атомизатора ", "arch3 ", "atom_tbl.dtk", atomizer_files, none},
};

const set_kind& current_kind() { return set_kinds[data_kind >= 1 && data_kind <= 3 ? data_kind - 1 : 0]; }

int16_t layout_codes(const char* layout, char (*codes)[5], const char** ptrs, int max) {
    int16_t n = 0;
    const char* p = layout;
    while (*p) {
        while (*p == ' ') p++;
        if (!*p) break;
        int count = 1;
        if (isdigit((unsigned char)*p)) count = (int)strtol(p, (char**)&p, 10);
        char letter = *p++;
        int width = 0;
        if (letter == 'A') width = (int)strtol(p, (char**)&p, 10);
        for (int k = 0; k < count && n < max; k++, n++) {
            if (letter == 'A')
                snprintf(codes[n], 5, "A%-3d", width);
            else
                snprintf(codes[n], 5, "%c   ", letter);
            ptrs[n] = codes[n];
        }
    }
    return n;
}

const char* table_layout(const char* table) {
    for (const table_layout_entry& e : layouts)
        if (strcmp(e.table, table) == 0) return e.layout;
    return "";
}

void create_table(const char* table) {
    char codes[MAX_FIELDS][5];
    const char* ptrs[MAX_FIELDS];
    int16_t n = layout_codes(table_layout(table), codes, ptrs, MAX_FIELDS);
    create_db(table, n, ptrs);
}

const std::string& side_path(int side) { return side == WORK_PANEL ? work_path : archive_path; }

std::string side_file(int side, int32_t number, const char* rest) {
    const std::string& dir = side_path(side);
    std::string name = dir;
    if (name.empty() || (name.back() != '/' && name.back() != '\\')) name += '/';
    return name + std::to_string(number) + rest;
}

int open_kind() {
    const set_kind& k = current_kind();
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
    const char* needed[3] = {k.table, nullptr, nullptr};
    if (data_kind == 1) needed[1] = "uslov.dtk", needed[2] = "param.dtk";
    for (const char* t : needed)
        if (t && !file_exists(t)) create_table(t);
    open_db(k.table);
    return 1;
}

int32_t new_set_id() {
    if (rec_count() == 0) return 1;
    // Ids outside 1..MAX_SET_ID (a damaged table) take no place.
    int32_t largest = 0;
    go_top();
    while (!eof()) {
        int32_t id = 0;
        getL(2, &id);
        if (id > largest && id <= MAX_SET_ID) largest = id;
        skip(1);
    }
    std::vector<char> used;
    try {
        used.assign((size_t)largest, ' ');
    } catch (const std::bad_alloc&) {
        tell("Не могу распределить память!");
        close_all_db();
        exit_program();
    }
    go_top();
    while (!eof()) {
        int32_t id = 0;
        getL(2, &id);
        if (id >= 1 && id <= largest) used[(size_t)id - 1] = '1';
        skip(1);
    }
    for (int32_t i = 0; i < largest; i++)
        if (used[(size_t)i] == ' ') return i + 1;
    return largest + 1;
}

void copy_set(int32_t record, const char* name) {
    int from = active_panel, to = 1 - from;
    select_area((int16_t)(from + 1));
    go_to(record);
    int32_t id = 0;
    getL(2, &id);
    int32_t old_number = id + 70;
    select_area((int16_t)(to + 1));
    int32_t new_id = new_set_id();
    append_blank();
    putL(2, new_id);
    int32_t new_number = new_id + 70;
    char padded[41];
    size_t len = strnlen(name, 40);
    memcpy(padded, name, len);
    memset(padded + len, ' ', 40 - len);
    padded[40] = 0;
    putStr(1, padded, 40);
    const set_kind& k = current_kind();
    for (const char* const* f = k.files; *f; f++)
        copy_file(side_file(from, old_number, *f).c_str(), side_file(to, new_number, *f).c_str());
    for (const char* const* f = k.optional; *f; f++) {
        std::string src = side_file(from, old_number, *f);
        if (file_exists(src.c_str())) copy_file(src.c_str(), side_file(to, new_number, *f).c_str());
    }
    if (data_kind == 1) {
        copy_uslov(old_number, new_number);
        copy_param(old_number, new_number);
    } else if (data_kind == 2) {
        copy_protoc(old_number);
    }
}

void delete_set(int32_t record) {
    select_area((int16_t)(active_panel + 1));
    go_to(record);
    int32_t id = 0;
    getL(2, &id);
    int32_t n = id + 70;
    erase();
    const set_kind& k = current_kind();
    for (const char* const* lists[2] = {k.files, k.optional}; const char* const* list : lists)
        for (const char* const* f = list; *f; f++) {
            std::string file = side_file(active_panel, n, *f);
            if (file_exists(file.c_str())) dos_remove(file.c_str());
        }
    if (data_kind == 1) {
        del_uslov(n);
        del_param(n);
    } else if (data_kind == 2) {
        del_protoc(n);
    }
}

void copy_uslov(int32_t from, int32_t to) { copy_keyed("uslov.dtk", from, to); }
void copy_param(int32_t from, int32_t to) { copy_keyed("param.dtk", from, to); }

void copy_protoc(int32_t from) {
    int16_t src = (int16_t)(active_panel + 1), dst = (int16_t)(2 - active_panel);
    select_area(src);
    if (!find_id(from - 70)) return;
    copy_fields(src, dst, 3, MAX_FIELDS, table_layout("protoc.dtk"));
}

void del_uslov(int32_t n) { del_keyed("uslov.dtk", n); }
void del_param(int32_t n) { del_keyed("param.dtk", n); }

void del_protoc(int32_t n) {
    select_area((int16_t)(active_panel + 1));
    if (find_id(n - 70)) erase();
}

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
