// Changes of the work table and its stored measurements together: averaging by
// code and by range, a row inserted and one deleted, a measurement deleted in
// the statistics window, the table cleared. Stopped after each of their file
// changes, the next start finds tabl.dtk and grafic.dtk both as before or both
// as after; on a full disk at any of them both stay as before, a box says so
// and the work goes on.
#include <filesystem>
#include <functional>

#include "db_internal.h"
#include "measure/measure_fixture.h"
#include "measure/row_runs.h"
#include "measure/statistics.h"
#include "records/table_services.h"
#include "screen/row_edit.h"

namespace {

struct fixture_row {
    const char* code;
    int16_t mark;
    std::vector<float> peaks;   // its stored measurements
};
// Five analysed rows, their counts and values those of their measurements.
const fixture_row rows[] = {
    {"A", 1, {0.10f, 0.12f}}, {"A", 1, {0.20f, 0.22f}}, {"B", 1, {0.30f, 0.31f, 0.35f}}, {"A", 1, {0.40f}},
    {"C", 0, {0.50f}},
};

struct change_case {
    const char* what;
    std::string keys;          // what the analyst types, up to the change
    std::function<void()> run;  // on the main screen, tabl.dtk in area 1
};

const std::vector<change_case>& cases() {
    static const std::vector<change_case> c = {
        {"average by code", "", [] { add_average_row("A         ", 0, 0); }},
        {"average by range", "", [] { add_average_row(nullptr, 1, 3); }},
        {"row inserted", "", [] { insert_row(2); }},
        {"row deleted", "key Down\nkey Enter\nwait 500\n", [] {
             int16_t row = 2;
             delete_row(&row);
         }},
        {"measurement deleted", "key F4\nkey Down\nkey Enter\ntext 2\nkey Enter\n", [] { row_statistics(2); }},
        {"table cleared", "", [] { clear_work_tables(); }},
    };
    return c;
}

class TableChangeTest : public MeasureTest {
protected:
    struct tables {
        std::string tabl, grafic;
        bool operator==(const tables& o) const { return tabl == o.tabl && grafic == o.grafic; }
    };

    void SetUp() override {
        MeasureTest::SetUp();
        screen(0, "", false);
        select_area(1);
        for (const fixture_row& r : rows) {
            float sum = 0;
            for (float p : r.peaks) sum += p;
            append_blank();
            char code[11];
            snprintf(code, sizeof code, "%-10s", r.code);
            putStr(TABL_CODE, code);
            putN(TABL_TYPE, SOL_SAMPLE);
            putN(TABL_COUNT, (int16_t)r.peaks.size());
            putF(TABL_CONC, NO_VALUE_F);
            putF(TABL_VALUE, sum / (float)r.peaks.size());
            putF(TABL_SKO, NO_VALUE_F);
            putN(TABL_DONE, r.mark);
            putN(TABL_STANDARD, 0);
            putF(TABL_DILUTION, 1.0f);
            for (int16_t f : {10, 11, 12}) putN(f, NO_VALUE);
        }
        graph_buffer[0] = 0.0f;
        for (int16_t id = 1; id <= 5; id++) {
            const std::vector<float>& peaks = rows[id - 1].peaks;
            for (size_t k = 0; k < peaks.size(); k++) save_grafic(id, (int16_t)k, 1, peaks[k], peaks[k], peaks[k]);
        }
        close_all_db();
        start_ = files();
    }

