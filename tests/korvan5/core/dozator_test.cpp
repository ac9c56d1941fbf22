// dozator.dat: the 22 values as written, the files that are short, start with
// a non-zero entry 0 or hold something else, and a write that cannot be done;
// and the dose correction the table read gives, against a linear
// interpolation computed here.
#include <unistd.h>

#include <filesystem>

#include "core/dozator.h"
#include "core/drives.h"
#include "fixture.h"

namespace {

class DozatorTest : public K5Test {
protected:
    // The data directory entered; the script answers the boxes.
    void begin(const std::string& script = "") {
        start(false, script + "wait 600000\n");
        data_dir();
    }
    std::vector<float> table() const { return std::vector<float>(doz_table, doz_table + DOZ_ENTRIES); }
};

}  // namespace

TEST_F(DozatorTest, WrittenAsTwentyTwoValuesWithoutALineEndAndReadBack) {
    begin();
    for (int i = 1; i <= 20; i++) doz_table[i] = 5.0f * (float)i + 0.25f;
    doz_table[0] = 7.0f;
    doz_table[21] = 1234.0f;
    ASSERT_EQ(write_dozator(), 1);
    std::string want = "0.000000 ";
    for (int i = 1; i <= 20; i++) {
        char v[32];
        snprintf(v, sizeof v, "%f ", 5.0 * i + 0.25);
        want += v;
    }
    want += "1234.000000 ";
    EXPECT_EQ(read_file("dozator.dat"), want);
    std::vector<float> written = table();
    reset_drives();
    read_dozator();
    EXPECT_EQ(table(), written);
    EXPECT_TRUE(notices_.empty());
}

TEST_F(DozatorTest, ShortAndDamagedTexts) {
    struct row {
        const char* text;
        std::vector<std::pair<int, float>> want;  // entries that differ from the built-in table
        int entries;
        bool damaged;
    };
    const row rows[] = {
        // Entry 0 is 0 whatever the file says.
        {"3.0 4.5 11", {{1, 4.5f}, {2, 11.0f}}, 3, false},
        {"0 6\n7\r\n", {{1, 6.0f}, {2, 7.0f}}, 3, false},
        {"", {}, 0, false},
        // Something other than a number: the entries before it are taken.
        {"0 6 x 9", {{1, 6.0f}}, 2, true},
        {"0 nan 9", {}, 1, true},
        {"0 6 1e99", {{1, 6.0f}}, 2, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        reset_drives();
        std::vector<float> want = table();
        for (auto [i, v] : r.want) want[(size_t)i] = v;
        dozator_read got = parse_dozator(r.text, doz_table);
        EXPECT_EQ(table(), want);
        EXPECT_EQ(got.entries, r.entries);
        EXPECT_EQ(got.damaged, r.damaged);
    }
}

TEST_F(DozatorTest, AMissingFileLeavesTheTableADamagedOneIsReported) {
    begin("wait 1000\ndump box.txt\nkey Enter\n");
    doz_table[3] = 42.0f;
    read_dozator();
    EXPECT_FLOAT_EQ(doz_table[3], 42.0f);
    write_file("dozator.dat", "0 6 x 9");
    read_dozator();
    EXPECT_NE(start_file("box.txt").find(u8s("Файл DOZATOR.DAT поврежден!")), std::string::npos);
    EXPECT_FLOAT_EQ(doz_table[1], 6.0f);
    EXPECT_FLOAT_EQ(doz_table[3], 42.0f);
}

TEST_F(DozatorTest, AWriteThatFailsIsReportedAndTheOldFileStays) {
    begin("wait 1000\ndump open.txt\nkey Enter\nwait 1000\ndump write.txt\nkey Enter\n");
    // A directory that is gone: nothing can be made in it.
    std::filesystem::create_directory(path("gone"));
    ASSERT_EQ(chdir(path("gone").c_str()), 0);
    std::filesystem::remove(path("gone"));
    EXPECT_EQ(write_dozator(), 0);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    EXPECT_NE(start_file("open.txt").find(u8s("Не могу открыть файл DOZATOR.DAT")), std::string::npos);
    // A directory in the file's place: the new file cannot take it.
    std::filesystem::create_directory(path("dozator.dat"));
    EXPECT_EQ(write_dozator(), 0);
    EXPECT_NE(start_file("write.txt").find(u8s("Не могу записать файл DOZATOR.DAT!")), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(path("dozator.dat")));
}

TEST_F(DozatorTest, DoseCorrectionInterpolatesTheTableRead) {
    begin();
    // A doser that delivers a little less at small volumes and more at large.
    std::string text = "0 ";
    float delivered[21] = {0};
    for (int i = 1; i <= 20; i++) {
        delivered[i] = 5.0f * (float)i + (i < 8 ? -0.7f : 0.4f * (float)(i - 7));
        text += std::to_string(delivered[i]) + " ";
    }
    text += "17";
    write_file("dozator.dat", text);
    read_dozator();
    for (int v = 0; v <= 110; v++) {
        // Linear interpolation between the points (5i, delivered[i]), and on
        // beyond 100 ul towards 105 ul at 105 ul.
        double t;
        if (v >= 100) {
            t = delivered[20] + (105.0 - delivered[20]) * (v - 100) / 5.0;
        } else {
            int i = v / 5;
            double x0 = 5.0 * i, y0 = i ? delivered[i] : 0.0, y1 = delivered[i + 1];
            t = y0 + (y1 - y0) * (v - x0) / 5.0;
        }
        double want = std::clamp(2.0 * v - t, 0.0, 110.0);
        EXPECT_NEAR(dose_correction((int16_t)v), want, 1e-4) << v << " ul";
    }
    EXPECT_FLOAT_EQ(doz_table[21], 17.0f);
}

TEST_F(DozatorTest, EntriesFarApartStillGiveADoseInRange) {
    begin();
    // Numbers a damaged file can hold: their differences overflow a float.
    write_file("dozator.dat", "0 3e38 -3e38 3e38 -3e38 5 5 5 5 5 5 5 5 5 5 5 5 5 5 5 -3e38 1e30");
    read_dozator();
    for (int v = 0; v <= 110; v++) {
        float x = dose_correction((int16_t)v);
        EXPECT_TRUE(x >= 0.0f && x <= 110.0f) << v << " ul: " << x;
    }
}
