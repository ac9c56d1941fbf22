// KORVAN5's data directory: path.cfg, the warning file, and the work tables
// created or checked at every start.
#include "core/data_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/state.h"
#include "core/tables/areas.h"
#include "core/tables/baza_table.h"
#include "core/tables/element_records.h"
#include "core/tables/grafic.h"
#include "core/tables/korr.h"
#include "core/tables/sample_tables.h"
#include "core/tables/work_table.h"
#include "core/tp_table.h"
#include "db.h"
#include "db_ui.h"
#include "pc.h"
#include "setstore.h"
#include "toolkit.h"

const work_table_info work_tables[WORK_TABLES] = {
    {GRAFIC_FILE, GRAFIC_LAYOUT},   {TABL_FILE, TABL_LAYOUT},     {"graf.dtk", "N 18F"},
    {KORR_FILE, KORR_LAYOUT},       {BAZA_FILE, BAZA_LAYOUT},     {"metodika.dtk", nullptr},
    {"atom_tbl.dtk", nullptr},      {NAVECKA_FILE, NAVECKA_LAYOUT}, {SHIFR_FILE, SHIFR_LAYOUT},
    {VOZD_FILE, VOZD_LAYOUT},       {PROGRAM_FILE, TP_LAYOUT},    {USLOV_FILE, nullptr},
    {PARAM_FILE, nullptr},          {"protoc.dtk", nullptr},
};

namespace {

const char* const readme_lines[4] = {
    "  В этой дирректории содержатся базы данных с информацией, полученной в \n",
    "результате работы программы KORVAN5.EXE.\n",
    "   ВНИМАНИЕ! Ни в коем случае НЕ ТРОГАЙТЕ содержимое этого каталога!\n",
    "В противном случае корректная работа программы не гарантируется!\n",
};

// path.cfg's first word is read up to this many bytes: a path, not cut short.
constexpr int PATH_WORD_MAX = 4095;

int ask_hook(const char* text) { return message_box(text, 2, button_list + 1); }
void tell_hook(const char* text) { message_box(text, 1, button_list); }

// Field count of a record file, read from its header (characters 11-15) without
// opening it: an open would offer to cut a file whose size disagrees with its
// count, before the table check could take the count from the records; -1 when
// the header cannot be read.
int16_t fields_of(const char* name) {
    char head[16] = "";
    FILE* f = dos_fopen(name, "rb");
    if (!f) return -1;
    size_t got = fread(head, 1, 15, f);
    fclose(f);
    if (got != 15) return -1;
    char* end = nullptr;
    long n = strtol(head + 10, &end, 10);
    if (end == head + 10 || n < 0 || n > 999) return -1;
    return (int16_t)n;
}

// Builds the 16-field table under a temporary name from the 15-field records
// of source, then puts it in place of param.dtk with one rename. Until that
// rename param.dtk (or source) keeps every old record, so a run that stops on
// the way starts the migration again at the next start.
void migrate_from(const char* source) {
    static const char temp[] = "param.new";
    char codes[WORK_TABLE_MAX_FIELDS][5];
    const char* ptrs[WORK_TABLE_MAX_FIELDS + 1];
    int16_t n = work_table_codes(work_table_number(PARAM_FILE), codes, ptrs);
    // The old table is checked (and offered for repair) as the 15 fields it holds
    // before a record of it is read.
    check_db(source, PARAM_OLD_FIELDS, ptrs);
    if (file_exists(temp)) dos_remove(temp);
    create_db(temp, n, ptrs);
    {
        table_scope target(temp);
        table_scope from(source);
        for (go_top(); !eof(); skip(1)) {
            select_area(target.area());
            append_blank();
            for (int16_t f = PARAM_KEY; f <= PARAM_OLD_FIELDS; f++) {
                int16_t v = 0;
                select_area(from.area());
                getN(f, &v);
                select_area(target.area());
                putN(f, v);
            }
            select_area(from.area());
        }
    }
    // One rename puts the new table in place of the old one (the DOS rename
    // refuses to replace a file).
    if (rename(dos_path(temp).c_str(), dos_path(PARAM_FILE).c_str()) != 0)
        fatal_exit("Не могу переименовать param.new в param.dtk!", 1);
}

}  // namespace

