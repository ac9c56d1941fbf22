// The archiver end to end: the program started headless with a key script on
// work databases and an archive directory (drive A:) made by the sets fixture.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "e2e.h"
#include "pc.h"
#include "sets_fixture.h"

namespace fs = std::filesystem;
using namespace korvan_test;

namespace {

// A start directory whose path.cfg names the work database, and an archive
// directory behind drive A:.
struct bench {
    scratch s{"archiver-e2e"};
    std::string start = s / "start", arch = s / "arch";
    bench() {
        fs::create_directories(start);
        fs::create_directories(arch);
    }
    void use_work(const std::string& dir) const {
        std::ofstream(start + "/path.cfg", std::ios::binary | std::ios::trunc) << dir << "\r\n";
    }
    run_result run(const std::string& script, const std::string& drive_a = "") const {
        return run_in("archiver", start, {"3"}, script, {"KORVAN_DRIVE_A=" + (drive_a.empty() ? arch : drive_a)});
    }
    // A screen row of a dump made by the script, as CP866 bytes.
    std::string row(const std::string& dump, int r, int c1, int c2) const {
        std::vector<std::string> rows = read_dump(start + "/" + dump);
        return rows[(size_t)r - 1].substr((size_t)c1 - 1, (size_t)(c2 - c1 + 1));
    }
    // A work database s/work holding methods of these names, ids 1, 2, ...,
    // named by path.cfg.
    std::string work_with(std::initializer_list<const char*> methods) const {
        std::string work = s / "work";
        make_work_db(work);
        int id = 1;
        for (const char* name : methods) add_method(work, id, name, id), id++;
        use_work(work);
        return work;
    }
    // The first row of a dump that holds text (a box's), 0 when none does.
    int row_with(const std::string& dump, const char* text) const {
        std::vector<std::string> rows = read_dump(start + "/" + dump);
        for (size_t r = 0; r < rows.size(); r++)
            if (rows[r].find(text) != std::string::npos) return (int)r + 1;
        return 0;
    }
};

std::map<std::string, std::string> files_of(const std::string& dir) {
    std::map<std::string, std::string> m;
    for (auto& e : fs::directory_iterator(dir)) m[e.path().filename().string()] = slurp(e.path());
    return m;
}

std::vector<std::string> names(const std::string& dir, int kind) {
    std::vector<std::string> v;
    for (const std::string& rec : table_records(dir + "/" + set_table(kind))) {
        std::string n = rec.substr(0, 40);
        n.erase(n.find_last_not_of(' ') + 1);
        v.push_back(n);
    }
    return v;
}

// A name as a panel row shows it: 40 characters.
std::string shown(const char* name) {
    std::string s(name);
    s.resize(40, ' ');
    return s;
}

// The archive field taken as offered ("A:\"), then the first kind of the menu.
const char open_methods[] = "key Enter\nkey Enter\n";
// From the kind menu: Esc, "Да " to the end question.
const char leave[] = "key Esc\nkey Down\nkey Enter\n";

TEST(ArchiverE2E, SetsGoToAnEmptyArchiveAndFromThereIntoANewWorkDatabaseUnchanged) {
    bench b;
    std::string one = b.s / "one", two = b.s / "two";
    make_sets_db(one);
    make_work_db(two);
    auto one_before = files_of(one);

    // Every kind: open it, F2 on the first set, back to the menu, the next kind.
    const std::string copy_each =
        std::string(open_methods) + "key F2\nkey Esc\nkey Down\nkey Enter\nkey F2\nkey Esc\nkey Down\nkey Enter\nkey F2\n";
    b.use_work(one);
    run_result r = b.run(copy_each + "key Esc\n" + leave);
    ASSERT_EQ(r.code, 0) << r.err;

    // The second database is empty: each kind opens on the archive panel. The
    // archive's name is longer than the 28 characters its heading shows.
    ASSERT_GT(b.arch.size(), 28u);
    b.use_work(two);
    r = b.run(copy_each + "wait 500\ndump panels.txt\npng panels.png\nkey Esc\n" + leave);
    ASSERT_EQ(r.code, 0) << r.err;

    const int32_t first_ids[3] = {SAMPLE_METHOD_ID, SAMPLE_PROTOCOL_ID, SAMPLE_ATOMIZER_ID};
    for (int kind = METHOD_SET; kind <= ATOMIZER_SET; kind++) {
        auto source = set_contents(one, kind, first_ids[kind - 1]);
        ASSERT_GE(source.size(), 2u) << kind;
        EXPECT_EQ(names(b.arch, kind), std::vector<std::string>{sample_set_names[kind - 1]}) << kind;
        EXPECT_EQ(names(two, kind), std::vector<std::string>{sample_set_names[kind - 1]}) << kind;
        // Each lands under id 1 in the empty tables: file number 71.
        EXPECT_EQ(set_contents(b.arch, kind, 1), source) << kind;
        EXPECT_EQ(set_contents(two, kind, 1), source) << kind;
    }
    EXPECT_TRUE(fs::exists(two + "/71mnk.dtk"));
    EXPECT_EQ(files_of(one), one_before) << "the first database is only read";

    // The two panels of the last kind, the atomizer programs.
    std::string d = "panels.txt";
    EXPECT_EQ(b.row(d, 1, 13, 68), " ПРОГРАММА АРХИВИРОВАНИЯ ДАННЫХ ДЛЯ КОМПЛЕКСА КОРВАН-5М ");
    EXPECT_EQ(b.row(d, 2, 19, 29), " Рабочая: [");
    EXPECT_EQ(b.row(d, 2, 30, 57), two.substr(0, 28));
    EXPECT_EQ(b.row(d, 13, 19, 29), " Архивная:[");
    EXPECT_EQ(b.row(d, 13, 30, 57), (b.arch + std::string(28, ' ')).substr(0, 28));
    EXPECT_EQ(b.row(d, 3, 19, 58), shown(sample_set_names[2]));
    EXPECT_EQ(b.row(d, 4, 19, 58), std::string(40, ' '));
    EXPECT_EQ(b.row(d, 14, 19, 58), shown(sample_set_names[2]));
    EXPECT_EQ(b.row(d, 24, 20, 57), "F1-помощь Tab-\x18\x19 F2-копир. Del-удалить");
    EXPECT_TRUE(fs::exists(b.start + "/panels.png"));
}

TEST(ArchiverE2E, DeleteAndRenameInBothPanelsAndTheEmptyArchiveTablesGoAtExit) {
    bench b;
    std::string work = b.work_with({"Медь", "Цинк"});
    make_work_db(b.arch);
    add_method(b.arch, 1, "Кадмий", 3);
    add_method(b.arch, 2, "Хром", 4);
    auto copper = set_contents(work, METHOD_SET, 1);
    auto chrome = set_contents(b.arch, METHOD_SET, 2);
    run_result r = b.run(std::string(open_methods) +
                         // Work panel: a letter starts a new name; then the second set goes.
                         "text " + cp866_to_utf8("Железо") + "\nkey Enter\nkey Down\nkey Del\nkey Down\nkey Enter\n"
                         // Archive panel: the second set renamed, the first deleted.
                         "key Tab\nkey Down\ntext " + cp866_to_utf8("Молибден") + "\nkey Enter\nkey Up\nkey Del\nkey Down\nkey Enter\n"
                         "wait 500\ndump after.txt\npng after.png\nkey Esc\n" + leave);
    ASSERT_EQ(r.code, 0) << r.err;

    EXPECT_EQ(names(work, METHOD_SET), std::vector<std::string>{"Железо"});
    EXPECT_EQ(names(b.arch, METHOD_SET), std::vector<std::string>{"Молибден"});
    // The renamed sets keep their data; the deleted ones leave nothing behind.
    copper.erase("record");
    chrome.erase("record");
    auto work_left = set_contents(work, METHOD_SET, 1), arch_left = set_contents(b.arch, METHOD_SET, 2);
    work_left.erase("record");
    arch_left.erase("record");
    EXPECT_EQ(work_left, copper);
    EXPECT_EQ(arch_left, chrome);
    EXPECT_EQ(set_contents(work, METHOD_SET, 2).size(), 0u);
    EXPECT_EQ(set_contents(b.arch, METHOD_SET, 1).size(), 0u);
    EXPECT_FALSE(fs::exists(work + "/72.tbl"));
    EXPECT_FALSE(fs::exists(b.arch + "/71mnk.dtk"));

    EXPECT_EQ(b.row("after.txt", 3, 19, 58), shown("Железо"));
    EXPECT_EQ(b.row("after.txt", 4, 19, 58), std::string(40, ' '));
    EXPECT_EQ(b.row("after.txt", 14, 19, 58), shown("Молибден"));
    EXPECT_EQ(b.row("after.txt", 15, 19, 58), std::string(40, ' '));

    // At exit the archive's empty set tables go; tables with records, tables
    // the archiver does not clean, and the whole work directory stay.
    for (const char* t : {"protoc.dtk", "atom_tbl.dtk"}) EXPECT_FALSE(fs::exists(b.arch + "/" + t)) << t;
    for (const char* t : {"metodika.dtk", "uslov.dtk", "param.dtk", "tabl.dtk"}) EXPECT_TRUE(fs::exists(b.arch + "/" + t)) << t;
    for (const char* t : {"protoc.dtk", "atom_tbl.dtk"}) EXPECT_TRUE(fs::exists(work + "/" + t)) << t;
}

TEST(ArchiverE2E, DeletingTheLastSetOfBothSidesEndsTheBrowserAndItsTablesGoAtExit) {
    bench b;
    std::string work = b.work_with({"Медь"});
    run_result r = b.run(std::string(open_methods) + "key Del\nkey Down\nkey Enter\nwait 300\ndump last.txt\nkey Enter\n" +
                         // The menu again: a kind without sets anywhere.
                         "key Enter\nwait 300\ndump none.txt\nkey Enter\n" + leave);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(b.row_with("last.txt", "Больше нет информации в базах!"), 11);
    EXPECT_EQ(b.row_with("none.txt", "Отсутствуют данные в обеих базах!"), 11);
    EXPECT_TRUE(names(work, METHOD_SET).empty());
    // The archive's tables made for the methods were left empty.
    EXPECT_TRUE(files_of(b.arch).empty());
}

// The last work set deleted, the archive panel is the active one: Tab towards
// the empty work side gives its box and keeps the archive panel, and one F2
// after it copies the set back.
TEST(ArchiverE2E, AfterTheLastWorkSetIsDeletedTheArchivePanelCopiesBack) {
    bench b;
    std::string work = b.work_with({"Медь"});
    run_result r = b.run(std::string(open_methods) + "key F2\nkey Del\nkey Down\nkey Enter\nwait 300\ndump deleted.txt\n"
                         "key Tab\nwait 300\ndump tab.txt\nkey Enter\nkey F2\nwait 300\ndump back.txt\nkey Esc\n" + leave);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(b.row("deleted.txt", 3, 19, 58), std::string(40, ' '));
    EXPECT_EQ(b.row("deleted.txt", 14, 19, 58), shown("Медь"));
    EXPECT_EQ(b.row_with("tab.txt", "Отсутствуют данные в рабочей базе!"), 11);
    EXPECT_EQ(b.row("back.txt", 3, 19, 58), shown("Медь"));
    EXPECT_EQ(names(work, METHOD_SET), std::vector<std::string>{"Медь"});
    EXPECT_EQ(names(b.arch, METHOD_SET), std::vector<std::string>{"Медь"});
}

// SIGTERM in the browser ends the work as the end question does: the archive's
// tables left empty go, and the code is 0 (before, the signal killed it and
// they stayed).
TEST(ArchiverE2E, ASignalEndsTheWorkAndTheEmptyTablesGo) {
    bench b;
    b.work_with({"Медь"});
    run_options o;
    o.program = "archiver";
    o.dir = b.start;
    o.args = {"3"};
    o.keys = std::string(open_methods) + "wait 300\ndump browser.txt\nwait 600000\n";
    // The real clock: on the virtual one the long wait would pass at once and
    // the script run out before the signal comes.
    o.env = {"KORVAN_DRIVE_A=" + b.arch, "KORVAN_CLOCK=real"};
    o.timeout_ms = 30000;
    pid_t pid = -1;
    o.pid_out = &pid;
    bool sent = false;
    o.during = [&](uint64_t) {
        if (sent || !fs::exists(b.start + "/browser.txt")) return;
        EXPECT_FALSE(files_of(b.arch).empty()) << "the archive's tables are there while it runs";
        kill(pid, SIGTERM);
        sent = true;
    };
    run_result r = run_program(o);
    ASSERT_TRUE(sent);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(files_of(b.arch).empty());
}

TEST(ArchiverE2E, TheWorkDirectoryAsArchiveIsRefusedAlsoThroughALink) {
    bench b;
    std::string work = b.s / "work";
    make_sets_db(work);
    fs::create_directory_symlink(work, b.s / "link");
    auto before = files_of(work);
    b.use_work(work);
    for (const std::string& drive : {work, b.s / "link"}) {
        run_result r = b.run("key Enter\nwait 300\ndump same.txt\nkey Enter\nkey Esc\n", drive);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(b.row_with("same.txt", "Архив не может находиться в дирректории рабочей базы!"), 11) << drive;
        EXPECT_EQ(files_of(work), before) << drive;
    }
}

TEST(ArchiverE2E, AWorkDirectoryThatCannotBeEnteredEndsTheProgramWithItsBox) {
    bench b;
    const std::string cfgs[] = {b.s / "missing/parent/DTK", ""};
    for (const std::string& cfg : cfgs) {
        std::ofstream(b.start + "/path.cfg", std::ios::binary | std::ios::trunc) << cfg;
        // A directory that cannot be made shows its notice for a second first.
        run_result r = b.run("wait 1500\ndump refused.txt\nkey Enter\n");
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(b.row_with("refused.txt", "Не могу выйти в дирректорию с базами данных!"), 11) << cfg;
    }
    EXPECT_FALSE(fs::exists(b.s / "missing"));
}

TEST(ArchiverE2E, WithoutPathCfgTheWorkDirectoryIsDtkInTheStartDirectory) {
    bench b;
    run_result r = b.run("key Enter\nkey Enter\nwait 300\ndump nodb.txt\nkey Enter\n" + std::string(leave));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_directory(b.start + "/DTK"));
    EXPECT_EQ(b.row("nodb.txt", 2, 30, 57), (b.start + "/DTK" + std::string(28, ' ')).substr(0, 28));
    EXPECT_EQ(b.row_with("nodb.txt", "Не могу найти файлы рабочей базы данных!"), 11);
}

