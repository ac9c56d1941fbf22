// Named sets: the id of a new set, the name chooser driven by keys and clicks,
// and the round trips of methods, atomizer programs and protocols with the
// deletion of their files.
#include <cstring>

#include "records/named_sets.h"
#include "records/protocol.h"
#include "records/protocol_state.h"
#include "records_fixture.h"

namespace {

// A left click on a cell of the screen the tests start (640 x 350, 8 x 14
// pixel cells).
std::string click(int col, int row) {
    std::string at = std::to_string((col - 1) * 8 + 4) + " " + std::to_string((row - 1) * 14 + 7);
    return "mouse " + at + " 1\nwait 200\nmouse " + at + " 0\nwait 200\n";
}

class NamedSetsTest : public RecordsTest {
protected:
    // The chooser over a directory table in area 2, in mode 1 (save) or 2.
    std::string choose(const char* table, int mode, const char* ext) {
        select_area(2);
        open_db(table);
        window_first_rec = mode;
        std::string name = select_name(ext);
        close_db_area(2);
        select_area(1);
        return name;
    }
    std::vector<std::string> names(const char* table) {
        std::vector<std::string> v;
        for (int32_t r = 1; r <= records(table); r++) v.push_back(text(table, r, 1));
        return v;
    }
    int32_t id_of(const char* table, int32_t r) {
        int32_t v = 0;
        at(table, r, [&] { getL(SET_DIR_ID, &v); });
        return v;
    }
    static std::string pad(const std::string& s) { return s + std::string(40 - s.size(), ' '); }
    // A file of the set that record r of a directory table names.
    std::string file_of(const char* table, int32_t r, const char* rest) {
        return std::to_string(id_of(table, r) + FILE_NUMBER_OFFSET) + rest;
    }
};

}  // namespace

TEST_F(NamedSetsTest, NewIdIsTheSmallestFreeValidOne) {
    go("");
    struct row {
        std::vector<int32_t> ids;
        int32_t want;
    };
    const row rows[] = {
        {{}, 1},
        {{1, 2, 4}, 3},
        {{1, 2, 3, 4, 5}, 6},
        {{5, 3, 1}, 2},
        // Damaged ids are passed over: they neither take a place nor stop the search.
        {{0, -5, 40000, 2}, 1},
        {{1, 32697, 2, 32698}, 3},
    };
    for (const row& r : rows) {
        select_area(2);
        open_db("metodika.dtk");
        zap();
        for (int32_t id : r.ids) {
            append_blank();
            putL(SET_DIR_ID, id);
        }
        EXPECT_EQ(set_new_id(), r.want) << "ids " << ::testing::PrintToString(r.ids);
        close_db_area(2);
    }
    // Every id taken: none is given.
    select_area(2);
    open_db("metodika.dtk");
    zap();
    for (int32_t id = SET_ID_MAX; id >= 1; id--) {
        append_blank();
        putL(SET_DIR_ID, id);
    }
    EXPECT_EQ(set_new_id(), 0);
    close_db_area(2);
    EXPECT_EQ(set_file_number("71.tbl"), 71);
    EXPECT_EQ(set_file_number("32767.prt"), 32767);
    EXPECT_EQ(set_file_number(""), 0);
}

TEST_F(NamedSetsTest, ChooserPagesAndTypingMakesTheSmallestFreeId) {
    go("key Up\npng chooser.png\ndump p1.txt\nkey PgDn\nwait 100\ndump p2.txt\nkey PgDn\nwait 1500\n"
       "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nwait 1500\n"
       "key F2\nkey F3\ntext Новый метод\nkey Enter\ndump typed.txt\nkey F2\n");
    // Records 1..20, the third with a damaged id: the new set takes id 3.
    std::vector<std::pair<std::string, int32_t>> entries;
    for (int i = 1; i <= 20; i++) entries.push_back({"Set " + std::to_string(i), i == 3 ? 40000 : i});
    add_entries("metodika.dtk", entries);

    EXPECT_EQ(choose("metodika.dtk", 1, "tbl"), "73.tbl");
    std::string p1 = script_file("p1.txt");
    EXPECT_NE(row_of(p1, 3).find(u8s("Выберите наименование для сохранения:")), std::string::npos) << p1;
    EXPECT_NE(row_of(p1, 5).find("Set 1 "), std::string::npos) << p1;
    EXPECT_NE(row_of(p1, 19).find("Set 15"), std::string::npos);
    EXPECT_NE(row_of(p1, 21).find(u8s("F2-сохранить")), std::string::npos);
    std::string p2 = script_file("p2.txt");
    EXPECT_NE(row_of(p2, 5).find("Set 16"), std::string::npos) << p2;
    EXPECT_EQ(row_of(p2, 10).find("Set"), std::string::npos);
    // F2 and F3 on the empty line changed nothing; typing there made record 21.
    ASSERT_EQ(records("metodika.dtk"), 21);
    EXPECT_EQ(text("metodika.dtk", 21, SET_DIR_NAME), pad(std::string("Новый метод")));
    EXPECT_EQ(id_of("metodika.dtk", 21), 3);
    EXPECT_NE(row_of(script_file("typed.txt"), 10).find(u8s("Новый метод")), std::string::npos);
}

