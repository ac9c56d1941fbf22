// KORVAN5's start and end: main brings the program up in its fixed order, hands
// the run to the main loop and writes the run's settings back at the end. Also
// the title screen with its logo, the free-space and memory check, and the
// shared message texts.
#include "startup.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "db.h"
#include "setstore.h"
#include "core/data_dir.h"
#include "core/filter.h"
#include "core/dozator.h"
#include "core/drives.h"
#include "core/heating.h"
#include "core/list_window.h"
#include "core/tp_table.h"
#include "core/monitor.h"
#include "core/table_page.h"
#include "records/baza.h"
#include "records/protocol.h"
#include "records/samples.h"
#include "core/state.h"
#include "core/link.h"
#include "pc.h"
#include "core/settings.h"
#include "measure/calibration.h"
#include "records/named_sets.h"
#include "records/protocol_state.h"
#include "measure/recording.h"
#include "measure/series.h"
#include "measure/statistics.h"
#include "screen/main_screen.h"
#include "setup/automaton.h"
#include "setup/color_setup.h"
#include "setup/tp_screen.h"
#include "toolkit.h"



// ---------------------------------------------------------------------------
// The logo: 81 rows of four 16-bit words, word 0 leftmost, the most significant
// bit of a word its leftmost pixel. A furnace flame over the atomizer tube with
// the light beam through it, and the letter of the complex.
// ---------------------------------------------------------------------------

