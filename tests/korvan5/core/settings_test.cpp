// system.cfg, the per-key records of param.dtk and uslov.dtk, the atomizer
// program copies and the single measurements of grafic.dtk.
#include <cmath>
#include <filesystem>

#include "fixture.h"

namespace {

// Tests run with work area 1 selected, and the helpers look into tables through area 9. That keeps
// them apart from the caller's area, which the save functions are expected to restore.
class SettingsTest : public K5Test {
protected:
    void SetUp() override {
        K5Test::SetUp();
        start(false);
        data_dir();
        select_area(1);
    }
    // Counts by opening the table anew, so the result comes from the file and not from what the
    // save code holds in memory. The caller's area is noted before the switch and selected again
    // at the end.
    int32_t records(const char* table) {
        int16_t caller = current_area();
        select_area(9);
        open_db(table);
        int32_t n = rec_count();
        close_db_area(9);
        select_area(caller);
        return n;
    }
    // Rows (row id, measurement number) of grafic.dtk in file order.
    std::vector<std::pair<int, int>> grafic_rows() {
        // Unlike records(), this ends in area 1 whatever area was selected before, so call it from
        // area 1. File order is kept because the delete test checks which rows remain and in what
        // sequence.
        std::vector<std::pair<int, int>> v;
        select_area(9);
        open_db("grafic.dtk");
        for (go_top(); !eof(); skip(1)) {
            int16_t r, m;
            getN(GRAFIC_ROW, &r);
            getN(GRAFIC_NUMBER, &m);
            v.push_back({r, m});
        }
        close_db_area(9);
        select_area(1);
        return v;
    }
};

}  // namespace

// The odd values set first show that the defaults are really assigned: element 12 must turn into
// 70, which stands for no element, and port 1 into 0.
TEST_F(SettingsTest, FirstStartDefaultsAndTheLineWrittenAtTheEnd) {
    param[19] = 12;
    com_port = 1;
    k_absorb = 3.0f;
    read_system_cfg();
    EXPECT_EQ(param[19], 70);
    EXPECT_EQ(com_port, 0);
    EXPECT_EQ(k_absorb, 1.0f);
    EXPECT_EQ(accept_delay, 20);
    EXPECT_EQ(page_lines, 65);
    EXPECT_EQ(param[20], 1);
    EXPECT_EQ(spectro_type, 1);

    button_3D = 0;
    mouse_flag = 1;
    write_system_cfg();
    EXPECT_EQ(read_file("system.cfg"), "70 0 0 1 1.000000 0 20 0 0 1 1 0 65 0 1 0 0 0 1 1.000000");
    // Reading the written line and writing it again must give the same text, otherwise settings
    // would drift a little with each run.
    read_system_cfg();
    write_system_cfg();
    EXPECT_EQ(read_file("system.cfg"), "70 0 0 1 1.000000 0 20 0 0 1 1 0 65 0 1 0 0 0 1 1.000000");
}

