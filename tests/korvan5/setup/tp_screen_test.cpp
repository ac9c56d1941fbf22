// The atomizer temperature program screen run headless with key scripts: steps
// typed into the table, the cell and registration-flag rules, leaving, the
// program check, one step run against the simulator, and the printout.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/heating.h"
#include "core/list_window.h"
#include "core/tp_table.h"
#include "db_internal.h"
#include "e2e.h"
#include "fixture.h"
#include "setup/tp_screen.h"
#include "sim.h"

namespace {

// Runs the atomizer program editor from key scripts and compares the program file it leaves with
// expected rows. edit() writes the starting rows to PROGRAM_FILE, runs tp_table_edit() on the
// script and returns once the editor has been left; program() then reads the records back and
// dump() reads the screens the script saved. The whole script is handed to start() before the
// editor runs, so a test can look at results only afterwards. Table-driven cases call again()
// between runs, which resets the machine but stays in the same start directory.
struct step_row {
    int16_t temp, type, time, gas, f5, f6, f7;
    bool operator==(const step_row& o) const {
        return temp == o.temp && type == o.type && time == o.time && gas == o.gas && f5 == o.f5 && f6 == o.f6 &&
               f7 == o.f7;
    }
};
// gtest prints rows through this when a comparison fails. The three flags are run together, so a
// row with f7 alone set ends in "001".
std::ostream& operator<<(std::ostream& os, const step_row& r) {
    return os << "{" << r.temp << " " << r.type << " " << r.time << " " << r.gas << " " << r.f5 << r.f6 << r.f7 << "}";
}
// An empty temperature, time or gas cell. An empty type is HT_NONE instead, and flags are 0 or 1.
constexpr int16_t E = NO_VALUE;

// Typing into the cell under the cursor, then Enter.
std::string type_in(const std::string& text) { return "text " + text + "\nkey Enter\n"; }
// The lines are joined by plain concatenation, so each one has to end in a newline.
std::string keys(const std::string& name, int n = 1) {
    std::string s;
    for (int i = 0; i < n; i++) s += "key " + name + "\n";
    return s;
}
// A box is up: the wait lets it draw before the dump.
std::string box_dump(const std::string& file, const std::string& answer = "Enter") {
    // The answer is pasted after "key ", so it may carry further script lines: "Down\nkey Enter"
    // gives two key presses.
    return "wait 500\ndump " + file + "\nkey " + answer + "\n";
}

class TpScreenTest : public K5Test {
protected:
    // The start directory, saved before data_dir() is called. The dumps are read from here and
    // again() returns here.
    std::string top_;

    // The main screen's parts, the program file holding `rows`, the editor
    // run with the script (which ends by leaving it).
    void edit(const std::string& script, const std::vector<step_row>& rows = {}) {
        start(true, script + "key Esc\n");
        top_ = dir_;
        data_dir();
        write_program(rows);
        open_work_table();
        show_main_screen();
        tp_table_edit();
        EXPECT_EQ(current_area(), 1);
    }
    void write_program(const std::vector<step_row>& rows) {
        select_area(7);
        open_db(PROGRAM_FILE);
        zap();
        for (const step_row& r : rows) {
            append_blank();
            const int16_t v[7] = {r.temp, r.type, r.time, r.gas, r.f5, r.f6, r.f7};
            for (int f = 0; f < 7; f++) putN((int16_t)(f + 1), v[f]);
        }
        close_db_area(7);
        select_area(1);
    }
    std::vector<step_row> program() {
        int16_t keep = current_area();
        select_area(7);
        open_db(PROGRAM_FILE);
        std::vector<step_row> out;
        for (int32_t r = 1; r <= rec_count(); r++) {
            go_to(r);
            step_row s{};
            int16_t* v[7] = {&s.temp, &s.type, &s.time, &s.gas, &s.f5, &s.f6, &s.f7};
            for (int f = 0; f < 7; f++) getN((int16_t)(f + 1), v[f]);
            out.push_back(s);
        }
        close_db_area(7);
        select_area(keep);
        return out;
    }
    std::string dump(const std::string& name) { return korvan_test::slurp(top_ + "/" + name); }
    // A fresh machine in the same start directory, for the next case of a table.
    void again() {
        close_all_db();
        db_reset_for_tests();
        serial_close_all();
        pc_reset_for_tests();
        if (chdir(top_.c_str()) != 0) ADD_FAILURE() << top_;
        dir_ = top_;
    }
};

}  // namespace

