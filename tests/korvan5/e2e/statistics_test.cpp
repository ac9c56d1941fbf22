// KORVAN5 end to end: F7 on a row with stored measurements opens its
// statistics; a result deleted there leaves grafic.dtk renumbered and the
// row's count, mean and SD written to tabl.dtk. F7 on a row without stored
// measurements only says so: the row keeps its count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db.h"
#include "e2e.h"
#include "pc.h"

namespace {

using korvan_test::run_result;
using korvan_test::scratch;
using korvan_test::slurp;

constexpr auto cells = korvan_test::dump_cells;

// Appended to both key scripts, so each run leaves by itself and the exit code can be checked.
const char end_keys[] = "key Esc\nkey Down\nkey Enter\n";

}  // namespace

TEST(Korvan5StatisticsE2E, DeletingAResultRenumbersTheStoredMeasurementsAndRewritesTheRow) {
    scratch dir("korvan5-stat-e2e");
    run_result r = korvan_test::run_in("korvan5", dir.path, {"3"}, std::string("key Enter\nwait 1000\n") + end_keys);
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string data = dir / "DTK";
    // Three rows; five peaks stored for the first, one for the second, none
    // for the third, whose count and value were given by hand.
    const float peaks[5] = {0.10f, 0.20f, 0.30f, 0.40f, 0.50f};
    select_area(0);
    open_db((data + "/tabl.dtk").c_str());
    for (int i = 0; i < 3; i++) {
        const char* const codes[3] = {"PROBA1    ", "PROBA2    ", "PROBA3    "};
        const int16_t counts[3] = {5, 1, 3};
        const float values[3] = {0.3f, 0.9f, 0.7f};
        append_blank();
        putStr(1, codes[i], 11);
        putN(2, 1);
        putN(3, counts[i]);
        putF(4, -10.0f);
        putF(5, values[i]);
        putF(6, -10.0f);
    }
    close_db();
    open_db((data + "/grafic.dtk").c_str());
    for (int i = 0; i < 6; i++) {
        append_blank();
        putN(1, i < 5 ? 1 : 2);
        putN(2, (int16_t)(i < 5 ? i : 0));
        putN(3, 2);
        putN(4, 0);
        // The same value as peak, area and mean: the method's processing takes one.
        for (int16_t f = 5; f <= 7; f++) putF(f, i < 5 ? peaks[i] : 0.9f);
    }
    close_db();

    r = korvan_test::run_in("korvan5", dir.path, {"3"},
                            "key Enter\nwait 1000\nkey F7\nwait 1500\ndump window.txt\npng statistics.png\n"
                            "key F4\nkey Down\nkey Enter\ntext 3\nkey Enter\nwait 1500\ndump deleted.txt\n"
                            "key Esc\nwait 1500\ndump table.txt\npng table.png\n"
                            "key Down\nkey Down\nkey F7\nwait 1500\n" +
                                std::string(end_keys));
    ASSERT_EQ(r.code, 0) << r.err;
    std::string window = slurp(dir / "window.txt"), deleted = slurp(dir / "deleted.txt"),
                table = slurp(dir / "table.txt");
    EXPECT_EQ(cells(window, 1, 27, 48), cp866_to_utf8(" СТАТИСТИКА ИЗМЕРЕНИЯ ")) << window;
    EXPECT_EQ(cells(window, 3, 30, 34), "0.300") << window;
    EXPECT_EQ(cells(window, 18, 8, 21), " 1  2  3  4  5") << window;
    EXPECT_EQ(cells(deleted, 18, 8, 21), " 1  2  3  4   ") << deleted;
    EXPECT_EQ(cells(deleted, 3, 30, 34), "0.300") << "(0.1 + 0.2 + 0.4 + 0.5) / 4";
    EXPECT_EQ(cells(table, 1, 27, 43), cp866_to_utf8(" РАБОЧАЯ ТАБЛИЦА ")) << table;
    // With KORVAN_SHOTS set the screens are kept there to be looked at.
    if (const char* to = getenv("KORVAN_SHOTS"))
        for (const char* png : {"statistics.png", "table.png"})
            std::filesystem::copy_file(dir / png, std::string(to) + "/e2e-" + png,
                                       std::filesystem::copy_options::overwrite_existing);

    select_area(0);
    open_db((data + "/grafic.dtk").c_str());
    std::vector<std::pair<int16_t, float>> left;
    for (go_top(); !eof(); skip(1)) {
        int16_t row = 0, number = 0;
        float peak = 0;
        getN(1, &row);
        getN(2, &number);
        getF(5, &peak);
        if (row == 1) left.push_back({number, peak});
    }
    EXPECT_EQ(rec_count(), 5);
    close_db();
    const std::vector<std::pair<int16_t, float>> want = {{0, 0.1f}, {1, 0.2f}, {2, 0.4f}, {3, 0.5f}};
    EXPECT_EQ(left, want);

    open_db((data + "/tabl.dtk").c_str());
    go_to(1);
    int16_t count = 0, hand_count = 0;
    float value = 0, sd = 0, hand_value = 0;
    getN(3, &count);
    getF(5, &value);
    getF(6, &sd);
    go_to(3);
    getN(3, &hand_count);
    getF(5, &hand_value);
    close_db();
    EXPECT_EQ(hand_count, 3) << "F7 without stored measurements changes nothing";
    EXPECT_EQ(hand_value, 0.7f);
    EXPECT_EQ(count, 4);
    EXPECT_NEAR(value, 0.3, 1e-6);
    double sq = 0;
    for (double p : {0.1, 0.2, 0.4, 0.5}) sq += (p - 0.3) * (p - 0.3);
    EXPECT_NEAR(sd, std::sqrt(sq / 3), 1e-6);
}
