// The archiver's set operations without its screens: the new id, copying a
// set with its files and records, deleting it, the archive's clean-up at exit,
// and the rule that finds the work directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archiver.h"
#include "db.h"
#include "db_internal.h"
#include "db_ui.h"
#include "internal.h"
#include "machine.h"
#include "pc.h"
#include "sets_fixture.h"
#include "toolkit.h"

namespace fs = std::filesystem;
using namespace korvan_test;

namespace {

// Each case starts with the work tables present but empty and an archive directory without tables.
// Cases add their sets with the fixture builders, call start, open a kind, run an operation, and
// close the areas before they read the files back.
class ArchiverSets : public ::testing::Test {
protected:
    void SetUp() override {
        machine_.enter("archiver-sets");
        // A fatal failure inside enter returns from enter alone, so it has to be asked for here
        // before the directory is used.
        if (HasFatalFailure()) return;
        // These are globals of the program that outlive a case, so they are put back before each
        // one.
        start_dir[0] = 0;
        message_on = 0;
        archiver_reset();
        work = machine_.dir + "/work";
        arch = machine_.dir + "/arch";
        make_work_db(work);
        fs::create_directories(arch);
    }
    void TearDown() override {
        close_all_db();
        db_reset_for_tests();
        pc_reset_for_tests();
        graph_mode = 0;
        // Leaving the directory comes last, after the tables in it are closed.
        machine_.leave();
    }
    // The machine in graphics, with a key script for the boxes a case expects;
    // a box nobody answers ends the run, which fails the case.
    void start(const std::string& script = "") {
        machine_start("archiver-test", machine_.dir + "/keys.txt", script);
        init_screen();
        init_graph();
        // The two paths are set directly, in place of the question about the archive, so a case
        // must call start before open.
        work_path = work;
        archive_path = arch;
    }
    // Opens kind with the given side active.
    void open(int kind, uint8_t side) {
        // open_kind takes no argument, so the kind has to be in data_kind before the call. If the
        // assertion fails, open returns at once and the active side stays as it was.
        data_kind = (int16_t)kind;
        ASSERT_EQ(open_kind(), 1);
        active_panel = side;
    }
    // The ids come in table order, so an expected list also shows where a copy was appended.
    // std::stol throws on a field without digits, which fails the case instead of passing as id 0.
    std::vector<int32_t> ids(const std::string& dir, int kind) {
        std::vector<int32_t> v;
        for (const std::string& rec : table_records(dir + "/" + set_table(kind)))
            v.push_back((int32_t)std::stol(rec.substr(40, 11)));
        return v;
    }
    // The records come back without their six-byte key, so those keyed 73 in one directory can be
    // compared with those keyed 71 in the other.
    std::vector<std::string> keyed(const std::string& table_path, int key) {
        std::vector<std::string> v;
        for (const std::string& rec : table_records(table_path))
            if (std::stol(rec.substr(0, 6)) == key) v.push_back(rec.substr(6));
        return v;
    }
    std::string name40(const char* name) {
        std::string s(name);
        s.resize(40, ' ');
        return s;
    }