// The mouse is read on every pass: a click copies once, a button held on F2
// repeats it as a held F2 key does (at the press, after half a second, then
// about ten times a second).
TEST(ArchiverE2E, AClickCopiesOnceAHeldOneRepeatsAndAClickOnARowMovesTheCursor) {
    bench b;
    b.work_with({"Медь", "Цинк"});
    // 640 x 350: cells of 8 x 14 pixels. Work row 2 is screen row 4; F2 is
    // columns 37-45 of row 24. The waits let the browser see each press and
    // release.
    const std::string click_row = "wait 300\nmouse 200 49 1\nwait 200\nmouse 200 49 0\nwait 200\n";
    const std::string click_f2 = "mouse 320 329 1\nwait 200\nmouse 320 329 0\nwait 300\n";
    run_result r = b.run(std::string(open_methods) + click_row + click_f2 + "key Esc\n" + leave);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(names(b.arch, METHOD_SET), std::vector<std::string>{"Цинк"});

    r = b.run(std::string(open_methods) + "wait 300\nmouse 320 329 1\nwait 1000\nmouse 320 329 0\nwait 300\nkey Esc\n" + leave);
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> want(8, "Медь");
    want[0] = "Цинк";   // then the press and six repeats
    EXPECT_EQ(names(b.arch, METHOD_SET), want);
}

