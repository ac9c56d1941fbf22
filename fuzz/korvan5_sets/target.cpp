// Fuzz target: any bytes as one file of a saved set (byte 0 names which: a
// method's table copies, its atomizer program or point file, an atomizer
// program, a protocol of the kind byte 1 names). When the file opens as its
// work table, the set is loaded and KORVAN5 reads the loaded tables as its
// screens do; neither the load nor the reading may end the program or crash.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/data_dir.h"
#include "core/settings.h"
#include "core/state.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "core/tables/sample_tables.h"
#include "core/tp_table.h"
#include "db.h"
#include "internal.h"
#include "measure/calibration.h"
#include "pc.h"
#include "pc_test.h"
#include "records/named_sets.h"
#include "records/protocol.h"
#include "scratch.h"
#include "toolkit.h"

namespace {

// kind is what load_set is given; ending goes after "71" to make the file's name, so "mnk.dtk"
// gives 71mnk.dtk.
struct fuzzed_file {
    int kind;
    const char* ending;
};
// Byte 0 modulo the nine entries picks one: 16 % 9 = 7 is the ".atm" file. Adding or reordering
// entries changes which file a kept input stands for.
const fuzzed_file files[] = {
    {SET_METHOD, ".tbl"}, {SET_METHOD, ".grf"}, {SET_METHOD, ".nav"}, {SET_METHOD, ".voz"},  {SET_METHOD, ".shi"},
    {SET_METHOD, ".atz"}, {SET_METHOD, "mnk.dtk"}, {SET_ATOMIZER, ".atm"}, {SET_PROTOCOL, ".prt"},
};

// Makes an empty table from a layout string. codes holds the field codes and ptrs points into it,
// so both must live until create_db returns.
void create(const char* name, const char* layout) {
    char codes[WORK_TABLE_MAX_FIELDS][5];
    const char* ptrs[WORK_TABLE_MAX_FIELDS];
    create_db(name, layout_codes(layout, codes, ptrs, WORK_TABLE_MAX_FIELDS), ptrs);
}

// Like create, but the fields are those of the work table called as, while the file gets the name
// given.
void create_work(const char* name, const char* as) {
    char codes[WORK_TABLE_MAX_FIELDS][5];
    const char* ptrs[WORK_TABLE_MAX_FIELDS];
    create_db(name, work_table_codes(work_table_number(as), codes, ptrs), ptrs);
}

// Makes a catalogue table with one record, id 1, the id load_set is asked for later. A prot_kind
// of 0 leaves the kind field unset. Area 5 is closed at the end, so the next call can use it
// again.
void add_entry(const char* table, int16_t prot_kind) {
    create(table, set_table_layout(table));
    select_area(5);
    open_db(table);
    db_record rec;
    rec.putStr(SET_DIR_NAME, "fuzz", 5);
    rec.putL(SET_DIR_ID, 1);
    if (prot_kind) rec.putN(PROTOC_KIND, prot_kind);
    append_record(rec);
    close_db_area(5);
}

// Every field of every record of a table read with the accessor of its type.
void read_all(const char* table, const char* layout) {
    char codes[WORK_TABLE_MAX_FIELDS][5];
    const char* ptrs[WORK_TABLE_MAX_FIELDS];
    int16_t n = layout_codes(layout, codes, ptrs, WORK_TABLE_MAX_FIELDS);
    select_area(6);
    open_db(table);
    // Field numbers start at 1 and the codes array at 0, hence k - 1 below. The values are
    // dropped: the reading itself is the test.
    for (go_top(); !eof(); skip(1))
        for (int16_t k = 1; k <= n; k++) {
            int16_t v16;
            int32_t v32;
            float vf;
            char text[256];
            switch (codes[k - 1][0]) {
                case 'N': getN(k, &v16); break;
                case 'L': getL(k, &v32); break;
                case 'F': getF(k, &vf); break;
                default: getStr(k, text, sizeof text); break;
            }
        }
    close_db_area(6);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const fuzzed_file& f = files[data[0] % (sizeof files / sizeof files[0])];
    // The kind is 0, 1 or 2. The catalogue entry takes the 0 as it is, while the layouts use kind
    // 1 in its place.
    const int16_t prot_kind = (int16_t)(data[1] % 3);
    std::string dir = fuzz::scratch("sets");
    fuzz::in_dir here(dir);
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    // Enter closes any box.
    fuzz::put_file(dir + "/keys.txt", std::string("key Enter\nkey Enter\nkey Enter\n"));
    setenv("KORVAN_KEYS", (dir + "/keys.txt").c_str(), 1);
    // Makes an exit of the program an exception, which the catch at the end turns into an abort.
    pc_set_exit_throws(true);
    pc_reset_for_tests();
    pc_init("fuzz", PC_DISPLAY_WINDOW);
    reset_settings();
    static float buffer[300];
    graph_buffer = buffer;
    graph_buffer_len = 300;

    // A data directory holding one set of each kind (id 1, files 71.*), the
    // fuzzed file among them.
    for (int t = 0; t < WORK_TABLES; t++) {
        char codes[WORK_TABLE_MAX_FIELDS][5];
        const char* ptrs[WORK_TABLE_MAX_FIELDS];
        create_db(work_tables[t].name, work_table_codes(t, codes, ptrs), ptrs);
    }
    create("prot.dtk", prot_layout(prot_kind ? prot_kind : 1));
    add_entry("metodika.dtk", 0);
    add_entry("atom_tbl.dtk", 0);
    add_entry("protoc.dtk", prot_kind);
    // Each list ends with a null pointer. The files get the fields of the work table they copy;
    // dob.dtk and oxv.dtk are not made.
    for (const char* const* list : {set_layout_of(SET_METHOD).files, set_layout_of(SET_METHOD).optional})
        for (const char* const* e = list; *e; e++)
            if (strcmp(*e, "mnk.dtk") == 0)
                create((std::string("71") + *e).c_str(), POINTS_LAYOUT);
            else if (strcmp(*e, "dob.dtk") != 0 && strcmp(*e, "oxv.dtk") != 0)
                create_work((std::string("71") + *e).c_str(),
                            strcmp(*e, ".atz") == 0 ? "atomizat.dtk"
                            : strcmp(*e, ".tbl") == 0 ? "tabl.dtk"
                            : strcmp(*e, ".grf") == 0 ? "grafic.dtk"
                            : strcmp(*e, ".nav") == 0 ? "navecka.dtk"
                            : strcmp(*e, ".voz") == 0 ? "vozd.dtk"
                                                      : "shifr.dtk");
    create_work("71.atm", "atomizat.dtk");
    create("71.prt", prot_layout(prot_kind ? prot_kind : 1));
    const std::string name = std::string("71") + f.ending;
    // Written after the well-formed files, so it replaces the one of the same name; made earlier,
    // it would be overwritten by create. With an input of two bytes the file is empty.
    fuzz::put_file(dir + "/" + name, data + 2, size - 2);

    param[P_ELEMENT] = 14;
    // Probed before the load, as the expected answer: load_set must succeed when the file is sound
    // and refuse when it is not. A mismatch either way aborts.
    bool sound = probe_set_file(name.c_str(), f.ending, prot_kind) == DB_SOUND;
    bool loaded = false;
    try {
        loaded = load_set(f.kind, 1);
        if (loaded != sound) std::abort();
        if (loaded) {
            open_work_table();
            // The page is read from the first record, whatever an earlier input left here.
            page_first_rec = 1;
            read_table_page();
            close_db_area(AREA_WORK_TABLE);
            for (int16_t row = 0; row < 3; row++)
                for (int16_t n = 0; n < 3; n++) load_grafic(row, n);
            {
                table_scope program(PROGRAM_FILE, AREA_SCREEN);
                for (go_top(); !eof(); skip(1)) tp_read_record(0);
            }
            read_all(NAVECKA_FILE, NAVECKA_LAYOUT);
            read_all(VOZD_FILE, VOZD_LAYOUT);
            read_all(SHIFR_FILE, SHIFR_LAYOUT);
            // The same layout prot.dtk was created with, so the field numbers and types match.
            if (f.kind == SET_PROTOCOL) read_all("prot.dtk", prot_layout(prot_kind ? prot_kind : 1));
            if (file_exists("14mnk.dtk")) {
                area_guard points(AREA_FRONT);
                open_grad_file();
                for (go_top(); !eof(); skip(1)) read_grad_point();
                close_db();
            }
        }
    } catch (const pc_exit_exception&) {
        std::abort();
    }
    // One process runs many inputs, so the tables, the graph buffer and the machine are put back
    // before the next one.
    close_all_db();
    graph_buffer = nullptr;
    graph_buffer_len = 0;
    pc_reset_for_tests();
    return 0;
}