const uint16_t logo_rows[LOGO_ROWS][4] = {
    {0x0000, 0x0000, 0x0000, 0x0000},
    {0x0000, 0x0000, 0x0000, 0x0000},
    {0x0000, 0x0001, 0xC000, 0x0000},
    {0x0000, 0x0001, 0xC000, 0x0000},
    {0x0000, 0x0001, 0xE000, 0x0000},
    {0x0000, 0x0006, 0x0C00, 0x0000},
    {0x0000, 0x0018, 0x0300, 0x0000},
    {0x0000, 0x0060, 0x0060, 0x0000},
    {0x0000, 0x0180, 0x000C, 0x0000},
    {0x0000, 0x0600, 0x0003, 0x0000},
    {0x0000, 0x0600, 0x0001, 0x8000},
    {0x0000, 0x0600, 0x0001, 0x8000},
    {0x0000, 0x0600, 0x0000, 0xC000},
    {0x0000, 0x0600, 0x0000, 0xC000},
    {0x0000, 0x0C00, 0x0000, 0x6000},
    {0x0000, 0x0C00, 0x0000, 0x6000},
    {0x0000, 0x0C0F, 0xFFE0, 0x6000},
    {0x0000, 0x0C0F, 0xFFE0, 0x6000},
    {0x0000, 0x0C0F, 0xFFE0, 0x6000},
    {0x0000, 0x180F, 0xFFE0, 0xC000},
    {0x0000, 0x180F, 0xFFC0, 0xC000},
    {0x0000, 0x180F, 0xFFC0, 0xC000},
    {0x0000, 0x181F, 0xFFC1, 0x8000},
    {0x0000, 0x181F, 0xFF83, 0x0000},
    {0x0000, 0x181F, 0xFF83, 0x0000},
    {0x0000, 0x181F, 0xFF06, 0x0000},
    {0x0000, 0x183F, 0xFF0C, 0x0000},
    {0x0000, 0x183F, 0xFE18, 0x0000},
    {0x0000, 0x183F, 0xFE30, 0x0000},
    {0x0000, 0x183F, 0xFC60, 0x0000},
    {0x0000, 0x0C3F, 0xF8C0, 0x0000},
    {0x0000, 0x0C3F, 0xF980, 0x0000},
    {0x0000, 0x0C7F, 0xF300, 0x0000},
    {0x0000, 0x067F, 0xE600, 0x0000},
    {0x0000, 0x033F, 0xEC00, 0x0000},
    {0x0000, 0x01BF, 0xF000, 0x0000},
    {0x0000, 0x00FF, 0xE000, 0x0000},
    {0x0000, 0x007F, 0xC000, 0x0000},
    {0x0000, 0x001F, 0x0000, 0x0000},
    {0x0000, 0x001F, 0x0000, 0x0000},
    {0x0000, 0x000E, 0x0000, 0x0000},
    {0x0000, 0x0006, 0x0000, 0x0000},
    {0x03FF, 0xFFFF, 0xFFFF, 0xFFC0},
    {0x03FF, 0xFFFF, 0xFFFF, 0xFFC0},
    {0x0300, 0x0000, 0x0000, 0x00C0},
    {0x0300, 0x0000, 0x0000, 0x00C0},
    {0x0000, 0x0000, 0x0000, 0x0000},
    {0x0000, 0x0000, 0x0000, 0x0000},
    {0xDBFF, 0xFFFF, 0xFFFF, 0xFFED},
    {0x0000, 0x0000, 0x0000, 0x0000},
    {0x0000, 0x0003, 0xC000, 0x0000},
    {0x0300, 0x0003, 0xC000, 0x00C0},
    {0x0300, 0x0000, 0x0000, 0x00C0},
    {0x03FF, 0xFFFF, 0xFFFF, 0xFFC0},
    {0x03FF, 0xFFFF, 0xFFFF, 0xFFC0},
    {0x003C, 0x0000, 0x0000, 0x3C00},
    {0x003C, 0x0000, 0x0000, 0x3C00},
    {0x003C, 0x0000, 0x0000, 0x3C00},
    {0x003C, 0x0000, 0x0000, 0x3C00},
    {0x0000, 0x0000, 0x0000, 0x0000},
    {0x0000, 0x0000, 0x7800, 0x0000},
    {0x0000, 0x0F00, 0xFE00, 0x0000},
    {0x0000, 0x0F01, 0xFC00, 0x0000},
    {0x0000, 0x0F03, 0xF000, 0x0000},
    {0x0000, 0x0F07, 0xE000, 0x0000},
    {0x0000, 0x0F0F, 0xC000, 0x0000},
    {0x0000, 0x0F1F, 0x8000, 0x0000},
    {0x0000, 0x0F3E, 0x0000, 0x0000},
    {0x0000, 0x0F7C, 0x0000, 0x0000},
    {0x0000, 0x0FF8, 0x0000, 0x0000},
    {0x0000, 0x0F78, 0x0000, 0x0000},
    {0x0000, 0x0F3C, 0x0000, 0x0000},
    {0x0000, 0x0F1E, 0x0000, 0x0000},
    {0x0000, 0x0F07, 0x8000, 0x0000},
    {0x0000, 0x0F03, 0xC000, 0x0000},
    {0x0000, 0x0F01, 0xE000, 0x0000},
    {0x0000, 0x0F00, 0xF000, 0x0000},
    {0x0000, 0x0F00, 0x3C00, 0x0000},
    {0x0000, 0x0F00, 0x1E00, 0x0000},
    {0x0000, 0x0000, 0x0000, 0x0000},
    {0x3FFF, 0xFFFF, 0xFFFF, 0xFFFC},
};

void draw_logo(int16_t col, int16_t row, int16_t n) {
    if (n < 1) n = 1;
    uint16_t copy[LOGO_ROWS][4];
    memcpy(copy, logo_rows, sizeof copy);
    int xasp = 10000, yasp = 10000;
    getaspectratio(&xasp, &yasp);
    float r = xasp > 0 ? (float)yasp / (float)xasp : 1.0f;
    int color = getcolor();
    int x0 = (col - 1) * char_w, y0 = (row - 1) * char_h;
    int s = 0, v = 0;
    float a = 0.0f;
    while (s < LOGO_ROWS) {
        for (int w = 0; w < 4; w++) {
            for (int k = 0; k < 16; k++) {
                if (!(copy[s][w] & (0x8000u >> k))) continue;
                int x = x0 + n * (16 * w + k), y = y0 + v;
                for (int dy = 0; dy < n; dy++)
                    for (int dx = 0; dx < n; dx++) putpixel(x + dx, y + dy, color);
            }
        }
        a += r;
        int p = s;
        s = round_long(a);
        // Rows that the aspect ratio skips are merged into the next drawn one,
        // so thin horizontal strokes survive.
        if (s > p + 1 && s < LOGO_ROWS)
            for (int q = p + 1; q < s; q++)
                for (int w = 0; w < 4; w++) copy[s][w] |= copy[q][w];
        v += n;
    }
}