TEST(ArchiverE2E, AfterTheOnlySetOfAPageIsDeletedTheCursorStandsOnAShownSet) {
    bench b;
    std::string work = b.s / "work";
    make_work_db(work);
    for (int i = 1; i <= 11; i++) add_method(work, i, ("Метод " + std::to_string(i)).c_str(), i, false);
    b.use_work(work);
    // Page 2 holds only the eleventh set; after its deletion F2 copies the one
    // the cursor stands on.
    run_result r = b.run(std::string(open_methods) + "key PgDn\nkey Del\nkey Down\nkey Enter\nwait 300\ndump paged.txt\n"
                         "key F2\nkey Esc\n" + leave);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(b.row("paged.txt", 3, 19, 58), shown("Метод 1"));
    EXPECT_EQ(b.row("paged.txt", 12, 19, 58), shown("Метод 10"));
    EXPECT_EQ(names(work, METHOD_SET).size(), 10u);
    EXPECT_EQ(names(b.arch, METHOD_SET), std::vector<std::string>{"Метод 10"});
}

}  // namespace

// The temporary files that stopped replacements left in the work and start
// directories go at the next start.
TEST(ArchiverE2E, TemporariesOfStoppedReplacementsGoAtTheStart) {
    bench b;
    std::string work = b.work_with({"Медь"});
    std::ofstream(work + "/.replace-q1W2e3") << "half a set file";
    std::ofstream(b.start + "/.replace-R4t5Y6") << "half a colour scheme";
    run_result r = b.run(std::string(open_methods) + "key Esc\n" + leave);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(work + "/.replace-q1W2e3"));
    EXPECT_FALSE(fs::exists(b.start + "/.replace-R4t5Y6"));
}

// A full archive disk in the middle of a copy: the copy's box, nothing of the
// copy stays, the archive lists no half set, and the work goes on to its end.
TEST(ArchiverE2E, AFullDiskGivesUpTheCopyAndTheWorkGoesOn) {
    small_disk disk(1024);
    if (!disk.ok) GTEST_SKIP() << "no tmpfs can be mounted here";
    bench b;
    b.work_with({"Медь"});
    const std::string arch = disk / "arch";
    make_work_db(arch);
    disk.fill();
    auto before = files_of(arch);
    run_result r = b.run(std::string(open_methods) + "key F2\nwait 300\ndump box.txt\nkey Enter\nwait 300\n"
                                                     "key F2\nwait 300\nkey Enter\nkey Esc\n" + leave,
                         arch);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(b.row_with("box.txt", "71.tbl"), 0) << slurp(b.start + "/box.txt");
    // The archive's tables that stayed empty went at the end, as always.
    for (const auto& [name, bytes] : files_of(arch)) {
        if (name == "filler") continue;
        EXPECT_TRUE(before.count(name)) << name;
        EXPECT_EQ(bytes, before[name]) << name;
    }
    EXPECT_TRUE(names(arch, METHOD_SET).empty());
}
