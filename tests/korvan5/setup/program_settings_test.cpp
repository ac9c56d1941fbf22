// The program settings menu run headless by keys: its switches, the port
// reopened on a change, the printer and page sub-menus, the spectrophotometer
// written to system.cfg at once, and the video-mode switch with regim.dat.
#include <filesystem>
#include <fstream>

#include "e2e.h"
#include "fixture.h"
#include "setup/program_settings.h"

namespace {

// Key-script lines for key names, in order.
std::string keys(std::initializer_list<const char*> names) {
    std::string s;
    for (const char* n : names) s += std::string("key ") + n + "\n";
    return s;
}

// The settings menu's item n (1..12) opened.
std::string item(int n) {
    std::string s;
    for (int i = 1; i < n; i++) s += "key Down\n";
    return s + "key Enter\n";
}

// A dump or image right after a key would be taken before the key's action
// (drawing polls the script too); two keys that cancel out let it run first.
const char settle[] = "key Down\nkey Up\nwait 200\n";

// Width and height of a PNG file (from its header).
std::pair<int, int> png_size(const std::string& bytes) {
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto be = [&](size_t at) {
        return (int)((uint8_t)bytes[at] << 24 | (uint8_t)bytes[at + 1] << 16 | (uint8_t)bytes[at + 2] << 8 |
                     (uint8_t)bytes[at + 3]);
    };
    return {be(16), be(20)};
}

class ProgramSettingsTest : public K5Test {
protected:
    // Graphics on the VGA (640 x 350 without regim.dat), then the data directory.
    void run(const std::string& script) {
        start(true, script);
        data_dir();
        settings_menu();
    }
    // A file the script wrote (its names are taken from the start directory).
    std::string script_file(const std::string& name) const {
        return korvan_test::slurp(dir_.substr(0, dir_.rfind('/')) + "/" + name);
    }
};

}  // namespace

