// The data directory and its work tables: first and second start, path.cfg,
// the parameter table's migration, and a damaged header found at the start.
#include <sys/stat.h>

#include <filesystem>

#include "fixture.h"

namespace {

struct expected_table {
    const char* name;
    const char* codes;  // the field codes, four characters each
    int length;         // record length
};

std::string repeat(const char* code, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += code;
    return s;
}

const std::vector<expected_table>& catalogue() {
    static std::string grafic = repeat("N   ", 4) + repeat("F   ", 277);
    static std::string graf = "N   " + repeat("F   ", 18);
    static std::string vozd = "A10 " + repeat("N   ", 7);
    static std::string atomizat = repeat("N   ", 7);
    static std::string param16 = repeat("N   ", 15) + "F   ";
    static std::string protoc = "A40 L   N   A29 N   N   " + repeat("F   ", 70) + repeat("N   ", 70);
    static std::vector<expected_table> t = {
        {"grafic.dtk", grafic.c_str(), 3902},
        {"tabl.dtk", "A10 N   N   F   F   F   N   N   F   N   N   N   ", 108},
        {"graf.dtk", graf.c_str(), 258},
        {"korr.dtk", "F   F   ", 28},
        {"baza.dtk", "D   N   A10 F   F   N   F   N   ", 80},
        {"metodika.dtk", "A40 L   ", 51},
        {"atom_tbl.dtk", "A40 L   ", 51},
        {"navecka.dtk", "A10 N   F   N   ", 36},
        {"shifr.dtk", "A10 A19 ", 29},
        {"vozd.dtk", vozd.c_str(), 52},
        {"atomizat.dtk", atomizat.c_str(), 42},
        {"uslov.dtk", "N   N   N   N   F   F   N   N   N   N   N   ", 82},
        {"param.dtk", param16.c_str(), 104},
        {"protoc.dtk", protoc.c_str(), 1498},
    };
    return t;
}

int width(const std::string& code) {
    switch (code[0]) {
        case 'N': return 6;
        case 'L': return 11;
        case 'F': return 14;
        case 'D': return 10;
        default: return std::stoi(code.substr(1, 2));
    }
}

// The header of an empty record file with these codes.
std::string empty_header(const expected_table& t) {
    std::string codes = t.codes;
    int n = (int)codes.size() / 4;
    char b[32];
    snprintf(b, sizeof b, "%5d%5d%5d", 0, t.length, n);
    std::string h = b;
    int run = 0;
    for (int k = 0; k < n; k++) {
        std::string c = codes.substr((size_t)k * 4, 4);
        snprintf(b, sizeof b, "%5d", run);
        h += c + b;
        run += width(c);
    }
    return h;
}

const char readme[] =
    "  В этой дирректории содержатся базы данных с информацией, полученной в \n"
    "результате работы программы KORVAN5.EXE.\n"
    "   ВНИМАНИЕ! Ни в коем случае НЕ ТРОГАЙТЕ содержимое этого каталога!\n"
    "В противном случае корректная работа программы не гарантируется!\n";

class DataDirTest : public K5Test {
protected:
    // Every file of the data directory with its bytes.
    std::map<std::string, std::string> snapshot() {
        std::map<std::string, std::string> m;
        for (auto& e : std::filesystem::directory_iterator(dir_))
            m[e.path().filename().string()] = read_file(e.path().filename().string());
        return m;
    }
    // A 15-field parameter table with rows of (key, a value in fields 2..15).
    void old_param_table(const char* name, const std::vector<std::pair<int, int>>& rows) {
        std::string c = repeat("N   ", 15);
        const char* codes[15];
        std::vector<std::string> s(15);
        for (int i = 0; i < 15; i++) {
            s[(size_t)i] = c.substr((size_t)i * 4, 4);
            codes[i] = s[(size_t)i].c_str();
        }
        create_db(name, 15, codes);
        select_area(7);
        open_db(name);
        for (auto& r : rows) {
            append_blank();
            putN(PARAM_KEY, (int16_t)r.first);
            for (int16_t f = 2; f <= 15; f++) putN(f, (int16_t)(r.second + f));
        }
        close_db_area(7);
    }
    void expect_migrated(const std::vector<std::pair<int, int>>& rows) {
        select_area(7);
        open_db("param.dtk");
        EXPECT_EQ(field_count(), 16);
        ASSERT_EQ(rec_count(), (int32_t)rows.size());
        go_top();
        for (auto& r : rows) {
            int16_t v = 0;
            getN(PARAM_KEY, &v);
            EXPECT_EQ(v, r.first);
            for (int16_t f = 2; f <= 15; f++) {
                getN(f, &v);
                EXPECT_EQ(v, r.second + f) << "field " << f;
            }
            float k = -1;
            getF(PARAM_K_CONC, &k);
            EXPECT_EQ(k, 0.0f) << "field 16 stays blank";
            skip(1);
        }
        close_db_area(7);
        EXPECT_FALSE(std::filesystem::exists(path("param1.dtk")));
        EXPECT_FALSE(std::filesystem::exists(path("param.new")));
    }
};

}  // namespace

