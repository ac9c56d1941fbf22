// Shared by the fuzz targets (included by the one target.cpp of each program): a
// scratch directory for the files a target writes, removed at exit, and the crash
// files of libFuzzer kept in the directory it was started in.
#pragma once

#include <unistd.h>

#include <algorithm>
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

// An input of the targets of an index and its record file: byte 1 is the length
// of the index part; with edit set, the editor is opened with open_key and byte
// 2 (bits 0-3) counts the editor keys that follow it, one byte each naming one
// of the 16 keys. The index part and the rest (the record file) are written to
// their files; the size of the record file is returned.
inline size_t put_book(const uint8_t* data, size_t size, bool edit, const char* open_key,
                       const char* const (&names)[16], const std::string& index_path,
                       const std::string& records_path, std::string* script) {
    size_t used = 3;
    script->clear();
    if (edit) {
        *script = std::string("key ") + open_key + "\n";
        for (int i = 0; i < (data[2] & 15) && used < size; i++) *script += std::string("key ") + names[data[used++] & 15] + "\n";
    }
    size_t ind = std::min<size_t>(data[1], size - used);
    put_file(index_path, data + used, ind);
    put_file(records_path, data + used + ind, size - used - ind);
    return size - used - ind;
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
