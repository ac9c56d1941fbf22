// Light-filter correction run headless by keys: the password guard, the table
// in korr.dtk edited and measured through the simulator, the coefficient kept
// or replaced by the mean on leaving, and the method's words given back.
#include <cmath>

#include "core/settings.h"
#include "setup/light_filter.h"
#include "setup_fixture.h"

namespace {

class LightFilterTest : public ScreenTest<> {
protected:
    // The screen over a data directory whose korr.dtk holds the filters
    // (nominal, coefficient), with the simulator giving both channels the same
    // code, so a zero level of -d makes every reading a density d.
    void run(const std::string& script, const std::vector<std::pair<float, float>>& filters = {},
             bool password = true) {
        open_screen(script, [&] {
            if (password) store_password();
            select_area(0);
            open_db("korr.dtk");
            for (auto [d, c] : filters) {
                append_blank();
                putF(KORR_DENSITY, d);
                putF(KORR_COEF, c);
            }
            close_db_area(0);
        });
        spectro_type = 0;  // a 12-bit board
        peer.model.set_adc_bits(12);
        param[P_LOG_METHOD] = 0;
        peer.model.set_adc(0, 3000);
        peer.model.set_adc(1, 3000);
        korr_table_edit();
    }
    std::vector<std::pair<float, float>> filters() {
        select_area(9);
        open_db("korr.dtk");
        std::vector<std::pair<float, float>> out;
        for (go_top(); !eof(); skip(1)) {
            float d, c;
            getF(KORR_DENSITY, &d);
            getF(KORR_COEF, &c);
            out.push_back({d, c});
        }
        close_db_area(9);
        return out;
    }
};

}  // namespace

TEST_F(LightFilterTest, WithoutTheRightPasswordTheScreenStaysClosed) {
    // No stored password: the box says so and the screen is left.
    k_absorb = 0.97f;
    param[P_QUANTITY] = 1;
    run("wait 1000\ndump none.txt\nkey Enter\n", {}, false);
    EXPECT_NE(read_file("none.txt").find(u8s("Служебный пароль не установлен!")), std::string::npos);
    EXPECT_FLOAT_EQ(k_absorb, 0.97f);
    EXPECT_EQ(param[P_QUANTITY], 1) << "nothing was changed for a measurement";
}

TEST_F(LightFilterTest, AWrongPasswordAsksAgainAndEscLeaves) {
    k_absorb = 0.97f;
    run("text wrong\nkey Enter\nwait 100\nkey Esc\n", {{0.5f, 1.1f}});
    EXPECT_EQ(std::count(notices_.begin(), notices_.end(), u8s("Неправильно задан пароль!")), 1);
    EXPECT_FLOAT_EQ(k_absorb, 0.97f) << "Esc at the prompt keeps the coefficient";
}

TEST_F(LightFilterTest, EditedCellsTheMeanAndTheAcceptedMean) {
    k_absorb = 0.97f;
    param[P_QUANTITY] = 1;
    param[P_PROCESSING] = 0;
    // Row 1: density 0.5, coefficient 1.02; row 2: density -1 (empty), then
    // 0.25 with coefficient 1.04; row 3 appended by an edit that is left
    // empty; Esc, "Да " takes the mean 1.03.
    run(password_keys() + "text 0.5\nkey Enter\nkey Right\ntext 1.02\nkey Enter\n"
        "key Down\nkey Left\ntext -1\nkey Enter\nwait 1000\ndump empty.txt\n"
        "text 0.25\nkey Enter\nkey Right\ntext 1.04\nkey Enter\n"
        "key Down\ntext 0\nkey Enter\nkey Down\nkey Down\nwait 3000\ndump table.txt\n"
        "key Esc\nwait 1000\ndump question.txt\nkey Down\nkey Enter\n");
    std::string e = read_file("empty.txt");
    EXPECT_EQ(cells(e, 8, 17, 21), "     ") << "-1 empties the cell\n" << e;
    std::string t = read_file("table.txt");
    EXPECT_EQ(cells(t, 7, 6, 7), " 1") << t;
    EXPECT_EQ(cells(t, 7, 17, 21), "0.500");
    EXPECT_EQ(cells(t, 7, 37, 44), "1.020000");
    EXPECT_EQ(cells(t, 8, 17, 21), "0.250");
    EXPECT_EQ(cells(t, 18, 37, 44), "1.030000") << "the mean skips the empty coefficient";
    EXPECT_EQ(cells(t, 3, 39, 46), "0.970000") << "K, the coefficient in force";
    EXPECT_NE(std::find(notices_.begin(), notices_.end(), u8s("Дальше таблица пустая!")), notices_.end())
        << "Down on the first empty row";
    EXPECT_NE(read_file("question.txt").find(u8s("Установить значение коэффициента равным среднему?")),
              std::string::npos);
    auto f = filters();
    ASSERT_EQ(f.size(), 3u);
    EXPECT_FLOAT_EQ(f[0].first, 0.5f);
    EXPECT_FLOAT_EQ(f[0].second, 1.02f);
    EXPECT_FLOAT_EQ(f[1].first, 0.25f);
    EXPECT_FLOAT_EQ(f[2].first, NO_VALUE_F) << "0 is not above 0";
    EXPECT_FLOAT_EQ(f[2].second, NO_VALUE_F);
    EXPECT_NEAR(k_absorb, 1.03f, 1e-6);
    EXPECT_EQ(param[P_QUANTITY], 1) << "the method's words are loaded back";
    EXPECT_EQ(param[P_PROCESSING], 0);
    // The three records as they end the file: each field 14 bytes, a shorter
    // number closed by a NUL.
    auto field = [](const char* t) { return std::string(t) + std::string(14 - strlen(t), '\0'); };
    std::string records = field("5.0000000e-01") + field("1.0200000e+00") + field("2.5000000e-01") +
                          field("1.0400000e+00") + field("-1.0000000e+01") + field("-1.0000000e+01");
    std::string bytes = read_file("korr.dtk");
    ASSERT_GE(bytes.size(), records.size());
    EXPECT_EQ(bytes.substr(bytes.size() - records.size()), records);
}

