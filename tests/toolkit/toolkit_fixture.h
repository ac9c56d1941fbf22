// A headless machine for the toolkit tests: a scratch directory as the current
// and start directory, the virtual clock, keys posted or scripted.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "backend.h"
#include "internal.h"
#include "machine.h"
#include "pc.h"
#include "toolkit.h"

class ToolkitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the machine; a non-empty script becomes KORVAN_KEYS. graphics runs
    // init_graph after init_screen (adapter: KORVAN_ADAPTER value or "").
    void start(bool graphics, const std::string& script = "", const char* adapter = "vga");
    void keys(std::initializer_list<uint16_t> words);
    void type(const char* cp866);

    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    void write_file(const std::string& name, const std::string& bytes) const;
    std::string read_file(const std::string& name) const;
    bool exists(const std::string& name) const;

    // The whole framebuffer (graphics) or the text cells.
    std::vector<uint8_t> pixels() const;
    std::vector<uint8_t> text_cells() const;
    std::vector<uint8_t> shadow() const;
    // A screen row as UTF-8 (from the cell shadow in graphics).
    std::string row_text(int row) const { return pc_screen_row_utf8(row); }
    // Fills the framebuffer with a fixed pseudo-random picture.
    void noise();

    std::string dir_;
    korvan_test::machine_dir machine_;
};

// CP866 bytes of a UTF-8 literal written in a test (the literals themselves are CP866).
inline std::string u8s(const char* cp866) { return cp866_to_utf8(cp866); }
// The CP866 byte of a one-character literal.
inline uint8_t ch(const char* cp866) { return (uint8_t)cp866[0]; }
