// Named sets under stops and full disks: a save or a deletion broken at every
// change it makes leaves each set listed and whole (the earlier one or the new
// one) or not listed, the next start's clean-up takes what the run left, and
// the sets list, load and delete as before. A damaged set loads nothing.
#include <filesystem>
#include <map>

#include "records/named_sets.h"
#include "records/protocol.h"
#include "records/protocol_state.h"
#include "records_fixture.h"
#include "sets_fixture.h"

namespace fs = std::filesystem;
using korvan_test::ATOMIZER_SET;
using korvan_test::break_point;
using korvan_test::METHOD_SET;
using korvan_test::PROTOCOL_SET;

namespace {

using contents = std::map<std::string, std::string>;

class SetSafetyTest : public RecordsTest {
protected:
    // The data directory afresh: the fixture's three sample sets, an empty
    // method entry "Новая" (id 1), work tables with their own contents and a
    // protocol table; a key script that answers the boxes of a failed write.
    void fresh() {
        close_all_db();
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove_all(e.path());
        korvan_test::make_sets_db(dir_);
        add_entries("metodika.dtk", {{pad("Новая"), 1}});
        add_rows(4);
        append_to("grafic.dtk", 2, [](int i) { putN(GRAFIC_ROW, (int16_t)(i + 1)); putF(GRAFIC_PEAK, 0.25f); });
        append_to("atomizat.dtk", 2, [](int i) { putN(TP_F_TEMP, (int16_t)(300 * (i + 1))); });
        append_to("param.dtk", 1, [](int) { putN(PARAM_KEY, 14); putN(PARAM_METHOD, 1); });
        write_file("14mnk.dtk", read_file("73mnk.dtk"));
        char codes[75][5];
        const char* ptrs[75];
        create_db("prot.dtk", layout_codes(prot_layout(1), codes, ptrs, 75), ptrs);
        append_to("prot.dtk", 2, [](int i) {
            putStr(PROT_CODE, "P1        ", 11);
            putF(PROT_FLOW_CELLS, 0.5f * (float)i);
        });
        // The method's words and conditions as at the start (a load in a check
        // changes them).
        reset_settings();
        param[P_ELEMENT] = 14;
        uslov.wavelength = 283.3f;
        prot_elem_list[0] = 14;
        rescript("key Enter\nkey Enter\nkey Enter\nkey Enter\n", true);
    }
    static std::string pad(const std::string& s) { return s + std::string(40 - s.size(), ' '); }
    contents set_of(int kind, const char* name) {
        return korvan_test::set_contents(dir_, kind, korvan_test::set_id(dir_, kind, name));
    }
    std::map<std::string, std::string> work_tables() {
        std::map<std::string, std::string> m;
        for (const char* t : {"tabl.dtk", "grafic.dtk", "navecka.dtk", "vozd.dtk", "shifr.dtk", "atomizat.dtk",
                              "prot.dtk", "14mnk.dtk"})
            m[t] = read_file(t);
        return m;
    }
};

struct set_op {
    const char* tag;
    const char* what;
    int kind;
    const char* name;  // the entry the operation works on
    int32_t id;
    bool save;         // else a deletion
};

const set_op ops[] = {
    {"MethodOverASet", "method saved over a set", METHOD_SET, "Свинец в воде", korvan_test::SAMPLE_METHOD_ID, true},
    {"MethodIntoAnEmptyEntry", "method saved into an empty entry", METHOD_SET, "Новая", 1, true},
    {"AtomizerProgram", "atomizer program saved over a set", ATOMIZER_SET, "Графит, 4 стадии", korvan_test::SAMPLE_ATOMIZER_ID, true},
    {"Protocol", "protocol saved over a set", PROTOCOL_SET, "Протокол партии 12", korvan_test::SAMPLE_PROTOCOL_ID, true},
    {"MethodDeleted", "method deleted", METHOD_SET, "Свинец в воде", korvan_test::SAMPLE_METHOD_ID, false},
    {"ProtocolDeleted", "protocol deleted", PROTOCOL_SET, "Протокол партии 12", korvan_test::SAMPLE_PROTOCOL_ID, false},
};

}  // namespace

class SetBreaks : public SetSafetyTest, public ::testing::WithParamInterface<set_op> {};

