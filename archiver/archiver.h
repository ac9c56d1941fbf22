// archiver: copies saved methods, protocols and atomizer programs with their
// files and dependent records between the work database and an archive
// directory, deletes and renames them.
#pragma once

#include <cstdint>
#include <string>

#include "keybar.h"
#include "setstore.h"

// ---- the program's state ----

// The work directory and the archive directory, each the full name of the
// directory as entered; the screen shows only their first 28 characters.
extern std::string work_path;
extern std::string archive_path;
// The archive field as typed: 28 characters and the terminator.
extern char archive_field[29];

enum : uint8_t { WORK_PANEL = 0, ARCHIVE_PANEL = 1, NO_PANEL = 255 };
extern uint8_t active_panel;
// 1 methods, 2 protocols, 3 atomizer programs.
extern int16_t data_kind;
// The record shown on the first row of each panel.
extern int32_t work_top, archive_top;
// Rows of the active panel that hold a name (0..10).
extern int16_t rows_shown;
// The texts of the panels' ten rows: a name of 40 characters and its terminator.
extern char work_rows[10][41];
extern char archive_rows[10][41];

// Back to the state of a fresh start (tests).
void archiver_reset();

// ---- start-up and panels ----

int archiver_main(int argc, char** argv);
// The work directory by the rule KORVAN5 finds its data directory by: the first
// word of path.cfg in the current directory, else DTK in it; "" when path.cfg
// is there but gives no word.
std::string find_work_path();
void draw_archiver_screen();
// The key row under the panels: F1, Tab, F2 and Del as plain text.
extern const key_bar archiver_keys;
void fill_work_panel();
void fill_archive_panel();
void fill_active_panel();
// The panel of a side: its first record, its row texts, its colour slots and
// the screen row of its panel row r (1..10).
int32_t& panel_top(int side);
char (*panel_rows(int side))[41];
int panel_slot(int side);
int panel_lit_slot(int side);
int panel_screen_row(int side, int r);

// ---- the kind menu and the browser ----

[[noreturn]] void archiver_menu();
// The end of the work, after the end question or a close of the window or a
// signal: the archive's empty tables removed, the work areas closed, the exit.
[[noreturn]] void archiver_end();
void browse_panels();

// ---- the saved sets ----

// The kinds of the menu: their item and help key; what a set of each kind is
// made of is set_layout_of(kind).
struct set_kind {
    const char* item;       // the menu item
    const char* help_key;
};
// Kinds 1..3 at [0..2].
extern const set_kind set_kinds[3];
const set_layout& current_kind();

// The layout of a table the archiver creates in the archive ("" for others).
const char* table_layout(const char* table);
// Creates the table in the current directory with its layout.
void create_table(const char* table);

// The directory of a side, and a file there: dir + '/' + name.
const std::string& side_path(int side);
std::string side_file(int side, int32_t number, const char* rest);

// Opens data_kind's directory tables: the work one in area 1, the archive one
// in area 2, creating the archive's missing tables first. 0 after a box.
int open_kind();
// Copies the set of record `record` of the active side to the other side under
// a new id, with its files and dependent records; the copy is named name. Its
// directory record is written last; a failed write is shown, what was written
// of the copy goes, and the work goes on.
void copy_set(int32_t record, const char* name);
// Deletes the set of record `record` of the active side: its record first,
// then its files and dependent records.
void delete_set(int32_t record);
// The new method's record keyed `to` on the receiving side, from the first
// record keyed `from` on the giving side; false after a box.
bool copy_uslov(int32_t from, int32_t to);
bool copy_param(int32_t from, int32_t to);
// Deletes the archive's tables that hold no record. Ends the program when the
// archive directory cannot be entered.
void remove_empty_tables();
// What stopped runs left in the current directory (temporary files of whole
// replacements, files and records of sets no directory record names), removed
// when no other program holds the directory.
void clean_leftovers();