TEST_F(LightFilterTest, AnswerNoKeepsK) {
    k_absorb = 0.97f;
    run(password_keys() + "text 1.1\nkey Enter\nkey Right\ntext 1.05\nkey Enter\nkey Esc\nwait 100\nkey Enter\n");
    EXPECT_FLOAT_EQ(k_absorb, 0.97f) << "\"Нет\" keeps K";
}

TEST_F(LightFilterTest, AnEmptyTableTakesTheEditedKWithoutAQuestion) {
    k_absorb = 0.0f;
    run(password_keys() + "key Up\ntext 0.98\nkey Enter\nwait 1000\ndump k.txt\nkey Esc\n");
    EXPECT_EQ(cells(read_file("k.txt"), 3, 39, 46), "0.980000");
    EXPECT_FLOAT_EQ(k_absorb, 0.98f);
}

TEST_F(LightFilterTest, InsertDeleteAndClear) {
    run(password_keys() + "key Down\nkey Ins\nkey Down\nkey Down\nkey Del\nwait 100\nkey Down\nkey Enter\n"
            "wait 1000\ndump rows.txt\nkey F6\nwait 100\nkey Enter\nwait 100\nkey F6\nwait 100\nkey Down\nkey Enter\n"
            "wait 1000\ndump clear.txt\nkey Esc\n",
        {{0.1f, 1.1f}, {0.2f, 1.2f}, {0.3f, 1.3f}});
    // Ins on row 2 put an empty record before 0.2; Del on row 4 removed 0.3;
    // F6 "Нет" kept the table, "Да " emptied it.
    EXPECT_EQ(cells(read_file("rows.txt"), 8, 17, 21), "     ");
    EXPECT_EQ(cells(read_file("rows.txt"), 9, 17, 21), "0.200");
    EXPECT_TRUE(filters().empty());
    EXPECT_EQ(cells(read_file("clear.txt"), 7, 17, 21), "     ");
}

TEST_F(LightFilterTest, AMeasuredFilterGetsNominalOverMeasured) {
    k_absorb = 0.97f;
    zero_level = -0.48f;  // both channels equal: every reading is a density of 0.48
    param[P_TIME] = 1;
    param[P_DELAY] = 0;
    param[P_MEDIAN] = param[P_SMOOTHING] = 1;
    run(password_keys() + "key F5\nwait 2000\ndump prompt.txt\nkey Enter\nwait 3000\nkey Enter\nwait 500\n"
            "dump measured.txt\nkey Esc\nwait 100\nkey Enter\n",
        {{0.5f, NO_VALUE_F}});
    EXPECT_NE(read_file("prompt.txt").find(u8s("Установите светофильтр")), std::string::npos)
        << read_file("prompt.txt");
    auto f = filters();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_NEAR(f[0].second, 0.5 / 0.48, 2e-6);
    std::string m = read_file("measured.txt");
    EXPECT_EQ(cells(m, 7, 37, 44), "1.041667") << m;
    EXPECT_EQ(cells(m, 1, 27, 53), u8s(" КОРРЕКЦИЯ ПО СВЕТОФИЛЬТРУ "));
    EXPECT_FLOAT_EQ(k_absorb, 0.97f) << "\"Нет\" on leaving";
    EXPECT_EQ(param[P_ATOMIZER], 1);
}

TEST_F(LightFilterTest, ACancelledOrRefusedMeasurementLeavesTheCoefficient) {
    k_absorb = 0.97f;
    zero_level = -0.48f;
    // Row 1 cancelled at the prompt ("Прервать процесс"); row 2 has no
    // nominal density.
    run(password_keys() + "key F5\nwait 2000\nkey Down\nkey Enter\nwait 2000\n"
            "key Down\nkey F5\nwait 2000\ndump refused.txt\nkey Enter\nkey Esc\nwait 100\nkey Enter\n",
        {{0.5f, 1.1f}, {NO_VALUE_F, NO_VALUE_F}});
    EXPECT_NE(read_file("refused.txt").find(u8s("Не задано значение оптической плотности!")), std::string::npos)
        << read_file("refused.txt");
    auto f = filters();
    ASSERT_EQ(f.size(), 2u);
    EXPECT_FLOAT_EQ(f[0].second, 1.1f);
    EXPECT_FLOAT_EQ(f[1].second, NO_VALUE_F);
}

TEST_F(LightFilterTest, ClicksOnTheLegendAndTheTable) {
    // A click on row 5 of a table of two is pulled back to the first empty
    // row with the notice; a click on "F6" clears the table after "Да ".
    run(password_keys() + click_at(40, 11) + "text 1.5\nkey Enter\n" + click_at(5, 25) + "wait 200\nkey Down\nkey Enter\n" +
            "wait 200\nkey Esc\n",
        {{0.1f, 1.1f}, {0.2f, 1.2f}});
    EXPECT_EQ(std::count(notices_.begin(), notices_.end(), u8s("Дальше таблица пустая!")), 1);
    EXPECT_TRUE(filters().empty()) << "the click on F6 asked and cleared";
}