TEST_F(DataDirTest, FirstStartCreatesTheTablesAndTheWarningSecondChangesNothing) {
    start(false);
    data_dir();
    EXPECT_EQ(dos_getcwd(), dir_);
    for (const expected_table& t : catalogue()) {
        std::string bytes = read_file(t.name);
        EXPECT_EQ(bytes, empty_header(t)) << t.name;
    }
    EXPECT_EQ(read_file("readme.!!!"), std::string(readme));
    EXPECT_EQ(std::filesystem::file_size(path("tabl.dtk")), 123u);
    EXPECT_EQ(std::filesystem::file_size(path("grafic.dtk")), 2544u);

    // The analyst's own words in the warning file stay; a table with records
    // is checked, not emptied.
    write_file("readme.!!!", "mine");
    add_rows(3);
    auto before = snapshot();
    ASSERT_EQ(chdir(".."), 0);
    init_data_dir();
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(db_ui_log_count(), 0) << "no repair was asked";
}

// The engine's index build shows its box through the hooks KORVAN5 sets: the
// box is on the screen while the index is built, and gone after.
TEST_F(DataDirTest, IndexBuildShowsItsBoxThroughTheProgramsHooks) {
    start(true);
    data_dir();
    static void (*program_open)(const char*);
    static std::string seen;
    program_open = db_progress_open;
    seen.clear();
    db_progress_open = [](const char* text) {
        program_open(text);
        seen = pc_screen_row_utf8(10);
    };
    select_area(2);
    open_db("baza.dtk");
    for (const char* d : {"02.01.2000", "01.01.2000"}) {
        append_blank();
        putStr(BAZA_DATE, d, 10);
    }
    const int16_t keys[1] = {1};
    index("baza.ind", 1, keys);
    db_progress_open = program_open;
    close_db_area(2);
    EXPECT_NE(seen.find(u8s("║Индексирование базы данных.║")), std::string::npos) << seen;
    EXPECT_EQ(pc_screen_row_utf8(10).find(u8s("Индексирование")), std::string::npos);
}

TEST_F(DataDirTest, PathCfgNamesTheDirectoryByItsFirstWord) {
    std::string deep = "a-directory-name-long-enough-to-pass-eighty-characters-of-the-old-limit/" +
                       std::string(40, 'x');
    std::filesystem::create_directories(path(deep).substr(0, path(deep).rfind('/')));
    write_file("path.cfg", deep + "   further words\nsecond line\n");
    start(false);
    init_data_dir();
    EXPECT_EQ(dos_getcwd(), path(deep));
    EXPECT_TRUE(std::filesystem::exists(path(deep + "/tabl.dtk")));
    EXPECT_FALSE(std::filesystem::exists(path("DTK")));
}

TEST_F(DataDirTest, PathCfgWithoutAWordGivesTheDefaultDirectory) {
    write_file("path.cfg", "   \n\n");
    start(false);
    init_data_dir();
    EXPECT_EQ(dos_getcwd(), path("DTK"));
}

TEST_F(DataDirTest, ADirectoryThatCannotBeMadeEndsTheStart) {
    write_file("blocker", "a file");
    write_file("path.cfg", "blocker/DTK\n");
    start(false, "key Enter\n");
    try {
        init_data_dir();
        FAIL() << "the start went on";
    } catch (const pc_exit_exception& e) {
        EXPECT_NE(e.code, 0);
    }
}