// An integer outside its range takes its default and is not clamped: element 75 or -1 gives 70,
// port 7 gives 0, and klv_variant, the fourteenth value, goes from 9 to 0. The same holds for the
// power coefficient, where 0.005 gives 1.0 and not the limit 0.01. An element too large for an int
// also gives 70, and the port after it is still read.
TEST_F(SettingsTest, SettingsFileValuesAndTheirRanges) {
    struct row {
        const char* text;
        int element, port, klv;
        float power;
        int16_t accept;
    };
    const row rows[] = {
        // The power coefficient's lower limit, the tuning menu's: 0.01.
        {"5 1 1 1 1.0 0 30 0 0 1 1 0 65 1 1 0 0 0 1 0.005", 5, 1, 1, 1.0f, 30},
        {"5 1 1 1 1.0 0 30 0 0 1 1 0 65 1 1 0 0 0 1 0.01", 5, 1, 1, 0.01f, 30},
        {"5 1 1 1 1.0 0 30 0 0 1 1 0 65 1 1 0 0 0 1 0.05", 5, 1, 1, 0.05f, 30},
        {"5 1 1 1 1.0 0 30 0 0 1 1 0 65 1 1 0 0 0 1 0.1", 5, 1, 1, 0.1f, 30},
        {"75 7 1 1 1.0 0 30 0 0 1 1 0 65 9 1 0 0 0 1 2.5", 70, 0, 0, 2.5f, 30},
        {"-1 -1 1 1 1.0 0 30 0 0 1 1 0 65 -3 1 0 0 0 1 2.5", 70, 0, 0, 2.5f, 30},
        // A short file: the values after the last one read stay.
        {"12 1", 12, 1, 0, 1.5f, 20},
        {"99999999999 1 1 1 nan", 70, 1, 0, 1.5f, 20},
    };
    for (const row& r : rows) {
        // These three are set anew for each row because a short file leaves them alone; the last
        // two rows expect exactly 20, 0 and 1.5 back.
        accept_delay = 20;
        klv_variant = 0;
        power_coef = 1.5f;
        write_file("system.cfg", r.text);
        read_system_cfg();
        EXPECT_EQ(param[19], r.element) << r.text;
        EXPECT_EQ(com_port, r.port) << r.text;
        EXPECT_EQ(klv_variant, r.klv) << r.text;
        EXPECT_FLOAT_EQ(power_coef, r.power) << r.text;
        EXPECT_EQ(accept_delay, r.accept) << r.text;
    }
}

// The two coefficients: what is no finite number, or absurd, takes the default
// 1.0 (inf, nan and 1e30 were taken as they stood). The power coefficient keeps
// what the tuning menu's field holds (12.5 became 1.0), up to 99999.
TEST_F(SettingsTest, CoefficientsThatAreNoNumberOrAbsurdTakeTheirDefaults) {
    struct row {
        const char *k_abs, *power;
        // The rows sit on both sides of the limits: a k_absorb of 100 is kept while 0 and -2 give
        // 1.0, and a power of 99999 is kept while 100000 gives 1.0.
        float want_k, want_power;
    } rows[] = {
        {"inf", "inf", 1.0f, 1.0f},   {"1e30", "1e30", 1.0f, 1.0f},     {"-nan", "nan", 1.0f, 1.0f},
        {"-2.0", "12.5", 1.0f, 12.5f}, {"0.0", "-inf", 1.0f, 1.0f},     {"1.25", "9.5", 1.25f, 9.5f},
        {"100", "10", 100.0f, 10.0f}, {"1", "99999", 1.0f, 99999.0f}, {"1", "100000", 1.0f, 1.0f},
    };
    for (const row& r : rows) {
        // k_absorb is the fifth value of the line and power_coef the twentieth, so a bad k_absorb
        // must not stop the reading of what follows it.
        std::string text = std::string("5 1 1 1 ") + r.k_abs + " 0 30 0 0 1 1 0 65 1 1 0 0 0 1 " + r.power;
        // Neither 2.0 nor 1.5 is an expected result in the table, so a coefficient that was left
        // untouched fails the comparison.
        k_absorb = 2.0f;
        power_coef = 1.5f;
        write_file("system.cfg", text);
        read_system_cfg();
        EXPECT_FLOAT_EQ(k_absorb, r.want_k) << text;
        EXPECT_FLOAT_EQ(power_coef, r.want_power) << text;
    }
    write_file("system.cfg", "12 1");
    k_absorb = 2.0f;
    read_system_cfg();
    EXPECT_EQ(k_absorb, 2.0f) << "a value the file does not reach stays";
}

