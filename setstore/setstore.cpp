// Saved sets in a directory: their kinds and files, the new id, look-ups by
// id and key, copies, removal and the clean-up of what stopped runs left.
#include "setstore.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "db.h"
#include "pc.h"
#include "toolkit.h"

namespace {

// Describes each kind of set by a row of file endings and keyed tables, and lets copying, removal
// and clean-up work from those rows. A kind leads through set_layout_of to its row, and from there
// to the files named by number plus ending and to the records keyed by the same number. The
// look-ups and the sweep act on whatever work area is current and move its record position, so the
// right table must be selected first; set_free_area does this and puts the caller's area back.
// File changes also pass through one shared counter, by which a test can stop a run midway.
const char* const method_files[] = {".tbl", ".grf", ".nav", ".voz", ".shi", nullptr};
const char* const method_optional[] = {".atz", "mnk.dtk", "dob.dtk", "oxv.dtk", nullptr};
// These tables hold records of many sets, so a set's records are erased from them and the files
// themselves stay.
const char* const method_keyed[] = {"uslov.dtk", "param.dtk", nullptr};
const char* const protocol_files[] = {".prt", nullptr};
const char* const atomizer_files[] = {".atm", nullptr};
const char* const none[] = {nullptr};

// set_layout_of picks a row by kind - 1, so the rows must stay in the order of the kind numbers.
const set_layout layouts[3] = {
    {SET_METHOD, "metodika.dtk", "tbl", method_files, method_optional, method_keyed},
    {SET_PROTOCOL, "protoc.dtk", "prt", protocol_files, none, none},
    {SET_ATOMIZER, "atom_tbl.dtk", "atm", atomizer_files, none, none},
};

struct table_layout_entry {
    const char* table;
    const char* layout;
};
// Each string must match the fields of its table, because table_sound probes the file against it.
// protoc.dtk is the widest: 1 + 1 + 1 + 1 + 2 + 70 + 70 = 146 fields, which is
// SET_TABLE_MAX_FIELDS.
const table_layout_entry table_layouts[] = {
    {"metodika.dtk", "A40 L"},
    {"uslov.dtk", "4N 2F 5N"},
    {"param.dtk", "15N F"},
    {"protoc.dtk", "A40 L N A29 2N 70F 70N"},
    {"atom_tbl.dtk", "A40 L"},
};

// ---- the test hooks ----
long g_stop_after = -1;
int g_stop_mode = SET_TEST_OFF;
long g_changes = 0;

// Counts one change of a set file; false when the hook makes it fail.
bool change_allowed() {
    // With g_stop_after at 2 the changes counted 0 and 1 pass, and the third meets the hook.
    if (g_stop_mode != SET_TEST_OFF && g_changes >= g_stop_after) {
        // The mode stays set here, so a later change throws as well.
        if (g_stop_mode == SET_TEST_CRASH) throw set_test_crash{};
        // One failure: what is removed afterwards frees the disk again.
        g_stop_mode = SET_TEST_OFF;
        return false;
    }
    g_changes++;
    return true;
}

void remove_counted(const std::string& path) {
    // A file that is absent uses up no change, so the count depends only on real removals.
    if (file_exists(path.c_str()) && change_allowed()) dos_remove(path.c_str());
}

// A staged copy put in place, through the hooks.
int commit_counted(pc_replace* r, const char* from, const char* to) {
    // In crash mode the exception leaves from this call, before the abort below can tidy the
    // staged copy.
    if (!change_allowed()) {
        pc_replace_abort(r);
        char text[160];
        snprintf(text, sizeof text, "Ошибка при копировании из файла %s в файл %s", from, to);
        message_box(text, 1, button_list);
        return -1;
    }
    return copy_file_commit(r, from, to);
}

bool table_sound(const std::string& path, const char* table) {
    char codes[SET_TABLE_MAX_FIELDS][5];
    const char* ptrs[SET_TABLE_MAX_FIELDS];
    // The pointers in ptrs lead into codes, so both arrays must live until the probe is done.
    int16_t n = layout_codes(set_table_layout(table), codes, ptrs, SET_TABLE_MAX_FIELDS);
    return probe_db(path.c_str(), n, ptrs) == DB_SOUND;
}

// The records of the current area keyed by a set number for which keep is false.
struct keyed_sweep {
    bool (*gone)(const void* ctx, int32_t number);
    const void* ctx;
};
int erase_keyed(const keyed_sweep& sweep) {
    // The callback takes a bare pointer, so the sweep travels through it and is cast back to const
    // inside; nothing writes to it.
    return erase_where(
        [](void* c) {
            const keyed_sweep& s = *static_cast<const keyed_sweep*>(c);
            db_record rec;
            rec.read();
            // Tested before the key is read, since a blank key would read as 0 and be judged as a
            // number.
            if (rec.blank(SET_KEY_FIELD)) return 0;
            int16_t key = 0;
            rec.getN(SET_KEY_FIELD, &key);
            return s.gone(s.ctx, key) ? 1 : 0;
        },
        const_cast<keyed_sweep*>(&sweep));
}

// The number at the start of a set file's name and the ending after it; 0
// when the name starts otherwise (no digit, a leading zero, out of range).
int32_t name_number(const char* name, const char** rest) {
    // Refusing a leading zero keeps to the form set_file writes: "71.tbl" counts, "071.tbl" does
    // not.
    if (name[0] < '1' || name[0] > '9') return 0;
    int32_t n = 0;
    const char* p = name;
    while (isdigit((unsigned char)*p)) {
        n = n * 10 + (*p++ - '0');
        // Leaving inside the loop keeps n from overflowing however many digits the name has.
        if (n > SET_ID_MAX + FILE_NUMBER_OFFSET) return 0;
    }
    *rest = p;
    // The file number is returned, not the id: "71.tbl" gives 71 for id 1, while "70.tbl" would be
    // id 0 and gives 0.
    return valid_set_id(n - FILE_NUMBER_OFFSET) ? n : 0;
}

bool ending_of(const set_layout& k, const char* rest) {
    // The whole rest must match, in either letter case: "71mnk.dtk" leaves "mnk.dtk", which is in
    // the optional list of the methods.
    for (const char* const* list : {k.files, k.optional})
        for (const char* const* e = list; *e; e++)
            if (strcasecmp(*e, rest) == 0) return true;
    return false;
}

}  // namespace

