// DOS services: paths with drive letters, files, directories, searches, commands.
//
// Drives: the letter X maps to the directory KORVAN_DRIVE_X; C: is "/" when not
// mapped. A letter without a mapping, or whose directory is missing, is a drive
// that is not ready. A relative mapping is taken against the directory the
// program started in. The machine has 26 drives (LASTDRIVE=Z): dos_setdisk
// returns 26 whatever drive it selects.
//
// Each drive keeps its own current directory, as DOS does; the current drive's
// is the process's working directory, and the current drive is the one whose
// mapping holds it (the longest mapping; C: when none does).
//
// Paths: '\' becomes '/'. "X:\..." is taken from the root of drive X, "X:..."
// from its current directory. A path that starts with '/' is a Linux path (what
// dos_getcwd gives back). Every component that exists is matched without regard
// to (ASCII) case, the exact spelling first; from the first missing component
// on, the spelling given is kept. Files are opened as they stand: there is no
// text-mode translation of line ends.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "internal.h"

namespace {

constexpr int DRIVE_COUNT = 26;

std::string g_start_dir;              // for relative drive mappings
std::string g_drive_cwd[DRIVE_COUNT]; // current directory of drives not current
int g_selected = 2;                   // the drive last selected, preferred on a tie

std::string process_cwd() {
    char buf[4096];
    if (!::getcwd(buf, sizeof buf)) return std::string();
    return buf;
}

void note_start_dir() {
    if (g_start_dir.empty()) g_start_dir = process_cwd();
}

bool is_dir(const std::string& p) {
    struct stat st;
    return !p.empty() && ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

std::string join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    if (dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The directory a drive maps to (absolute, symlinks resolved when it exists);
// empty when the letter has no mapping.
std::string drive_root(int d) {
    if (d < 0 || d >= DRIVE_COUNT) return std::string();
    char name[] = "KORVAN_DRIVE_X";
    name[sizeof name - 2] = (char)('A' + d);
    const char* env = std::getenv(name);
    std::string root;
    if (env && *env) root = env;
    else if (d == 2) root = "/";
    else return std::string();
    if (root[0] != '/') {
        note_start_dir();
        root = join(g_start_dir, root);
    }
    char buf[PATH_MAX];
    if (::realpath(root.c_str(), buf)) root = buf;
    return root;
}

bool root_holds(const std::string& root, const std::string& path) {
    if (root == "/") return !path.empty() && path[0] == '/';
    if (path.compare(0, root.size(), root) != 0) return false;
    return path.size() == root.size() || path[root.size()] == '/';
}

int current_drive() {
    std::string cwd = process_cwd();
    int best = -1;
    size_t best_len = 0;
    for (int d = 0; d < DRIVE_COUNT; d++) {
        std::string root = drive_root(d);
        if (root.empty() || !is_dir(root) || !root_holds(root, cwd)) continue;
        size_t len = root == "/" ? 0 : root.size();
        if (best < 0 || len > best_len || (len == best_len && d == g_selected)) {
            best = d;
            best_len = len;
        }
    }
    return best < 0 ? 2 : best;
}

// The current directory of drive d (absolute).
std::string drive_dir(int d) {
    if (d == current_drive()) return process_cwd();
    std::string root = drive_root(d);
    const std::string& cwd = g_drive_cwd[d];
    if (!cwd.empty() && root_holds(root, cwd) && is_dir(cwd)) return cwd;
    return root;
}

// A name in dir spelled like `name` without regard to case; empty when none.
std::string find_any_case(const std::string& dir, const std::string& name) {
    DIR* dp = ::opendir(dir.empty() ? "." : dir.c_str());
    if (!dp) return std::string();
    std::string found;
    while (dirent* e = ::readdir(dp)) {
        if (strcasecmp(e->d_name, name.c_str()) != 0) continue;
        if (found.empty() || std::strcmp(e->d_name, found.c_str()) < 0) found = e->d_name;
    }
    ::closedir(dp);
    return found;
}

// Resolves `rest` ('/'-separated) against base ("" for relative, else absolute).
std::string resolve(std::string base, const std::string& rest) {
    std::string out = std::move(base);
    bool missing = false;
    size_t i = 0;
    while (i < rest.size()) {
        size_t j = rest.find('/', i);
        if (j == std::string::npos) j = rest.size();
        std::string comp = rest.substr(i, j - i);
        i = j + 1;
        if (comp.empty()) continue;
        if (comp == "." || comp == ".." || missing) {
            out = join(out, comp);
            continue;
        }
        std::string cand = join(out, comp);
        if (!exists(cand)) {
            std::string found = find_any_case(out, comp);
            if (found.empty()) missing = true;
            else cand = join(out, found);
        }
        out = cand;
    }
    if (!rest.empty() && rest.back() == '/' && !out.empty() && out.back() != '/') out += '/';
    return out;
}

int drive_of(const std::string& s) {
    if (s.size() >= 2 && s[1] == ':' && std::isalpha((unsigned char)s[0]))
        return std::toupper((unsigned char)s[0]) - 'A';
    return -1;
}

// DOS wildcards, without regard to case: '*' any run, '?' one character.
bool glob_match(const char* p, const char* n) {
    const char* star_p = nullptr;
    const char* star_n = nullptr;
    while (*n) {
        if (*p == '*') {
            star_p = ++p;
            star_n = n;
        } else if (*p == '?' || (*p && std::tolower((unsigned char)*p) == std::tolower((unsigned char)*n))) {
            p++;
            n++;
        } else if (star_p) {
            p = star_p;
            n = ++star_n;
        } else {
            return false;
        }
    }
    while (*p == '*') p++;
    return *p == 0;
}

// "*.*" and "name.*" also match names without a dot; "name." matches only them.
bool dos_match(const std::string& pattern, const char* name) {
    bool has_dot = std::strchr(name, '.') != nullptr;
    size_t n = pattern.size();
    if (n >= 2 && pattern.compare(n - 2, 2, ".*") == 0 && !has_dot)
        return glob_match(pattern.substr(0, n - 2).c_str(), name);
    if (n >= 1 && pattern.back() == '.' && pattern.find_first_not_of('.') != std::string::npos)
        return !has_dot && glob_match(pattern.substr(0, n - 1).c_str(), name);
    return glob_match(pattern.c_str(), name);
}

// The search keeps no open directory: each step reads the directory again and
// takes the first match (in byte order) after the name found last, so a search
// that is left unfinished holds nothing, and removing the files found so far
// does not disturb it. handle holds the attributes asked for, plus 0x100.
int find_after(dos_find_t* f, bool first) {
    int want = (int)((uintptr_t)f->handle & 0xFF);
    std::string last = first ? std::string() : std::string(f->name);
    DIR* dp = ::opendir(f->dir.c_str());
    if (!dp) {
        f->handle = nullptr;
        return -1;
    }
    std::string best;
    int best_attr = 0;
    uint64_t best_size = 0;
    while (dirent* e = ::readdir(dp)) {
        const char* nm = e->d_name;
        if (std::strcmp(nm, ".") == 0 || std::strcmp(nm, "..") == 0) continue;
        if (!first && std::strcmp(nm, last.c_str()) <= 0) continue;
        if (!best.empty() && std::strcmp(nm, best.c_str()) >= 0) continue;
        bool hidden = nm[0] == '.';
        if (hidden && !(want & FA_HIDDEN)) continue;
        if (!dos_match(f->pattern, nm)) continue;
        struct stat st;
        if (::stat(join(f->dir, nm).c_str(), &st) != 0) continue;
        int attr;
        if (S_ISDIR(st.st_mode)) {
            if (!(want & FA_DIREC)) continue;
            attr = FA_DIREC;
        } else if (S_ISREG(st.st_mode)) {
            attr = FA_ARCH;
        } else {
            continue;
        }
        if (hidden) attr |= FA_HIDDEN;
        best = nm;
        best_attr = attr;
        best_size = S_ISREG(st.st_mode) ? (uint64_t)st.st_size : 0;
    }
    ::closedir(dp);
    if (best.empty()) {
        f->handle = nullptr;
        errno = ENOENT;
        return -1;
    }
    std::snprintf(f->name, sizeof f->name, "%s", best.c_str());
    f->attrib = best_attr;
    f->size = best_size;
    return 0;
}

}  // namespace

std::string dos_path(const char* path) {
    if (!path || !*path) return std::string();
    note_start_dir();
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    int d = drive_of(s);
    if (d >= 0) {
        std::string root = drive_root(d);
        if (root.empty() || !is_dir(root)) {
            errno = ENOENT;
            return std::string();
        }
        std::string rest = s.substr(2);
        if (!rest.empty() && rest[0] == '/') {
            size_t k = rest.find_first_not_of('/');
            rest = k == std::string::npos ? std::string() : rest.substr(k);
            if (rest.empty()) return root;
            return resolve(root, rest);
        }
        std::string dir = drive_dir(d);
        if (rest.empty()) return dir;
        return resolve(dir, rest);
    }
    if (s[0] == '/') return resolve("/", s.substr(1));
    return resolve(std::string(), s);
}

FILE* dos_fopen(const char* path, const char* mode) {
    std::string p = dos_path(path);
    if (p.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    // DOS "t" (text) has no meaning here; glibc does not know it.
    char m[16];
    size_t k = 0;
    for (const char* c = mode; c && *c && k + 1 < sizeof m; c++)
        if (*c != 't') m[k++] = *c;
    m[k] = 0;
    return std::fopen(p.c_str(), m);
}

int dos_open(const char* path, int flags, int mode) {
    std::string p = dos_path(path);
    if (p.empty()) {
        errno = ENOENT;
        return -1;
    }
    return ::open(p.c_str(), flags | O_CLOEXEC, mode);
}

int dos_remove(const char* path) {
    std::string p = dos_path(path);
    if (p.empty()) {
        errno = ENOENT;
        return -1;
    }
    return ::unlink(p.c_str());   // files only, as on DOS
}

// As on DOS, a rename never replaces an existing file.
int dos_rename(const char* from, const char* to) {
    std::string a = dos_path(from);
    std::string b = dos_path(to);
    if (a.empty() || b.empty()) {
        errno = ENOENT;
        return -1;
    }
    if (a == b) return exists(a) ? 0 : (errno = ENOENT, -1);
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // A file system that cannot refuse to replace: look first.
    if (exists(b)) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(a.c_str(), b.c_str());
}

int dos_mkdir(const char* path) {
    std::string p = dos_path(path);
    if (p.empty()) {
        errno = ENOENT;
        return -1;
    }
    return ::mkdir(p.c_str(), 0777);
}

int dos_chdir(const char* path) {
    std::string p = dos_path(path);
    if (p.empty()) {
        errno = ENOENT;
        return -1;
    }
    int d = drive_of(path);
    if (d >= 0 && d != current_drive()) {
        // Another drive's current directory changes; the current drive stays.
        if (!is_dir(p)) {
            errno = exists(p) ? ENOTDIR : ENOENT;
            return -1;
        }
        char buf[PATH_MAX];
        g_drive_cwd[d] = ::realpath(p.c_str(), buf) ? std::string(buf) : p;
        return 0;
    }
    return ::chdir(p.c_str());
}

std::string dos_getcwd() { return process_cwd(); }

int dos_getdisk() { return current_drive(); }

int dos_setdisk(int drive) {
    if (drive >= 0 && drive < DRIVE_COUNT && dos_drive_ready(drive)) {
        int cur = current_drive();
        if (drive != cur) {
            std::string dir = drive_dir(drive);
            std::string here = process_cwd();
            if (::chdir(dir.c_str()) == 0 || ::chdir(drive_root(drive).c_str()) == 0) {
                g_drive_cwd[cur] = here;
                g_selected = drive;
            }
        } else {
            g_selected = drive;
        }
    }
    return DRIVE_COUNT;
}

int dos_drive_count() { return DRIVE_COUNT; }

bool dos_drive_ready(int drive) { return is_dir(drive_root(drive)); }

int dos_findfirst(const char* pattern, dos_find_t* f, int attrib) {
    if (!f) return -1;
    f->handle = nullptr;
    f->name[0] = 0;
    f->attrib = 0;
    f->size = 0;
    if (!pattern || !*pattern) {
        errno = ENOENT;
        return -1;
    }
    std::string s(pattern);
    for (char& c : s)
        if (c == '\\') c = '/';
    size_t cut = s.rfind('/');
    std::string dir_part, name;
    if (cut != std::string::npos) {
        dir_part = s.substr(0, cut + 1);
        name = s.substr(cut + 1);
    } else if (drive_of(s) >= 0) {
        dir_part = s.substr(0, 2);
        name = s.substr(2);
    } else {
        name = s;
    }
    if (name.empty()) {
        errno = ENOENT;
        return -1;
    }
    std::string dir = dir_part.empty() ? std::string(".") : dos_path(dir_part.c_str());
    if (dir.empty()) {
        errno = ENOENT;
        return -1;
    }
    f->dir = dir;
    f->pattern = name;
    f->handle = (void*)(uintptr_t)((attrib & 0xFF) | 0x100);
    return find_after(f, true);
}

int dos_findnext(dos_find_t* f) {
    if (!f || !f->handle) {
        errno = ENOENT;
        return -1;
    }
    return find_after(f, false);
}

void dos_findclose(dos_find_t* f) {
    if (f) f->handle = nullptr;
}

uint64_t dos_free_disk_bytes(const char* path) {
    std::string p = dos_path(path && *path ? path : ".");
    if (p.empty()) return 0;
    struct statvfs v;
    if (::statvfs(p.c_str(), &v) != 0) return 0;
    return (uint64_t)v.f_bavail * (uint64_t)v.f_frsize;
}

// Starts a program from a command line split on blanks (runs of spaces and
// tabs), without a shell; its standard input is stdin_fd (/dev/null when -1),
// its output and errors go to /dev/null. The process id; -1 when the line has no
// word or the program could not be started.
int pc_spawn_quiet(const char* command_line, int stdin_fd) {
    if (!command_line) return -1;
    std::vector<std::string> words;
    const char* c = command_line;
    while (*c) {
        while (*c == ' ' || *c == '\t') c++;
        const char* start = c;
        while (*c && *c != ' ' && *c != '\t') c++;
        if (c > start) words.emplace_back(start, c);
    }
    if (words.empty()) return -1;
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);

    // The child reports a failed exec through this pipe; it closes on a good one.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    pid_t pid = ::fork();
    if (pid < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return -1;
    }
    if (pid == 0) {
        int null_fd = ::open("/dev/null", O_RDWR);
        ::dup2(stdin_fd >= 0 ? stdin_fd : null_fd, 0);
        if (null_fd >= 0) {
            ::dup2(null_fd, 1);
            ::dup2(null_fd, 2);
            if (null_fd > 2) ::close(null_fd);
        }
        ::execvp(argv[0], argv.data());
        int err = errno;
        ssize_t w = ::write(report[1], &err, sizeof err);
        (void)w;
        ::_exit(127);
    }
    ::close(report[1]);
    int err = 0;
    ssize_t n;
    do {
        n = ::read(report[0], &err, sizeof err);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n > 0) {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    return pid;
}

// Runs a program with its arguments (no shell), its standard streams on
// /dev/null. The exit code; -1 when it could not be started or did not exit
// normally (killed by a signal).
int dos_run_command(const char* command_line) {
    pid_t pid = pc_spawn_quiet(command_line, -1);
    if (pid < 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

// The directories this program holds, one open handle each: a lock lives as long
// as its handle, and ends with the process however it ends.
namespace {
std::vector<int> g_dir_locks;
}  // namespace

int pc_lock_dir(const char* path) {
    std::string p = dos_path(path);
    int fd = p.empty() ? -1 : ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return 1;   // nothing to hold; the caller finds out on its own
    struct stat st;
    if (::fstat(fd, &st) == 0)
        for (int held : g_dir_locks) {
            struct stat hs;
            if (::fstat(held, &hs) == 0 && hs.st_dev == st.st_dev && hs.st_ino == st.st_ino) {
                ::close(fd);
                return 1;
            }
        }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        int e = errno;
        ::close(fd);
        // EWOULDBLOCK: another program holds it; anything else: no locks here.
        return e == EWOULDBLOCK ? 0 : 1;
    }
    g_dir_locks.push_back(fd);
    return 1;
}

void pc_dir_locks_release() {
    for (int fd : g_dir_locks) ::close(fd);
    g_dir_locks.clear();
}
