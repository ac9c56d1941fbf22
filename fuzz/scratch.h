// Shared by the fuzz targets (included by the one target.cpp of each program): a
// scratch directory for the files a target writes, removed at exit, and the crash
// files of libFuzzer kept in the directory it was started in.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace fuzz {

// /tmp/korvan_fuzz_<name>_XXXXXX, made at the first call.
inline const std::string& scratch(const char* name) {
    static std::string dir;
    if (dir.empty()) {
        std::string t = std::string("/tmp/korvan_fuzz_") + name + "_XXXXXX";
        if (!mkdtemp(t.data())) std::abort();
        dir = t;
        std::atexit([] { std::filesystem::remove_all(dir); });
    }
    return dir;
}

inline void put_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
}

inline void put_file(const std::string& path, const std::string& text) {
    put_file(path, reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

inline std::string slurp(const std::string& path) {
    std::string b;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return b;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.append(buf, n);
    std::fclose(f);
    return b;
}

// The routines under test read and write the current directory: one input runs
// in the scratch directory, and the directory before it comes back after it.
struct in_dir {
    std::string before;
    explicit in_dir(const std::string& dir) {
        char buf[4096];
        before = getcwd(buf, sizeof buf) ? buf : "/";
        if (chdir(dir.c_str()) != 0) std::abort();
    }
    ~in_dir() {
        if (chdir(before.c_str()) != 0) std::abort();
    }
};

}  // namespace fuzz

// A crash leaves the process in the scratch directory: libFuzzer's files go to
// the directory it was started in unless -artifact_prefix says otherwise.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; i++)
        if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0) return 0;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return 0;
    static std::string flag = std::string("-artifact_prefix=") + buf + "/";
    static char** args = new char*[(size_t)*argc + 2];
    for (int i = 0; i < *argc; i++) args[i] = (*argv)[i];
    args[*argc] = flag.data();
    args[*argc + 1] = nullptr;
    ++*argc;
    *argv = args;
    return 0;
}
