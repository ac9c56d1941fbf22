// The dose correction screen run headless by keys: the printout without the
// password, every other key behind it, edits kept or given back on leaving,
// the instrument number, the cursor's moves, and a test dose on the wire.
#include "core/dozator.h"
#include "core/drives.h"
#include "setup/dose_correction.h"
#include "setup_fixture.h"

namespace {

class DoseCorrectionTest : public ScreenTest<> {
protected:
    // The screen over a data directory with the password stored and, when
    // given, a dozator.dat.
    void run(const std::string& script, const std::string& dozator = "", bool password = true) {
        open_screen(script, [&] {
            if (password) store_password();
            if (!dozator.empty()) write_file("dozator.dat", dozator);
        });
        read_dozator();
        doz_table_edit();
    }
    // A dozator.dat of the built-in table with entry 10 at v.
    static std::string file_with(float entry10) {
        std::string s;
        for (int i = 0; i < DOZ_ENTRIES; i++) {
            float v = i == 0 ? 0.0f : i == 10 ? entry10 : i == 20 ? 99.0f : i == 21 ? 3.0f : 5.0f * (float)i;
            char t[32];
            snprintf(t, sizeof t, "%f ", (double)v);
            s += t;
        }
        return s;
    }
    std::vector<uint8_t> sent() const { return sim_log_bytes(peer.model.log(), SIM_FROM_PC); }
    // The first key, which asks the password, then the password; the key is
    // then acted on.
    static std::string unlock(const char* key) { return std::string("key ") + key + "\n" + password_keys(); }
};

// The ten lines of the table as the printout gives them.
std::string printout(const float* t, int instrument) {
    std::string out = " \n";
    char line[200];
    snprintf(line, sizeof line, "Таблица коррекции отбираемой пробы для прибора No %d\n", instrument);
    out += line;
    out += "╔═══════════╤═════════════╦════════════╤════════════╗\n"
           "║Требуемый  │ Фактическ.  ║  Требуемый │  Фактическ.║\n"
           "║обьем(мкл) │ обьем(мкл)  ║  обьем(мкл)│  обьем(мкл)║\n"
           "╟───────────┼─────────────╫────────────┼────────────╢\n";
    for (int i = 1; i <= 10; i++) {
        snprintf(line, sizeof line, "║    %2d     │    %5.2f    ║     %3d    │   %6.2f   ║\n", 5 * i, (double)t[i],
                 5 * i + 50, (double)t[i + 10]);
        out += line;
    }
    out += "╚═══════════╧═════════════╩════════════╧════════════╝\n \n";
    return out;
}

}  // namespace

TEST_F(DoseCorrectionTest, PrintingNeedsNoPassword) {
    // No password stored: the printout goes to a file and nothing is asked.
    run("key F5\nkey Down\nkey Enter\ntext doz.txt\nkey Enter\nwait 500\nkey Esc\n", file_with(52.5f), false);
    std::string got = start_file("doz.txt");
    float want[DOZ_ENTRIES];
    for (int i = 0; i < DOZ_ENTRIES; i++) want[i] = doz_table[i];
    EXPECT_EQ(got, printout(want, 3));
    EXPECT_NE(got.find("║    50     │    52.50    ║     100    │    99.00   ║\n"), std::string::npos) << got;
    EXPECT_EQ(std::count(notices_.begin(), notices_.end(), u8s("Коррекция дозы установлена!")), 1);
}

TEST_F(DoseCorrectionTest, WithoutAStoredPasswordAnEditingKeyLeaves) {
    // No password stored: the first editing key says so and leaves.
    run("key Down\nwait 1000\ndump none.txt\nkey Enter\n", "", false);
    EXPECT_NE(read_file("none.txt").find(u8s("Служебный пароль не установлен!")), std::string::npos);
}