TEST_F(NamedSetsTest, DamagedIdsAreListedButNeitherChosenNorDeleted) {
    go("key Up\ndump list.txt\nkey Down\nkey F2\nwait 1500\nkey F3\nwait 1500\nkey Down\nkey Down\nkey Down\nkey F2\n");
    add_entries("metodika.dtk", {{"good", 1}, {"zero", 0}, {"minus", -5}, {"large", 40000}, {"two", 2}});
    EXPECT_EQ(choose("metodika.dtk", 1, "tbl"), "72.tbl");
    EXPECT_EQ(records("metodika.dtk"), 5);
    std::string list = script_file("list.txt");
    for (int i = 0; i < 5; i++) {
        static const char* const names[5] = {"good", "zero", "minus", "large", "two"};
        EXPECT_NE(row_of(list, 5 + i).find(names[i]), std::string::npos) << list;
    }
}

TEST_F(NamedSetsTest, NoNewNameWhenEveryIdIsTaken) {
    // To the line after the last name (page 32686..32697), type: a box
    // (answered by Enter) refuses, and Esc leaves.
    std::string keys;
    for (int i = 0; i < 2179; i++) keys += "key PgDn\n";
    for (int i = 0; i < 12; i++) keys += "key Down\n";
    go(keys + "text X\nkey Enter\nkey Esc\n");
    select_area(2);
    open_db("metodika.dtk");
    for (int32_t id = 1; id <= SET_ID_MAX; id++) {
        append_blank();
        putL(SET_DIR_ID, id);
    }
    close_db_area(2);
    EXPECT_EQ(choose("metodika.dtk", 1, "tbl"), "");
    EXPECT_EQ(window_first_rec, 32686);
    EXPECT_EQ(window_rows, 12);
    EXPECT_EQ(records("metodika.dtk"), SET_ID_MAX);
    for (int32_t r = 32686; r <= SET_ID_MAX; r++)
        EXPECT_EQ(text("metodika.dtk", r, SET_DIR_NAME), std::string(40, ' ')) << r;
}

TEST_F(NamedSetsTest, LoadAndOverwriteQuestions) {
    // Load: a name typed on an empty table owns no file yet; an existing one loads.
    // Save: "Нет" to the overwrite question stays in the list, "Да " takes it.
    go("text A\nkey Enter\nkey F2\nkey Enter\nkey Esc\n"
       "key F2\n"
       "key F2\nkey Enter\nkey F2\nkey Down\nkey Enter\n");
    EXPECT_EQ(choose("metodika.dtk", 2, "tbl"), "");
    ASSERT_EQ(records("metodika.dtk"), 1) << "the entry stays after Esc";
    EXPECT_EQ(id_of("metodika.dtk", 1), 1);
    write_file("71.tbl", "x");
    EXPECT_EQ(choose("metodika.dtk", 2, "tbl"), "71.tbl");
    EXPECT_EQ(choose("metodika.dtk", 1, "tbl"), "71.tbl");
}

TEST_F(NamedSetsTest, ClicksMoveTheCursorAndPressTheLabels) {
    go("key Up\n" + click(30, 12) + "wait 1500\n" + click(30, 21));
    ASSERT_EQ(char_h, 14);
    add_entries("atom_tbl.dtk", {{"one", 1}, {"two", 2}, {"three", 5}});
    write_file("75.atm", "x");
    // A click below the last name goes to the last name; the F2 label chooses it.
    EXPECT_EQ(choose("atom_tbl.dtk", 2, "atm"), "75.atm");
}