TEST_F(DataDirTest, AFifteenFieldParameterTableIsBroughtUpToSixteen) {
    start(false);
    ASSERT_EQ(mkdir(path("DTK").c_str(), 0755), 0);
    ASSERT_EQ(chdir(path("DTK").c_str()), 0);
    std::vector<std::pair<int, int>> rows = {{70, 100}, {5, 200}, {71, 300}};
    old_param_table("param.dtk", rows);
    ASSERT_EQ(chdir(".."), 0);
    try {
        data_dir();
    } catch (const pc_exit_exception&) {
        FAIL() << db_last_fatal();
    }
    expect_migrated(rows);

    // A 16-field table is left as it is.
    auto before = read_file("param.dtk");
    ASSERT_EQ(chdir(".."), 0);
    init_data_dir();
    EXPECT_EQ(read_file("param.dtk"), before);
}

TEST_F(DataDirTest, AnInterruptedMigrationIsCompletedAtTheNextStart) {
    start(false);
    data_dir();
    // Stopped after the old table was renamed, before the new one was in place,
    // with a half-built file of the new kind beside it.
    std::vector<std::pair<int, int>> rows = {{1, 10}, {2, 20}, {3, 30}, {4, 40}};
    old_param_table("param1.dtk", rows);
    ASSERT_EQ(dos_remove("param.dtk"), 0);
    write_file("param.new", "garbage");
    ASSERT_EQ(chdir(".."), 0);
    init_data_dir();
    expect_migrated(rows);
}

// A param1.dtk left beside a param.dtk of this version is not migrated again:
// the records written into param.dtk since stay.
TEST_F(DataDirTest, AnOldParam1BesideACurrentTableIsLeftAlone) {
    start(false);
    data_dir();
    old_param_table("param1.dtk", {{1, 10}, {2, 20}});
    select_area(7);
    open_db("param.dtk");
    append_blank();
    putN(PARAM_KEY, 5);
    putF(PARAM_K_CONC, 2.5f);
    close_db_area(7);
    std::string current = read_file("param.dtk"), old = read_file("param1.dtk");
    ASSERT_EQ(chdir(".."), 0);
    init_data_dir();
    EXPECT_EQ(read_file("param.dtk"), current);
    EXPECT_EQ(read_file("param1.dtk"), old);
}

TEST_F(DataDirTest, UpperCaseTableWithADamagedHeaderIsRepairedOrTheStartEnds) {
    start(false);
    data_dir();
    add_rows(2);
    std::string good = read_file("tabl.dtk");
    std::filesystem::rename(path("tabl.dtk"), path("TABL.DTK"));
    std::string bad = good;
    bad.replace(10, 5, "   13");
    write_file("TABL.DTK", bad);

    // "Нет" ends the start and writes nothing.
    restart("key Down\ndump ../q.txt\nkey Up\nkey Enter\n");
    auto before = snapshot();
    try {
        init_data_dir();
        FAIL() << "the start went on";
    } catch (const pc_exit_exception& e) {
        EXPECT_NE(e.code, 0);
    }
    EXPECT_EQ(snapshot(), before);
    std::string q = read_file("../q.txt");
    EXPECT_NE(q.find(u8s("ошибка в количестве полей! Откорректировать?")), std::string::npos) << q;
    EXPECT_NE(q.find(u8s("Да ")), std::string::npos) << q;

    // "Да " mends the field count and nothing else; the name keeps its case.
    restart("key Down\nkey Enter\n");
    init_data_dir();
    EXPECT_EQ(read_file("TABL.DTK"), good);
    EXPECT_FALSE(std::filesystem::exists(path("tabl.dtk")));
}

// The parameter table is looked at for its field count before the tables are
// checked: that look must not offer to cut a table whose count says 0 while it
// holds records; the check then takes the count from the records.
TEST_F(DataDirTest, ParameterTableWithACountOfZeroKeepsItsRecords) {
    start(false);
    data_dir();
    select_area(7);
    open_db("param.dtk");
    for (int i = 0; i < 3; i++) {
        append_blank();
        putN(PARAM_KEY, (int16_t)(i + 1));
    }
    close_db_area(7);
    std::string good = read_file("param.dtk");
    std::string bad = good;
    bad.replace(0, 5, "    0");
    write_file("param.dtk", bad);

    restart("key Down\ndump ../q.txt\nkey Enter\n");   // "Да " to the size question
    init_data_dir();
    EXPECT_EQ(read_file("param.dtk"), good);
    EXPECT_NE(read_file("../q.txt").find(u8s("ошибка в размере файла! Откорректировать?")), std::string::npos);
}
