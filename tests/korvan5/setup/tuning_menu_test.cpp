// The tuning menu run headless by keys, from the main screen's Alt-F5 and on
// its own: each setting it edits, the items the logarithm method shows, and
// system.cfg as written.
#include "core/heating.h"
#include "measure/recording.h"
#include "setup/tuning_menu.h"
#include "setup_fixture.h"

namespace {

class TuningMenuTest : public ScreenTest<> {
protected:
    // system.cfg as the settings in force give it.
    static std::string settings_file() {
        char t[256];
        snprintf(t, sizeof t, "%d %d %d %d %f %d %d %d %d %d %d %d %d %d %d %d %d %d %d %f", param[P_ELEMENT], com_port,
                 button_3D, mouse_flag, (double)k_absorb, tube_cycles, accept_delay, print_mode,
                 print_screen_bios, kb_mode, spectro_type, ref_fixed, page_lines, klv_variant, param[P_LOG_METHOD],
                 param[P_KB_LOCK], through_zero, wash_cup, dump_mag, (double)power_coef);
        return t;
    }
};

// Used in pairs: the first moves to the next item and opens it, the second takes the second choice
// in its sub-menu.
const char down_enter[] = "key Down\nkey Enter\n";

}  // namespace

TEST_F(TuningMenuTest, EachSettingFromAltF5AndTheFileWritten) {
    open_screen("key Alt-F5\nwait 1000\npng tuning.png\ndump eight.txt\n"
                "key Down\nkey Down\nkey Enter\ntext 0.005\nkey Enter\nwait 500\n"  // 3: below 0.01 is 1.0
                "key Enter\nwait 1000\ndump coefficient.txt\nkey Esc\n"              // 3 again: the 1.000 shown
                "key Enter\ntext 0.01\nkey Enter\n"                                 // 3: 0.01 stays
                "key Down\nkey Down\nkey Enter\ntext -5\nkey Enter\n" +              // 5: as typed
                std::string(down_enter) + down_enter +                              // 6: compensation on
                down_enter + down_enter +                                           // 7: through zero
                "key Down\nkey Enter\nkey Up\nkey Enter\nwait 1000\ndump nine.txt\n"  // 8: the computed logarithm
                "key Esc\nwait 1000\ndump back.txt\nkey Esc\nkey Down\nkey Enter\n");
    close_db_area(1);
    param[P_RANGE] = 3;
    main_loop();
    std::string eight = read_file("eight.txt");
    EXPECT_NE(eight.find(u8s("Способ логарифмирования сигналов")), std::string::npos) << eight;
    EXPECT_EQ(eight.find(u8s("Корректор неселективного поглощения")), std::string::npos)
        << "no corrector with the hardware logarithm";
    EXPECT_EQ(cells(eight, 1, 27, 47), u8s(" НАСТРОЕЧНЫЕ ФУНКЦИИ "));
    EXPECT_EQ(cells(read_file("coefficient.txt"), 9, 40, 44), "1.000");
    EXPECT_NE(read_file("nine.txt").find(u8s("Корректор неселективного поглощения")), std::string::npos)
        << "the computed logarithm brings the corrector back";
    EXPECT_EQ(cells(read_file("back.txt"), 1, 27, 43), u8s(" РАБОЧАЯ ТАБЛИЦА "));
    EXPECT_NE(read_file("back.txt").find(u8s("F1-помощь")), std::string::npos) << "the key bar is back";
    EXPECT_FLOAT_EQ(power_coef, 0.01f);
    EXPECT_EQ(accept_delay, -5);
    EXPECT_EQ(zero_compensation, 1);
    EXPECT_EQ(through_zero, 1);
    EXPECT_EQ(param[P_LOG_METHOD], 0);
    EXPECT_EQ(param[P_RANGE], 1);
    EXPECT_FLOAT_EQ(value_format, 7.3f);
    std::string cfg = read_file("system.cfg");
    EXPECT_EQ(cfg, settings_file());
    EXPECT_NE(cfg.find(" 0 0 1 0 1 0.010000"), std::string::npos) << cfg << ": logarithm, lock, through zero, "
                                                                          "wash cup, dump, power";
}

