// Replacing a file whole: the new content goes to a temporary file beside the
// target, is synced, and is renamed over the target, whose directory is synced
// after. A failure at any step leaves the old file as it was.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "pc.h"

namespace {
// The temporary file beside a target: this prefix and six characters of mkstemp.
constexpr char TEMP_PREFIX[] = ".replace-";
constexpr size_t TEMP_PREFIX_LEN = sizeof TEMP_PREFIX - 1;

// The name must match to its end: ".replace-a1B2c3" passes, while ".replace-abc" fails on the
// count and ".replace-a1B2c-" on the dash.
bool is_temp_name(const char* name) {
    if (std::strncmp(name, TEMP_PREFIX, TEMP_PREFIX_LEN) != 0) return false;
    const char* x = name + TEMP_PREFIX_LEN;
    size_t n = 0;
    for (; x[n]; n++)
        if (!std::isalnum((unsigned char)x[n])) return false;
    return n == 6;
}

// "out.txt" gives ".", "/a/b" gives "/a", and "/a" keeps its slash and gives "/" instead of an
// empty string.
std::string dir_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash == 0 ? 1 : slash);
}
}  // namespace

bool pc_sync_dir_of(const char* path) {
    int d = open(dir_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return false;
    bool ok = fsync(d) == 0;
    close(d);
    return ok;
}

FILE* pc_replace_open(pc_replace* r, const char* target, unsigned mode) {
    r->target = target;
    // Sharing the target's directory keeps both names on one file system, which rename needs.
    r->temp = dir_of(r->target) + "/" + TEMP_PREFIX + "XXXXXX";
    r->file = nullptr;
    int fd = mkstemp(r->temp.data());
    if (fd < 0) return nullptr;
    // umask can only be read by setting it, so it is put back at once. mkstemp creates the file as
    // 0600; mode 0666 under umask 022 makes it 0644.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, (mode_t)mode & ~mask);
    r->file = fdopen(fd, "w+b");
    if (!r->file) {
        close(fd);
        unlink(r->temp.c_str());
    }
    return r->file;
}

bool pc_replace_commit(pc_replace* r) {
    if (!r->file) return false;
    bool ok = fflush(r->file) == 0 && !ferror(r->file);
    // The call stands left of && so that it runs even after an earlier failure; likewise fclose
    // below, which must release the stream.
    ok = fsync(fileno(r->file)) == 0 && ok;
    ok = fclose(r->file) == 0 && ok;
    r->file = nullptr;
    if (ok) ok = rename(r->temp.c_str(), r->target.c_str()) == 0;
    if (!ok) {
        unlink(r->temp.c_str());
        return false;
    }
    // The target is already replaced here, so this result does not change the return value.
    pc_sync_dir_of(r->target.c_str());
    return true;
}

void pc_replace_abort(pc_replace* r) {
    if (r->file) fclose(r->file);
    r->file = nullptr;
    unlink(r->temp.c_str());
}

bool pc_replace_file(const char* target, const void* data, size_t size, unsigned mode) {
    pc_replace r;
    FILE* f = pc_replace_open(&r, target, mode);
    if (!f) return false;
    // With size 0 nothing is written and data may be null; the target becomes an empty file.
    if (size && fwrite(data, 1, size, f) != size) {
        pc_replace_abort(&r);
        return false;
    }
    return pc_replace_commit(&r);
}

// Matches by name alone, so a replacement still open in dir would lose its temporary file and fail
// to commit.
int pc_replace_clean(const char* dir) {
    int d = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return 0;
    DIR* list = fdopendir(d);
    if (!list) {
        close(d);
        return 0;
    }
    int removed = 0;
    while (dirent* e = readdir(list)) {
        struct stat st;
        if (!is_temp_name(e->d_name) || fstatat(d, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (unlinkat(d, e->d_name, 0) == 0) removed++;
    }
    // The list owns d since fdopendir, so this closes both.
    closedir(list);
    return removed;
}