    // The tables as the fixture made them, the main screen over them, and the
    // keys of the next change.
    void begin(const std::string& keys) {
        db_reset_for_tests();
        write_file("tabl.dtk", start_.tabl);
        write_file("grafic.dtk", start_.grafic);
        std::filesystem::remove(box_);
        rescript(keys + "dump " + box_ + "\nkey Enter\nkey Esc\nkey Enter\nwait 6000000\n", true);
        open_work_table();
        page_first_rec = 1;
        read_table_page();
        show_main_screen();
    }
    // Both tables as the next start finds them, once it opened them.
    tables files() {
        db_reset_for_tests();
        for (const char* t : {"tabl.dtk", "grafic.dtk"}) {
            select_area(9);
            open_db(t);
            close_db_area(9);
        }
        return {read_file("tabl.dtk"), read_file("grafic.dtk")};
    }
    // Every stored measurement belongs to a row of the table, and a row with
    // stored measurements counts them.
    void consistent() {
        std::map<int16_t, int16_t> stored;
        select_area(9);
        open_db("grafic.dtk");
        for (go_top(); !eof(); skip(1)) {
            int16_t id = 0;
            getN(GRAFIC_ROW, &id);
            stored[id]++;
        }
        close_db_area(9);
        open_work_table();
        for (auto [id, n] : stored) {
            ASSERT_TRUE(id >= 1 && id <= rec_count()) << "row id " << id;
            go_to(id);
            int16_t count = 0;
            getN(TABL_COUNT, &count);
            EXPECT_EQ(count, n) << "row " << id;
        }
        close_db_area(1);
    }
    std::vector<std::string> leftovers() {
        std::vector<std::string> v;
        for (const auto& e : std::filesystem::directory_iterator(dir_)) {
            std::string n = e.path().filename().string();
            if (n.find(".grp") != std::string::npos || n.find("db_group") != std::string::npos || n.find(".tmp") != std::string::npos)
                v.push_back(n);
        }
        return v;
    }
    // The state after an unbroken change.
    tables after(const change_case& c) {
        begin(c.keys);
        c.run();
        close_all_db();
        tables t = files();
        EXPECT_FALSE(t == start_) << c.what;
        consistent();
        return t;
    }

    tables start_;
    const std::string box_ = std::filesystem::temp_directory_path() / ("korvan5-table-change-box-" + std::to_string(getpid()));
};

}  // namespace

TEST_F(TableChangeTest, StoppedAfterEachChangeBothTablesAsBeforeOrAsAfter) {
    consistent();
    for (const change_case& c : cases()) {
        const tables done = after(c);
        int stops = 0;
        for (long k = 0;; k++) {
            SCOPED_TRACE(std::string(c.what) + ", stopped after change " + std::to_string(k));
            begin(c.keys);
            bool stopped = false;
            db_test_stop_after(k, DB_TEST_CRASH);
            try {
                c.run();
            } catch (db_test_crash&) {
                stopped = true;
            }
            tables now = files();   // the process is gone; the next start
            EXPECT_TRUE(now == start_ || now == done);
            EXPECT_EQ(leftovers(), std::vector<std::string>{});
            if (!stopped) break;
            stops++;
            ASSERT_LT(k, 200);
        }
        EXPECT_GT(stops, 5) << c.what;
    }
}

TEST_F(TableChangeTest, FullDiskAtEachChangeLeavesBothTablesAndSaysSo) {
    for (const change_case& c : cases()) {
        const tables done = after(c);
        begin(c.keys);
        db_test_stop_after(100000, DB_TEST_FAIL);
        c.run();
        const long changes = db_test_changes();
        int refused = 0;
        for (long k = 0; k < changes; k++) {
            SCOPED_TRACE(std::string(c.what) + ", change " + std::to_string(k) + " fails");
            begin(c.keys);
            db_test_stop_after(k, DB_TEST_FAIL);
            c.run();
            db_test_stop_after(-1, DB_TEST_OFF);
            // The work goes on: the table is open in area 1 as the next start
            // finds it, the only area in use.
            EXPECT_EQ(current_area(), 1);
            ASSERT_GE(db_areas[1].data_handle, 0);
            EXPECT_EQ(free_area(), 0);
            const int32_t shown = rec_count();
            tables now = files();
            EXPECT_EQ(shown, std::atoi(now.tabl.substr(0, 5).c_str()));
            // A failure once the change was decided leaves it done.
            if (now == done) continue;
            EXPECT_TRUE(now == start_);
            EXPECT_NE(korvan_test::slurp(box_).find(u8s("Не могу записать базу данных")), std::string::npos)
                << korvan_test::slurp(box_);
            EXPECT_EQ(leftovers(), std::vector<std::string>{});
            refused++;
        }
        EXPECT_GT(refused, changes / 2) << c.what;
    }
    std::filesystem::remove(box_);
}