TEST_P(SetBreaks, EveryStopAndFullDiskLeavesWholeSets) {
    go("");
    const protoc_header header = {1, "01.03.2026", 1};
    const set_op& o = GetParam();
    {
        fresh();
        const contents before = set_of(o.kind, o.name);
        const auto others = [&] {
            std::map<int, contents> m;
            for (int k : {METHOD_SET, PROTOCOL_SET, ATOMIZER_SET})
                if (k != o.kind) m[k] = set_of(k, korvan_test::sample_set_names[k - 1]);
            return m;
        }();
        auto op = [&] {
            if (o.save)
                save_set(o.kind, o.id, o.kind == PROTOCOL_SET ? &header : nullptr);
            else
                delete_set(o.kind, o.id);
        };
        op();
        const contents after = o.save ? set_of(o.kind, o.name) : contents{};
        ASSERT_NE(after, before);
        const auto work = work_tables();

        int runs = korvan_test::at_every_change([&] { fresh(); }, op, [&](const break_point& b) {
            SCOPED_TRACE(korvan_test::describe(b));
            // A full disk: the files a failed save wrote went with its failure
            // (records that could not be erased wait for the next start).
            if (!b.crash && o.save && korvan_test::set_id(dir_, o.kind, o.name) == o.id) {
                for (const std::string& l : korvan_test::leftovers(dir_))
                    EXPECT_NE(l.find(".dtk key"), std::string::npos) << l;
            }
            set_clean_orphans("");
            EXPECT_EQ(korvan_test::leftovers(dir_), std::vector<std::string>{});
            const int32_t id = korvan_test::set_id(dir_, o.kind, o.name);
            const contents now = korvan_test::set_contents(dir_, o.kind, id);
            if (id == 0)
                EXPECT_FALSE(o.save) << "a save never unlists a set";
            else
                EXPECT_TRUE(now == before || now == after) << "a listed set is the earlier one or the new one";
            for (const auto& [k, c] : others) EXPECT_EQ(set_of(k, korvan_test::sample_set_names[k - 1]), c);
            EXPECT_EQ(work_tables(), work);
            // The sets list, load and delete as before.
            if (id != 0 && now.count(o.kind == METHOD_SET ? ".tbl" : o.kind == PROTOCOL_SET ? ".prt" : ".atm")) {
                EXPECT_TRUE(load_set(o.kind, id));
                delete_set(o.kind, id);
                EXPECT_EQ(korvan_test::set_id(dir_, o.kind, o.name), 0);
                EXPECT_EQ(korvan_test::leftovers(dir_), std::vector<std::string>{});
            }
        });
        EXPECT_GT(runs, 3);
        RecordProperty("broken_runs", runs);
    }
}

[[maybe_unused]] void PrintTo(const set_op& o, std::ostream* os) { *os << o.what; }
std::string op_name(const ::testing::TestParamInfo<set_op>& info) { return info.param.tag; }
INSTANTIATE_TEST_SUITE_P(Sets, SetBreaks, ::testing::ValuesIn(ops), op_name);

// Each file of a set missing, empty, cut in half or with a broken header: the
// load names it in a box, and the work tables and the method's words stay.
TEST_F(SetSafetyTest, ADamagedSetFileLoadsNothing) {
    go("");
    struct damage {
        const char* what;
        std::string (*apply)(const std::string&);
    };
    const damage damages[] = {
        {"missing", nullptr},
        {"empty", [](const std::string&) { return std::string(); }},
        {"cut in half", [](const std::string& b) { return b.substr(0, b.size() / 2); }},
        {"broken header", [](const std::string& b) { return b.substr(0, 15) + "X   " + b.substr(19); }},
    };
    struct set_file {
        int kind;
        int32_t id;
        const char* ending;
        bool optional;
    };
    const int32_t m = korvan_test::SAMPLE_METHOD_ID;
    const set_file files[] = {
        {METHOD_SET, m, ".tbl", false},   {METHOD_SET, m, ".grf", false}, {METHOD_SET, m, ".nav", false},
        {METHOD_SET, m, ".voz", false},   {METHOD_SET, m, ".shi", false}, {METHOD_SET, m, ".atz", true},
        {METHOD_SET, m, "mnk.dtk", true}, {ATOMIZER_SET, korvan_test::SAMPLE_ATOMIZER_ID, ".atm", false},
        {PROTOCOL_SET, korvan_test::SAMPLE_PROTOCOL_ID, ".prt", false},
    };
    fresh();
    // The sample protocol's file as KORVAN5 writes one.
    write_file("72.prt", read_file("prot.dtk"));
    for (const set_file& f : files)
        for (const damage& d : damages) {
            if (f.optional && !d.apply) continue;  // an optional file may be missing
            const std::string name = std::to_string(f.id + FILE_NUMBER_OFFSET) + f.ending;
            SCOPED_TRACE(name + " " + d.what);
            const std::string sound = read_file(name);
            if (d.apply)
                write_file(name, d.apply(sound));
            else
                fs::remove(path(name));
            const auto work = work_tables();
            int16_t words[PARAM_WORDS];
            memcpy(words, param, sizeof param);
            rescript("dump box.txt\nkey Enter\n", true);
            EXPECT_FALSE(load_set(f.kind, f.id));
            EXPECT_EQ(work_tables(), work);
            EXPECT_EQ(memcmp(words, param, sizeof param), 0);
            const std::string box = read_file("box.txt");
            EXPECT_NE(box.find(name), std::string::npos) << box;
            EXPECT_NE(box.find(u8s("Информация не загружена!")), std::string::npos) << box;
            write_file(name, sound);
        }
    // Whole again, each loads.
    rescript("", true);
    EXPECT_TRUE(load_set(METHOD_SET, m));
    EXPECT_EQ(read_file("tabl.dtk"), read_file("73.tbl"));
    EXPECT_TRUE(load_set(PROTOCOL_SET, korvan_test::SAMPLE_PROTOCOL_ID));
}

