// The automaton's service screens against the simulator's in-process peer on
// the virtual clock. The bytes the program sent are read back as operations
// (homings, needle and doser moves, the cup the needle was brought over, the
// valve words) and compared with each screen's sequence.
#include <cstdio>

#include "core/drives.h"
#include "setup/automaton.h"
#include "setup_fixture.h"

namespace {

using ops = std::vector<std::string>;

// The operations of the bytes sent: "home d", "lower" and "raise" (drive 1 by
// 1100 steps down or up), "take n" and "give n" (drive 5, steps), "cup n" for
// a run of drive 2 and 4 moves that ends over cup n (by the simulator's
// position tables), "wash on", "valves off", "break".
ops operations(const std::vector<uint8_t>& b, int type) {
    ops out;
    int32_t forward = 0, rotation = 0;
    bool moving = false;
    auto settle = [&] {
        if (!moving) return;
        moving = false;
        for (int n = 0; n < SIM_CUPS; n++)
            if (sim_cup_rotation[type][n] == rotation && -sim_cup_forward[type][n] == forward) {
                out.push_back("cup " + std::to_string(n));
                return;
            }
        out.push_back("at " + std::to_string(forward) + "/" + std::to_string(rotation));
    };
    for (size_t i = 0; i < b.size();) {
        const sim_opcode* o = sim_find_opcode(b[i]);
        size_t n = o ? o->args : 0;
        if (i + n >= b.size() + (n ? 0 : 1)) break;
        const uint8_t* a = &b[i + 1];
        switch (b[i]) {
            case 0x15:
                settle();
                if (a[0] == 2) forward = 0;
                if (a[0] == 4) rotation = 0;
                out.push_back("home " + std::to_string(a[0]));
                break;
            case 0x33: {
                int16_t s = (int16_t)(a[1] | a[2] << 8);
                if (a[0] == 2 || a[0] == 4) {
                    (a[0] == 2 ? forward : rotation) += s;
                    moving = true;
                    break;
                }
                settle();
                if (a[0] == 1) out.push_back(s == NEEDLE_STEPS ? "lower" : s == -NEEDLE_STEPS ? "raise" : "needle ?");
                if (a[0] == 5) out.push_back((s > 0 ? "take " : "give ") + std::to_string(s > 0 ? s : -s));
                break;
            }
            case 0x6D:
            case 0x11: break;
            case 0x2E: {
                settle();
                uint16_t word = (uint16_t)~(a[0] | a[1] << 8);
                out.push_back(word == 0 ? "valves off" : word == 0x200 ? "wash on" : "valves ?");
                break;
            }
            case 0x0C:
                settle();
                out.push_back("break");
                break;
            default: {
                settle();
                char t[16];
                snprintf(t, sizeof t, "op %02X", b[i]);
                out.push_back(t);
            }
        }
        i += 1 + n;
    }
    settle();
    return out;
}

// The simulator, which can be told to go silent (no more replies) once the
// doser's wash valve has been opened.
struct wash_peer : sim_peer {
    bool silent_after_wash = false;
    std::vector<uint8_t> seen;
    void from_pc(uint8_t byte, uint64_t now_us) override {
        sim_peer::from_pc(byte, now_us);
        seen.push_back(byte);
        size_t n = seen.size();
        if (silent_after_wash && n >= 3 && seen[n - 3] == 0x2E && seen[n - 2] == 0xFF && seen[n - 1] == 0xFD)
            model.fault_silence(true);
    }
};

class AutomatonTest : public ScreenTest<wash_peer> {
protected:
    void begin(const std::string& script) { open_screen(script + "wait 600000\n"); }
    ops sent(int type = 0) const { return operations(sim_log_bytes(peer.model.log(), SIM_FROM_PC), type); }
    // When the valve word w went out (the first such), in us; 0 when never.
    uint64_t valve_time(uint8_t hi_complement) const {
        const auto& log = peer.model.log();
        for (size_t i = 0; i + 2 < log.size(); i++)
            if (log[i].dir == SIM_FROM_PC && log[i].byte == 0x2E && log[i + 2].byte == hi_complement) return log[i].t_us;
        return 0;
    }
    bool valves_closed() {
        peer.model.sync(pc_micros());
        return peer.model.heating().valves == 0;
    }
    static ops home_needle() { return {"home 1", "home 2", "home 3", "home 4"}; }
    static ops join(std::initializer_list<ops> parts) {
        ops out;
        for (const ops& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    }
    // wash_doser without a wash cup: the doser emptied, the needle down at cup
    // 0, the valve open for six seconds, the needle up, 10 ul of air.
    static ops wash() { return {"home 5", "lower", "wash on", "valves off", "home 1", "take 430"}; }
};

// Item 2 of the set-up menu, then the drain cup typed.
const char fill_item[] = "key Down\nkey Enter\n";
const char rinse_item[] = "key Down\nkey Down\nkey Enter\n";

}  // namespace

TEST_F(AutomatonTest, FillingOverACupEndsWithTheValveClosedAndTheDrivesHome) {
    begin(std::string(fill_item) + "text 5\nkey Enter\nwait 8000\ndump fill.txt\nkey Space\nwait 5000\nkey Esc\n");
    setup_KLV();
    EXPECT_EQ(sent(), join({home_needle(), {"cup 5", "lower", "home 5", "wash on", "valves off", "home 1"},
                            home_needle(), home_needle()}));
    std::string d = read_file("fill.txt");
    EXPECT_NE(d.find(u8s("Идет заполнение системы. Пробел для прекращения.")), std::string::npos) << d;
    EXPECT_NE(d.find(u8s("ВНИМАНИЕ! Не допускайте опорожнения стакана с бидистилятом!")), std::string::npos);
    uint64_t on = valve_time(0xFD), off = valve_time(0xFF);
    EXPECT_LT(off - on, 20000000u) << "the Space ended the wait";
    EXPECT_TRUE(valves_closed());
    EXPECT_EQ(klv_homed, 1) << "leaving with Esc homes the automaton";
}

TEST_F(AutomatonTest, FillingIntoCupZeroWaitsAMinuteAndSkipsThePositioning) {
    klv_homed = 1;
    begin(std::string(fill_item) + "key Enter\nwait 70000\nkey Esc\n");
    setup_KLV();
    EXPECT_EQ(sent(), join({{"lower", "home 5", "wash on", "valves off", "home 1"}, home_needle()}));
    uint64_t on = valve_time(0xFD), off = valve_time(0xFF);
    EXPECT_GE(off - on, 60000000u);
    EXPECT_LT(off - on, 62000000u);
    EXPECT_TRUE(valves_closed());
}

TEST_F(AutomatonTest, AFailureAfterTheValveOpenedLeavesItClosedAndSaysSo) {
    klv_homed = 1;
    peer.silent_after_wash = true;
    begin(std::string(fill_item) + "key Enter\nwait 5000\nkey Space\nwait 30000\ndump failed.txt\nkey Enter\n");
    setup_KLV();
    EXPECT_NE(read_file("failed.txt").find(u8s("Сбой в работе автомата подачи пробы!")), std::string::npos)
        << read_file("failed.txt");
    ops s = sent();
    ASSERT_GE(s.size(), 5u);
    EXPECT_EQ(ops(s.begin(), s.begin() + 5), (ops{"lower", "home 5", "wash on", "valves off", "home 1"}));
    EXPECT_TRUE(valves_closed());
    EXPECT_EQ(klv_homed, 0);
}

TEST_F(AutomatonTest, AcidRinseRefusesCupsZeroAnd44) {
    begin(std::string(rinse_item) + "text 0\nkey Enter\nwait 2000\ntext 44\nkey Enter\nwait 2000\ndump ask.txt\n"
          "text 12\nkey Enter\nwait 60000\nkey Esc\n");
    setup_KLV();
    EXPECT_EQ(std::count(notices_.begin(), notices_.end(), u8s("Неправильно задан номер стакана!")), 2);
    EXPECT_NE(read_file("ask.txt").find(u8s("Номер стакана с растворителем:")), std::string::npos);
    ops draw = {"take 4257", "home 5"};
    EXPECT_EQ(sent(), join({home_needle(), {"home 5", "cup 12", "lower", "home 5"}, draw, draw, draw, home_needle(),
                            home_needle()}));
}

TEST_F(AutomatonTest, WashingModeSetsTheWashCupAndEscClearsIt) {
    wash_cup = 0;
    // Item 5, "set" (the menu opens on "cancel" without a wash cup), cup 7;
    // item 5 again, "set" now first, the field offers 7, Esc clears it.
    begin("key Down\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Up\nkey Enter\ntext 7\nkey Enter\n"
          "key Enter\nkey Enter\nwait 1000\ndump seven.txt\nkey Esc\nwait 100\nkey Esc\n");
    setup_KLV();
    EXPECT_EQ(cells(read_file("seven.txt"), 11, 51, 53), "  7") << read_file("seven.txt");
    EXPECT_EQ(wash_cup, 0);
}

TEST_F(AutomatonTest, AdjustmentOverTheFurnaceLowersAndRaisesTheNeedle) {
    begin("key Enter\n"                                   // adjustment
          "key Down\nkey Down\nkey Enter\nwait 5000\n"   // over the furnace
          "key Enter\nwait 3000\nkey Enter\nwait 3000\n"  // lower, raise
          "key Down\nkey Enter\nkey Esc\nwait 100\nkey Esc\n");
    setup_KLV();
    EXPECT_EQ(sent(), join({home_needle(), {"home 5", "home 1", "cup 44", "lower", "home 1"}, home_needle()}));
    EXPECT_EQ(klv_homed, 1);
}

TEST_F(AutomatonTest, AdjustmentOverACupRefusesCup44) {
    klv_homed = 1;
    begin("key Enter\nkey Down\nkey Enter\ntext 44\nkey Enter\nwait 2000\n"
          "key Enter\ntext 7\nkey Enter\nwait 5000\nkey Down\nkey Enter\nkey Esc\nkey Esc\n");
    setup_KLV();
    EXPECT_EQ(std::count(notices_.begin(), notices_.end(), u8s("Номера стаканов изменяютя от 0 до 43!")), 1);
    EXPECT_EQ(sent(), join({{"home 1", "cup 7"}, home_needle()}));
}

TEST_F(AutomatonTest, RunThroughDosesEachCupOfEachCycle) {
    // Two cycles over cups 1..3 with the dose 10: six doses.
    begin("key Enter\nkey Down\nkey Down\nkey Down\nkey Enter\n"  // the check
          "key Down\nkey Down\ntext 3\nkey Enter\nkey Down\ntext 10\nkey Enter\nkey Down\ntext 2\nkey Enter\n"
          "key Down\nkey Enter\nwait 600000\nkey Esc\nkey Esc\n");
    klv_homed = 1;
    setup_KLV();
    ops want = home_needle();
    for (int c = 0; c < 2; c++)
        for (int cup = 1; cup <= 3; cup++) {
            // dose_sample(10): the default table delivers 10 ul for 10 ul.
            ops one = {"cup " + std::to_string(cup), "lower", "take 430", "raise", "take 172", "cup 44", "lower",
                       "give 860", "raise", "take 258", "home 2", "home 3", "home 4"};
            want = join({want, wash(), one});
        }
    want = join({want, home_needle()});
    EXPECT_EQ(sent(), want);
    EXPECT_TRUE(valves_closed());
}

TEST_F(AutomatonTest, RunThroughFromAHigherToALowerCupDosesNothing) {
    klv_homed = 1;
    begin("key Enter\nkey Down\nkey Down\nkey Down\nkey Enter\n"
          "key Down\ntext 5\nkey Enter\nkey Down\ntext 3\nkey Enter\nkey Down\nkey Down\nkey Down\n"
          "key Enter\nwait 10000\nkey Esc\nkey Esc\n");
    setup_KLV();
    EXPECT_EQ(sent(), join({home_needle(), home_needle()}));
}

TEST_F(AutomatonTest, DosingDialogCarriesTheCorrectedDoseBetweenCups) {
    // The doser delivers 22 ul for 20: asked for 20, it is told 18.
    doz_table[4] = 22.0f;
    begin("key Down\nkey Down\nkey Down\nkey Enter\n"  // item 4
          "key Down\ntext 3\nkey Enter\nkey Down\ntext 7\nkey Enter\nkey Down\ntext 20\nkey Enter\nkey Down\n"
          "key Enter\nwait 120000\nkey Esc\n");
    setup_KLV();
    EXPECT_EQ(sent(), join({home_needle(), wash(),
                            {"cup 3", "lower", "take 774", "home 1", "take 172", "cup 7", "lower", "give 1204",
                             "home 1", "take 258", "home 2", "home 3", "home 4"},
                            home_needle()}));
    EXPECT_NE(std::find(notices_.begin(), notices_.end(), u8s("Работает дозатор")), notices_.end());
}

TEST_F(AutomatonTest, DosingDialogRefusesUnsetCupsAndADoseOfZero) {
    begin("key Down\nkey Down\nkey Down\nkey Enter\n"
          "key Enter\nwait 2000\nkey Up\ntext 101\nkey Enter\nwait 2000\nkey Esc\nkey Esc\nwait 100\nkey Esc\n");
    setup_KLV();
    EXPECT_EQ(std::count(notices_.begin(), notices_.end(), u8s("Некорректно заданы параметры!")), 1);
    EXPECT_EQ(std::count(notices_.begin(), notices_.end(), u8s("Параметр изменяется в пределах от 0 до 100")), 1);
    EXPECT_EQ(sent(), home_needle()) << "nothing was dosed";
}