// system.cfg is replaced whole: a write that cannot be done leaves what was
// there, leaves no part-written file, and says so in a box and on stderr.
TEST_F(SettingsTest, AFailedWriteOfTheSettingsSaysSoAndLeavesTheOldFile) {
    // The key script is needed because the failed write opens a box: it waits, dumps the screen
    // with the box on it, then presses Enter to dismiss it. The dump goes to the parent directory,
    // outside the one searched for leftovers below.
    restart("wait 10\ndump ../box.txt\nkey Enter\n");
    ASSERT_EQ(chdir(path(".").c_str()), 0);
    // A directory of that name makes the replacement fail, since a file cannot be renamed over a
    // directory. The file inside it shows afterwards that the old content was not touched.
    std::filesystem::create_directory(path("system.cfg"));
    write_file("system.cfg/keep", "mine");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(write_system_cfg());
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_NE(err.find("system.cfg: Is a directory"), std::string::npos) << err;
    EXPECT_EQ(read_file("system.cfg/keep"), "mine");
    std::string box = read_file("../box.txt");
    EXPECT_NE(box.find(u8s("Не могу записать system.cfg: Is a directory")), std::string::npos) << box;
    // Temporary files are recognised by the prefix ".replace"; if the writer's naming changes,
    // this count has to follow or it would stay 0 whatever is left behind.
    int others = 0;
    for (auto& e : std::filesystem::directory_iterator(dos_getcwd()))
        if (e.path().filename().string().rfind(".replace", 0) == 0) others++;
    EXPECT_EQ(others, 0) << "no temporary file stays behind";

    // With the obstacle gone the same call must succeed and replace "old", so the earlier failure
    // leaves nothing that blocks later writes.
    std::filesystem::remove_all(path("system.cfg"));
    write_file("system.cfg", "old");
    EXPECT_TRUE(write_system_cfg());
    EXPECT_EQ(read_file("system.cfg").substr(0, 3), "70 ");
}

TEST_F(SettingsTest, ParameterRecordsSaveLoadAndTheirRanges) {
    param[12] = 1, param[9] = 2, param[10] = 3, param[11] = 2, param[8] = 1, param[13] = 7, param[14] = 9;
    param[15] = 4, param[16] = 5, param[6] = 0, param[1] = 0, param[7] = 0, param[19] = 33, param[18] = 4;
    k_conc = 2.5f;
    int16_t saved[22];
    memcpy(saved, param, sizeof saved);
    save_param(33);
    EXPECT_EQ(records("param.dtk"), 1);
    EXPECT_EQ(current_area(), 1) << "the caller's area comes back";
    param[10] = 1;
    save_param(33);
    EXPECT_EQ(records("param.dtk"), 1) << "a second save rewrites the record";

    memcpy(param, saved, sizeof param);
    // The second save stored 1 in param[10] where the first had 3, so the expected words are the
    // first snapshot with that one change.
    param[10] = 1;
    int16_t want[22];
    memcpy(want, param, sizeof want);
    // Five words and k_conc are spoiled and the rest left as saved. Comparing the whole array then
    // proves that the spoiled ones are restored and that load_param disturbs no other word.
    param[12] = 0, param[9] = 0, param[10] = 0, param[13] = 0, param[19] = 70;
    k_conc = 1.0f;
    load_param(33);
    EXPECT_EQ(memcmp(param, want, sizeof want), 0);
    EXPECT_FLOAT_EQ(k_conc, 2.5f);

    // A key without a record changes nothing.
    load_param(44);
    EXPECT_EQ(memcmp(param, want, sizeof want), 0);

    // Out-of-range fields load as their defaults: time 0 gives 5 s, element 75
    // gives none, a coefficient of 0 gives 1.
    select_area(9);
    open_db("param.dtk");
    append_blank();
    putN(PARAM_KEY, 8);
    // Entry f - 2 goes to field f, and the checks after the load follow the same order. For
    // example field 8 gets 0 and param[14] must be 5, field 9 gets 51 and param[15] must be 1,
    // field 14 gets 75 and param[19] must be 70.
    const int16_t bad[15] = {2, 3, 4, 3, 2, 100, 0, 51, 0, 2, 2, 2, 75, 5, 0};
    for (int16_t f = 2; f <= 15; f++) putN(f, bad[f - 2]);
    putF(PARAM_K_CONC, 0.0f);
    close_db_area(9);
    select_area(1);
    load_param(8);
    EXPECT_EQ(param[12], 0);
    EXPECT_EQ(param[9], 0);
    EXPECT_EQ(param[10], 0);
    EXPECT_EQ(param[11], 0);
    EXPECT_EQ(param[8], 0);
    EXPECT_EQ(param[13], 0);
    EXPECT_EQ(param[14], 5);
    EXPECT_EQ(param[15], 1);
    EXPECT_EQ(param[16], 1);
    EXPECT_EQ(param[6], 0);
    EXPECT_EQ(param[1], 0);
    EXPECT_EQ(param[7], 0);
    EXPECT_EQ(param[19], 70);
    EXPECT_EQ(param[18], 0);
    EXPECT_FLOAT_EQ(k_conc, 1.0f);
    // A coefficient that is infinite or no number gives 1 too.
    for (float k : {INFINITY, NAN}) {
        select_area(9);
        open_db("param.dtk");
        // Key 8 was appended last, so its record is the bottom one.
        go_bottom();
        putF(PARAM_K_CONC, k);
        close_db_area(9);
        select_area(1);
        k_conc = 2.0f;
        load_param(8);
        EXPECT_FLOAT_EQ(k_conc, 1.0f) << k;
    }

    // Two records exist here, for keys 33 and 8. Deleting 33 leaves one, and deleting a key that
    // has no record must leave the count as it is.
    delete_param(33);
    EXPECT_EQ(records("param.dtk"), 1);
    delete_param(99);
    EXPECT_EQ(records("param.dtk"), 1);
}

