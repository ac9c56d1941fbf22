// Context help: the help file and its index, the window and its paging, the
// topic editor, and a help file that cannot grow.
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "toolkit_fixture.h"

namespace {

const char* STANDARD = "    Помощь по данному пункту не предусмотрена    ";

// A text record: 49 bytes blank-padded, then "!\r\n".
std::string rec(const std::string& text) {
    std::string r = text.substr(0, 49);
    r.resize(49, ' ');
    return r + "!\r\n";
}
// A header record of a six-byte key.
std::string hdr(const std::string& key6) {
    EXPECT_EQ(key6.size(), 6u);
    return rec("<" + key6 + ">");
}
std::string topic(const std::string& key6, const std::vector<std::string>& lines) {
    std::string s = hdr(key6);
    for (const std::string& l : lines) s += rec(l);
    return s;
}
std::string entry(const std::string& key6, int number) {
    char num[16];
    snprintf(num, sizeof num, " %7d\r\n", number);
    return key6 + num;
}
std::string key6(const char* s, size_t n) { return std::string(s, n); }

// A screen row of a text dump, as CP866 (one byte a column).
std::string dump_row(const std::string& dump, int row) {
    size_t at = 0;
    for (int r = 1; r < row; r++) at = dump.find('\n', at) + 1;
    return utf8_to_cp866(dump.substr(at, dump.find('\n', at) - at));
}
bool row_has(const std::string& dump, int row, const std::string& cp866) {
    return dump_row(dump, row).find(cp866) != std::string::npos;
}

class Help : public ToolkitTest, public ::testing::WithParamInterface<bool> {};

// F1 in a directory without help files: both are made, the topic holds the
// standard text, the window shows it and leaves the screen as it was.
TEST_P(Help, EmptyDirectoryCreatesTopic) {
    bool graphics = GetParam();
    start(graphics, "wait 100\ndump shown.txt\nkey Esc\n");
    std::vector<uint8_t> before = graphics ? pixels() : text_cells();
    help("  test");
    EXPECT_EQ(read_file("help.dat"), hdr("  test") + rec(STANDARD));
    EXPECT_EQ(read_file("help.ind"), entry("  test", 1));
    EXPECT_EQ(read_file("help.ind").size(), 16u);
    std::string shown = read_file("shown.txt");
    EXPECT_TRUE(row_has(shown, 5, " Окно помощи ")) << cp866_to_utf8(dump_row(shown, 5));
    EXPECT_TRUE(row_has(shown, 6, STANDARD)) << cp866_to_utf8(dump_row(shown, 6));
    EXPECT_TRUE(row_has(shown, 20, "Esc-выход")) << cp866_to_utf8(dump_row(shown, 20));
    EXPECT_EQ(graphics ? pixels() : text_cells(), before);
    EXPECT_EQ(dos_getcwd(), dir_);
}

INSTANTIATE_TEST_SUITE_P(Modes, Help, ::testing::Values(false, true),
                         [](const auto& i) { return i.param ? "graphics" : "text"; });

struct lookup_case {
    const char* name;
    std::string dat, ind;  // ind "-" : no index file
    std::string key;       // as the caller passes it (NUL ends it)
    std::string dat_after, ind_after;
    std::string shown;     // row 6
};
void PrintTo(const lookup_case& c, std::ostream* os) { *os << c.name; }

const std::string AB = topic("   ab ", {"ab text"});
const std::string CD = topic("    cd", {"cd text"});

const lookup_case lookup_cases[] = {
    {"found_through_index", AB + CD, entry("   ab ", 1) + entry("    cd", 3), "    cd", AB + CD,
     entry("   ab ", 1) + entry("    cd", 3), "cd text"},
    {"index_rebuilt_when_missing", AB + CD, "-", "    cd", AB + CD, entry("   ab ", 1) + entry("    cd", 3),
     "cd text"},
    // Keys are six bytes: a five-character key is its NUL-padded form, never the
    // blank-padded topic.
    {"short_key_is_not_the_blank_padded_one", AB, entry("   ab ", 1), "   ab", AB + hdr(key6("   ab\0", 6)) + rec(STANDARD),
     entry("   ab ", 1) + entry(key6("   ab\0", 6), 3), STANDARD},
    {"only_six_bytes_count", AB, entry("   ab ", 1), "   ab xyz", AB, entry("   ab ", 1), "ab text"},
    // An index that does not know a topic of help.dat (copied files of different
    // ages): the topic is found in the file, not added twice.
    {"stale_index_no_duplicate", AB + CD, entry("   ab ", 1), "    cd", AB + CD,
     entry("   ab ", 1) + entry("    cd", 3), "cd text"},
    {"index_pointing_elsewhere", AB + CD, entry("   ab ", 1) + entry("    cd", 1), "    cd", AB + CD,
     entry("   ab ", 1) + entry("    cd", 3), "cd text"},
    {"index_with_bare_line_feeds", AB + CD, "   ab       1\n    cd       3\n", "    cd", AB + CD,
     "   ab       1\n    cd       3\n", "cd text"},
    // A damaged entry number is a stale entry: the topic is found in help.dat.
    {"index_number_past_any_file", AB, "   ab  9999999999999999999\r\n", "   ab ", AB, entry("   ab ", 1), "ab text"},
    {"index_number_negative", AB, "   ab       -5\r\n", "   ab ", AB, entry("   ab ", 1), "ab text"},
    {"new_topic_appended_at_the_end", AB, entry("   ab ", 1), "    cd", AB + hdr("    cd") + rec(STANDARD),
     entry("   ab ", 1) + entry("    cd", 3), STANDARD},
};

class HelpLookup : public ToolkitTest, public ::testing::WithParamInterface<lookup_case> {};

TEST_P(HelpLookup, FindsOrAddsOnce) {
    const lookup_case& c = GetParam();
    write_file("help.dat", c.dat);
    if (c.ind != "-") write_file("help.ind", c.ind);
    start(false, "wait 100\ndump shown.txt\nkey Esc\n");
    help(c.key.c_str());
    EXPECT_EQ(read_file("help.dat"), c.dat_after);
    EXPECT_EQ(read_file("help.ind"), c.ind_after);
    EXPECT_TRUE(row_has(read_file("shown.txt"), 6, c.shown)) << cp866_to_utf8(dump_row(read_file("shown.txt"), 6));
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpLookup, ::testing::ValuesIn(lookup_cases),
                         [](const auto& i) { return std::string(i.param.name); });

std::vector<std::string> numbered(const char* prefix, int n) {
    std::vector<std::string> v;
    for (int i = 1; i <= n; i++) {
        char b[16];
        snprintf(b, sizeof b, "%s%02d", prefix, i);
        v.push_back(b);
    }
    return v;
}

struct paging_case {
    const char* name;
    int lines;                       // of the topic
    std::string steps;               // script lines; each step is followed by a dump
    std::vector<std::string> row6;   // row 6 after each step ("" blank)
};
void PrintTo(const paging_case& c, std::ostream* os) { *os << c.name; }

// Pixels of a cell's middle: graphics 8 x 14 cells, text mode 8 x 8 virtual pixels.
std::string click(int col, int row, int buttons) {
    std::string at = std::to_string((col - 1) * 8 + 3) + " " + std::to_string((row - 1) * 8 + 3);
    return "mouse " + at + " " + std::to_string(buttons) + "\nwait 100\nmouse " + at + " 0\n";
}

const paging_case paging_cases[] = {
    // A topic of exactly one page: PgDn shows an empty page, a second PgDn does
    // nothing (PgUp then comes back to the first page).
    {"exactly_14_lines", 14, "key PgDn\n|key PgDn\n|key PgUp\n", {"", "", "L01"}},
    {"two_pages", 20, "key PgDn\n|key PgDn\n|key PgUp\n|key PgUp\n", {"L15", "L15", "L01", "L01"}},
    {"labels_clicked", 20, click(50, 20, 1) + "|" + click(33, 20, 1), {"L15", "L01"}},
};

class HelpPaging : public ToolkitTest, public ::testing::WithParamInterface<paging_case> {};

TEST_P(HelpPaging, Pages) {
    const paging_case& c = GetParam();
    write_file("help.dat", topic("  page", numbered("L", c.lines)) + topic(" other", {"other"}));
    std::string script = "wait 100\n";
    std::string steps = c.steps;
    int n = 0;
    for (size_t at = 0; at <= steps.size(); n++) {
        size_t bar = steps.find('|', at);
        if (bar == std::string::npos) bar = steps.size();
        script += steps.substr(at, bar - at) + "wait 100\ndump step" + std::to_string(n) + ".txt\n";
        at = bar + 1;
    }
    script += "key Esc\n";
    start(false, script);
    help("  page");
    ASSERT_EQ((size_t)n, c.row6.size());
    for (int i = 0; i < n; i++) {
        std::string row = dump_row(read_file("step" + std::to_string(i) + ".txt"), 6);
        if (c.row6[i].empty())
            EXPECT_EQ(row.substr(13, 50), std::string(50, ' ')) << "step " << i << ": " << u8s(row.c_str());
        else
            EXPECT_EQ(row.substr(14, 3), c.row6[i]) << "step " << i << ": " << u8s(row.c_str());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpPaging, ::testing::ValuesIn(paging_cases),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(ToolkitTest, HelpRightButtonLeaves) {
    write_file("help.dat", topic("  page", {"one"}));
    start(false, "wait 100\n" + click(40, 12, 2) + "wait 100\nkey F2\nkey Esc\n");
    help("  page");
    // Had the window stayed open, F2 would have opened the editor and the index
    // would be gone.
    EXPECT_TRUE(exists("help.ind"));
}

// The editor, on the first of three topics.
struct edit_case {
    const char* name;
    std::vector<std::string> before;  // text lines of the first topic
    std::string keys;                 // script lines after F2
    std::vector<std::string> after;
};
void PrintTo(const edit_case& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> A3 = {"a1", "a2", "a3"};

const edit_case edit_cases[] = {
    {"insert_line", A3, "key Down\nkey F3\n", {"a1", "", "a2", "a3"}},
    {"delete_line_yes", A3, "key Down\nkey F4\nkey Down\nkey Enter\n", {"a1", "a3"}},
    {"delete_line_no", A3, "key Down\nkey F4\nkey Enter\n", A3},
    {"delete_only_line", {"a1"}, "key F4\nkey Down\nkey Enter\n", {}},
    {"overwrite", A3, "text XY\n", {"XY", "a2", "a3"}},
    {"insert_mode", A3, "key Ins\ntext XY\n", {"XYa1", "a2", "a3"}},
    {"delete_char", A3, "key Del\n", {"1", "a2", "a3"}},
    {"backspace", A3, "key Right\nkey Right\nkey Backspace\ntext Z\n", {"aZ", "a2", "a3"}},
    {"backspace_at_column_1", A3, "key Backspace\n", A3},
    {"left_wraps_to_48", A3, "key Left\ntext Z\n", {"a1" + std::string(45, ' ') + "Z", "a2", "a3"}},
    {"end_then_right_wraps", A3, "key End\nkey Right\ntext Z\n", {"Z1", "a2", "a3"}},
    {"past_column_48_goes_on_next_line", A3, "text " + std::string(48, 'x') + "Q\n",
     {std::string(48, 'x'), "Q2", "a3"}},
    {"new_line_after_topic_end", A3, "key Down\nkey Down\nkey Down\ntext n\n", {"a1", "a2", "a3", "n"}},
    {"down_stops_below_the_end", A3, "key Down\nkey Down\nkey Down\nkey Down\nkey Down\ntext n\n",
     {"a1", "a2", "a3", "n"}},
    {"f3_below_the_end_does_nothing", A3, "key Down\nkey Down\nkey Down\nkey F3\n", A3},
    {"enter_and_tab_type_nothing", A3, "key Enter\nkey Tab\ntext Z\n", {"Z1", "a2", "a3"}},
    {"cyrillic", A3, "text Жж\n", {"Жж", "a2", "a3"}},
    {"empty_topic_gets_its_first_line", {}, "text q\n", {"q"}},
    {"down_on_line_14_scrolls", numbered("L", 20),
     "key Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\nkey Down\n"
     "key Down\nkey Down\nkey Down\nkey Down\ntext X\nkey Up\nkey Up\ntext Y\n",
     [] {
         auto v = numbered("L", 20);
         v[14] = "X15";
         v[12] = "LY3";  // the column stays where typing left it
         return v;
     }()},
    {"pgdn_moves_13", numbered("L", 20), "key PgDn\ntext X\nkey PgUp\ntext Y\n",
     [] {
         auto v = numbered("L", 20);
         v[13] = "X14";
         v[0] = "LY1";
         return v;
     }()},
    {"up_on_line_1_scrolls_back", numbered("L", 20), "key PgDn\nkey Up\ntext X\n",
     [] {
         auto v = numbered("L", 20);
         v[12] = "X13";
         return v;
     }()},
};

class HelpEdit : public ToolkitTest, public ::testing::WithParamInterface<std::tuple<edit_case, bool>> {};

TEST_P(HelpEdit, GivesBytesAndOffsets) {
    const edit_case& c = std::get<0>(GetParam());
    bool graphics = std::get<1>(GetParam());
    const std::string B = topic("  topB", {"b1", "b2"}), C = topic("  topC", {"c1"});
    write_file("help.dat", topic("  topA", c.before) + B + C);
    // After the editor, F1 on the last topic finds it where it has moved to.
    // The key script is UTF-8; the test's literals are CP866.
    start(graphics, u8s(("wait 100\nkey F2\n" + c.keys + "key Esc\nkey Esc\nwait 100\ndump c.txt\nkey Esc\n").c_str()));
    help("  topA");
    EXPECT_EQ(read_file("help.dat"), topic("  topA", c.after) + B + C);
    EXPECT_FALSE(exists("help.ind"));  // records may have moved
    help("  topC");
    EXPECT_TRUE(row_has(read_file("c.txt"), 6, "c1")) << cp866_to_utf8(dump_row(read_file("c.txt"), 6));
    int a = 1, b = a + 1 + (int)c.after.size(), cc = b + 3;
    EXPECT_EQ(read_file("help.ind"), entry("  topA", a) + entry("  topB", b) + entry("  topC", cc));
}

INSTANTIATE_TEST_SUITE_P(Cases, HelpEdit,
                         ::testing::Combine(::testing::ValuesIn(edit_cases), ::testing::Values(false)),
                         [](const auto& i) { return std::string(std::get<0>(i.param).name); });
// The graphics cursor wait with a few of them.
INSTANTIATE_TEST_SUITE_P(Graphics, HelpEdit,
                         ::testing::Combine(::testing::Values(edit_cases[0], edit_cases[11], edit_cases[12]),
                                            ::testing::Values(true)),
                         [](const auto& i) { return std::string(std::get<0>(i.param).name); });

TEST_F(ToolkitTest, HelpEditMovesLargeTails) {
    // A tail longer than one block of the move, before and after the edited topic.
    std::string tail;
    for (int i = 0; i < 3000; i++) tail += topic(key6("t", 1) + std::to_string(10000 + i).substr(0, 5), {"x"});
    write_file("help.dat", topic("  topA", A3) + tail);
    start(false, "wait 100\nkey F2\nkey F3\nkey Down\nkey F4\nkey Down\nkey Enter\nkey F3\nkey Esc\nkey Esc\n");
    help("  topA");
    EXPECT_EQ(read_file("help.dat"), topic("  topA", {"", "", "a2", "a3"}) + tail);
}

// help.dat that cannot take the new topic (its size limit reached, as on a full
// disk): the standard text is shown once, nothing is added, no loop.
TEST_F(ToolkitTest, HelpFileThatCannotGrow) {
    // Larger than the screen dumps and the index, which must still be written.
    std::string dat = topic("   ab ", {"ab text"});
    for (int i = 0; i < 200; i++) dat += topic(" t" + std::to_string(1000 + i), {"x"});
    write_file("help.dat", dat);
    start(false, "wait 100\ndump one.txt\nkey Esc\nwait 100\ndump two.txt\nkey Esc\n");
    struct rlimit old_limit, limit;
    getrlimit(RLIMIT_FSIZE, &old_limit);
    limit = old_limit;
    limit.rlim_cur = dat.size();
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    help("    cd");
    help("    cd");
    setrlimit(RLIMIT_FSIZE, &old_limit);
    signal(SIGXFSZ, old_handler);
    EXPECT_EQ(read_file("help.dat"), dat);
    EXPECT_EQ(read_file("help.ind").substr(0, 16), entry("   ab ", 1));
    EXPECT_EQ(read_file("help.ind").size(), 201u * 16);
    EXPECT_TRUE(row_has(read_file("one.txt"), 6, STANDARD));
    EXPECT_TRUE(row_has(read_file("two.txt"), 6, STANDARD));
}

// A damaged help.dat (a size that is not whole records) gets nothing appended.
TEST_F(ToolkitTest, HelpFileOfPartRecords) {
    const std::string dat = topic("   ab ", {"ab text"}) + "<tail";
    write_file("help.dat", dat);
    start(false, "wait 100\ndump one.txt\nkey Esc\n");
    help("    cd");
    EXPECT_EQ(read_file("help.dat"), dat);
    EXPECT_TRUE(row_has(read_file("one.txt"), 6, STANDARD));
}

TEST_F(ToolkitTest, HelpFileReadOnly) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
    const std::string dat = topic("   ab ", {"ab text"});
    write_file("help.dat", dat);
    chmod(path("help.dat").c_str(), 0444);
    // The box "Не могу открыть файл помощи HELP.DAT!" takes the Enter.
    start(false, "wait 100\ndump box.txt\nkey Enter\n");
    help("    cd");
    EXPECT_EQ(read_file("help.dat"), dat);
    EXPECT_NE(read_file("box.txt").find("HELP.DAT"), std::string::npos);
}

TEST_F(ToolkitTest, HelpUsesTheStartDirectory) {
    start(false, "key Esc\n");
    mkdir(path("data").c_str(), 0755);
    ASSERT_EQ(chdir(path("data").c_str()), 0);
    help("    st");
    EXPECT_EQ(dos_getcwd(), path("data"));
    EXPECT_TRUE(exists("help.dat"));
    EXPECT_FALSE(exists("data/help.dat"));
}

// The help window over a screen and the editor after F2, as the user sees them:
// the topic's lines with their box-drawing characters, the titles and key labels,
// the screen beneath kept outside the window. The pictures are kept in the build's
// shots folder for looking at.
TEST_F(ToolkitTest, HelpWindowAndEditorAsShown) {
    std::string shots = std::string(KORVAN_BIN_DIR) + "/../shots";
    mkdir(shots.c_str(), 0755);
    std::vector<std::string> lines = {"Окно помощи показывает текст темы по F1.",
                                      "PgDn и PgUp листают текст по 14 строк.", "",
                                      "╔════════╤════════╗", "║ Кнопка │ Дейст. ║", "╚════════╧════════╝"};
    write_file("help.dat", topic("  shot", lines));
    start(true, "wait 200\ndump window.txt\npng " + shots + "/help_window.png\nkey F2\nkey Down\nkey Ins\n" +
                    "wait 200\ndump editor.txt\npng " + shots + "/help_editor.png\nkey Esc\nkey Esc\n");
    button_3D = 1;
    set_color(2);
    clear_window(1, 1, 80, 25);
    set_color(11);
    frame_double(1, 1, 80, 25);
    set_color(2);
    out_text(3, 3, "Экран под окном помощи");
    help("  shot");
    for (const char* name : {"window.txt", "editor.txt"}) {
        SCOPED_TRACE(name);
        std::string d = read_file(name);
        for (size_t i = 0; i < lines.size(); i++)
            EXPECT_EQ(dump_row(d, 6 + (int)i).substr(14, 49), rec(lines[i]).substr(0, 49))
                << cp866_to_utf8(dump_row(d, 6 + (int)i));
        EXPECT_TRUE(row_has(d, 3, "Экран под окном помощи")) << cp866_to_utf8(dump_row(d, 3));
        EXPECT_TRUE(row_has(d, 20, "Esc-выход")) << cp866_to_utf8(dump_row(d, 20));
    }
    std::string w = read_file("window.txt"), e = read_file("editor.txt");
    EXPECT_EQ(dump_row(w, 5).substr(31, 13), " Окно помощи ");
    EXPECT_TRUE(row_has(w, 20, "PgDn-след.лист")) << cp866_to_utf8(dump_row(w, 20));
    EXPECT_EQ(dump_row(e, 5).substr(23, 28), " Редактирование окна помощи ");
    EXPECT_TRUE(row_has(e, 20, "F3-встав.строку")) << cp866_to_utf8(dump_row(e, 20));
    EXPECT_TRUE(row_has(e, 20, "F4-удал.строку")) << cp866_to_utf8(dump_row(e, 20));
    // After Esc the screen beneath is back.
    EXPECT_EQ(utf8_to_cp866(row_text(6)).substr(14, 49), std::string(49, ' '));
}

}  // namespace
