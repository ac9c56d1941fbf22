// Scratch directories of a benchmark program under /tmp: each is removed with
// everything in it when the program ends (main returns, or exit is called, the
// programs' exit routine included), or earlier when the benchmark says so.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace bench_scratch_detail {
inline std::vector<std::string>& dirs() {
    static std::vector<std::string> d;
    return d;
}
inline void remove_all() {
    for (const std::string& d : dirs()) {
        std::error_code ec;
        std::filesystem::remove_all(d, ec);
    }
    dirs().clear();
}
}  // namespace bench_scratch_detail

// A new directory /tmp/<prefix>-XXXXXX; "" when it cannot be made.
inline std::string bench_scratch_dir(const char* prefix) {
    std::string path = std::string("/tmp/") + prefix + "-XXXXXX";
    if (!mkdtemp(path.data())) return "";
    static bool registered = false;
    // The list exists before the handler is registered, so it outlives it.
    bench_scratch_detail::dirs().push_back(path);
    if (!registered) registered = std::atexit(bench_scratch_detail::remove_all) == 0;
    return path;
}

// Removes one of them now.
inline void bench_scratch_remove(const std::string& path) {
    auto& d = bench_scratch_detail::dirs();
    d.erase(std::remove(d.begin(), d.end(), path), d.end());
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}
