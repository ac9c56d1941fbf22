// KV-ROZ: commands on the controller itself: number, link test, stop, reset,
// peripheral bus and memory access, memory dump, subroutine call, HEX load.
// Each reads its operands from the keyboard, prints its results and errors, and
// returns 0 on success, -1 on Esc in an operand or a failed exchange.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kvroz {

int get_nom_con();
int test_con();
int stop_con();
int input55();
int output55();
int input55_l();
int output55_l();
int mem_rdl();
int mem_wrl();
int mem_edit();
int mem_dump();
int run_subr();
int mem_load();

// The program memory window that a HEX file may load.
constexpr unsigned LOAD_FIRST = 0xC000;
constexpr unsigned LOAD_LAST = 0xDFFF;
constexpr int LOAD_SIZE = int(LOAD_LAST - LOAD_FIRST + 1);

// What a HEX file gives for the window: a byte and a count of values per address.
struct hex_image {
    uint8_t data[LOAD_SIZE];
    uint16_t marks[LOAD_SIZE];
    unsigned long count;   // data bytes read, duplicates counted
};

enum hex_result {
    HEX_OK = 0,         // read up to the end record
    HEX_NO_END,         // the file ended first (or inside a record)
    HEX_BAD_FIELD,      // a field that is not hexadecimal
    HEX_BAD_ADDRESS,    // data outside the window, or an extended address other than 0
    HEX_BAD_CHECKSUM,
};

// Reads and checks a whole HEX file into *img (cleared first).
hex_result hex_read(FILE* f, hex_image* img);

}  // namespace kvroz