TEST_F(DoseCorrectionTest, AfterAWrongPasswordNoGivesTheEditsBackFromTheFile) {
    // Entry 10 to 52.5 after a wrong password, then "Нет": the file's 50 back.
    run("key Down\ntext nope\nkey Enter\nwait 1100\n" + password_keys() +
            "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\ntext 52.5\nkey Enter\nkey Down\nwait 1000\ndump edited.txt\npng doz.png\nkey Esc\nwait 1000\n"
            "dump question.txt\nkey Enter\n",
        file_with(50.0f));
    EXPECT_EQ(std::count(notices_.begin(), notices_.end(), u8s("Неправильно задан пароль!")), 1);
    EXPECT_EQ(cells(read_file("edited.txt"), 18, 20, 24), "52.50") << read_file("edited.txt");
    EXPECT_NE(read_file("question.txt").find(u8s("Сохранить изменения?")), std::string::npos);
    EXPECT_FLOAT_EQ(doz_table[10], 50.0f);
    EXPECT_EQ(read_file("dozator.dat"), file_with(50.0f));
}

TEST_F(DoseCorrectionTest, EditsStayInMemoryWithoutAFile) {
    // Up from entry 1 wraps to 20; two more give 18.
    run(unlock("Up") + "key Up\nkey Up\ntext 52.5\nkey Enter\nkey Esc\nwait 1000\nkey Enter\n");
    EXPECT_FLOAT_EQ(doz_table[18], 52.5f);
}

TEST_F(DoseCorrectionTest, YesWritesTheTableAndTheInstrumentNumberCountsAsAChange) {
    run(unlock("F6") + "text 417\nkey Enter\nkey Esc\nwait 1000\nkey Down\nkey Enter\n",
        file_with(50.0f));
    EXPECT_FLOAT_EQ(doz_table[21], 417.0f);
    std::string want = file_with(50.0f);
    want.replace(want.rfind("3.000000 "), 9, "417.000000 ");
    EXPECT_EQ(read_file("dozator.dat"), want);
}

TEST_F(DoseCorrectionTest, CursorMovesWrapAndCrossTheHalves) {
    // Entry 3, Right to 13 (edited), Right back to 3 (edited); Up from 1 wraps to 20.
    run(unlock("Down") + "key Down\nkey Right\ntext 66\nkey Enter\nkey Right\ntext 16\nkey Enter\n"
        "key Up\nkey Up\nkey Up\ntext 98\nkey Enter\nkey Esc\nwait 1000\nkey Enter\n");
    EXPECT_FLOAT_EQ(doz_table[13], 66.0f);
    EXPECT_FLOAT_EQ(doz_table[3], 16.0f);
    EXPECT_FLOAT_EQ(doz_table[20], 98.0f);
}

TEST_F(DoseCorrectionTest, TestDoseOnTheWireWithAndWithoutTheCorrection) {
    // Entry 4 (20 ul) delivers 22 ul: corrected, 18 ul is drawn (774 steps).
    std::string t = file_with(50.0f);
    t.replace(t.find("20.000000 "), 10, "22.000000 ");
    const std::string dose = "wait 100\nkey Down\ntext 3\nkey Enter\nkey Down\ntext 7\nkey Enter\nkey Down\nkey Down\n"
                             "key Enter\nwait 120000\n";
    run(unlock("Down") + "key Down\nkey Down\nkey F3\n" + dose + "dump on.txt\nkey F4\nwait 500\n"
            "dump off.txt\nkey F3\n" + dose + "key Esc\n",
        t);
    EXPECT_NE(read_file("on.txt").find(u8s("УСТАНОВЛЕНА")), std::string::npos);
    std::string off = read_file("off.txt");
    EXPECT_NE(off.find(u8s("ОТМЕНЕНА")), std::string::npos);
    EXPECT_NE(off.find(u8s("F4-установить коррекцию")), std::string::npos);
    // The draws of the doser (33 05 lo hi): the 10 ul of air, the dose, the two air gaps; twice.
    std::vector<int> draws;
    std::vector<uint8_t> s = sent();
    for (size_t i = 0; i + 3 < s.size(); i++) {
        const sim_opcode* o = sim_find_opcode(s[i]);
        if (s[i] == OP_SET_STEPS && s[i + 1] == 5) draws.push_back((int16_t)(s[i + 2] | s[i + 3] << 8));
        i += o ? o->args : 0;
    }
    EXPECT_EQ(draws, (std::vector<int>{430, 774, 172, -1204, 258, 430, 860, 172, -1290, 258}));
}
