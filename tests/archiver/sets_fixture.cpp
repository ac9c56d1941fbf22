/*
 * Builds work databases filled with made-up sets for the tests and reads them back from the raw
 * bytes. Tables and set files are written through the database engine, with values computed from a
 * seed, so two builds with the same arguments hold the same data. The readers parse the files
 * themselves and need no open area, which lets them check what the engine wrote. A set's id ties
 * everything together: its directory record holds the id, while its files and keyed records use id
 * + 70. On top of this, one helper replays an operation with a stop at each change, and another
 * lists what belongs to no listed set.
 */
#include "sets_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "setstore.h"
#include "db.h"
#include "db_internal.h"
#include "toolkit.h"

namespace korvan_test {

namespace {

// Room for the widest layout used here: "4N 277F" is 4 + 277 = 281 fields.
constexpr int MAX_CODES = 282;
// Set files and directory tables are written in the first area, keyed records in the second.
constexpr int16_t AREA_A = 18, AREA_B = 19;

// In a layout a number before a letter repeats the field, and a number after A is the width: "A40
// L N A29 2N" is six fields, the last two both N.
struct table_def {
    const char* name;
    const char* layout;
};
// The fourteen work tables in the order KORVAN5 makes them.
const table_def work_tables[] = {
    {"grafic.dtk", "4N 277F"},      {"tabl.dtk", "A10 2N 3F 2N F 3N"},
    {"graf.dtk", "N 18F"},          {"korr.dtk", "2F"},
    {"baza.dtk", "D N A10 2F N F N"}, {"metodika.dtk", "A40 L"},
    {"atom_tbl.dtk", "A40 L"},      {"navecka.dtk", "A10 N F N"},
    {"shifr.dtk", "A10 A19"},       {"vozd.dtk", "A10 7N"},
    {"atomizat.dtk", "7N"},         {"uslov.dtk", "4N 2F 5N"},
    {"param.dtk", "15N F"},         {"protoc.dtk", "A40 L N A29 2N 70F 70N"},
};
// Layouts of the mnk.dtk and .prt files, which have no work table to borrow one from; the other
// set files take theirs from work_tables.
const char* const grad_layout = "4F";
const char* const prot_layout = "A10 N 71F A19 N";

// The name must match an entry of work_tables exactly, extension included.
const char* layout_of(const char* table) {
    for (const table_def& t : work_tables)
        if (strcmp(t.name, table) == 0) return t.layout;
    return "";
}

std::string join(const std::string& dir, const std::string& name) { return dir + "/" + name; }
std::string numbered(const std::string& dir, int32_t number, const char* rest) {
    return join(dir, std::to_string(number) + rest);
}

// The current area, kept while a builder works in its own areas.
struct area_keeper {
    // Read before the builder selects anything, so the destructor can return the caller to its
    // area even when the builder leaves by an exception.
    int16_t area = current_area();
    ~area_keeper() {
        close_db_area(AREA_A);
        close_db_area(AREA_B);
        select_area(area);
    }
};

// Splits a layout text into one code per field. Field numbers count from 1, so field f has its
// code at codes[f - 1].
struct layout {
    char codes[MAX_CODES][5];
    const char* ptrs[MAX_CODES];
    int16_t n;
    explicit layout(const char* codes_text) { n = layout_codes(codes_text, codes, ptrs, MAX_CODES); }
};

void create(const std::string& path, const char* codes_text) {
    layout l(codes_text);
    create_db(path.c_str(), l.n, l.ptrs);
}

// Text of a field: letters and digits of the seed, padded with blanks.
void put_text(int16_t f, int width, const std::string& text) {
    // Longer text is cut to the field. The width counts bytes, not characters.
    std::string t = text.substr(0, (size_t)width);
    t.resize((size_t)width, ' ');
    putStr(f, t.c_str(), (size_t)width);
}

// Fills fields first..n of the current record with values made from seed,
// record r and the field number.
void fill_fields(const char* codes_text, int first, int seed, int r) {
    layout l(codes_text);
    for (int f = first; f <= l.n; f++) {
        int16_t fn = (int16_t)f;
        // Neighbouring fields, records and seeds get different values, so swapped or shifted data
        // shows up in a comparison. Seed 11, record 1, field 1 gives 1441 + 17 + 7 = 1465, which
        // an N field stores as 765 and an L field as 1465003.
        int v = seed * 131 + r * 17 + f * 7;
        switch (l.codes[f - 1][0]) {
            case 'N': putN(fn, (int16_t)(v % 3000 - 700)); break;
            case 'L': putL(fn, v * 1000 + 3); break;
            // Steps of 1/16 are exact in binary, so the float has no rounding: 1465 % 997 = 468
            // gives 29.25 - 12.5 = 16.75.
            case 'F': putF(fn, (float)(v % 997) * 0.0625f - 12.5f); break;
            case 'D': {
                char d[16];
                // Days stop at 28, so the date exists in whichever month comes out; 1465 gives
                // 10.02.2015.
                snprintf(d, sizeof d, "%02d.%02d.%04d", v % 28 + 1, v % 12 + 1, 2000 + v % 25);
                put_text(fn, 10, d);
                break;
            }
            default: {
                // The code is a letter followed by the width, so A29 gives 29.
                int width = atoi(l.codes[f - 1] + 1);
                put_text(fn, width, "S" + std::to_string(seed) + "-" + std::to_string(r) + "-" + std::to_string(f));
                break;
            }
        }
    }
}

// A record file at path with rows records of made-up values.
void make_file(const std::string& path, const char* codes_text, int seed, int rows) {
    create(path, codes_text);
    select_area(AREA_A);
    open_db(path.c_str());
    for (int r = 1; r <= rows; r++) {
        append_blank();
        fill_fields(codes_text, 1, seed, r);
    }
    close_db_area(AREA_A);
}

// Appends the directory record name / id to the kind's table in dir; for a
// protocol also its header fields.
void add_entry(const std::string& dir, int kind, int32_t id, const char* name, int seed) {
    select_area(AREA_A);
    open_db(join(dir, set_table(kind)).c_str());
    append_blank();
    put_text(1, 40, name);
    putL(2, id);
    if (kind == PROTOCOL_SET) {
        // Fills the whole rest of the record first; the four fixed header values after it
        // overwrite fields 3 to 6 and must stay behind this call.
        fill_fields(layout_of("protoc.dtk"), 3, seed, 1);
        putN(3, 1);
        put_text(4, 29, "12.03.2024");
        putN(5, 3);
        putN(6, 1);
    }
    close_db_area(AREA_A);
}

// A record keyed key in a per-key table of dir.
void add_keyed(const std::string& dir, const char* table, int16_t key, int seed) {
    select_area(AREA_B);
    open_db(join(dir, table).c_str());
    append_blank();
    putN(1, key);
    // Starts at field 2 to leave the key alone. The key also serves as the record number in the
    // formula, so records of different keys differ.
    fill_fields(layout_of(table), 2, seed, key);
    close_db_area(AREA_B);
}

// Reads the leading number and ignores what follows: "71mnk.dtk" gives 71, and a name that starts
// with a letter gives 0. Blanks in front of a padded number are skipped.
int32_t field_number(const std::string& text) { return (int32_t)strtol(text.c_str(), nullptr, 10); }

}  // namespace

const char* const sample_set_names[3] = {"Свинец в воде", "Протокол партии 12", "Графит, 4 стадии"};

const char* set_table(int kind) {
    switch (kind) {
        case METHOD_SET: return "metodika.dtk";
        case PROTOCOL_SET: return "protoc.dtk";
        default: return "atom_tbl.dtk";
    }
}

void make_work_db(const std::string& dir) {
    area_keeper keep;
    std::filesystem::create_directories(dir);
    for (const table_def& t : work_tables) {
        std::string path = join(dir, t.name);
        // Tables already there keep their records, so this can be called on a filled directory.
        if (!std::filesystem::exists(path)) create(path, t.layout);
    }
}

void add_method(const std::string& dir, int32_t id, const char* name, int seed, bool with_optional) {
    area_keeper keep;
    // Id 1 becomes file number 71. The same number is the key of the method's records in param.dtk
    // and uslov.dtk.
    int32_t m = id + 70;
    add_entry(dir, METHOD_SET, id, name, seed);
    // Each file and keyed record gets its own offset from the seed, so contents put under the
    // wrong name are noticed.
    make_file(numbered(dir, m, ".tbl"), layout_of("tabl.dtk"), seed, 3);
    make_file(numbered(dir, m, ".grf"), layout_of("grafic.dtk"), seed + 1, 2);
    make_file(numbered(dir, m, ".nav"), layout_of("navecka.dtk"), seed + 2, 2);
    make_file(numbered(dir, m, ".voz"), layout_of("vozd.dtk"), seed + 3, 1);
    make_file(numbered(dir, m, ".shi"), layout_of("shifr.dtk"), seed + 4, 2);
    // The element's own records come first in the per-key tables.
    add_keyed(dir, "param.dtk", (int16_t)(seed % 70), seed + 5);
    add_keyed(dir, "uslov.dtk", (int16_t)(seed % 70), seed + 6);
    // With ids from 1 these keys start at 71, while seed % 70 stays below 70 for a seed that is
    // not negative, so the two groups cannot collide.
    add_keyed(dir, "param.dtk", (int16_t)m, seed + 7);
    add_keyed(dir, "uslov.dtk", (int16_t)m, seed + 8);
    if (with_optional) {
        make_file(numbered(dir, m, ".atz"), layout_of("atomizat.dtk"), seed + 9, 10);
        make_file(numbered(dir, m, "mnk.dtk"), grad_layout, seed + 10, 3);
    }
}

void add_protocol(const std::string& dir, int32_t id, const char* name, int seed) {
    area_keeper keep;
    add_entry(dir, PROTOCOL_SET, id, name, seed);
    make_file(numbered(dir, id + 70, ".prt"), prot_layout, seed, 4);
}

void add_atomizer_program(const std::string& dir, int32_t id, const char* name, int seed) {
    area_keeper keep;
    add_entry(dir, ATOMIZER_SET, id, name, seed);
    make_file(numbered(dir, id + 70, ".atm"), layout_of("atomizat.dtk"), seed, 10);
}

void make_sets_db(const std::string& dir) {
    make_work_db(dir);
    add_method(dir, SAMPLE_METHOD_ID, sample_set_names[0], 11);
    add_protocol(dir, SAMPLE_PROTOCOL_ID, sample_set_names[1], 22);
    add_atomizer_program(dir, SAMPLE_ATOMIZER_ID, sample_set_names[2], 33);
}

// Returns the raw records of a table, with fields still padded. A missing file or one shorter than
// the 15-byte header gives an empty list.
std::vector<std::string> table_records(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    std::string bytes = ss.str();
    std::vector<std::string> out;
    if (bytes.size() < 15) return out;
    // The header starts with three numbers of five characters: record count, record length and
    // field count.
    long count = strtol(bytes.substr(0, 5).c_str(), nullptr, 10);
    long L = strtol(bytes.substr(5, 5).c_str(), nullptr, 10);
    long n = strtol(bytes.substr(10, 5).c_str(), nullptr, 10);
    // Nine bytes per field follow the header, so with two fields the first record starts at 15 +
    // 18 = 33.
    size_t at = 15 + 9 * (size_t)n;
    // A record cut short at the end of the file is left out, even if the header counts it.
    for (long r = 0; r < count && L > 0 && at + (size_t)L <= bytes.size(); r++, at += (size_t)L)
        out.push_back(bytes.substr(at, (size_t)L));
    return out;
}

// Looks the name up in its padded form of 40 bytes. The first match wins among equal names, and 0
// means not found.
int32_t set_id(const std::string& dir, int kind, const char* name) {
    std::string want(name);
    want.resize(40, ' ');
    for (const std::string& rec : table_records(join(dir, set_table(kind))))
        if (rec.substr(0, 40) == want) return field_number(rec.substr(40, 11));
    return 0;
}

// Leaves id and number out of both keys and values: files are keyed by their ending, and records
// lose their number field. A set copied to another id therefore compares equal to its source. A
// set that does not exist gives an empty map.
std::map<std::string, std::string> set_contents(const std::string& dir, int kind, int32_t id) {
    std::map<std::string, std::string> out;
    for (const std::string& rec : table_records(join(dir, set_table(kind))))
        if (field_number(rec.substr(40, 11)) == id) {
            // Bytes 40 to 50 hold the id and are skipped.
            out["record"] = rec.substr(0, 40) + rec.substr(51);
            break;
        }
    int32_t m = id + 70;
    static const char* const rests[3][9] = {
        {".tbl", ".grf", ".nav", ".voz", ".shi", ".atz", "mnk.dtk", "dob.dtk", "oxv.dtk"}, {".prt"}, {".atm"}};
    for (const char* rest : rests[kind - 1]) {
        // The shorter rows are padded with null pointers, which end the list.
        if (!rest) break;
        std::string path = numbered(dir, m, rest);
        if (!std::filesystem::exists(path)) continue;
        std::ifstream f(path, std::ios::binary);
        std::stringstream ss;
        ss << f.rdbuf();
        out[rest] = ss.str();
    }
    if (kind == METHOD_SET)
        for (const char* table : {"param.dtk", "uslov.dtk"})
            for (const std::string& rec : table_records(join(dir, table)))
                if (field_number(rec.substr(0, 6)) == m) out[table] += rec.substr(6) + "|";
    return out;
}

std::string describe(const break_point& b) {
    return std::string(b.crash ? "stopped" : "failing") + " at " + (b.engine ? "record" : "set file") + " change " +
           std::to_string(b.change);
}

// Runs op once undisturbed to count its changes, then twice per change, once stopped and once
// failing. With 3 record changes and 2 set file changes that makes 10 runs. op must make the same
// changes each time, or the counts do not fit the later runs.
int at_every_change(const std::function<void()>& setup, const std::function<void()>& op,
                    const std::function<void(const break_point&)>& check) {
    setup();
    db_test_stop_after(-1, DB_TEST_OFF);
    set_test_stop_after(-1, SET_TEST_OFF);
    op();
    const long engine_changes = db_test_changes(), file_changes = set_test_changes();
    int runs = 0;
    for (bool engine : {true, false})
        for (long k = 0; k < (engine ? engine_changes : file_changes); k++)
            for (bool crash : {true, false}) {
                // The previous run may have left half a change behind, so setup has to rebuild the
                // whole starting state.
                setup();
                if (engine)
                    db_test_stop_after(k, crash ? DB_TEST_CRASH : DB_TEST_FAIL);
                else
                    set_test_stop_after(k, crash ? SET_TEST_CRASH : SET_TEST_FAIL);
                try {
                    op();
                } catch (const db_test_crash&) {
                    // The exception cut op off midway, so the engine is reset before check looks
                    // at the result. A failing change has no such exception here: op has to return
                    // by itself.
                    db_reset_for_tests();
                } catch (const set_test_crash&) {
                    db_reset_for_tests();
                }
                // Both stops go off before check, so that its own work is not interrupted.
                db_test_stop_after(-1, DB_TEST_OFF);
                set_test_stop_after(-1, SET_TEST_OFF);
                message_hide();
                check({engine, k, crash});
                runs++;
            }
    // Zero means op made no changes and check was not called.
    return runs;
}

// Lists set files and keyed records whose number has no directory record of the same kind; an
// empty result means none were found. Kinds are checked separately because a method and a protocol
// with id 1 both use number 71 and differ only in the file ending.
std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> out;
    for (int kind = METHOD_SET; kind <= ATOMIZER_SET; kind++) {
        std::vector<int32_t> ids;
        for (const std::string& rec : table_records(join(dir, set_table(kind))))
            ids.push_back(field_number(rec.substr(40, 11)));
        auto listed = [&](int32_t number) {
            for (int32_t id : ids)
                if (id + 70 == number) return true;
            return false;
        };
        const set_layout& k = set_layout_of(kind);
        for (const auto& e : std::filesystem::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            int32_t n = field_number(name);
            // Numbers below 71 belong to no set; this also passes over the work tables, whose
            // names read as 0.
            if (n < 71 || listed(n)) continue;
            std::string rest = name.substr(std::to_string(n).size());
            for (const char* const* list : {k.files, k.optional})
                for (const char* const* f = list; *f; f++)
                    if (rest == *f && name == std::to_string(n) + rest) out.push_back(name);
        }
        if (kind == METHOD_SET)
            for (const char* table : {"param.dtk", "uslov.dtk"})
                for (const std::string& rec : table_records(join(dir, table))) {
                    int32_t key = field_number(rec.substr(0, 6));
                    // Keys below 71 are the elements' own records and are expected without a
                    // method.
                    if (key >= 71 && !listed(key)) out.push_back(std::string(table) + " key " + std::to_string(key));
                }
    }
    return out;
}

}  // namespace korvan_test
