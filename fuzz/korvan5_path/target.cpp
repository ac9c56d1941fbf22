// Fuzz target: any bytes as KORVAN5's path.cfg, whose first word names the data
// directory. The name is that word, or the default when the file holds none.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/data_dir.h"
#include "pc.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string dir = fuzz::scratch("path");
    fuzz::in_dir here(dir);
    fuzz::put_file(dir + "/path.cfg", data, size);
    std::string name = data_dir_name();
    if (name.empty() || name.size() > 4095 + dir.size() + 4) std::abort();
    for (char c : name)
        if (c == 0 || std::isspace(static_cast<unsigned char>(c))) std::abort();
    return 0;
}