    machine_dir machine_;
    std::string work, arch;
};

TEST_F(ArchiverSets, NewIdIsTheSmallestFreeOneAndIgnoresDamagedIds) {
    struct row {
        std::vector<int32_t> have;
        int32_t expected;
    };
    const row rows[] = {
        {{}, 1}, {{1, 2, 4}, 3}, {{1, 2, 3}, 4}, {{2}, 1}, {{4, 3, 1}, 2}, {{0, -5, 40000, 1}, 2}, {{SET_ID_MAX}, 1},
    };
    start();
    for (const row& r : rows) {
        fs::remove(arch + "/metodika.dtk");
        change_dir(arch.c_str());
        create_table("metodika.dtk");
        select_area(2);
        open_db("metodika.dtk");
        for (int32_t id : r.have) {
            append_blank();
            putL(2, id);
        }
        EXPECT_EQ(set_new_id(), r.expected) << "ids " << ::testing::PrintToString(r.have);
        close_db_area(2);
    }
}

TEST_F(ArchiverSets, AMethodGoesUnderTheFreeIdWithItsFilesAndRecords) {
    add_method(work, 3, "Свинец", 7);
    // The archive holds ids 1, 2 and 4: the copy takes 3, the next one 5.
    make_work_db(arch);
    add_method(arch, 1, "Медь", 1);
    add_method(arch, 2, "Цинк", 2);
    add_method(arch, 4, "Кадмий", 4);
    auto archive_before = set_contents(arch, METHOD_SET, 4);
    start();
    open(METHOD_SET, WORK_PANEL);
    // The 1 is the set's position in the panel's table, not its id, which is 3. The second call
    // repeats the copy while id 3 is already taken in the archive.
    copy_set(1, name40("Свинец").c_str());
    copy_set(1, name40("Свинец").c_str());
    // The checks read the files past the engine, so the areas are closed first.
    close_all_db();

    // New records go to the end of the table, so the free id 3 stands after 4.
    EXPECT_EQ(ids(arch, METHOD_SET), (std::vector<int32_t>{1, 2, 4, 3, 5}));
    auto source = set_contents(work, METHOD_SET, 3);
    // Guards the comparisons below, which would also hold between two maps lacking the same part.
    ASSERT_EQ(source.size(), 10u) << "record, seven files, two per-key tables";
    EXPECT_EQ(set_contents(arch, METHOD_SET, 3), source);
    EXPECT_EQ(set_contents(arch, METHOD_SET, 5), source);
    EXPECT_TRUE(fs::exists(arch + "/75mnk.dtk"));
    // 75 is the second copy's id 5 + 70. The source table also has a record keyed 7, from the
    // seed, which must not come along.
    EXPECT_EQ(keyed(arch + "/param.dtk", 75).size(), 1u);
    EXPECT_EQ(set_contents(arch, METHOD_SET, 4), archive_before) << "the set of id 4 is untouched";
    EXPECT_EQ(set_contents(work, METHOD_SET, 3), source) << "the work set is untouched";
}

TEST_F(ArchiverSets, OptionalFilesThatAreMissingAreLeftOutWithoutABox) {
    add_method(work, 1, "Без точек", 3, false);
    // No script is given, so a box about a missing file would go unanswered and fail the case.
    start();
    open(METHOD_SET, WORK_PANEL);
    copy_set(1, name40("Без точек").c_str());
    close_all_db();
    EXPECT_EQ(set_contents(arch, METHOD_SET, 1), set_contents(work, METHOD_SET, 1));
    for (const char* f : {"71.atz", "71mnk.dtk", "71dob.dtk", "71oxv.dtk"}) EXPECT_FALSE(fs::exists(arch + "/" + f)) << f;
}

TEST_F(ArchiverSets, AMissingTableFileIsReportedAndTheRestOfTheSetGoesOn) {
    add_method(work, 3, "Неполная", 5);
    fs::remove(work + "/73.grf");
    // The box of the file copy, answered with Enter.
    start("key Enter\n");
    open(METHOD_SET, WORK_PANEL);
    copy_set(1, name40("Неполная").c_str());
    close_all_db();
    EXPECT_FALSE(fs::exists(arch + "/71.grf"));
    for (const char* f : {"71.tbl", "71.nav", "71.voz", "71.shi", "71.atz", "71mnk.dtk"})
        EXPECT_TRUE(fs::exists(arch + "/" + f)) << f;
    // The per-key records are copied too, from key 73 to key 71, as the set gets id 1 in the empty
    // archive.
    EXPECT_EQ(keyed(arch + "/uslov.dtk", 71), keyed(work + "/uslov.dtk", 73));
}

TEST_F(ArchiverSets, ALaterDuplicateRecordOfTheSourceIsErasedAndTheFirstOneCopied) {
    add_method(work, 3, "Двойная", 8);
    std::vector<std::string> first = keyed(work + "/uslov.dtk", 73);
    // A second uslov.dtk record keyed 73, with other values.
    select_area(5);
    open_db((work + "/uslov.dtk").c_str());
    append_blank();
    putN(1, 73);
    // The first record has -349 here: seed 16, record 73 and field 2 give 3351, and 3351 % 3000 -
    // 700 = -349. The 999 thus tells the two records apart.
    putN(2, 999);
    close_db_area(5);
    ASSERT_EQ(keyed(work + "/uslov.dtk", 73).size(), 2u);
    start();
    open(METHOD_SET, WORK_PANEL);
    copy_set(1, name40("Двойная").c_str());
    close_all_db();
    // Copying changes the source table here: of its two records keyed 73 the first one stays.
    EXPECT_EQ(keyed(work + "/uslov.dtk", 73), first);
    EXPECT_EQ(keyed(arch + "/uslov.dtk", 71), first);
}

TEST_F(ArchiverSets, ProtocolsAndAtomizerProgramsCopyBothWays) {
    add_protocol(work, 2, "Протокол", 4);
    add_atomizer_program(work, 5, "Режим", 6);
    start();
    for (int kind : {PROTOCOL_SET, ATOMIZER_SET}) {
        int32_t id = kind == PROTOCOL_SET ? 2 : 5;
        const char* name = kind == PROTOCOL_SET ? "Протокол" : "Режим";
        open(kind, WORK_PANEL);
        copy_set(1, name40(name).c_str());
        // And back from the archive: into the work table under the next free id.
        active_panel = ARCHIVE_PANEL;
        // The work table still holds id 2 or 5, so the set returns under id 1 and stands second,
        // as the ids check expects.
        copy_set(1, name40(name).c_str());
        close_all_db();
        auto source = set_contents(work, kind, id);
        // Two parts, the directory record and the one file of the set.
        ASSERT_EQ(source.size(), 2u) << kind;
        EXPECT_EQ(set_contents(arch, kind, 1), source) << kind;
        EXPECT_EQ(set_contents(work, kind, 1), source) << kind;
        EXPECT_EQ(ids(work, kind), (std::vector<int32_t>{id, 1})) << kind;
    }
}

TEST_F(ArchiverSets, DeletionTakesTheRecordTheFilesAndTheDependentRecords) {
    add_method(work, 1, "Медь", 1);
    add_method(work, 2, "Цинк", 2, false);
    add_protocol(work, 1, "Протокол", 3);
    auto copper = set_contents(work, METHOD_SET, 1);
    start();
    open(METHOD_SET, WORK_PANEL);
    // The method of id 2 is also the second record. It was added without the optional files, so
    // five files have to go.
    delete_set(2);
    close_all_db();
    EXPECT_EQ(ids(work, METHOD_SET), (std::vector<int32_t>{1}));
    for (const char* f : {".tbl", ".grf", ".nav", ".voz", ".shi"}) EXPECT_FALSE(fs::exists(work + "/72" + f)) << f;
    EXPECT_TRUE(keyed(work + "/param.dtk", 72).empty());
    EXPECT_TRUE(keyed(work + "/uslov.dtk", 72).empty());
    EXPECT_EQ(set_contents(work, METHOD_SET, 1), copper);

    // A protocol table holding a second record of the same id loses both.
    select_area(5);
    open_db((work + "/protoc.dtk").c_str());
    append_blank();
    // Only the id is filled in; the record shares id 1 with the protocol but has no name or file
    // of its own.
    putL(2, 1);
    close_db_area(5);
    open(PROTOCOL_SET, WORK_PANEL);
    delete_set(1);
    close_all_db();
    EXPECT_TRUE(table_records(work + "/protoc.dtk").empty());
    EXPECT_FALSE(fs::exists(work + "/71.prt"));
}

TEST_F(ArchiverSets, TheExitRemovesOnlyTheArchivesEmptyTables) {
    make_work_db(arch);
    add_method(arch, 1, "Медь", 1);
    change_dir(arch.c_str());
    char code[5] = "N   ";
    const char* codes[1] = {code};
    // skan.dtk is not one of the tables make_work_db creates, so it is made by hand with a single
    // field, in the archive made current above.
    create_db("skan.dtk", 1, codes);
    start();
    remove_empty_tables();
    for (const char* t : {"protoc.dtk", "atom_tbl.dtk", "skan.dtk"}) EXPECT_FALSE(fs::exists(arch + "/" + t)) << t;
    // metodika.dtk, uslov.dtk and param.dtk stay because the method has records in them. tabl.dtk
    // is empty and stays all the same, so being empty is not enough to be removed.
    for (const char* t : {"metodika.dtk", "uslov.dtk", "param.dtk", "tabl.dtk", "71.tbl"})
        EXPECT_TRUE(fs::exists(arch + "/" + t)) << t;
    for (const char* t : {"protoc.dtk", "atom_tbl.dtk", "metodika.dtk"})
        EXPECT_TRUE(fs::exists(work + "/" + t)) << "the work directory is never cleaned: " << t;
}

TEST_F(ArchiverSets, TheWorkDirectoryComesFromPathCfgOrIsDtkHere) {
    start();
    std::string here = dos_getcwd();
    // This check must come before the loop, which writes path.cfg into the same directory.
    EXPECT_EQ(find_work_path(), here + "/DTK");
    const std::string long_word = "/data/" + std::string(300, 'k');
    struct row {
        std::string cfg, expected;
    };
    // The path is the first word of the file: leading blanks, tabs and line ends are skipped, the
    // rest after the word is ignored, and backslashes stay as written. The long word has 306
    // characters and must come back uncut.
    const row rows[] = {
        {"C:\\KORVAN\\DATA   further words\nsecond line\n", "C:\\KORVAN\\DATA"},
        {"  \n\t/srv/lab/dtk\n", "/srv/lab/dtk"},
        {long_word + " x\n", long_word},
        {"", ""},
    };
    for (const row& r : rows) {
        std::ofstream(here + "/path.cfg", std::ios::binary | std::ios::trunc) << r.cfg;
        EXPECT_EQ(find_work_path(), r.expected) << r.cfg;
    }
}

}  // namespace