TEST_F(NamedSetsTest, MethodRoundTripAndDeletion) {
    // Save as a new entry, then load it back over changed work.
    go("text Медь\nkey Enter\nkey F2\n"
       "key F2\n"
       "key F3\nkey Down\nkey Enter\nkey Esc\n");
    add_rows(4);
    append_to("grafic.dtk", 2, [](int i) { putN(GRAFIC_ROW, (int16_t)(i + 1)); putF(GRAFIC_PEAK, 0.5f); });
    append_to("navecka.dtk", 1, [](int) { putStr(NAVECKA_CODE, "S1        ", 11); putN(NAVECKA_VOLUME, 50); });
    append_to("vozd.dtk", 1, [](int) { putStr(VOZD_CODE, "S2        ", 11); putN(VOZD_AIR_VOLUME, 100); });
    append_to("shifr.dtk", 1, [](int) { putStr(SHIFR_CODE, "S3        ", 11); putStr(SHIFR_NAME, "проба воды", 11); });
    append_to("atomizat.dtk", 2, [](int i) { putN(TP_F_TEMP, (int16_t)(100 * (i + 1))); putN(TP_F_TYPE, 2); });
    // The current element (Cu, 14) has least-squares points only.
    create_db("14mnk.dtk", 4, std::vector<const char*>{"F   ", "F   ", "F   ", "F   "}.data());
    append_to("14mnk.dtk", 2, [](int i) { putF(GP_CONC, (float)(i + 1)); putF(GP_PEAK, 0.1f * (float)(i + 1)); });
    param[P_ELEMENT] = 14;
    param[P_QUANTITY] = 1;
    param[P_TIME] = 7;
    k_conc = 1.25f;
    uslov.wavelength = 324.75f;
    uslov.lamp_current = 12;

    const char* files[] = {"tabl.dtk", "grafic.dtk", "navecka.dtk", "vozd.dtk", "shifr.dtk", "atomizat.dtk", "14mnk.dtk"};
    std::vector<std::string> saved;
    for (const char* f : files) saved.push_back(read_file(f));
    int16_t saved_param[PARAM_WORDS];
    memcpy(saved_param, param, sizeof param);
    const uslov_record saved_uslov = uslov;

    open_work_table();
    save_metodika();
    EXPECT_EQ(current_area(), 1);
    EXPECT_GE(db_areas[1].data_handle, 0) << "tabl.dtk is open again";
    // The entry typed took id 1; the set went under the fresh id 2, which the
    // entry took when it was whole.
    ASSERT_EQ(id_of("metodika.dtk", 1), 2);
    for (const char* f : {"72.tbl", "72.grf", "72.nav", "72.voz", "72.shi", "72.atz", "72mnk.dtk"})
        EXPECT_TRUE(exists(f)) << f;
    EXPECT_FALSE(exists("72dob.dtk"));

    // Everything changes: the table, the modes, the element, the conditions and
    // the points (Cu's least-squares points gone, additions points new).
    close_db_area(1);
    add_rows(3, 4);
    append_to("grafic.dtk", 1, [](int) { putN(GRAFIC_ROW, 9); });
    append_to("atomizat.dtk", 1, [](int) { putN(TP_F_TEMP, 2500); });
    append_to("shifr.dtk", 1, [](int) { putStr(SHIFR_CODE, "X         ", 11); });
    dos_remove("14mnk.dtk");
    write_file("14dob.dtk", "own additions");
    param[P_ELEMENT] = 18;
    param[P_QUANTITY] = 0;
    param[P_TIME] = 30;
    k_conc = 3.0f;
    uslov = {1, 1, 2, 500.0f, 501.0f, 2, 40, 5, 4, 3};

    open_work_table();
    load_metodika();
    EXPECT_EQ(current_area(), 1);
    for (size_t i = 0; i < std::size(files); i++) EXPECT_EQ(read_file(files[i]), saved[i]) << files[i];
    EXPECT_EQ(read_file("14dob.dtk"), "own additions") << "the set has no additions points";
    for (int w : {P_ELEMENT, P_QUANTITY, P_TIME, P_METHOD, P_ATOMIZER}) EXPECT_EQ(param[w], saved_param[w]) << w;
    EXPECT_EQ(k_conc, 1.25f);
    EXPECT_EQ(uslov.wavelength, saved_uslov.wavelength);
    EXPECT_EQ(uslov.drum, saved_uslov.drum);
    EXPECT_EQ(uslov.illumination, saved_uslov.illumination);
    EXPECT_EQ(uslov.lamp_current, saved_uslov.lamp_current);
    EXPECT_EQ(uslov.time_constant, saved_uslov.time_constant);

    // Deleting the set takes every file and both per-key records.
    close_db_area(1);
    int32_t params = records("param.dtk"), uslovs = records("uslov.dtk");
    EXPECT_EQ(choose("metodika.dtk", 2, "tbl"), "");
    EXPECT_EQ(records("metodika.dtk"), 0);
    for (const char* f : {"72.tbl", "72.grf", "72.nav", "72.voz", "72.shi", "72.atz", "72mnk.dtk"})
        EXPECT_FALSE(exists(f)) << f;
    EXPECT_EQ(records("param.dtk"), params - 1);
    EXPECT_EQ(records("uslov.dtk"), uslovs - 1);
}

