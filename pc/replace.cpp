// Replacing a file whole: the new content goes to a temporary file beside the
// target, is synced, and is renamed over the target, whose directory is synced
// after. A failure at any step leaves the old file as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pc.h"

namespace {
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
    r->temp = dir_of(r->target) + "/.replace-XXXXXX";
    r->file = nullptr;
    int fd = mkstemp(r->temp.data());
    if (fd < 0) return nullptr;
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
    ok = fsync(fileno(r->file)) == 0 && ok;
    ok = fclose(r->file) == 0 && ok;
    r->file = nullptr;
    if (ok) ok = rename(r->temp.c_str(), r->target.c_str()) == 0;
    if (!ok) {
        unlink(r->temp.c_str());
        return false;
    }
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
    if (size && fwrite(data, 1, size, f) != size) {
        pc_replace_abort(&r);
        return false;
    }
    return pc_replace_commit(&r);
}
