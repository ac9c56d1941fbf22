// KORVAN5's data directory and the catalogue of its fourteen work tables.
#pragma once

#include <cstdint>
#include <string>

constexpr int WORK_TABLES = 14;
// The most fields of a work table (grafic.dtk).
constexpr int WORK_TABLE_MAX_FIELDS = 281;

// A work table and its field codes written short (setstore.h's layout_codes):
// the layout of its owner in core/tables/, or the set store's for the tables
// that sets keep.
struct work_table_info {
    const char* name;
    const char* layout;
};
// In the order the start-up creates or checks them.
extern const work_table_info work_tables[WORK_TABLES];

// The number (0..13) of the work table of that name, -1 for another name.
int work_table_number(const char* name);
// Fills codes[0..n-1] with the field codes of work table t (0..13) and points
// ptrs at them; returns the field count (0 for another t).
int16_t work_table_codes(int t, char (*codes)[5], const char** ptrs);

// The data directory: the first word of path.cfg in the start directory, else
// DTK in the start directory.
std::string data_dir_name();
// Finds or creates the data directory and enters it, writes readme.!!! once,
// creates or checks the work tables and brings a 15-field param.dtk up to 16
// fields. Ends the program when the directory cannot be entered.
void init_data_dir();
// Points the record engine's questions and boxes at the toolkit's message box.
void set_db_hooks();
// The 15 -> 16 field migration of param.dtk (called by init_data_dir).
void migrate_param_table();
// Warns about a nearly full disk and short memory; the work goes on.
void check_resources();
void check_resources_for(uint64_t disk_bytes, uint64_t memory_bytes);