// Saving over a set replaces its tables, records and .atz; a calibration point
// file of the set that the current element lacks stays from the earlier save.
// The new set goes under a fresh id; the earlier one's files and records go.
TEST_F(NamedSetsTest, ResavingAMethodKeepsPointsTheElementLacks) {
    go("key F2\nkey Down\nkey Enter\n");
    add_entries("metodika.dtk", {{"old", 1}});
    param[P_ELEMENT] = 14;
    for (const char* f : {"71.tbl", "71.grf", "71.nav", "71.voz", "71.shi", "71.atz"}) write_file(f, "earlier");
    write_file("71mnk.dtk", "points of an earlier save");
    write_file("71oxv.dtk", "earlier bracketing");
    write_file("14oxv.dtk", "bracketing");
    append_to("param.dtk", 1, [](int) { putN(PARAM_KEY, 71); });
    open_work_table();
    save_metodika();
    ASSERT_EQ(records("metodika.dtk"), 1);
    const int32_t id = id_of("metodika.dtk", 1);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(read_file(file_of("metodika.dtk", 1, "mnk.dtk")), "points of an earlier save");
    EXPECT_EQ(read_file(file_of("metodika.dtk", 1, "oxv.dtk")), "bracketing");
    EXPECT_FALSE(exists(file_of("metodika.dtk", 1, "dob.dtk")));
    EXPECT_EQ(read_file(file_of("metodika.dtk", 1, ".tbl")), read_file("tabl.dtk"));
    EXPECT_EQ(read_file(file_of("metodika.dtk", 1, ".atz")), read_file("atomizat.dtk"));
    for (const char* f : {"71.tbl", "71.grf", "71.nav", "71.voz", "71.shi", "71.atz", "71mnk.dtk", "71oxv.dtk"})
        EXPECT_FALSE(exists(f)) << f;
    std::vector<int16_t> keys;
    for (int32_t r = 1; r <= records("param.dtk"); r++) keys.push_back(n16("param.dtk", r, PARAM_KEY));
    EXPECT_EQ(keys, std::vector<int16_t>{72});
}

TEST_F(NamedSetsTest, AtomizerProgramRoundTripAndItsDeletion) {
    go("text Печь\nkey Enter\nkey F2\nkey F2\nkey F3\nkey Down\nkey Enter\nkey Esc\n");
    append_to("atomizat.dtk", 3, [](int i) { putN(TP_F_TEMP, (int16_t)(200 * (i + 1))); putN(TP_F_TIME, 10); });
    std::string program = read_file("atomizat.dtk");
    select_area(2);
    open_db("atomizat.dtk");
    save_atomizat();
    EXPECT_EQ(current_area(), 2);
    EXPECT_EQ(read_file(file_of("atom_tbl.dtk", 1, ".atm")), program);
    // The program changes in the open table; loading brings the saved one back.
    putN(TP_F_TEMP, 3000);
    append_blank();
    load_atomizat();
    EXPECT_EQ(current_area(), 2);
    EXPECT_GE(db_areas[2].data_handle, 0);
    EXPECT_EQ(read_file("atomizat.dtk"), program);
    EXPECT_EQ(rec_count(), 3) << "the reopened table is the loaded one";
    close_db_area(2);
    // Deleting an atomizer program takes only its file and entry.
    const std::string atm = file_of("atom_tbl.dtk", 1, ".atm"), tbl = file_of("atom_tbl.dtk", 1, ".tbl");
    write_file(tbl, "a method's file");
    EXPECT_EQ(choose("atom_tbl.dtk", 1, "atm"), "");
    EXPECT_FALSE(exists(atm));
    EXPECT_TRUE(exists(tbl));
    EXPECT_EQ(records("atom_tbl.dtk"), 0);
}