namespace {

struct archive_op {
    const char* tag;
    int kind;
    bool copy;  // else a deletion from the work side
};
const archive_op archive_ops[] = {
    {"MethodCopied", METHOD_SET, true},     {"ProtocolCopied", PROTOCOL_SET, true},
    {"AtomizerCopied", ATOMIZER_SET, true}, {"MethodDeleted", METHOD_SET, false},
    {"ProtocolDeleted", PROTOCOL_SET, false},
};
void PrintTo(const archive_op& o, std::ostream* os) { *os << o.tag; }
std::string archive_op_name(const ::testing::TestParamInfo<archive_op>& info) { return info.param.tag; }

class ArchiverBreaks : public ArchiverSets, public ::testing::WithParamInterface<archive_op> {
protected:
    // The sample sets in the work database, an archive holding a method of id 1
    // (so that a copy takes id 2 there), the kind open with the work side
    // active; the boxes of a failed write answered.
    void fresh(int kind) {
        close_all_db();
        db_reset_for_tests();
        pc_reset_for_tests();
        graph_mode = 0;
        fs::remove_all(work);
        fs::remove_all(arch);
        make_sets_db(work);
        make_work_db(arch);
        add_method(arch, 1, "Архивная", 9);
        start("key Enter\nkey Enter\nkey Enter\nkey Enter\n");
        open(kind, WORK_PANEL);
    }
    const char* name(int kind) { return sample_set_names[kind - 1]; }
};

}  // namespace

