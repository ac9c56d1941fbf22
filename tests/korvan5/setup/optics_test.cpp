// The spectral block screen run headless by keys: each condition cycled or
// edited, the ranges that send an entry back to its editor, the mouse.
#include "setup/optics.h"
#include "setup_fixture.h"

namespace {

class SpectralBlockTest : public ScreenTest<> {
protected:
    void run(const std::string& script) {
        open_screen(script + "key Esc\n");
        set_spectral_block();
    }
};

}  // namespace

TEST_F(SpectralBlockTest, EachKindOfLineChangesByItsRule) {
    uslov = {0, 0, 1, 190.0f, 190.0f, 0, 0, 1, 0, 0};
    run("key Enter\n"                               // 1 illumination 0 -> 1
        "key Down\nkey Space\n"                     // 2 compensation 0 -> 1
        "key Down\nkey Enter\nkey Enter\nkey Enter\n"  // 3 grating 1 -> 2 -> 1 -> 2
        "key Down\ntext 213.9\nkey Enter\n"         // 4 wavelength
        "key Down\nkey Enter\nkey End\ntext 5\nkey Enter\n"  // 5 drum: the shown 190.0 edited to 190.5
        "key Down\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n"  // 6 lamp 0 -> 1 -> 2 -> 0 -> 1
        "key Down\ntext 12\nkey Enter\n"            // 7 lamp current
        "key Down\ntext 4\nkey Enter\n"             // 8 signal
        "key Down\nkey Enter\nkey Enter\n"          // 9 sensitivity 0 -> 2
        "key Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\nkey Up\n"  // back from line 9 to line 1
        "key Up\nkey Enter\nkey Enter\nkey Enter\nkey Enter\nkey Enter\n"  // Up on line 1 is line 10: 0 .. 4 -> 0
        "key Enter\nwait 1000\ndump spectral.txt\n");
    EXPECT_EQ(uslov.illumination, 1);
    EXPECT_EQ(uslov.background, 1);
    EXPECT_EQ(uslov.grating, 2);
    EXPECT_FLOAT_EQ(uslov.wavelength, 213.9f);
    EXPECT_FLOAT_EQ(uslov.drum, 190.5f);
    EXPECT_EQ(uslov.lamp_type, 1);
    EXPECT_EQ(uslov.lamp_current, 12);
    EXPECT_EQ(uslov.signal, 4);
    EXPECT_EQ(uslov.sensitivity, 2);
    EXPECT_EQ(uslov.time_constant, 1) << "five steps wrap 0..4 back to 0, the sixth gives 1";
    std::string d = read_file("spectral.txt");
    const char* const want[10] = {
        "Осветительная система ......... Двухлучевая", "Компенс. неселективных помех ..  Да",
        "Дифракционная решетка ......... 2",           "Длина волны, нм ............... 213.9",
        "Деления барабана, нм........... 190.5",       "Тип лампы ..................... ЛПК",
        "Ток лампы, мА ................. 12",          "Сигнал ........................ 4",
        "Чувствительность ..............  5:1",        "Постоянная времени, с ......... 0.6",
    };
    // The literals are CP866, one byte a cell.
    for (int i = 0; i < 10; i++) EXPECT_EQ(cells(d, 4 + i, 10, 9 + (int)strlen(want[i])), u8s(want[i])) << d;
    // The element's record as the caller stores it: the key, then the ten
    // conditions (numbers in six cells, reals in fourteen).
    save_uslov(14);
    std::string b = read_file("uslov.dtk");
    std::string record = std::string("    14     1     1     2") + "2.1389999e+02" + '\0' + "1.9050000e+02" + '\0' +
                         "     1    12     4     2     1";
    ASSERT_GE(b.size(), record.size());
    EXPECT_EQ(b.substr(b.size() - record.size()), record);
}

TEST_F(SpectralBlockTest, AValueOutOfRangeShowsItsRangeAndIsEditedAgain) {
    run("key Down\nkey Down\nkey Down\ntext 900\nkey Enter\nwait 1000\ndump wave.txt\nkey Enter\n"
        "key Esc\nwait 1000\ndump still.txt\nkey Enter\n"  // Esc keeps 900.0: out of range still
        "text 855\nkey Enter\n"
        "key Down\nkey Down\nkey Down\ntext 51\nkey Enter\nwait 1000\ndump current.txt\nkey Enter\ntext 50\nkey Enter\n"
        "key Down\ntext 0\nkey Enter\nwait 1000\ndump signal.txt\nkey Enter\ntext 6\nkey Enter\n");
    EXPECT_NE(read_file("wave.txt").find(u8s("Диапазон изменения: 190.0-855.0")), std::string::npos);
    EXPECT_NE(read_file("still.txt").find(u8s("Диапазон изменения: 190.0-855.0")), std::string::npos)
        << "the window cannot be left with 900.0";
    EXPECT_NE(read_file("current.txt").find(u8s("Диапазон изменения: 0-50")), std::string::npos);
    EXPECT_NE(read_file("signal.txt").find(u8s("Диапазон изменения: 1-6")), std::string::npos);
    EXPECT_FLOAT_EQ(uslov.wavelength, 855.0f);
    EXPECT_EQ(uslov.lamp_current, 50);
    EXPECT_EQ(uslov.signal, 6);
}

TEST_F(SpectralBlockTest, AClickSelectsALineAndStoredValuesOutOfTheirTablesStepToTheFirst) {
    uslov.lamp_type = 7;
    uslov.sensitivity = -3;
    run(click_at(10, 9) + "key Enter\n" + click_at(45, 12) + "key Enter\n" + click_at(46, 6) + "key Enter\n");
    EXPECT_EQ(uslov.lamp_type, 0) << "line 6 was clicked at its label's start";
    EXPECT_EQ(uslov.grating, 1) << "a click right of line 3's value selects nothing";
    EXPECT_EQ(uslov.sensitivity, 1) << "line 9, clicked at the end of its value, stays selected";
}