TEST_F(NamedSetsTest, ProtocolSetKeepsItsHeader) {
    go("key Down\ntext Протокол\nkey Enter\nkey F2\nkey Down\nkey F2\n");
    add_entries("protoc.dtk", {{"first", 1}});
    char codes[75][5];
    const char* ptrs[75];
    create_db("prot.dtk", layout_codes(prot_layout(2), codes, ptrs, 75), ptrs);
    append_to("prot.dtk", 2, [](int i) {
        putStr(PROT_DATE, "01.02.2026", 11);
        putF(PROT_ANALYSIS_CELLS, 1.5f * (float)i);
    });
    std::string protocol = read_file("prot.dtk");
    prot_units = 3;
    prot_elem_list[0] = 14;
    prot_elem_list[1] = 18;
    prot_elem_format[1] = 8.6f;
    std::string object = "Вода из скважины номер 12 у реки, отбор утром";  // longer than 29
    select_area(7);
    save_protoc(2, object.c_str(), 2);
    EXPECT_EQ(current_area(), 7);
    EXPECT_EQ(id_of("protoc.dtk", 2), 3);
    EXPECT_EQ(read_file("73.prt"), protocol);
    EXPECT_EQ(n16("protoc.dtk", 2, PROTOC_KIND), 2);
    EXPECT_EQ(text("protoc.dtk", 2, PROTOC_TEXT), object.substr(0, 29));
    EXPECT_EQ(n16("protoc.dtk", 2, PROTOC_COUNT), 2);
    EXPECT_EQ(n16("protoc.dtk", 2, PROTOC_UNITS), 3);
    EXPECT_FLOAT_EQ(f32("protoc.dtk", 2, PROTOC_FORMAT), 8.4f);
    EXPECT_FLOAT_EQ(f32("protoc.dtk", 2, PROTOC_FORMAT + 1), 8.6f);
    EXPECT_EQ(n16("protoc.dtk", 2, PROTOC_ELEMENT), 14);
    EXPECT_EQ(n16("protoc.dtk", 2, PROTOC_ELEMENT + 1), 18);
    EXPECT_EQ(n16("protoc.dtk", 2, PROTOC_ELEMENT + 69), -1);
    EXPECT_EQ(text("protoc.dtk", 1, PROTOC_TEXT), std::string(29, ' ')) << "the other entry keeps its header";

    append_to("prot.dtk", 1, [](int) {});
    select_area(1);
    EXPECT_EQ(load_protoc(), 3);
    EXPECT_EQ(current_area(), 1);
    EXPECT_EQ(read_file("prot.dtk"), protocol);
}

// A date header is cut to 10 characters and blank-padded.
TEST_F(NamedSetsTest, ProtocolDateHeaderAndDeletion) {
    go("key F2\nkey Down\nkey Enter\nkey F3\nkey Down\nkey Enter\nkey Esc\n");
    add_entries("protoc.dtk", {{"day", 4}});
    const char* codes[] = {"A10 "};
    create_db("prot.dtk", 1, codes);
    write_file("74.prt", "old");
    save_protoc(1, "05.03.1998 and more", 1);
    EXPECT_EQ(n16("protoc.dtk", 1, PROTOC_KIND), 1);
    EXPECT_EQ(text("protoc.dtk", 1, PROTOC_TEXT), "05.03.1998" + std::string(19, ' '));
    EXPECT_EQ(id_of("protoc.dtk", 1), 1) << "the fresh id";
    EXPECT_FALSE(exists("74.prt")) << "the earlier set goes";
    EXPECT_EQ(read_file("71.prt"), read_file("prot.dtk"));
    write_file("71.tbl", "a method's file");
    select_area(1);
    EXPECT_EQ(load_protoc(), 0);
    EXPECT_FALSE(exists("71.prt"));
    EXPECT_TRUE(exists("71.tbl"));
}