// Space on the type cell steps none, hold, ramp and back to none, so one press on a new row gives
// HT_HOLD and two give HT_RAMP. The cursor keeps its column on Down, hence the three Lefts back to
// the temperature after the gas cell, and six after the flag in column 7.
TEST_F(TpScreenTest, ThreeStepsTyped) {
    edit(type_in("120") + keys("Right") + keys("Space") + keys("Right") + type_in("30") + keys("Right") +
         type_in("0") + keys("Down") + keys("Left", 3) +
         // Row 2: a ramp to 500 C.
         type_in("500") + keys("Right") + keys("Space", 2) + keys("Right") + type_in("20") + keys("Right") +
         type_in("10") + keys("Down") + keys("Left", 3) +
         // Row 3: typing on the empty cell replaces row 2's temperature.
         type_in("2500") + keys("Right") + keys("Space") + keys("Right") + type_in("3") + keys("Right") +
         type_in("20") + keys("Right", 3) + keys("Space") +
         // Row 4: Enter on the empty cell takes row 3's temperature.
         keys("Down") + keys("Left", 6) + keys("Enter") + "wait 500\npng tp_screen.png\ndump screen.txt\n");
    // Down from the last row added record 4. Enter copied just the temperature, so its type, time
    // and gas are still empty, yet that one value is enough for the row to survive leaving the
    // editor.
    EXPECT_EQ(program(), (std::vector<step_row>{{120, HT_HOLD, 30, 0, 0, 0, 0},
                                                {500, HT_RAMP, 20, 10, 0, 0, 0},
                                                {2500, HT_HOLD, 3, 20, 0, 0, 1},
                                                {2500, HT_NONE, E, E, 0, 0, 0}}));
    std::string d = dump("screen.txt");
    EXPECT_NE(d.find(u8s(" РЕЖИМЫ АТОМИЗАТОРА ")), std::string::npos);
    // Record 2 is on screen row 10 and record 3 on row 11.
    EXPECT_EQ(korvan_test::dump_cells(d, 10, 3, 4), " 2") << row_of(d, 10);
    EXPECT_EQ(korvan_test::dump_cells(d, 10, 8, 11), " 500");
    EXPECT_EQ(korvan_test::dump_cells(d, 10, 19, 19), u8s("П"));
    EXPECT_EQ(korvan_test::dump_cells(d, 10, 27, 29), " 20");
    EXPECT_EQ(korvan_test::dump_cells(d, 10, 37, 38), "10");
    EXPECT_EQ(korvan_test::dump_cells(d, 11, 56, 56), u8s("√")) << "the registration flag of row 3";
}

