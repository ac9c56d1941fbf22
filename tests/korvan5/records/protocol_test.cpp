// Protocols: the recalculation rules, the four builders over a fixture of
// stored results, the refusals, the printouts and the protocol screen.
#include <cmath>
#include <cstring>

#include "e2e.h"
#include "fixture.h"
#include "records/baza.h"
#include "records/protocol.h"
#include "records/samples.h"

namespace {

// Element numbers as they stand in stored results and in the list of protocol columns; the
// expected printout heads their columns Cu and Fe.
constexpr int16_t CU = 14, FE = 18;

// One result to be written to baza.dtk. The text members are borrowed pointers, so the strings
// must live until results() has copied them. In units, 1 is mg/l and 0 is ug/l, as the
// recalculation rows show, and a mark of 0 keeps the result out of the protocol.
struct stored_result {
    const char* date;
    const char* code;
    int16_t element;
    float conc;
    int16_t units;
    float dilution;
    int16_t mark;
};

class ProtocolTest : public K5Test {
protected:
    // The program starts with an empty key script. Each test that needs input gives its own with
    // rescript() just before the call that reads the keys, which also lets one test run several
    // dialogs.
    void SetUp() override {
        K5Test::SetUp();
        start(true, "");
        data_dir();
    }
    // baza.dtk with these results, open in area 2 with its index, the range open.
    void results(const std::vector<stored_result>& rows) {
        // Rows are appended to whatever baza.dtk already holds, and area 2 is left open for the
        // builders. A test that calls this more than once therefore has to empty the table, close
        // it and remove baza.ind between the calls.
        select_area(2);
        open_db("baza.dtk");
        for (const stored_result& r : rows) {
            baza_row b{};
            snprintf(b.date, sizeof b.date, "%s", r.date);
            // Codes are blank-padded to ten characters, the form in which the builders later hand
            // them back, so "R1" is compared as "R1" and eight blanks.
            snprintf(b.code, sizeof b.code, "%-10s", r.code);
            b.element = r.element;
            b.value = 0.1f;
            b.conc = r.conc;
            b.units = r.units;
            b.dilution = r.dilution;
            b.mark = r.mark;
            append_blank();
            baza_put(b);
        }
        // The index runs over the date alone and is built after the rows are in. Results of one
        // date are thus met together, whatever their codes.
        static const int16_t key[1] = {BAZA_DATE};
        index(BAZA_INDEX, 1, key);
        open_index(BAZA_INDEX, 1, key);
        // The widest period the date format can write, so no result is dropped for its date. The
        // 11 bytes are ten characters and the terminator.
        memcpy(srok_start, "00.00.0000", 11);
        memcpy(srok_end, "31.12.9999", 11);
        // Records count from 1, so 0 stands for an empty range.
        srok_first_rec = rec_count() > 0 ? 1 : 0;
    }
    // Sets the shared column state the builders read. Unused places must be -1, because a longer
    // list left by an earlier call would otherwise show through behind the new elements. The
    // number of elements is not checked against the size of the list.
    void columns(std::initializer_list<int16_t> elements, int16_t units) {
        prot_elem_count = 0;
        for (int16_t& e : prot_elem_list) e = -1;
        for (int16_t e : elements) prot_elem_list[prot_elem_count++] = e;
        prot_units = units;
    }
    // Fills a side table from text, one string per field in field order. It works in area 9 and
    // goes back to the caller's area, so baza.dtk stays open and current in area 2. Fields not
    // given keep what append_blank() puts there.
    void table_rows(const char* table, std::initializer_list<std::vector<std::string>> rows) {
        int16_t caller = current_area();
        select_area(9);
        open_db(table);
        for (const auto& r : rows) {
            append_blank();
            for (size_t f = 0; f < r.size(); f++) {
                const std::string& v = r[f];
                // The first field is a code in each table used here, and shifr.dtk is text
                // throughout. The text is padded to 19 characters; the size passed to putStr then
                // cuts a code to 10 and leaves a name its 19, one byte being the terminator.
                if (f == 0 || (std::string(table) == "shifr.dtk")) {
                    char t[32];
                    snprintf(t, sizeof t, "%-19s", v.c_str());
                    putStr((int16_t)(f + 1), t, f == 0 ? 11 : 20);
                } else if (std::string(table) == "navecka.dtk" && f == 2) {
                    putF((int16_t)(f + 1), std::stof(v));
                } else {
                    putN((int16_t)(f + 1), (int16_t)std::stoi(v));
                }
            }
        }
        close_db();
        select_area(caller);
    }
    // prot.dtk row r: field f as float or text.
    float cell(int32_t r, int16_t f) {
        // The table is opened anew for each read, so the value comes from the file as the builder
        // or the screen left it. Area 2 is selected at the end whatever the caller had selected,
        // which suits tests that go on with baza.dtk; the other readers of prot.dtk below do the
        // same.
        select_area(9);
        open_db("prot.dtk");
        go_to(r);
        float v = 0;
        getF(f, &v);
        close_db();
        select_area(2);
        return v;
    }
    // The padding is kept: a 19-character name field holding "Well" comes back with its trailing
    // blanks, and the expectations spell them out.
    std::string text(int32_t r, int16_t f) {
        select_area(9);
        open_db("prot.dtk");
        go_to(r);
        char b[32];
        getStr(f, b, sizeof b);
        close_db();
        select_area(2);
        return b;
    }
    int16_t number(int32_t r) {
        select_area(9);
        open_db("prot.dtk");
        go_to(r);
        int16_t v = 0;
        getN(PROT_NUMBER, &v);
        close_db();
        select_area(2);
        return v;
    }
    int32_t prot_rows() {
        select_area(9);
        open_db("prot.dtk");
        int32_t n = rec_count();
        close_db();
        select_area(2);
        return n;
    }
};

// Needs no program start or tables, since the recalculation is plain arithmetic on its arguments.
TEST(ProtocolRecalc, TheRulesOfTheUnits) {
    // The arguments of one prot_recalc() call in their order: concentration, its units, dilution,
    // protocol units, volume, mass and air coefficient, followed by the expected result. Arguments
    // a unit does not use are 0.
    struct row {
        const char* what;
        float x;
        int16_t u;
        float d;
        int16_t p;
        float v, m;
        double k;
        float want;
    };
    // Worked out, 100 * 0.358 * 750 / 293 is 91.64 and 10000 / 91.64 gives 109.13, where 293 is 20
    // degrees plus 273. Start and end conditions are equal here, so their order cannot affect the
    // result.
    const double k = air_coefficient(100, 10, 750, 750, 20, 20);
    EXPECT_NEAR(k, 10000.0 / (100 * 0.358 * 750 / 293), 1e-9);
    EXPECT_NEAR(k, 109.13, 0.01);
    EXPECT_GT(air_coefficient(100, 50, 750, 750, 20, 20), 0.0) << "a solution of 50 ml";
    // A dry sample gives 0.2 * 50 / 0.5 = 20 mg/kg, and a percentage is that divided by 10000,
    // 0.002. A below-limit code is the limit minus 5000: the offset is taken off, the limit
    // converted, and the offset put back. Floats near 5000 lie about 0.0005 apart, so 0.01 comes
    // out as 0.0098 and the expected code as about -4980.5. Codes such as -3 are not
    // concentrations and must pass unscaled.
    const row rows[] = {
        {"mg/l into ug/l, diluted", 0.25f, 1, 10, PU_UG_L, 0, 0, 0, 2500.0f},
        {"mg/l kept", 0.25f, 1, 10, PU_MG_L, 0, 0, 0, 2.5f},
        {"ug/l into mg/l", 500.0f, 0, 1, PU_MG_L, 0, 0, 0, 0.5f},
        {"dry mg/kg", 0.2f, 1, 1, PU_MG_KG, 50, 0.5f, 0, 20.0f},
        {"dry %", 0.2f, 1, 1, PU_PERCENT, 50, 0.5f, 0, 0.002f},
        // A limit of 0.01 stored as a float near -5000 keeps about 0.0098.
        {"below the limit", 0.01f - 5000.0f, 1, 2, PU_UG_L, 0, 0, 0,
         (float)(((double)(0.01f - 5000.0f) + 5000.0) * 2 * 1000 - 5000.0)},
        {"12 g/l over 10000 mg/l", 12000.0f, 1, 1, PU_MG_L, 0, 0, 0, OVER_LIMIT},
        {"12 g/l over 10^7 ug/l", 12000.0f, 1, 1, PU_UG_L, 0, 0, 0, OVER_LIMIT},
        {"9 g/l stays", 9000.0f, 1, 1, PU_MG_L, 0, 0, 0, 9000.0f},
        {"9 g/l in ug/l stays", 9000.0f, 1, 1, PU_UG_L, 0, 0, 0, 9000000.0f},
        {"no value", NO_VALUE_F, 1, 1, PU_UG_L, 0, 0, 0, 0.0f},
        {"zero", 0.0f, 1, 1, PU_UG_L, 0, 0, 0, 0.0f},
        {"another code passes", -3.0f, 1, 1, PU_UG_L, 0, 0, 0, -3.0f},
        {"air from mg/l", 0.5f, 1, 1, PU_MG_M3, 0, 0, k, (float)(0.5 / 1000 * k)},
        {"air from ug/l", 500.0f, 0, 1, PU_MG_M3, 0, 0, k, (float)(0.5 / 1000 * k)},
    };
    for (const row& r : rows) {
        // Starting from true proves that a successful call clears the flag itself instead of
        // leaving it as it was.
        bool bad = true;
        float got = prot_recalc(r.x, r.u, r.d, r.p, r.v, r.m, r.k, &bad);
        EXPECT_FALSE(bad) << r.what;
        // The tolerance is relative, because the results run from 0.002 to 9000000, with a small
        // absolute part so that an expected 0 still has some room.
        EXPECT_NEAR(got, r.want, std::fabs(r.want) * 1e-5 + 1e-6) << r.what;
    }
    bool unused = false;
    EXPECT_NEAR(prot_recalc(0.5f, 1, 1, PU_MG_M3, 0, 0, k, &unused), 0.0546, 1e-4);
    bool bad = false;
    // A limit of 10 mg/l is 10000 ug/l, and 10000 - 5000 = 5000 would be positive, no different
    // from a measured concentration. The call reports this through the flag.
    prot_recalc(10.0f - 5000.0f, 1, 1, PU_UG_L, 0, 0, 0, &bad);
    EXPECT_TRUE(bad) << "a limit of 10000 ug/l has no below-limit code";
}

TEST_F(ProtocolTest, FlowOfSamplesInMicrogramsWithNamesAndNumbers) {
    results({{"01.03.2026", "R1", CU, 0.25f, 1, 10.0f, 1},
             {"01.03.2026", "R1", FE, 100.0f, 0, 1.0f, 1},
             {"02.03.2026", "R2", CU, 0.01f - 5000.0f, 1, 2.0f, 1},
             {"03.03.2026", "R3", CU, 12000.0f, 1, 1.0f, 1},
             {"03.03.2026", "R4", CU, 1.0f, 1, 1.0f, 0},     // not marked
             {"04.03.2026", "R5", 5, 1.0f, 1, 1.0f, 1}});    // Ba: not a column
    // A record with a blank code carries on the name of the record above it, so R1 has a name of
    // two lines. R2 is left out of the table to show what stands in for a missing name.
    table_rows("shifr.dtk", {{"R1", "River water"}, {"", "north bank"}, {"R3", "Well"}});
    columns({CU, FE}, PU_UG_L);
    ASSERT_EQ(make_prot_potok(), 1);
    EXPECT_EQ(current_area(), 2);
    // Three samples plus the second name line of R1. R4 is dropped by its mark and R5 because its
    // element has no column.
    ASSERT_EQ(prot_rows(), 4);
    EXPECT_EQ(text(1, PROT_CODE), "R1        ");
    EXPECT_FLOAT_EQ(cell(1, PROT_FLOW_CELLS), 2500.0f);
    EXPECT_FLOAT_EQ(cell(1, PROT_FLOW_CELLS + 1), 100.0f);
    EXPECT_EQ(text(1, PROT_TEXT), "River water        ");
    EXPECT_EQ(number(1), 1);
    EXPECT_EQ(text(2, PROT_TEXT), "north bank         ") << "the continuation row";
    // The continuation row has no number and does not use one up: R2 in row 3 is number 2 and R3
    // in row 4 is number 3.
    EXPECT_EQ(number(2), NO_VALUE);
    EXPECT_EQ(text(3, PROT_CODE), "R2        ");
    EXPECT_NEAR(cell(3, PROT_FLOW_CELLS), ((double)(0.01f - 5000.0f) + 5000.0) * 2 * 1000 - 5000.0, 1e-2);
    // R2 has no iron result, and an empty cell is stored as 0.
    EXPECT_FLOAT_EQ(cell(3, PROT_FLOW_CELLS + 1), 0.0f);
    EXPECT_EQ(text(3, PROT_TEXT), "R2                 ") << "a code without a name";
    EXPECT_EQ(number(3), 2);
    EXPECT_FLOAT_EQ(cell(4, PROT_FLOW_CELLS), OVER_LIMIT);
    EXPECT_EQ(number(4), 3);
}

TEST_F(ProtocolTest, DrySamplesTakeTheirMassAndVolumeAndAreMarked) {
    results({{"01.03.2026", "D1", CU, 0.2f, 1, 1.0f, 1},
             {"01.03.2026", "D1", FE, 0.3f, 1, 1.0f, 1},
             {"01.03.2026", "D2", CU, 0.4f, 1, 1.0f, 1}});
    // The fields are code, volume, mass and mark. OLD starts marked although no result carries its
    // code, so that clearing stale marks can be seen.
    table_rows("navecka.dtk", {{"D1", "50", "0.5", "0"}, {"OLD", "10", "1.0", "1"}});
    // D1: Enter keeps the stored mass and volume, which its second result takes
    // from its row. D2 is new: mass 0 is refused, then 0.25 g and 100 ml.
    rescript("key Enter\nkey Enter\nkey Enter\nkey Enter\ntext 0.25\nkey Enter\ntext 100\nkey Enter\n", true);
    columns({CU, FE}, PU_MG_KG);
    ASSERT_EQ(make_prot_potok(), 1);
    // With the stored 50 ml and 0.5 g, 0.2 * 50 / 0.5 = 20 and 0.3 * 50 / 0.5 = 30. D2 takes the
    // typed values: 0.4 * 100 / 0.25 = 160.
    EXPECT_FLOAT_EQ(cell(1, PROT_FLOW_CELLS), 20.0f);
    EXPECT_FLOAT_EQ(cell(1, PROT_FLOW_CELLS + 1), 30.0f);
    EXPECT_NEAR(cell(2, PROT_FLOW_CELLS), 0.4f * 100 / 0.25f, 1e-3);
    select_area(9);
    open_db("navecka.dtk");
    // D1 and OLD keep their places and D2 is appended as the third record. The loop below ends on
    // that record, which is why the volume and mass read after it are those of D2.
    ASSERT_EQ(rec_count(), 3);
    int16_t marks[3];
    for (int r = 1; r <= 3; r++) {
        go_to(r);
        getN(NAVECKA_MARK, &marks[r - 1]);
    }
    int16_t volume;
    float mass;
    getN(NAVECKA_VOLUME, &volume);
    getF(NAVECKA_MASS, &mass);
    close_db();
    EXPECT_EQ(marks[0], 1);
    EXPECT_EQ(marks[1], 0) << "a code outside the protocol is unmarked";
    EXPECT_EQ(marks[2], 1);
    EXPECT_EQ(volume, 100);
    EXPECT_FLOAT_EQ(mass, 0.25f);
    EXPECT_NE(std::find(notices_.begin(), notices_.end(), u8s("Проверка данных на корректность")), notices_.end());
}

TEST_F(ProtocolTest, AirSamplesThroughTheirCoefficient) {
    results({{"01.03.2026", "A1", CU, 0.5f, 1, 1.0f, 1}});
    // The end values left empty take the start values.
    table_rows("vozd.dtk", {{"A1", "100", "10", "750", "20", "0", "0", "0"}});
    // One Enter is enough, since the code already has its conditions in vozd.dtk.
    rescript("key Enter\n", true);
    columns({CU}, PU_MG_M3);
    ASSERT_EQ(make_prot_potok(), 1);
    double k = air_coefficient(100, 10, 750, 750, 20, 20);
    // The mass field of an air protocol row holds the coefficient instead of a mass. The cell then
    // follows from it: 0.5 / 1000 * 109.13 is about 0.0546 mg/m3.
    EXPECT_NEAR(cell(1, PROT_MASS), k, 1e-3) << "K in field 3";
    EXPECT_NEAR(cell(1, PROT_FLOW_CELLS), 0.5 / 1000 * k, 1e-5);
    EXPECT_EQ(number(1), 1);
}

// The air analysis protocol of a code without a vozd.dtk record: the typed
// conditions go into a record appended for it, the other samples' records stay
// byte for byte (they were written into the last one), and an empty table gets
// its first record (it ended the program). A temperature of 0 is not given: at
// the start it refuses the dialog, at the end it takes the start's.
TEST_F(ProtocolTest, AnAirAnalysisOfANewCodeAppendsItsOwnConditions) {
    // The cursor passes over the end pressure, which stays empty, and both temperatures are typed
    // as 0. After the refusal it is still on the accepting line, so three Ups lead past the end
    // temperature and the end pressure to the start temperature, and three Downs lead back.
    const std::string dialog =
        "text N1\nkey Enter\n"                                              // the code
        "key Down\ntext 100\nkey Enter\nkey Down\ntext 10\nkey Enter\n"       // volumes
        "key Down\ntext 750\nkey Enter\nkey Down\ntext 0\nkey Enter\n"        // p1, t1 0
        "key Down\nkey Down\ntext 0\nkey Enter\nkey Down\nkey Enter\n"        // t2 0, accept
        "wait 200\ndump refused.txt\nkey Enter\n"                               // refused
        "key Up\nkey Up\nkey Up\ntext 20\nkey Enter\nkey Down\nkey Down\nkey Down\nkey Enter\n";
    // Records of a table by number, as the file holds them.
    auto record_bytes = [&](const char* table) {
        int32_t n = 0, len = 0;
        select_area(9);
        open_db(table);
        n = rec_count();
        len = rec_length();
        close_db();
        std::string file = read_file(table);
        std::vector<std::string> records;
        // Records are counted back from the end of the file, so the length of the header need not
        // be known. With two records, the first begins two record lengths before the end.
        for (int32_t r = 1; r <= n; r++) records.push_back(file.substr(file.size() - (size_t)((n - r + 1) * len), (size_t)len));
        return records;
    };
    // The second pass relies on the clean-up at the end of the first: vozd.dtk is emptied there,
    // and its count of records before the build is 0.
    for (bool others : {true, false}) {
        SCOPED_TRACE(others ? "other samples" : "an empty vozd.dtk");
        if (others) table_rows("vozd.dtk", {{"A1", "200", "20", "760", "15", "740", "18", "1"},
                                            {"A2", "300", "30", "755", "25", "745", "22", "0"}});
        const std::vector<std::string> before = record_bytes("vozd.dtk");
        results({{"01.03.2026", "N1", CU, 0.5f, 1, 1.0f, 1}});
        columns({CU}, PU_MG_M3);
        rescript(dialog, true);
        ASSERT_EQ(make_prot_analiz(), 1);
        EXPECT_NE(read_file("refused.txt").find(u8s("Неправильно введены значения!")), std::string::npos);
        const std::vector<std::string> after = record_bytes("vozd.dtk");
        // Exactly one record more, although the first dialog was refused: the refused attempt must
        // not leave a record of its own.
        ASSERT_EQ(after.size(), before.size() + 1);
        for (size_t r = 0; r < before.size(); r++) EXPECT_EQ(after[r], before[r]) << "record " << r + 1;
        select_area(9);
        open_db("vozd.dtk");
        go_bottom();
        char code[11];
        getStr(VOZD_CODE, code);
        EXPECT_STREQ(code, "N1        ");
        int16_t v[7];
        for (int16_t f = 2; f <= 8; f++) getN(f, &v[f - 2]);
        close_db();
        // Volumes, start pressure and start temperature as typed, then the end pressure (left
        // empty) and the end temperature (typed as 0), both taken from the start, and last the
        // mark.
        const int16_t want[7] = {100, 10, 750, 20, 750, 20, 0};
        for (int i = 0; i < 7; i++) EXPECT_EQ(v[i], want[i]) << "field " << i + 2;
        EXPECT_NEAR(cell(1, PROT_ANALYSIS_CELLS), 0.5 / 1000 * air_coefficient(100, 10, 750, 750, 20, 20), 1e-5);
        // results() appends and builds its index afresh, so the rows and baza.ind of this pass
        // have to go before the next one. The table is emptied while it is still open in area 2.
        select_area(2);
        zap();
        close_all_db();
        dos_remove("baza.ind");
        select_area(9);
        open_db("vozd.dtk");
        zap();
        close_db();
    }
}

TEST_F(ProtocolTest, AnAnalysisProtocolHasOneRowPerDate) {
    results({{"01.03.2026", "S1", CU, 1.0f, 1, 1.0f, 1},
             {"01.03.2026", "S1", FE, 2.0f, 1, 1.0f, 1},
             {"05.03.2026", "S1", CU, 3.0f, 1, 1.0f, 1},
             {"05.03.2026", "S2", CU, 4.0f, 1, 1.0f, 1}});
    // The analysis builder asks for the code. S2 shares a date with S1, so its 4.0 would show up
    // in row 2 if results were chosen by date alone.
    rescript("text S1\nkey Enter\n", true);
    columns({CU, FE}, PU_MG_L);
    ASSERT_EQ(make_prot_analiz(), 1);
    EXPECT_EQ(std::string(prot_code), "S1        ");
    ASSERT_EQ(prot_rows(), 2);
    EXPECT_EQ(text(1, PROT_DATE), "01.03.2026");
    EXPECT_FLOAT_EQ(cell(1, PROT_ANALYSIS_CELLS), 1.0f);
    EXPECT_FLOAT_EQ(cell(1, PROT_ANALYSIS_CELLS + 1), 2.0f);
    EXPECT_EQ(text(2, PROT_DATE), "05.03.2026");
    EXPECT_FLOAT_EQ(cell(2, PROT_ANALYSIS_CELLS), 3.0f);
}

// More rows than a build holds in memory: the first rows reach the file while
// the others are made, and take their later cells there.
TEST_F(ProtocolTest, AFlowOfManySamplesFillsItsFirstRowsInTheFile) {
    // Every copper result is dated before every iron one. All rows thus exist before the first
    // iron value arrives, and that value belongs to row 1, by then long written out.
    const int codes = 4200;
    // The names are complete before any c_str() is taken. A later push_back could move the strings
    // and leave the pointers in the stored results dangling.
    std::vector<std::string> names;
    for (int i = 0; i < codes; i++) names.push_back("M" + std::to_string(i));
    std::vector<stored_result> stored;
    for (int i = 0; i < codes; i++) stored.push_back({"01.03.2026", names[(size_t)i].c_str(), CU, 1.0f, 1, 1.0f, 1});
    for (int i = 0; i < codes; i++)
        stored.push_back({"02.03.2026", names[(size_t)i].c_str(), FE, (float)(i % 50 + 1), 1, 1.0f, 1});
    results(stored);
    columns({CU, FE}, PU_MG_L);
    ASSERT_EQ(make_prot_potok(), 1);
    ASSERT_EQ(prot_rows(), codes);
    for (int r : {1, 2, 150, 2000, codes}) {
        SCOPED_TRACE("row " + std::to_string(r));
        char code[11];
        snprintf(code, sizeof code, "%-10s", names[(size_t)r - 1].c_str());
        EXPECT_EQ(text(r, PROT_CODE), code);
        EXPECT_FLOAT_EQ(cell(r, PROT_FLOW_CELLS), 1.0f);
        // The iron values repeat from 1 to 50, so a value put into a neighbouring row is noticed:
        // row 2 expects 2 and row 150 expects 149 % 50 + 1 = 50.
        EXPECT_FLOAT_EQ(cell(r, PROT_FLOW_CELLS + 1), (float)((r - 1) % 50 + 1));
        EXPECT_EQ(number(r), r);
    }
}

TEST_F(ProtocolTest, RefusalsSayWhyAndKeepTheRowsMadeBefore) {
    // One refusal: the results stored, the message the screen must show and what prot.dtk holds
    // afterwards.
    struct row {
        const char* what;
        bool analysis;  // of the code X1, else a flow of samples
        int16_t units;
        std::initializer_list<stored_result> stored;
        const char* said;
        int32_t rows_left;   // the rows of prot.dtk made before the refusal; -1: none made
    };
    // Two results of one code and element refuse a flow protocol, on different
    // days too, and two of one day and element an analysis; a limit that has no
    // code in the protocol's units refuses either. A flow finds the second result
    // before it computes its value, an analysis after. The rows made before the
    // refusal stay in prot.dtk.
    const row rows[] = {
        {"same day", false, PU_UG_L,
         {{"01.03.2026", "X0", FE, 1.0f, 1, 1, 1}, {"01.03.2026", "X1", CU, 1.0f, 1, 1, 1},
          {"01.03.2026", "X1", CU, 2.0f, 1, 1, 1}},
         "Данные с шифром X1         по элементу Cu повторяются!", 2},
        {"other day, dry", false, PU_MG_KG, {{"01.03.2026", "X1", CU, 1.0f, 1, 1, 1}, {"02.03.2026", "X1", CU, 2.0f, 1, 1, 1}},
         "Данные с шифром X1         по элементу Cu повторяются!", -1},
        {"limit", false, PU_UG_L, {{"01.03.2026", "X2", CU, 10.0f - 5000.0f, 1, 1, 1}},
         "Данные с шифром X2         по элементу Cu предел не выразить!", 0},
        {"a second result past the limit", false, PU_UG_L,
         {{"01.03.2026", "X1", CU, 1.0f, 1, 1, 1}, {"01.03.2026", "X1", CU, 10.0f - 5000.0f, 1, 1, 1}},
         "Данные с шифром X1         по элементу Cu повторяются!", 1},
        {"analysis, same day", true, PU_UG_L,
         {{"01.03.2026", "X1", CU, 1.0f, 1, 1, 1}, {"02.03.2026", "X1", CU, 2.0f, 1, 1, 1},
          {"02.03.2026", "X1", CU, 3.0f, 1, 1, 1}},
         "Данные с шифром X1         по элементу Cu на 02.03.2026  повторяются!", 2},
        {"analysis, a second result past the limit", true, PU_UG_L,
         {{"01.03.2026", "X1", CU, 1.0f, 1, 1, 1}, {"01.03.2026", "X1", CU, 10.0f - 5000.0f, 1, 1, 1}},
         "Данные с шифром X1         по элементу Cu предел не выразить!", 1},
    };
    int case_number = 0;
    for (const row& r : rows) {
        // Each case dumps the screen to a file of its own, so a message left from an earlier case
        // cannot satisfy the check.
        std::string said = "said" + std::to_string(++case_number) + ".txt";
        // An analysis first needs the code typed. The wait gives the message box time to appear
        // before the dump, and the Enter closes it so that the builder can return.
        rescript(std::string(r.analysis ? "text X1\nkey Enter\n" : "") + "wait 200\ndump " + said + "\nkey Enter\n",
                 true);
        results(r.stored);
        columns({CU, FE}, r.units);
        EXPECT_EQ(r.analysis ? make_prot_analiz() : make_prot_potok(), 0) << r.what;
        // The caller's area must be current again after a refusal too, since the steps below empty
        // the table in area 2.
        EXPECT_EQ(current_area(), 2);
        EXPECT_NE(read_file(said).find(u8s(r.said)), std::string::npos) << r.what << "\n" << read_file(said);
        if (r.rows_left >= 0) {
            EXPECT_EQ(prot_rows(), r.rows_left) << r.what;
        }
        // In the same-day case the row of X1 was already begun. It must keep its first result, 1
        // mg/l = 1000 ug/l, and not 2000 from the repeated one.
        if (r.rows_left == 2 && !r.analysis) {
            EXPECT_EQ(text(2, PROT_CODE), "X1        ");
            EXPECT_FLOAT_EQ(cell(2, PROT_FLOW_CELLS), 1000.0f) << "the first result of X1";
        }
        select_area(2);
        zap();
        close_all_db();
        dos_remove("baza.ind");
    }
}

TEST_F(ProtocolTest, FlowPrintoutWithItsTemplate) {
    results({{"01.03.2026", "R1", CU, 2500.0f, 0, 1.0f, 1},
             {"01.03.2026", "R1", FE, 0.01f - 5000.0f, 0, 1.0f, 1},
             {"02.03.2026", "R2", CU, 12.5f, 0, 1.0f, 1}});
    table_rows("shifr.dtk", {{"R1", "River"}, {"", "north"}});
    columns({CU, FE}, PU_UG_L);
    ASSERT_EQ(make_prot_potok(), 1);
    // In the template ^ becomes the date and @ the table. The rest of the line with @, its leading
    // blank included, is printed below the table, and the ~ comes out unchanged.
    write_file("forma.dat", "ЛАБОРАТОРИЯ\r\nПротокол от ^\r\n@ после таблицы ~\r\nПодпись\r\n");
    // F2 in the screen, to a file: "Вывести в файл на диске" and its name.
    rescript("key F2\nkey Down\nkey Enter\ntext p.txt\nkey Enter\nwait 300\nkey Esc\n", true);
    select_area(2);
    edit_prot_potok();
    // The name typed has no directory, and the printout is looked for in the directory the program
    // was started from, not among the data tables.
    std::string got = korvan_test::slurp(std::string(start_dir) + "/p.txt");
    std::string want = std::string("ЛАБОРАТОРИЯ\nПротокол от ") + today +
        "\n"
        "┌─────┬───────────────────┬───────────────────────────────────┐\n"
        "│Номер│       Шифр        │ Содержание элемента в пробе, мкг/л│\n"
        "│ п/п │       пробы       ├────────┬────────┬────────┬────────┤\n"
        "│     │                   │   Cu   │   Fe   │        │        │\n"
        "├─────┼───────────────────┼────────┼────────┼────────┼────────┤\n"
        "│   1 │River              │2500.000│<  0.010│        │        │\n"
        "│     │north              │        │        │        │        │\n"
        "│   2 │R2                 │ 12.5000│        │        │        │\n"
        "└─────┴───────────────────┴────────┴────────┴────────┴────────┘\n"
        " после таблицы ~\n"
        "Подпись\n";
    // Both sides are converted from the program's code page so that a mismatch is readable. The
    // expected cells are 8 wide: 2500.000 and 12.5000 trade decimals for digits, and the
    // below-limit code prints as "<" and its limit, 0.010.
    EXPECT_EQ(cp866_to_utf8(got), cp866_to_utf8(want));
}

TEST_F(ProtocolTest, DecimalsAndCellEditsOnTheScreen) {
    results({{"01.03.2026", "R1", CU, 1.5f, 1, 1.0f, 1}, {"02.03.2026", "R2", CU, 2.5f, 1, 1.0f, 1},
             {"03.03.2026", "R3", CU, 3.5f, 1, 1.0f, 1}});
    columns({CU}, PU_MG_L);
    ASSERT_EQ(make_prot_potok(), 1);
    // To row 1's value: F5 with 2 decimals; typing 0 keeps the value; row 2's
    // value becomes 7; F4 on row 3 and Да deletes it.
    rescript("key Right\nkey F5\ntext 2\nkey Enter\nwait 200\ndump two.txt\ntext 0\nkey Enter\nkey Down\ntext 7\n"
             "key Enter\nkey Down\nkey F4\nkey Down\nkey Enter\nwait 200\nkey Esc\n",
             true);
    select_area(2);
    edit_prot_potok();
    EXPECT_NE(row_of(read_file("two.txt"), 8).find("    1.50"), std::string::npos) << read_file("two.txt");
    // The format is a float read as width and decimals: 8.2 is 8 characters with 2 decimals, which
    // is the "    1.50" seen on the screen.
    EXPECT_FLOAT_EQ(prot_elem_format[0], 8.2f);
    EXPECT_FLOAT_EQ(cell(1, PROT_FLOW_CELLS), 1.5f);
    EXPECT_FLOAT_EQ(cell(2, PROT_FLOW_CELLS), 7.0f);
    // Three samples less the one deleted with F4.
    EXPECT_EQ(prot_rows(), 2);
}

// Nine columns: Right on screen column 7 scrolls three times; Left on the
// header of the scrolled screen scrolls back one column and the cursor stays
// on the header (Left did nothing there).
TEST_F(ProtocolTest, LeftOnTheHeaderOfAScrolledScreenScrollsBack) {
    // One sample with a result for each of nine elements gives a single row with more columns than
    // the screen shows.
    results({{"01.03.2026", "R1", 0, 1.0f, 1, 1.0f, 1}, {"01.03.2026", "R1", 1, 1.0f, 1, 1.0f, 1},
             {"01.03.2026", "R1", 2, 1.0f, 1, 1.0f, 1}, {"01.03.2026", "R1", 3, 1.0f, 1, 1.0f, 1},
             {"01.03.2026", "R1", 4, 1.0f, 1, 1.0f, 1}, {"01.03.2026", "R1", 5, 1.0f, 1, 1.0f, 1},
             {"01.03.2026", "R1", 6, 1.0f, 1, 1.0f, 1}, {"01.03.2026", "R1", 7, 1.0f, 1, 1.0f, 1},
             {"01.03.2026", "R1", 8, 1.0f, 1, 1.0f, 1}});
    columns({0, 1, 2, 3, 4, 5, 6, 7, 8}, PU_MG_L);
    ASSERT_EQ(make_prot_potok(), 1);
    std::string right;
    // Ten presses are enough to reach the furthest offset, which is 3. Element 3 (Au) is then the
    // first column shown, and one step back brings element 2 (As) there.
    for (int i = 0; i < 10; i++) right += "key Right\n";
    rescript(right + "wait 200\ndump scrolled.txt\nkey Up\nkey Left\nwait 200\ndump back.txt\nkey Esc\n", true);
    select_area(2);
    edit_prot_potok();
    EXPECT_EQ(cells(read_file("scrolled.txt"), 6, 30, 31), "Au") << "offset 3: the fourth column first";
    EXPECT_EQ(cells(read_file("back.txt"), 6, 30, 31), "As") << read_file("back.txt");
    EXPECT_EQ(cell_shadow_slot(44, 2), SLOT_AREA3_SELECTED) << "the cursor on the header";
}

TEST_F(ProtocolTest, AnAnalysisSavedAsASetIsViewedAgainFromTheBrowser) {
    results({{"01.03.2026", "S1", CU, 1.0f, 1, 1.0f, 1}, {"02.03.2026", "S1", CU, 2.0f, 1, 1.0f, 1}});
    rescript("text S1\nkey Enter\n", true);
    columns({CU}, PU_MG_L);
    ASSERT_EQ(make_prot_analiz(), 1);
    // On the screen: Up to the header, the object typed (40 characters), F6
    // saves the protocol under a new name.
    std::string object = "Вода из скважины номер 3 у деревни Липки";
    rescript(u8s(("key Up\nkey Up\ntext " + object + "\nkey Enter\nkey F6\ntext Скважина\nkey Enter\nkey F2\n"
                  "wait 300\nkey Esc\n").c_str()),
             true);
    select_area(2);
    edit_prot_analiz();
    // The browser's F7 chooses the saved protocol (F2 on the first name) and
    // shows it with 29 characters of its object.
    close_all_db();
    // The first F2 picks the saved set in the chooser; the two Escs leave the protocol view and
    // then the browser.
    rescript("key F7\nkey F2\nwait 500\ndump view.txt\nkey Esc\nwait 300\nkey Esc\n", true);
    // The browser reaches the protocol code through these hooks, so they must be set before
    // view_baza() runs.
    baza_hooks = {nullptr, build_and_show_protocol, view_saved_protocol, clear_protocol_choice};
    open_work_table();
    view_baza();
    std::string view = read_file("view.txt");
    std::string header = row_of(view, 2);
    // The program's strings hold one byte per character, so substr() cuts by characters and the
    // conversion comes after it. The header must end in "у де" and a blank; the next character of
    // the object, "р", must not appear.
    EXPECT_NE(header.find(u8s(object.substr(0, 29).c_str()) + " "), std::string::npos) << view;
    EXPECT_EQ(header.find(u8s(object.substr(0, 30).c_str())), std::string::npos) << "29 characters";
    EXPECT_NE(row_of(view, 8).find("01.03.2026"), std::string::npos) << "the saved rows";
    EXPECT_NE(row_of(view, 9).find("02.03.2026"), std::string::npos);
    // Leaving the browser has to drop the chosen protocol, or its id would outlive the view in
    // this global.
    EXPECT_EQ(viewed_protocol_id, 0);
}

TEST_F(ProtocolTest, F6InTheBrowserBuildsAndShowsAProtocol) {
    // Neither the columns nor the units are set here: both must come from the keys pressed in the
    // browser.
    results({{"01.03.2026", "G1", 0, 0.25f, 1, 1.0f, 1}, {"02.03.2026", "G2", 0, 0.5f, 1, 1.0f, 1}});
    close_all_db();
    // F6: Space chooses the grid's first element (Ag), Enter ends the choice,
    // then мкг/л and the flow of samples; the protocol screen, then Esc twice.
    rescript("key F6\nwait 300\nkey Space\nkey Enter\nwait 300\nkey Enter\nwait 300\nkey Enter\nwait 500\n"
             "dump prot.txt\nkey Esc\nwait 300\nkey Esc\n",
             true);
    // Set before the browser starts, as its F6 goes through the second hook to build and show the
    // protocol.
    baza_hooks = {nullptr, build_and_show_protocol, view_saved_protocol, clear_protocol_choice};
    open_work_table();
    view_baza();
    std::string shown = read_file("prot.txt");
    EXPECT_NE(row_of(shown, 2).find(u8s("ПРОТОКОЛ ПОТОКА ПРОБ НА")), std::string::npos) << shown;
    EXPECT_NE(row_of(shown, 6).find("Ag"), std::string::npos);
    EXPECT_NE(row_of(shown, 8).find("G1"), std::string::npos);
    // The stored 0.25 mg/l times 1000 is 250, which shows that the units chosen in the menu
    // reached the builder.
    EXPECT_NE(row_of(shown, 8).find("250.0000"), std::string::npos) << "0.25 mg/l in ug/l";
    EXPECT_NE(row_of(shown, 9).find("G2"), std::string::npos);
    EXPECT_EQ(prot_rows(), 2);
}

}  // namespace