// A copy or a deletion stopped or failing at each of its changes: each set is
// listed and whole or not listed; the next start's clean-up takes what the run
// left; afterwards the set copies and deletes as before.
TEST_P(ArchiverBreaks, EveryStopAndFullDiskLeavesWholeSets) {
    const archive_op& o = GetParam();
    const int32_t ids[4] = {0, SAMPLE_METHOD_ID, SAMPLE_PROTOCOL_ID, SAMPLE_ATOMIZER_ID};
    fresh(o.kind);
    const auto source = set_contents(work, o.kind, ids[o.kind]);
    const auto archived = set_contents(arch, METHOD_SET, 1);
    const std::string padded = name40(name(o.kind));
    auto op = [&] {
        if (o.copy)
            copy_set(1, padded.c_str());
        else
            delete_set(1);
    };
    int runs = at_every_change([&] { fresh(o.kind); }, op, [&](const break_point& b) {
        SCOPED_TRACE(describe(b));
        close_all_db();
        for (const std::string& dir : {work, arch}) {
            change_dir(dir.c_str());
            set_clean_orphans("");
            EXPECT_EQ(leftovers(dir), std::vector<std::string>{}) << dir;
        }
        EXPECT_EQ(set_contents(arch, METHOD_SET, 1), archived);
        if (o.copy) {
            EXPECT_EQ(set_contents(work, o.kind, ids[o.kind]), source) << "the source stays";
            const int32_t id = set_id(arch, o.kind, name(o.kind));
            if (id) {
                EXPECT_EQ(set_contents(arch, o.kind, id), source) << "a listed copy is whole";
            }
            // The copy made again lands whole.
            open(o.kind, WORK_PANEL);
            copy_set(1, padded.c_str());
            close_all_db();
            const int32_t again = set_id(arch, o.kind, name(o.kind));
            EXPECT_EQ(set_contents(arch, o.kind, again), source);
        } else {
            const int32_t id = set_id(work, o.kind, name(o.kind));
            if (id) {
                EXPECT_EQ(set_contents(work, o.kind, id), source) << "a listed set is whole";
            }
            if (id) {
                open(o.kind, WORK_PANEL);
                delete_set(1);
                close_all_db();
            }
            EXPECT_EQ(set_id(work, o.kind, name(o.kind)), 0);
            EXPECT_EQ(leftovers(work), std::vector<std::string>{});
        }
    });
    EXPECT_GT(runs, 3);
    RecordProperty("broken_runs", runs);
}