TEST_F(TuningMenuTest, TheCorrectorIsWrittenAtOnceAndModelZeroHasNoHardwareLogarithm) {
    spectro_type = 0;
    param[P_LOG_METHOD] = 0;
    // Up from the first item wraps round to the last. That is the corrector, item 9, since the
    // list is at its full length with logarithm method 0; the next Up goes to item 8.
    open_screen("key Up\nkey Enter\nkey Down\nkey Enter\nwait 500\n"  // 9: the corrector off
                "key Up\nkey Enter\nwait 1000\ndump log.txt\nkey Esc\nkey Esc\n");
    nastr_menu();
    EXPECT_EQ(ref_fixed, 1);
    EXPECT_EQ(read_file("system.cfg"), settings_file()) << "written by the menu itself";
    std::string log = read_file("log.txt");
    EXPECT_NE(log.find(u8s("Программное логарифмирование")), std::string::npos) << log;
    EXPECT_EQ(log.find(u8s("Аппаратное логарифмирование")), std::string::npos);
}

TEST_F(TuningMenuTest, TheResultIntervalIsNotLimitedAndEscInASubMenuChangesNothing) {
    accept_delay = 1500;
    zero_compensation = 1;
    open_screen("key Down\nkey Down\nkey Down\nkey Down\nkey Enter\nkey Esc\n"  // 5: the value kept
                "key Down\nkey Enter\nkey Down\nkey Esc\nkey Esc\n");             // 6: Esc
    nastr_menu();
    EXPECT_EQ(accept_delay, 1500) << "too wide for its field, and kept";
    EXPECT_EQ(zero_compensation, 1);
}

// The temperature coefficient keeps what its field shows (12.5 became 1.0);
// below 0.01, or too wide for the field, it is 1.0. Each value is seen in the
// field when the item is opened again.
TEST_F(TuningMenuTest, TheTemperatureCoefficientKeepsWhatItsFieldHolds) {
    struct row {
        const char *typed, *shown;
    };
    const row rows[] = {{"12.5", "12.50"}, {"99999", "99999"}, {"0.009", "1.000"}, {"3e9", "1.000"}, {"0.25", "0.250"}};
    std::string script = "key Down\nkey Down\n";
    int n = 0;
    for (const row& r : rows)
        script += std::string("key Enter\ntext ") + r.typed + "\nkey Enter\nwait 300\nkey Enter\nwait 500\ndump v" +
                  std::to_string(n++) + ".txt\nkey Esc\n";
    open_screen(script + "key Esc\n");
    nastr_menu();
    n = 0;
    for (const row& r : rows) EXPECT_EQ(cells(read_file("v" + std::to_string(n++) + ".txt"), 9, 40, 44), r.shown) << r.typed;
    EXPECT_FLOAT_EQ(power_coef, 0.25f);
}

// A colour entry edited in the program settings asks for the whole main screen
// to be drawn again; the light-filter correction opened afterwards keeps that.
TEST_F(TuningMenuTest, AColourEditedAsksForTheWholeScreenThroughALaterItem) {
    open_screen("key Down\nkey Down\nkey Down\nkey Enter\nkey Enter\n"         // 4, its colours
                "key Enter\nkey Enter\nkey Enter\nkey Esc\nkey Esc\nkey Esc\n"  // an entry of area 1 opened
                "key Esc\nkey Esc\n"                                         // the colours, the settings
                "key Up\nkey Up\nkey Enter\nwait 500\ndump filter.txt\nkey Enter\n"  // 2, without a password
                "key Esc\n");
    EXPECT_EQ(nastr_menu(), CHANGED_ALL);
    EXPECT_NE(read_file("filter.txt").find(u8s("Служебный пароль не установлен!")), std::string::npos)
        << read_file("filter.txt");
    EXPECT_EQ(redraw_mode, REDRAW_NORMAL) << "the table is shown again behind the menu";
}