// ---------------------------------------------------------------------------
// The title screen
// ---------------------------------------------------------------------------

namespace {

enum { BLACK = 0, BLUE = 1, RED = 4, LIGHTGREEN = 10, LIGHTCYAN = 11, LIGHTMAGENTA = 13, YELLOW = 14, WHITE = 15 };

// The largest text size from 8 down to 2 at which "A" is at most 4 cells high.
int product_size() {
    for (int size = 8; size >= 2; size--) {
        settextstyle(DEFAULT_FONT, HORIZ_DIR, size);
        if (textheight("A") <= 4 * char_h) return size;
    }
    return 2;
}

// One pass over the texts; first: the pass that lays the shadow.
void title_pass(bool colors16, bool first, int t) {
    int o = first ? 2 : 0;
    int color_a;
    if (first)
        color_a = colors16 ? RED : BLACK;
    else
        color_a = colors16 ? (t ? WHITE : YELLOW) : 1;

    setcolor(color_a);
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 2);
    const char* town = "г.Заречинск";
    int town_x = (getmaxx() + 1 - textwidth(town)) / 2;
    out_text_px(town_x + o, (int)(2.5 * char_h) + o, town);
    setlinestyle(SOLID_LINE, 0, THICK_WIDTH);
    line(12 * char_w, 5 * char_h, 68 * char_w, 5 * char_h);
    setlinestyle(SOLID_LINE, 0, NORM_WIDTH);

    int size = product_size();
    settextstyle(DEFAULT_FONT, HORIZ_DIR, size);
    int x = (getmaxx() - textwidth("КОРВАН")) / 2 + 2 * o;
    if (colors16 && !first) setcolor(t ? LIGHTGREEN : LIGHTMAGENTA);
    out_text_px(x, (int)lround(6.5 * char_h + 2 * o), "Комплекс");
    if (colors16 && !first) setcolor(t ? YELLOW : LIGHTGREEN);
    out_text_px(x, 13 * char_h + 2 * o, "КОРВАН");

    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    setcolor(colors16 ? (t ? LIGHTGREEN : LIGHTCYAN) : color_a);
    int y = 21 * char_h + char_h / 2;
    line(20 * char_w, y, 58 * char_w, y);
    out_text_px(33 * char_w, 22 * char_h, "Версия 3.0");
    out_text_px(33 * char_w, 23 * char_h, "Май 1997г.");
}

}  // namespace

void title_screen() {
    mouse_hide_ptr();
    setfillstyle(SOLID_FILL, BLACK);
    clear_window(1, 1, 80, 25);
    bool colors16 = getmaxcolor() >= 15;
    if (colors16) {
        setfillstyle(INTERLEAVE_FILL, BLUE);
        clear_window(1, 1, 80, 25);
        setfillstyle(SOLID_FILL, BLUE);
        bar(char_w, char_h - 2, 8 * char_w - 1, 7 * char_h);
        setfillstyle(SOLID_FILL, YELLOW);
        bar(char_w, (int)lround(1.5 * char_h), 8 * char_w - 1, 2 * char_h);
        setcolor(YELLOW);
        rect_box(1, 1, 80, 25);
        draw_logo(2, 3, 1);
        setcolor(BLUE);
        line(char_w, char_h, 8 * char_w, char_h);
        setcolor(YELLOW);
        rectangle(char_w, char_h - 2, 8 * char_w - 1, 2 * char_h - 1);
    } else {
        setcolor(1);
        setfillstyle(SOLID_FILL, 1);
        draw_logo(1, 1, 1);
    }

    uint32_t t0 = bios_ticks();
    bool first = true;
    int t = 0;
    for (;;) {
        if (bios_ticks() > t0 + TITLE_TICKS) break;
        if (bios_key_ready()) {
            bios_key_read();
            break;
        }
        if (mouse_flag == 1) {
            // The click that ends the title is not taken by the next screen,
            // however long the button stays held.
            int x = 0, y = 0;
            if (mouse_press(&x, &y)) {
                mouse_ignore_held();
                break;
            }
        }
        t = !t;
        title_pass(colors16, first, t);
        first = false;
        // The colours change about ten times a second; a key or a click ends
        // the wait at once.
        pc_wait_event(TITLE_PASS_MS);
    }
    settextstyle(DEFAULT_FONT, HORIZ_DIR, 1);
    mouse_show_ptr();
}