TEST_F(ProgramSettingsTest, TwoWaySwitchesAndEscKeepsThem) {
    struct row {
        const char* name;
        int item;
        const char* sub;  // keys in the sub-menu
        int16_t* setting;
        int16_t before, after;
    };
    const row rows[] = {
        {"raised buttons off", 2, "key Up\nkey Enter\n", &button_3D, 1, 0},
        {"raised buttons, Esc", 2, "key Up\nkey Esc\n", &button_3D, 1, 1},
        {"own Cyrillic off", 8, "key Up\nkey Enter\n", &kb_mode, 1, 0},
        {"Cyrillic, Esc", 8, "key Esc\n", &kb_mode, 1, 1},
        {"automaton with 4 sensors", 9, "key Down\nkey Enter\n", &klv_variant, 0, 1},
        {"automaton, Esc", 9, "key Down\nkey Esc\n", &klv_variant, 0, 0},
        {"keyboard lock on", 10, "key Down\nkey Enter\n", &param[P_KB_LOCK], 0, 1},
        {"keyboard lock, Esc", 10, "key Esc\n", &param[P_KB_LOCK], 0, 0},
        {"tables as characters", 6, "key Enter\nkey Down\nkey Enter\n", &print_mode, 0, 1},
        {"averaging constant 0 gives 1", 12, "text 0\nkey Enter\n", &monitor_count, 15, 1},
        {"averaging constant 7", 12, "text 7\nkey Enter\n", &monitor_count, 15, 7},
        {"averaging constant, Esc", 12, "text 3\nkey Esc\n", &monitor_count, 15, 15},
        {"continuous paper", 6, "key Down\nkey Down\nkey Down\nkey Enter\nkey Up\nkey Enter\n", &page_lines, 65, 0},
        {"-5 lines a sheet is continuous", 6, "key Down\nkey Down\nkey Down\nkey Enter\nkey Enter\ntext -5\nkey Enter\n",
         &page_lines, 65, 0},
        {"40 lines a sheet", 6, "key Down\nkey Down\nkey Down\nkey Enter\nkey Enter\ntext 40\nkey Enter\n",
         &page_lines, 65, 40},
        {"own hard copy at 4:1", 6, "key Down\nkey Enter\nkey Enter\nkey Down\nkey Down\nkey Enter\n", &dump_mag, 1, 4},
        {"hard copy scale, Esc", 6, "key Down\nkey Enter\nkey Enter\nkey Esc\n", &dump_mag, 1, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        *r.setting = r.before;
        run(item(r.item) + r.sub);
        EXPECT_EQ(*r.setting, r.after);
        EXPECT_FALSE(std::filesystem::exists(path("system.cfg"))) << "only the spectrophotometer writes it at once";
        TearDown();
        SetUp();
    }
}

TEST_F(ProgramSettingsTest, PortChangeReopensTheNewPort) {
    counting_peer com1, com2;
    start(true, item(4) + keys({"Down", "Enter", "Esc"}));
    data_dir();
    serial_attach_fake(0, &com1);
    serial_attach_fake(1, &com2);
    emulation = EMU_INSTRUMENT;
    settings_menu();
    EXPECT_EQ(com_port, 1);
    EXPECT_EQ(com2.inits, 1);
    EXPECT_EQ(com1.inits, 0);
}

TEST_F(ProgramSettingsTest, MouseOffAndOnAgain) {
    run(item(3) + keys({"Up", "Enter"}));
    EXPECT_EQ(mouse_flag, 0);
    TearDown();
    SetUp();
    mouse_flag = 0;
    start(true, item(3) + keys({"Down", "Enter"}));
    mouse_flag = 0;
    data_dir();
    settings_menu();
    EXPECT_EQ(mouse_flag, 1) << "the driver answers";
}

TEST_F(ProgramSettingsTest, SpectrophotometerIsWrittenAtOnce) {
    // The second model changes only its own value; the first also puts back the
    // computed logarithm, range 1, its scale and value format.
    start(true, item(11) + keys({"Down", "Enter", "Esc"}));
    data_dir();
    print_mode = print_screen_bios = 0;
    kb_mode = dump_mag = 1;
    page_lines = 65;
    spectro_type = 0;
    param[P_LOG_METHOD] = 1;
    param[P_RANGE] = 3;
    set_range_scale(3);
    settings_menu();
    EXPECT_EQ(spectro_type, 1);
    EXPECT_EQ(param[P_LOG_METHOD], 1);
    EXPECT_EQ(param[P_RANGE], 3);
    EXPECT_FLOAT_EQ(graph_scale, 0.2f);
    std::string cfg = read_file("system.cfg");
    EXPECT_EQ(cfg, "70 0 1 " + std::to_string(mouse_flag) + " 1.000000 0 20 0 0 1 1 0 65 0 1 0 0 0 1 1.000000");

    TearDown();
    SetUp();
    start(true, item(11) + keys({"Up", "Enter", "Esc"}));
    data_dir();
    param[P_LOG_METHOD] = 1;
    param[P_RANGE] = 3;
    set_range_scale(3);
    settings_menu();
    EXPECT_EQ(spectro_type, 0);
    EXPECT_EQ(param[P_LOG_METHOD], 0);
    EXPECT_EQ(param[P_RANGE], 1);
    EXPECT_FLOAT_EQ(graph_scale, 1.0f);
    EXPECT_FLOAT_EQ(value_format, 7.3f);
    EXPECT_EQ(read_file("system.cfg"),
              "70 0 1 " + std::to_string(mouse_flag) + " 1.000000 0 20 0 0 1 0 0 65 0 0 0 0 0 1 1.000000");
}

TEST_F(ProgramSettingsTest, VideoModeSwitchesAtOnceAndIsKept) {
    // The same screen before and after: the work table under the settings menu.
    start(false, std::string(settle) + "png before.png\n" + item(5) + "key Down\nkey Enter\n" + settle + "png after.png\ndump after.txt\n" +
                     keys({"Esc"}));
    data_dir();
    init_graph();
    button_3D = 1;
    open_work_table();
    show_main_screen();
    ASSERT_EQ(getmaxy() + 1, 350);
    settings_menu();
    EXPECT_EQ(getmaxy() + 1, 480);
    EXPECT_EQ(char_w, 8);
    EXPECT_EQ(char_h, 19);
    EXPECT_EQ(read_file("regim.dat"), "9 2");
    EXPECT_EQ(png_size(script_file("before.png")), std::make_pair(640, 350));
    EXPECT_EQ(png_size(script_file("after.png")), std::make_pair(640, 480));
    std::string after = script_file("after.txt");
    EXPECT_NE(after.find(u8s("Выбор видеорежима монитора")), std::string::npos) << after;
    EXPECT_NE(after.find(u8s("Шифр")), std::string::npos) << "the work table drawn again\n" << after;

    // The next start takes the mode from regim.dat; the second mode of the
    // three is 640 x 350 with 8 x 14 cells, driver 9 mode 1.
    TearDown();
    SetUp();
    start(false, item(5) + keys({"Up", "Enter", "Esc"}));
    data_dir();
    write_file("regim.dat", "9 2");
    init_graph();
    ASSERT_EQ(char_h, 19);
    open_work_table();
    settings_menu();
    EXPECT_EQ(char_h, 14);
    EXPECT_EQ(read_file("regim.dat"), "9 1");
}

TEST_F(ProgramSettingsTest, VideoModeMenuOffersTheAdaptersModes) {
    // EGA: two modes; Esc changes nothing and writes nothing.
    start(false, item(5) + settle + "dump menu.txt\n" + keys({"Esc", "Esc"}), "ega");
    data_dir();
    init_graph();
    open_work_table();
    settings_menu();
    std::string menu = script_file("menu.txt");
    EXPECT_NE(menu.find(u8s("2-й видеорежим")), std::string::npos) << menu;
    EXPECT_EQ(menu.find(u8s("3-й видеорежим")), std::string::npos) << menu;
    EXPECT_FALSE(std::filesystem::exists(path("regim.dat")));
    EXPECT_EQ(getmaxy() + 1, 350);
}

TEST_F(ProgramSettingsTest, RegimDatThatCannotBeWrittenIsReported) {
    start(false, item(5) + "key Down\nkey Enter\n" + settle + "dump box.txt\nkey Enter\n" + keys({"Esc"}));
    data_dir();
    init_graph();
    open_work_table();
    // A directory in its place: the mode changes for the run, the box says the
    // file was not written, and what stood there stays.
    std::filesystem::create_directory(path("regim.dat"));
    settings_menu();
    EXPECT_EQ(getmaxy() + 1, 480);
    std::string box = script_file("box.txt");
    EXPECT_NE(box.find(u8s("Не могу записать файл REGIM.DAT!")), std::string::npos) << box;
    EXPECT_TRUE(std::filesystem::is_directory(path("regim.dat")));
}

TEST_F(ProgramSettingsTest, RefusalsOfColoursAndRaisedButtons) {
    // 640 x 200 (CGA): cells too low for raised buttons, two colours only.
    start(false, item(1) + settle + "dump colours.txt\nkey Enter\n" + item(2) + settle + "dump raised.txt\nkey Enter\n" +
                     keys({"Esc"}),
          "cga");
    data_dir();
    init_graph();
    ASSERT_EQ(char_h, 8);
    settings_menu();
    EXPECT_NE(script_file("colours.txt").find(u8s("Функция реализована только для цветных дисплеев!")),
              std::string::npos);
    EXPECT_NE(script_file("raised.txt").find(u8s("При данном режиме дисплея функция не работает!")),
              std::string::npos);
    EXPECT_EQ(button_3D, 0);
}