TEST_F(SettingsTest, SpectralConditionsPerKeyAndTheAtomizerCopies) {
    uslov = {1, 1, 2, 324.7f, 325.0f, 2, 15, 3, 4, 2};
    save_uslov(14);
    EXPECT_EQ(current_area(), 1);
    EXPECT_EQ(db_areas[2].data_handle, -1) << "uslov.dtk is closed again";
    // A second record with different values, saved last, makes sure that load_uslov(14) searches
    // by key: taking the latest record or the values in memory would give a wavelength of 190.
    uslov = {0, 0, 1, 190.0f, 190.0f, 0, 0, 1, 0, 0};
    save_uslov(40);
    load_uslov(14);
    EXPECT_EQ(uslov.illumination, 1);
    EXPECT_EQ(uslov.grating, 2);
    EXPECT_FLOAT_EQ(uslov.wavelength, 324.7f);
    EXPECT_FLOAT_EQ(uslov.drum, 325.0f);
    EXPECT_EQ(uslov.lamp_current, 15);
    EXPECT_EQ(uslov.time_constant, 2);
    EXPECT_EQ(records("uslov.dtk"), 2);
    delete_uslov(14);
    EXPECT_EQ(records("uslov.dtk"), 1);

    std::string program = read_file("atomizat.dtk");
    // The copy is named after the key and must equal the program byte for byte. restore_atz goes
    // the other way and overwrites atomizat.dtk, which is why it holds "other" before the call.
    save_atz(71);
    EXPECT_EQ(read_file("71.atz"), program);
    write_file("72.atz", program + "");
    write_file("atomizat.dtk", "other");
    restore_atz(71);
    EXPECT_EQ(read_file("atomizat.dtk"), program);
    restore_atz(90);  // no copy of that key: nothing happens
    EXPECT_EQ(read_file("atomizat.dtk"), program);
}