// A load stopped at every change it makes, or failing there as on a full disk:
// the next start (its clean-up) finds the work tables, the element's points
// and records, atomizat.dtk and system.cfg wholly as before or wholly as after
// the load, never the tables of two sets; a failed load keeps the method's
// words, and the set loads again afterwards.
TEST_F(SetSafetyTest, EveryStopOrFailureOfALoadLeavesTheWorkWholeBeforeOrAfter) {
    go("");
    struct load_case {
        const char* what;
        int kind;
        int32_t id;
    };
    const load_case cases[] = {
        {"method", METHOD_SET, korvan_test::SAMPLE_METHOD_ID},
        {"atomizer program", ATOMIZER_SET, korvan_test::SAMPLE_ATOMIZER_ID},
        {"protocol", PROTOCOL_SET, korvan_test::SAMPLE_PROTOCOL_ID},
    };
    // Every file of the data directory but the sets' own, as the next start
    // finds it.
    auto work = [&] {
        db_group_clean(".");
        contents m;
        for (const auto& e : fs::directory_iterator(dir_)) {
            const std::string name = e.path().filename().string();
            if (set_file_number(name.c_str()) > FILE_NUMBER_OFFSET || name == "rescript.txt") continue;
            m[name] = read_file(name);
        }
        return m;
    };
    // The names of the files in which two states differ.
    auto differing = [](const contents& a, const contents& b) {
        std::vector<std::string> v;
        for (const auto& [name, bytes] : a)
            if (!b.count(name) || b.at(name) != bytes) v.push_back(name);
        for (const auto& [name, bytes] : b)
            if (!a.count(name)) v.push_back(name);
        return v;
    };
    int broken = 0;
    for (const load_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto setup = [&] {
            fresh();
            // The protocol set as KORVAN5 writes one, and a later row in the work.
            write_file("72.prt", read_file("prot.dtk"));
            append_to("prot.dtk", 1, [](int) { putStr(PROT_CODE, "P2        ", 11); });
            write_file("system.cfg", "14 0 1 1 1.000000 0 20 0 0 1 1 0 65 0 1 0 0 0 1 1.000000");
        };
        setup();
        const contents before = work();
        ASSERT_TRUE(load_set(c.kind, c.id));
        const contents after = work();
        ASSERT_FALSE(differing(before, after).empty());
        if (c.kind == METHOD_SET) {
            ASSERT_NE(param[P_ELEMENT], 14) << "the set names another element";
            ASSERT_NE(after.at("system.cfg"), before.at("system.cfg"));
        }
        int16_t words[PARAM_WORDS];
        int runs = korvan_test::at_every_change(
            [&] {
                setup();
                memcpy(words, param, sizeof param);
            },
            [&] {
                if (!load_set(c.kind, c.id)) {
                    EXPECT_EQ(memcmp(words, param, sizeof param), 0) << "the words kept";
                }
            },
            [&](const break_point& b) {
                SCOPED_TRACE(korvan_test::describe(b));
                const contents now = work();
                if (now != before) {
                    EXPECT_EQ(differing(now, after), std::vector<std::string>{}) << "neither before nor after";
                }
                rescript("", true);
                EXPECT_TRUE(load_set(c.kind, c.id));
                EXPECT_EQ(differing(work(), after), std::vector<std::string>{});
            });
        EXPECT_GT(runs, 10);
        broken += runs;
    }
    RecordProperty("broken_runs", broken);
}
