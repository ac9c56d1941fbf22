// KORVAN5's start and end, the title screen, and the free-space check.
#pragma once

#include <cstdint>
#include <string>

constexpr int LOGO_ROWS = 81;
extern const uint16_t logo_rows[LOGO_ROWS][4];

// The title screen ends after this many BIOS ticks (about 10 s) at the latest.
constexpr uint32_t TITLE_TICKS = 180;
// Time between two passes of the title's colours.
constexpr unsigned TITLE_PASS_MS = 100;

// Set once the start-up has passed the link test.
extern int16_t run_started;

int korvan5_main(int argc, char** argv);
void title_screen();
void draw_logo(int16_t col, int16_t row, int16_t n);
// Warns about a nearly full disk and short memory; the work goes on.
void check_resources();
void check_resources_for(uint64_t disk_bytes, uint64_t memory_bytes);
// The first argument: 3 without an instrument, 2 COM2, 1 COM1.
void read_command_line(int argc, char** argv);
// graph_scale and value_format of a measuring range 0..4.
void set_range_scale(int16_t range);
// The run's settings written back: system.cfg and the current element's records.
void save_run_settings();
// The analyst stopped the work at the link test: the run's settings are saved
// when the run was under way, the work areas closed, and the program ends with
// a non-zero code.
[[noreturn]] void abort_work();

// Routines of the start and the end that are not yet built (see startup.cpp).
std::string data_dir_name();
void init_data_dir();
void read_atomiz();
void read_system_cfg();
void load_param(int16_t key);
void load_uslov(int16_t key);
void write_system_cfg();
void save_param(int16_t key);
void save_uslov(int16_t key);
void read_dozator();
void main_loop();
