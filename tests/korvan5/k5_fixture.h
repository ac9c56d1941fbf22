// A headless machine for KORVAN5's unit tests: a scratch directory, the virtual
// clock, an optional key script, the program's globals at their start values.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "backend.h"
#include "globals.h"
#include "internal.h"
#include "link.h"
#include "machine.h"
#include "pc.h"
#include "startup.h"
#include "toolkit.h"

class K5Test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the machine; a non-empty script (key-script lines) becomes KORVAN_KEYS.
    void start(bool graphics, const std::string& script = "", const char* adapter = "vga");
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    std::string read_file(const std::string& name) const;

    std::string dir_;
    korvan_test::machine_dir machine_;
};

// UTF-8 of a literal written in a test (the literals themselves are CP866).
inline std::string u8s(const char* cp866) { return cp866_to_utf8(cp866); }

// A fake port that notes what the program did with it and never answers.
struct counting_peer : serial_fake_peer {
    int inits = 0, bytes_in = 0;
    void on_init(uint8_t, uint64_t) override { inits++; }
    void from_pc(uint8_t, uint64_t) override { bytes_in++; }
    int to_pc(uint64_t, uint16_t*) override { return -1; }
    uint64_t next_ready_us() override { return UINT64_MAX; }
};