INSTANTIATE_TEST_SUITE_P(Sets, ArchiverBreaks, ::testing::ValuesIn(archive_ops), archive_op_name);

// The clean-up takes only what no directory record names: the sets of listed
// ids, an element's own point files and records, records without their key and
// other files stay; a kind whose directory table is damaged is left alone.
TEST_F(ArchiverSets, TheCleanUpTakesOnlyUnlistedSets) {
    add_method(work, 3, "Свинец", 7);
    add_protocol(work, 2, "Протокол", 4);
    for (const char* f : {"74.tbl", "74.grf", "74mnk.dtk", "75.ATM", "14mnk.dtk", "074.tbl", "74.txt", "73.prt"})
        std::ofstream(work + "/" + f) << "x";
    // Records keyed 74 (no method) and one whose key never reached the file.
    select_area(5);
    open_db((work + "/param.dtk").c_str());
    append_blank();
    putN(1, 74);
    append_blank();
    close_db_area(5);
    start();
    change_dir(work.c_str());
    EXPECT_EQ(set_clean_orphans(""), 6) << "five files and a record";
    for (const char* f : {"74.tbl", "74.grf", "74mnk.dtk", "75.ATM", "73.prt"}) EXPECT_FALSE(fs::exists(work + "/" + f)) << f;
    for (const char* f : {"14mnk.dtk", "074.tbl", "74.txt", "73.tbl", "73mnk.dtk", "72.prt"})
        EXPECT_TRUE(fs::exists(work + "/" + f)) << f;
    std::vector<std::string> keys;
    for (const std::string& rec : table_records(work + "/param.dtk")) keys.push_back(rec.substr(0, 6));
    EXPECT_EQ(keys, (std::vector<std::string>{"     7", "    73", "      "}))
        << "the element's record, the method's and the one without a key stay";

    // A damaged metodika.dtk: none of the methods' files is taken.
    std::ofstream(work + "/74.tbl") << "x";
    std::ofstream(work + "/metodika.dtk", std::ios::binary | std::ios::app) << std::string(60, 'x');
    set_clean_orphans("");
    EXPECT_TRUE(fs::exists(work + "/74.tbl"));
}