TEST_F(SettingsTest, SingleMeasurementsStoreLoadAndDelete) {
    // Each point holds its own index, so a shifted or shortened curve shows in the values. After
    // the save the buffer is filled with -1, and graph_buffer[270] still being -1 proves that
    // loading stops after point 269.
    for (int i = 0; i < 300; i++) graph_buffer[i] = (float)i;
    blank_peak = 0.5f, blank_area = 0.6f, blank_mean = 0.7f;
    param[14] = 3;
    save_grafic(3, 0, 300, 1.5f, 2.5f, 3.5f);
    for (int i = 0; i < 300; i++) graph_buffer[i] = -1.0f;

    param[10] = 0;
    // A value other than the saved 3, so that the check below proves load_grafic brings the
    // measuring time back with the curve.
    param[14] = 9;
    EXPECT_FLOAT_EQ(load_grafic(3, 0), 1.5f) << "peak";
    EXPECT_EQ(graph_points, 270) << "at most 270 points are kept";
    EXPECT_EQ(param[14], 3);
    EXPECT_FLOAT_EQ(blank_value, 0.5f);
    EXPECT_EQ(graph_buffer[269], 269.0f);
    EXPECT_EQ(graph_buffer[270], -1.0f);
    // The argument order is peak, mean, area; the fields peak, area, mean.
    const float want[4] = {1.5f, 3.5f, 2.5f, 2.5f};
    // The index is param[10], which picks both the returned result and blank_value: 0 the peak, 1
    // the area, 2 and 3 the mean. It is read at load time, so one stored measurement serves all
    // four.
    const float want_blank[4] = {0.5f, 0.6f, 0.7f, 0.7f};
    for (int q = 0; q < 4; q++) {
        param[10] = (int16_t)q;
        EXPECT_FLOAT_EQ(load_grafic(3, 0), want[q]) << "processing " << q;
        EXPECT_FLOAT_EQ(blank_value, want_blank[q]) << "processing " << q;
    }

    // A missing measurement: no points, no value, the buffer untouched.
    graph_buffer[0] = 42.0f;
    // When nothing is found the time must stay 9. A caller can tell this case by NO_VALUE_F or by
    // graph_points being -1, and must not take the buffer for a loaded curve.
    param[14] = 9;
    EXPECT_EQ(load_grafic(3, 1), NO_VALUE_F);
    EXPECT_EQ(graph_points, -1);
    EXPECT_EQ(graph_buffer[0], 42.0f);
    EXPECT_EQ(param[14], 9);

    // A damaged point count reads no further than the buffer.
    select_area(9);
    open_db("grafic.dtk");
    go_top();
    putN(GRAFIC_POINTS, 5000);
    close_db_area(9);
    select_area(1);
    // With a buffer of 100 the length is the tighter limit, below the usual 270 points: a stored
    // count of 5000 has to come out as 100.
    std::vector<float> small(100, 0.0f);
    graph_buffer = small.data();
    graph_buffer_len = 100;
    load_grafic(3, 0);
    EXPECT_EQ(graph_points, 100);
    // The fixture's buffer is put back because the saves below read from it, and because the
    // global pointer would dangle once the local vector is destroyed.
    graph_buffer = buffer_.data();
    graph_buffer_len = 300;

    // Rows 3, 3, 4, 3: deleting row 3 leaves row 4 alone; a second save of
    // the same measurement rewrites it.
    save_grafic(3, 1, 10, 0, 0, 0);
    save_grafic(4, 0, 10, 0, 0, 0);
    save_grafic(3, 2, 10, 0, 0, 0);
    // Row 4, number 0 exists already, so this save with 12 points must rewrite it: four rows are
    // expected, not five.
    save_grafic(4, 0, 12, 0, 0, 0);
    EXPECT_EQ((grafic_rows()), (std::vector<std::pair<int, int>>{{3, 0}, {3, 1}, {4, 0}, {3, 2}}));
    // Rows 3/0 and 3/1 are neighbours, which catches a delete loop that steps past the record
    // following a deleted one; 3/2 after row 4 catches one that stops at the first other row.
    delete_grafic(3);
    EXPECT_EQ((grafic_rows()), (std::vector<std::pair<int, int>>{{4, 0}}));
    EXPECT_EQ(current_area(), 1);
}
