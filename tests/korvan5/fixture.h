// A headless machine for the work table tests: a scratch start directory, the
// virtual clock, an optional key script, the program's globals at their start
// values.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/data_dir.h"
#include "db.h"
#include "db_ui.h"
#include "e2e.h"
#include "core/filter.h"
#include "core/state.h"
#include "core/link.h"
#include "backend.h"
#include "internal.h"
#include "machine.h"
#include "screen/main_screen.h"
#include "core/monitor.h"
#include "pc.h"
#include "core/settings.h"
#include "core/table_page.h"
#include "core/tables/areas.h"
#include "core/tables/baza_table.h"
#include "core/tables/element_records.h"
#include "core/tables/grafic.h"
#include "core/tables/korr.h"
#include "core/tables/points.h"
#include "core/tables/prot_table.h"
#include "core/tables/sample_tables.h"
#include "core/tables/set_dirs.h"
#include "core/tables/work_table.h"
#include "core/tp_table.h"
#include "startup.h"
#include "toolkit.h"

// A fake port that notes what the program did with it and never answers.
struct counting_peer : serial_fake_peer {
    int inits = 0, bytes_in = 0;
    void on_init(uint8_t, uint64_t) override { inits++; }
    void from_pc(uint8_t, uint64_t) override { bytes_in++; }
    int to_pc(uint64_t, uint16_t*) override { return -1; }
    uint64_t next_ready_us() override { return UINT64_MAX; }
};

class K5Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the machine; a non-empty script (key-script lines) becomes KORVAN_KEYS.
    void start(bool graphics, const std::string& script = "", const char* adapter = "vga");
    // A new start from the start directory (the data directory stays dir_);
    // the script's relative names are taken from the data directory.
    void restart(const std::string& script);
    // A new key script on the running machine: the program's state, the open
    // tables and the current directory stay; the screen starts blank in the
    // mode asked for.
    void rescript(const std::string& script, bool graphics);
    // Creates the data directory DTK with its tables and enters it.
    void data_dir();
    // Appends rows to tabl.dtk: code "S<i>", the type, value 0.1 i, cup i, dose
    // 20, one dose and one measurement.
    void add_rows(int n, int type = 1);
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string read_file(const std::string& name) const;
    // A file of the start directory (where a script started before data_dir()
    // writes its dumps).
    std::string start_file(const std::string& name) const;
    void write_file(const std::string& name, const std::string& bytes) const;
    // The cells c1..c2 of a screen row as the cell shadow holds them, UTF-8.
    static std::string screen_text(int c1, int c2, int row);
    // Screen row (1..25) of the last dump file written by the script.
    static std::string row_of(const std::string& dump, int row);

    // The notices shown since SetUp, as UTF-8, in their order.
    static std::vector<std::string> notices_;

    std::string dir_;
    korvan_test::machine_dir machine_;
    std::vector<float> buffer_;
};

// A left click on cell (col, row), as a line of a script that with_clicks
// turns into mouse lines at the cell's centre (the cell size of the mode in
// force when it is called).
inline std::string click_at(int col, int row) { return "click " + std::to_string(col) + " " + std::to_string(row) + "\n"; }
std::string with_clicks(const std::string& script);
// Columns c1..c2 of screen row `row` of a dump (UTF-8, counted in characters).
inline std::string cells(const std::string& dump, int row, int c1, int c2) {
    return korvan_test::dump_cells(dump, row, c1, c2);
}

// UTF-8 of a literal written in a test (the literals themselves are CP866).
inline std::string u8s(const char* cp866) { return cp866_to_utf8(cp866); }
