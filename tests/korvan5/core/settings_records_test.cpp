// The per-key records of param.dtk and uslov.dtk at the end of a run: each is
// written whole, so that a stop at any change leaves it wholly old or wholly
// new and the next start asks nothing; a record without its key is no element.
#include <filesystem>

#include "db_internal.h"
#include "fixture.h"

namespace {

bool same(const uslov_record& a, const uslov_record& b) {
    return a.illumination == b.illumination && a.background == b.background && a.grating == b.grating &&
           a.wavelength == b.wavelength && a.drum == b.drum && a.lamp_type == b.lamp_type &&
           a.lamp_current == b.lamp_current && a.signal == b.signal && a.sensitivity == b.sensitivity &&
           a.time_constant == b.time_constant;
}

struct element_settings {
    int16_t words[PARAM_WORDS];
    float k_conc;
    uslov_record uslov;
    bool same_param(const element_settings& o) const {
        return memcmp(words, o.words, sizeof words) == 0 && k_conc == o.k_conc;
    }
    bool operator==(const element_settings& o) const { return same_param(o) && same(uslov, o.uslov); }
};

element_settings current() {
    element_settings s;
    memcpy(s.words, param, sizeof s.words);
    s.k_conc = k_conc;
    s.uslov = uslov;
    return s;
}

void put(const element_settings& s) {
    memcpy(param, s.words, sizeof s.words);
    k_conc = s.k_conc;
    uslov = s.uslov;
}

class SettingsRecordsTest : public K5Test {
protected:
    void SetUp() override {
        K5Test::SetUp();
        start(false);
        data_dir();
        select_area(1);
    }
    // The questions that the start-up check of every work table asks.
    static int questions_at_next_start() {
        db_ui_log_clear();
        int (*keep)(const char*) = db_ask;
        db_ask = [](const char*) { return 2; };
        char codes[WORK_TABLE_MAX_FIELDS][5];
        const char* ptrs[WORK_TABLE_MAX_FIELDS + 1];
        for (int t = 0; t < WORK_TABLES; t++) {
            int16_t n = work_table_codes(t, codes, ptrs);
            check_db(work_tables[t].name, n, ptrs);
        }
        db_ask = keep;
        int asked = 0;
        for (int i = 0; i < db_ui_log_count(); i++) asked += db_ui_log_text(i)[0] == '?';
        return asked;
    }
    // What load_param and load_uslov give for key over the settings s.
    static element_settings loaded(int16_t key, const element_settings& s) {
        put(s);
        load_param(key);
        load_uslov(key);
        return current();
    }
};

}  // namespace

TEST_F(SettingsRecordsTest, AStopAtEveryChangeOfTheEndLeavesEachRecordOldOrNew) {
    element_settings base = current();
    base.words[P_ELEMENT] = 14;
    base.words[P_TIME] = 3;
    base.words[P_SMOOTHING] = 2;
    base.k_conc = 1.5f;
    base.uslov = {1, 1, 2, 324.7f, 325.0f, 2, 15, 3, 4, 2};
    element_settings changed = base;
    changed.words[P_TIME] = 9;
    changed.words[P_SMOOTHING] = 7;
    changed.words[P_RANGE] = 3;
    changed.k_conc = 2.5f;
    changed.uslov = {0, 0, 1, 213.9f, 214.0f, 1, 10, 2, 1, 3};
    // Element 14 has its records from an earlier run; element 15 has none yet.
    put(base);
    save_param(14);
    save_uslov(14);
    std::string param_file = read_file("param.dtk"), uslov_file = read_file("uslov.dtk");
    for (int16_t element : {14, 15}) {
        element_settings new_values = changed;
        new_values.words[P_ELEMENT] = element;
        const element_settings none = changed;   // what a key without records loads over
        element_settings old_loaded = element == 14 ? loaded(element, none) : none;
        for (long k = 0;; k++) {
            SCOPED_TRACE("element " + std::to_string(element) + ", stopped after change " + std::to_string(k));
            write_file("param.dtk", param_file);
            write_file("uslov.dtk", uslov_file);
            db_reset_for_tests();
            select_area(1);
            put(new_values);
            bool stopped = false;
            db_test_stop_after(k, DB_TEST_CRASH);
            try {
                save_run_settings();
            } catch (db_test_crash&) {
                stopped = true;
            }
            db_test_stop_after(-1, DB_TEST_OFF);
            db_reset_for_tests();   // the process is gone
            select_area(1);
            EXPECT_EQ(questions_at_next_start(), 0);
            element_settings now = loaded(element, none);
            // Each record on its own: param's words and coefficient, uslov's conditions.
            bool param_old = now.same_param(old_loaded), param_new = now.same_param(new_values);
            bool uslov_old = same(now.uslov, old_loaded.uslov), uslov_new = same(now.uslov, new_values.uslov);
            EXPECT_TRUE(param_old || param_new);
            EXPECT_TRUE(uslov_old || uslov_new);
            if (!stopped) {
                EXPECT_TRUE(param_new && uslov_new);
                break;
            }
            ASSERT_LT(k, 20);
        }
    }
}

// A record whose key field is blank (its key never reached the file) is no
// record of element 0: loading element 0 finds nothing, saving it adds its own.
TEST_F(SettingsRecordsTest, ARecordWithoutItsKeyIsNoElement) {
    for (const char* table : {"param.dtk", "uslov.dtk"}) {
        select_area(9);
        open_db(table);
        append_blank();
        putN(3, 1);   // a value in the record, no key
        close_db_area(9);
    }
    select_area(1);
    element_settings before = current();
    load_param(0);
    load_uslov(0);
    EXPECT_TRUE(current() == before) << "nothing was loaded";

    param[P_QUANTITY] = 2;
    uslov.background = 1;
    uslov.wavelength = 328.1f;
    save_param(0);
    save_uslov(0);
    element_settings saved = current();
    put(before);
    load_param(0);
    load_uslov(0);
    EXPECT_TRUE(current() == saved);
    select_area(9);
    open_db("param.dtk");
    EXPECT_EQ(rec_count(), 2) << "element 0 got a record of its own";
    close_db_area(9);
    select_area(1);
}