const set_layout& set_layout_of(int kind) { return layouts[kind >= 1 && kind <= 3 ? kind - 1 : 0]; }

// Each code becomes four characters padded with blanks: "A40 L" gives "A40 " and "L   ", and "4N"
// gives "N   " four times.
int16_t layout_codes(const char* layout, char (*codes)[5], const char** ptrs, int max) {
    int16_t n = 0;
    const char* p = layout;
    while (*p) {
        while (*p == ' ') p++;
        if (!*p) break;
        int count = 1;
        // strtol moves p past the digits; a letter without a count stands for one field.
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

const char* set_table_layout(const char* table) {
    for (const table_layout_entry& e : table_layouts)
        if (strcmp(e.table, table) == 0) return e.layout;
    return "";
}

std::string set_path(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir + (dir.back() == '/' || dir.back() == '\\' ? "" : "/") + name;
}

// Takes the file number, so a caller that has an id adds FILE_NUMBER_OFFSET first.
std::string set_file(const std::string& dir, int32_t number, const char* ending) {
    return set_path(dir, std::to_string(number) + ending);
}

int32_t set_new_id() {
    // Marking every id first makes the order of the records and duplicates irrelevant: ids 4, 1, 2
    // give 3.
    std::vector<uint8_t> used((size_t)SET_ID_MAX + 1, 0);
    for (go_top(); !eof(); skip(1)) {
        int32_t id = 0;
        getL(SET_DIR_ID, &id);
        if (valid_set_id(id)) used[(size_t)id] = 1;
    }
    for (int32_t id = 1; id <= SET_ID_MAX; id++)
        if (!used[(size_t)id]) return id;
    return 0;
}

bool set_find_id(int32_t id) {
    // An id out of range is refused before the table is touched, so the current record does not
    // move.
    if (!valid_set_id(id)) return false;
    for (go_top(); !eof(); skip(1)) {
        int32_t v = 0;
        getL(SET_DIR_ID, &v);
        if (v == id) return true;
    }
    return false;
}

bool set_find_key(int32_t key) {
    db_record rec;
    for (go_top(); !eof(); skip(1)) {
        rec.read();
        int16_t k = 0;
        rec.getN(SET_KEY_FIELD, &k);
        // The key is widened for the comparison, so a number beyond 16 bits finds nothing instead
        // of matching a cut-off value.
        if (!rec.blank(SET_KEY_FIELD) && (int32_t)k == key) return true;
    }
    return false;
}

int set_copy(const char* from, const char* to) {
    pc_replace r;
    int staged = copy_file_stage(from, to, &r);
    // Only a finished stage counts as a change; other results go back to the caller as they are.
    return staged == 1 ? commit_counted(&r, from, to) : staged;
}

void set_remove(const std::string& dir, int kind, int32_t number) {
    // A number that belongs to no valid id, such as 70 or less, removes nothing.
    if (!valid_set_id(number - FILE_NUMBER_OFFSET)) return;
    const set_layout& k = set_layout_of(kind);
    for (const char* const* list : {k.files, k.optional})
        for (const char* const* e = list; *e; e++) remove_counted(set_file(dir, number, *e));
    for (const char* const* t = k.keyed; *t; t++) {
        std::string path = set_path(dir, *t);
        if (!file_exists(path.c_str())) continue;
        set_free_area table;
        if (!table.open(path)) continue;
        // The sweep works on the current area, so it must follow the open. Records erased here do
        // not pass through the change counter.
        keyed_sweep sweep = {[](const void* c, int32_t key) { return key == *static_cast<const int32_t*>(c); },
                             &number};
        erase_keyed(sweep);
    }
}

int set_clean_orphans(const std::string& dir) {
    int removed = 0;
    for (const set_layout& k : layouts) {
        std::string table = set_path(dir, k.table);
        // Without a sound directory table the ids in use are unknown, and files of listed sets
        // would look like leftovers.
        if (!table_sound(table, k.table)) continue;
        std::vector<uint8_t> listed((size_t)SET_ID_MAX + 1, 0);
        {
            // The inner block closes the directory table before anything is removed.
            set_free_area t;
            if (!t.open(table)) continue;
            for (go_top(); !eof(); skip(1)) {
                int32_t id = 0;
                getL(SET_DIR_ID, &id);
                if (valid_set_id(id)) listed[(size_t)id] = 1;
            }
        }
        std::string host = dos_path(dir.empty() ? "." : dir.c_str());
        if (DIR* d = opendir(host.c_str())) {
            // Names are gathered first and removed after closedir, so the directory does not
            // change while it is being read.
            std::vector<std::string> gone;
            while (dirent* e = readdir(d)) {
                const char* rest = nullptr;
                int32_t n = name_number(e->d_name, &rest);
                // n must be tested first: when it is 0 there is no ending in rest and the index
                // would be negative.
                if (n && !listed[(size_t)(n - FILE_NUMBER_OFFSET)] && ending_of(k, rest)) gone.push_back(e->d_name);
            }
            closedir(d);
            for (const std::string& name : gone) {
                std::string path = host + "/" + name;
                struct stat st;
                // The order matters: only a regular file reaches the change counter, and only a
                // removal that worked is added to the result.
                if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && change_allowed() &&
                    ::remove(path.c_str()) == 0)
                    removed++;
            }
        }
        for (const char* const* t = k.keyed; *t; t++) {
            std::string path = set_path(dir, *t);
            if (!table_sound(path, *t)) continue;
            keyed_sweep sweep = {[](const void* c, int32_t key) {
                                     int32_t id = key - FILE_NUMBER_OFFSET;
                                     // The range test guards the index and also leaves keys below
                                     // 71 alone.
                                     return valid_set_id(id) && !(*static_cast<const std::vector<uint8_t>*>(c))[(size_t)id];
                                 },
                                 &listed};
            // A full disk leaves them for the next start.
            try {
                // Makes engine errors throw, so a failure ends the work on this table only. It is
                // declared before the area guard and so still holds while the table is closed.
                db_error_scope scope;
                set_free_area table;
                if (table.open(path)) removed += erase_keyed(sweep);
            } catch (const db_error&) {
            }
        }
    }
    return removed;
}

void set_test_stop_after(long changes, int mode) {
    g_stop_after = changes;
    g_stop_mode = mode;
    // Counting starts afresh, so the limit is measured from this call.
    g_changes = 0;
}

long set_test_changes() { return g_changes; }

// The caller's area is noted before anything is selected, so the destructor can return to it even
// if open is never called.
set_free_area::set_free_area() : caller(current_area()), area(free_area()) {}

bool set_free_area::open(const std::string& path) {
    if (area < 0) return false;
    select_area(area);
    open_db(path.c_str());
    return true;
}

set_free_area::~set_free_area() {
    // Closes by number, so it does not matter which area is current by then.
    if (area >= 0) close_db_area(area);
    select_area(caller);
}