// At most one row may carry the registration flag, f7, and that row must be a hold row with f5 and
// f6 clear. Each case breaks one part of this with a key and checks which side gives way.
TEST_F(TpScreenTest, RegistrationFlagRules) {
    struct row {
        const char* name;
        std::vector<step_row> before;
        std::string script;
        std::vector<step_row> after;
    };
    // In the first case six Rights reach column 7 and Space sets f7 on row 1: its type goes from
    // ramp to hold, f5 and f6 from 1 to 0, and row 2 loses its flag. In the last case 3500 is
    // above 3070 and 31 above 30, so both cells end up empty instead of going back to 2000 and 0.
    const row rows[] = {
        {"the flag on a ramp row makes it a hold row without the after-dose flags",
         {{300, HT_RAMP, 10, 5, 1, 1, 0}, {2000, HT_HOLD, 3, 0, 0, 0, 1}},
         keys("Right", 6) + keys("Space"),
         {{300, HT_HOLD, 10, 5, 0, 0, 1}, {2000, HT_HOLD, 3, 0, 0, 0, 0}}},
        {"flag 5 on the registration row clears its flag",
         {{2000, HT_HOLD, 3, 0, 0, 0, 1}},
         keys("Right", 4) + keys("Space"),
         {{2000, HT_HOLD, 3, 0, 1, 0, 0}}},
        {"a ramp type clears the flag",
         {{2000, HT_HOLD, 3, 0, 0, 0, 1}},
         keys("Right") + keys("Space"),
         {{2000, HT_RAMP, 3, 0, 0, 0, 0}}},
        {"out of range empties the cell",
         {{2000, HT_HOLD, 3, 0, 0, 0, 0}},
         type_in("3500") + box_dump("range.txt") + keys("Right", 3) + type_in("31") + box_dump("range3.txt"),
         {{E, HT_HOLD, 3, E, 0, 0, 0}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        edit(r.script, r.before);
        EXPECT_EQ(program(), r.after);
        again();
    }
    // The dumps of the last case can still be read here, because again() leaves the files in the
    // start directory alone.
    EXPECT_NE(dump("range.txt").find(u8s("Диапазон изменения температуры 40-3070 град.")), std::string::npos);
    EXPECT_NE(dump("range3.txt").find(u8s("Диапазон изменения 0-30")), std::string::npos);
}

// The script is empty, so the Esc added by edit() is the sole key and the changes come from
// leaving. The fifth row has f5 set but no temperature, type, time or gas, and still counts as
// empty.
TEST_F(TpScreenTest, LeavingTidiesTheProgram) {
    // Three empty rows at the end go, the one between filled rows stays; a
    // registration ramp row is kept as a hold row.
    edit("", {{300, HT_HOLD, 10, 5, 0, 0, 0},
              {E, HT_NONE, E, E, 0, 0, 0},
              {2000, HT_RAMP, 3, 0, 1, 1, 1},
              {E, HT_NONE, E, E, 0, 0, 0},
              {E, HT_NONE, E, E, 1, 0, 0},
              {E, HT_NONE, E, E, 0, 0, 0}});
    // The empty second row stays because a filled row follows it. In the third, ramp becomes hold
    // and f5 and f6 are cleared, while f7 is kept.
    EXPECT_EQ(program(), (std::vector<step_row>{{300, HT_HOLD, 10, 5, 0, 0, 0},
                                                {E, HT_NONE, E, E, 0, 0, 0},
                                                {2000, HT_HOLD, 3, 0, 0, 0, 1}}));
}

TEST_F(TpScreenTest, InsertDeleteAndScrolling) {
    std::vector<step_row> twelve;
    // Temperatures 100 to 111 make each record recognisable after the shifts.
    for (int16_t i = 0; i < 12; i++) twelve.push_back({(int16_t)(100 + i), HT_HOLD, 5, 0, 0, 0, 0});
    // Down past row 10 scrolls one record; Ins puts an empty record before
    // record 11; Del (answered "Да ") takes record 1 away.
    edit(keys("Down", 10) + keys("Ins") + keys("Up", 10) + keys("Del") + box_dump("del.txt", "Down\nkey Enter"),
         twelve);
    std::vector<step_row> p = program();
    // Ten Downs reach record 11, temperature 110. Ins makes 13 records with the empty one at 11,
    // and deleting record 1 brings the count back to 12, with the empty record at 10, which is
    // p[9]. This is an ASSERT because the lines below index into the vector.
    ASSERT_EQ(p.size(), 12u);
    EXPECT_EQ(p[0].temp, 101);
    EXPECT_EQ(p[9].temp, E) << "the inserted record";
    EXPECT_EQ(p[10].temp, 110);
    EXPECT_NE(dump("del.txt").find(u8s("Удалить строку?")), std::string::npos);
}

TEST_F(TpScreenTest, StepRunRefusals) {
    struct row {
        step_row step;
        const char* box;
    };
    // Each step has one bad field: 20 is below 40 degrees, the type is missing, the time is 1000
    // and the gas is above 30. They are written straight to the file, since a temperature or gas
    // typed out of range would be emptied by the cell itself.
    const row rows[] = {
        {{20, HT_HOLD, 5, 0, 0, 0, 0}, "Неправильно задана температура в таблице атомизатора!"},
        {{500, HT_NONE, 5, 0, 0, 0, 0}, "Неправильно задан вид нагрева в таблице атомизатора!"},
        {{500, HT_HOLD, 1000, 0, 0, 0, 0}, "Неправильно задано время нагрева в таблице атомизатора!"},
        {{500, HT_HOLD, 5, 31, 0, 0, 0}, "Неправильно задан расход газа в таблице атомизатора!"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.box);
        edit(keys("F5") + box_dump("refused.txt"), {r.step});
        EXPECT_NE(dump("refused.txt").find(u8s(r.box)), std::string::npos) << dump("refused.txt");
        again();
    }
    // Two keys on the type cell of a hold row give no type, which F5 refuses.
    edit(keys("Right") + keys("Space", 2) + keys("F5") + box_dump("none.txt"), {{500, HT_HOLD, 5, 0, 0, 0, 0}});
    // Space takes the type from hold to ramp and then to none, so the refusal also covers a type
    // removed in the editor.
    EXPECT_NE(dump("none.txt").find(u8s("Неправильно задан вид нагрева в таблице атомизатора!")), std::string::npos);
}

TEST_F(TpScreenTest, ProgramCheck) {
    struct row {
        const char* name;
        std::vector<step_row> program;
        int16_t result;
        const char* box;  // "" none
        std::vector<step_row> after;
    };
    // The row with gas 31 has no registration flag either but expects the gas message, so gas is
    // checked first. In the sound case the check itself writes to the file: gas -3 becomes 0 and
    // the flagged ramp row becomes a hold row with f5 and f6 cleared.
    const row rows[] = {
        {"empty", {}, 0, "Таблица атомизатора не заполнена!", {}},
        {"no registration row", {{300, HT_HOLD, 10, 0, 0, 0, 0}}, 0,
         "Нет признака регистрации сигнала в таблице атомизатора!", {{300, HT_HOLD, 10, 0, 0, 0, 0}}},
        {"two registration rows", {{300, HT_HOLD, 10, 0, 0, 0, 1}, {2000, HT_HOLD, 3, 0, 0, 0, 1}}, 0,
         "Нет признака регистрации сигнала в таблице атомизатора!", {}},
        {"gas above 30", {{300, HT_HOLD, 10, 31, 0, 0, 0}}, 0,
         "Неправильно задан обьем газа внутреннего в таблице атомизатора!", {}},
        {"sound, with a registration ramp row and a negative gas mended",
         {{300, HT_RAMP, 10, -3, 0, 0, 0}, {2000, HT_RAMP, 3, 5, 1, 1, 1}}, 1, "",
         {{300, HT_RAMP, 10, 0, 0, 0, 0}, {2000, HT_HOLD, 3, 5, 0, 0, 1}}},
    };
    // These cases do not go through edit(), so the start directory has to be saved here for dump()
    // and again().
    top_ = dir_;
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        // The box is dumped and answered only where one is expected; in the other case the script
        // is just the long wait.
        start(true, std::string(*r.box ? box_dump("check.txt") : "") + "wait 600000\n");
        data_dir();
        write_program(r.program);
        select_area(3);
        // The check is called with the program file open in the current area. It is closed again
        // before program() opens the same file in area 7.
        open_db(PROGRAM_FILE);
        EXPECT_EQ(tp_table_check(), r.result);
        close_db_area(3);
        select_area(1);
        if (*r.box) {
            EXPECT_NE(dump("check.txt").find(u8s(r.box)), std::string::npos);
        }
        // An empty list here means that the file is not compared, not that it should be empty.
        if (!r.after.empty()) {
            EXPECT_EQ(program(), r.after);
        }
        again();
    }
}

TEST_F(TpScreenTest, StepRunAgainstTheSimulator) {
    // A ramp row that is record 1 ramps from 40 C; a hold row heats at its
    // temperature; each ends the heating.
    sim_peer peer;
    // The waits hold the next keys back until each run has ended: a key during
    // a run is read and dropped.
    start(true, keys("F5") + "wait 6000\n" + keys("Down") + keys("F5") + "wait 4000\n" + "key Esc\n");
    top_ = dir_;
    data_dir();
    write_program({{440, HT_RAMP, 4, 10, 0, 0, 0}, {900, HT_HOLD, 2, 20, 0, 0, 0}});
    open_work_table();
    emulation = EMU_INSTRUMENT;
    spectro_type = 0;
    param[P_LOG_METHOD] = 0;
    param[P_DOSING] = 1;
    serial_attach_fake(0, &peer);
    init_rs();
    show_main_screen();
    peer.model.clear_log();
    tp_table_edit();
    std::vector<uint8_t> s = sim_log_bytes(peer.model.log(), SIM_FROM_PC);
    std::vector<uint16_t> powers;
    for (size_t i = 0; i + 2 < s.size(); i++) {
        const sim_opcode* o = sim_find_opcode(s[i]);
        if (s[i] == OP_POWER) powers.push_back((uint16_t)(s[i + 1] | s[i + 2] << 8));
        i += o ? o->args : 0;
    }
    std::vector<uint16_t> want;
    for (int16_t t : {140, 240, 340, 440, 900}) want.push_back(atomiz_lookup(t).power);
    EXPECT_EQ(powers, want);
    EXPECT_EQ(peer.model.heating().starts, 2u) << "each run starts the heating";
    EXPECT_EQ(peer.model.heating().stops, 2u) << "and stops it";
    EXPECT_EQ(signal_source, SOURCE_TWO_CHANNELS);
}

TEST_F(TpScreenTest, Printout) {
    // The output choice: the third item, the screen; the viewer shows it.
    std::string script = keys("F4") + "wait 300\nkey Down\nkey Down\nkey Enter\nwait 300\ndump seen.txt\nkey Esc\n";
    edit(script, {{300, HT_RAMP, 10, E, 1, 0, 0}, {2000, HT_HOLD, 3, 5, 0, 0, 1}});
    std::string p = dump("seen.txt");
    EXPECT_NE(p.find(u8s("Цикл атомизации установленной кюветы: 0")), std::string::npos) << p;
    EXPECT_NE(p.find(u8s("║ 1 │   300   │   П   │     10   │      │  √  │     │     ║")), std::string::npos) << p;
    EXPECT_NE(p.find(u8s("║ 2 │  2000   │   Б   │      3   │   5  │     │     │  √  ║")), std::string::npos) << p;
    EXPECT_FALSE(file_exists("preview.dtk")) << "the preview is deleted";
}