int work_table_number(const char* name) {
    for (int t = 0; t < WORK_TABLES; t++)
        if (strcmp(work_tables[t].name, name) == 0) return t;
    return -1;
}

int16_t work_table_codes(int t, char (*codes)[5], const char** ptrs) {
    if (t < 0 || t >= WORK_TABLES) return 0;
    const work_table_info& w = work_tables[t];
    return layout_codes(w.layout ? w.layout : set_table_layout(w.name), codes, ptrs, WORK_TABLE_MAX_FIELDS);
}

std::string data_dir_name() {
    std::string word;
    if (file_exists("path.cfg")) {
        if (FILE* f = dos_fopen("path.cfg", "r")) {
            char buf[PATH_WORD_MAX + 1] = "";
            if (fscanf(f, "%4095s", buf) == 1) word = buf;
            fclose(f);
        }
    }
    // A path.cfg that cannot be read or holds no word: the default directory.
    if (!word.empty()) return word;
    std::string cwd = dos_getcwd();
    if (!cwd.empty() && cwd.back() == '/') return cwd + "DTK";
    return cwd + "/DTK";
}

void set_db_hooks() {
    db_ask = ask_hook;
    db_tell = tell_hook;
    db_progress_open = progress_box_open;
    db_progress_close = progress_box_close;
}

void migrate_param_table() {
    // A migration left half done after the rename: its 15-field records wait in
    // param1.dtk and there is no param.dtk. A param1.dtk beside a param.dtk is
    // left alone: the param.dtk is the one in use, with every record since.
    if (file_exists("param1.dtk") && fields_of("param1.dtk") == PARAM_OLD_FIELDS && !file_exists(PARAM_FILE)) {
        migrate_from("param1.dtk");
        dos_remove("param1.dtk");
        return;
    }
    if (file_exists(PARAM_FILE) && fields_of(PARAM_FILE) == PARAM_OLD_FIELDS) migrate_from(PARAM_FILE);
}

void init_data_dir() {
    set_db_hooks();
    std::string dir = data_dir_name();
    if (!change_dir(dir.c_str())) {
        std::string detail = dir + ": " + strerror(errno);
        fatal_message("Не могу выйти в дирректорию с базами данных!", detail.c_str());
        pc_exit(1);
    }
    claim_data_dir();
    if (!file_exists("readme.!!!")) {
        if (FILE* f = dos_fopen("readme.!!!", "w+")) {
            for (const char* line : readme_lines) fputs(line, f);
            fclose(f);
        }
    }
    char codes[WORK_TABLE_MAX_FIELDS][5];
    const char* ptrs[WORK_TABLE_MAX_FIELDS + 1];
    for (int t = 0; t < WORK_TABLES; t++) {
        const char* name = work_tables[t].name;
        int16_t n = work_table_codes(t, codes, ptrs);
        if (strcmp(name, PARAM_FILE) == 0) migrate_param_table();
        if (file_exists(name))
            check_db(name, n, ptrs);
        else
            create_db(name, n, ptrs);
    }
}

// ---------------------------------------------------------------------------
// Free disk space and memory
// ---------------------------------------------------------------------------

void check_resources_for(uint64_t disk_bytes, uint64_t memory_bytes) {
    if (disk_bytes < 5000) {
        for (int i = 0; i < 5; i++) short_sound();
        message_box("НА ДИСКЕ НЕТ СВОБОДНОГО МЕСТА! ИНФОРМАЦИЯ БУДЕТ ПОТЕРЯНА!", 1, button_list);
    } else if (disk_bytes < 50000) {
        message_box("На диске мало свободного места! Возможны сбои при сохранении информации!", 1, button_list);
    }
    if (memory_bytes < 90000) {
        if (memory_bytes < 10000) sound(1200);
        char text[80];
        snprintf(text, sizeof text, "МАЛО ОПЕРАТИВНОЙ ПАМЯТИ! (%lu байт)", (unsigned long)memory_bytes);
        message_box(text, 1, button_list);
        nosound();
    }
}

void check_resources() { check_resources_for(dos_free_disk_bytes("."), pc_free_memory()); }