// ---------------------------------------------------------------------------
// Command line and measuring range
// ---------------------------------------------------------------------------

void read_command_line(int argc, char** argv) {
    if (argc < 2 || !argv[1]) return;
    // A decimal number as atoi reads it; out of range is no number we know.
    errno = 0;
    long v = strtol(argv[1], nullptr, 10);
    if (errno == ERANGE) return;
    if (v == 3) emulation = 1;
    if (v == 2) com_port = 1;
    if (v == 1) com_port = 0;
}


// ---------------------------------------------------------------------------
// The end of the run
// ---------------------------------------------------------------------------


void end_of_run() {
    bool saved = save_run_settings();
    free(graph_buffer);
    graph_buffer = nullptr;
    // A settings file that could not be written ends the run as a failure.
    exit_program_code(saved ? 0 : 1);
}

int set_password_command() {
    std::string dir = data_dir_name();
    if (dos_chdir(dir.c_str()) != 0 && (dos_mkdir(dir.c_str()) != 0 || dos_chdir(dir.c_str()) != 0)) {
        fprintf(stderr, "korvan5: %s: %s\n", dir.c_str(), strerror(errno));
        return 1;
    }
    return set_service_password_from_terminal() ? 0 : 1;
}

void reset_korvan5() {
    reset_state();
    reset_settings();
    reset_link_state();
    reset_heating();
    reset_drives();
    reset_tp_table();
    reset_list_window();
    reset_tp_screen();
    filter_reset();
    reset_monitor();
    reset_table_page();
    reset_calibration();
    reset_baza();
    reset_protocol();
    reset_samples();
    reset_series();
    reset_recording();
    reset_statistics();
    reset_main_screen();
    reset_named_sets();
    reset_protocol_state();
    reset_color_setup();
    reset_automaton();
}

int korvan5_main(int argc, char** argv) {
    if (argc > 1 && argv[1] && strcmp(argv[1], "--set-service-password") == 0) return set_password_command();

    com_port = 0;
    pc_init("korvan5", PC_DISPLAY_WINDOW);
    init_screen();
    init_data_dir();
    // Files replaced whole (settings, colours, sets) leave a temporary file
    // beside them when a run was stopped on the way; the data directory is ours now.
    for (const char* dir : {".", (const char*)start_dir}) pc_replace_clean(dir);
    // So do named sets whose save or deletion was stopped half way: their
    // files and records under a number no directory record names.
    set_clean_orphans("");
    // And the copies of tables changed together whose change a stop cut short.
    db_group_clean(".");
    restore_parked_program();
    read_atomiz();
    read_system_cfg();
    load_param(param[P_ELEMENT]);
    init_graph();
    load_uslov(param[P_ELEMENT]);
    graph_buffer = (float*)calloc((size_t)char_w * 30, sizeof(float));
    if (!graph_buffer) {
        fatal_message(msg_table[18]);
        exit_program_code(1);
    }
    graph_buffer_len = char_w * 30;
    read_dozator();
    read_command_line(argc, argv);
    title_screen();
    init_rs();
    connection_test();
    run_started = 1;
    set_range_scale(param[P_RANGE]);
    // A close of the window, SIGTERM or SIGHUP from here on ends the run as the
    // analyst's end does, with the settings and the element's records written.
    pc_set_shutdown(end_of_run);
    main_loop();
    end_of_run();
}

