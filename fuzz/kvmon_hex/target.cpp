// Fuzz target: any bytes as an Intel HEX file for KV-ROZ's program load. The
// whole file is checked into the image of the load window; what the image says
// was read must agree with itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "kv_cmnd.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string path = fuzz::scratch("hex") + "/prog.hex";
    fuzz::put_file(path, data, size);
    static kvroz::hex_image img;
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) std::abort();
    kvroz::hex_result r = kvroz::hex_read(f, &img);
    std::fclose(f);
    if (r < kvroz::HEX_OK || r > kvroz::HEX_BAD_CHECKSUM) std::abort();
    // Every byte read is counted once at its address.
    unsigned long marked = 0;
    for (int i = 0; i < kvroz::LOAD_SIZE; i++) marked += img.marks[i];
    if (marked != img.count) std::abort();
    return 0;
}
