// Fuzz target: any bytes as the archiver's path.cfg. The work directory it
// names must be its first word, the one KORVAN5 takes as its data directory,
// or nothing when the file holds no word (the archiver then ends: it never
// takes another directory than KORVAN5's). A name on the drives of the run
// (A: and C: map to directories of the scratch directory) is then entered as
// the archiver enters it: made when missing, and the directory it names.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "archiver.h"
#include "core/data_dir.h"
#include "pc.h"
#include "pc_test.h"
#include "scratch.h"
#include "toolkit.h"

namespace fs = std::filesystem;

namespace {

// A name that stays on the drives of the run: a drive letter or a relative
// name, no "..", no Linux path.
bool on_the_drives(const std::string& name) {
    if (name.find("..") != std::string::npos) return false;
    if (name[0] == '/' || name[0] == '\\') return false;
    if (name.size() >= 2 && name[1] == ':') {
        char d = (char)std::toupper((unsigned char)name[0]);
        return d == 'A' || d == 'C';
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string dir = fuzz::scratch("archiver_path");
    std::error_code ec;
    fs::remove_all(dir + "/c", ec);
    fs::remove_all(dir + "/a", ec);
    fs::create_directories(dir + "/c/work");
    fs::create_directories(dir + "/a");
    fuzz::in_dir here(dir + "/c/work");
    setenv("KORVAN_DRIVE_C", (dir + "/c").c_str(), 1);
    setenv("KORVAN_DRIVE_A", (dir + "/a").c_str(), 1);
    setenv("KORVAN_DISPLAY", "headless", 1);
    setenv("KORVAN_CLOCK", "virtual", 1);
    unsetenv("KORVAN_KEYS");
    fuzz::put_file(dir + "/c/work/path.cfg", data, size);

    std::string name = find_work_path();
    std::string k5 = data_dir_name();
    for (char c : name)
        if (c == 0 || std::isspace(static_cast<unsigned char>(c))) std::abort();
    if (name.empty() ? k5 != dos_getcwd() + "/DTK" : name != k5) std::abort();
    if (name.empty() || !on_the_drives(name)) return 0;

    pc_set_exit_throws(true);
    try {
        pc_init("fuzz", PC_DISPLAY_TERMINAL);
        fs::path named = fs::absolute(dos_path(name.c_str())).lexically_normal();
        if (change_dir(name.c_str())) {
            // Entered: a directory on the drives, the one the name gives.
            fs::path now = fs::path(dos_getcwd()).lexically_normal();
            if (now.string().rfind(dir + "/", 0) != 0 || !fs::is_directory(now)) std::abort();
            if (named.has_filename() ? named != now : named.parent_path() != now) std::abort();
        }
    } catch (const pc_exit_exception&) {
    }
    pc_reset_for_tests();
    return 0;
}
