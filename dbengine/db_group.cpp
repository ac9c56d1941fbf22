// Tables changed together: a group of tables of one directory whose changes go
// into copies beside them, which an intent file and renames put in place whole.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "db_internal.h"
#include "pc.h"

namespace {

// The intent file: the names of the tables, one a line, and the line "end",
// without which the file was cut short and names nothing.
const char INTENT[] = "db_group.int";
const char INTENT_END[] = "end";

std::string copy_name(const std::string& base) { return base + ".grp"; }

// A joined table (s its open table), or a file put whole (s null; dev and ino
// those of the file it replaces, 0 when there was none).
struct member {
    db_shared* s;
    std::string base;   // the table's own name in the directory
    dev_t dev;          // and its own file, which the group leaves alone
    ino_t ino;
    std::string name;   // as the caller gave it (messages)
};

// The live group: its directory and its tables, in the order they joined.
struct group_state {
    int depth = 0;       // db_group objects alive, the outermost first
    int dir = -1;        // a handle of its own on the directory, once a table joined
    dev_t dir_dev = 0;
    ino_t dir_ino = 0;
    std::vector<member> members;
};
group_state g;

bool same_dir(int dir, dev_t dev, ino_t ino) {
    struct stat st;
    return ::fstat(dir, &st) == 0 && st.st_dev == dev && st.st_ino == ino;
}

bool live_in(int dir) { return g.depth > 0 && g.dir >= 0 && same_dir(dir, g.dir_dev, g.dir_ino); }

void remove_copy(int dir, const std::string& base) {
    std::string c = copy_name(base);
    ::unlinkat(dir, c.c_str(), 0);
    ::unlinkat(dir, db_temp_name(c).c_str(), 0);
}

// An open table that still goes by a copy's name takes its table's name once the
// copy was renamed over it.
void rename_holders(int dir, const std::string& from, const std::string& to) {
    struct stat d;
    if (::fstat(dir, &d) != 0) return;
    for (db_area_state& st : db_state) {
        db_shared* s = st.file;
        if (s && s->place.base == from && same_dir(s->place.dir, d.st_dev, d.st_ino)) s->place.base = to;
    }
}

// The renames that an intent file in dir names, done; then the intent goes.
void finish_intent(int dir) {
    int fd = ::openat(dir, INTENT, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 && text.size() < 65536) text.append(buf, (size_t)n);
    ::close(fd);
    std::vector<std::string> names;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) break;
        names.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    // Cut short: no copy was renamed yet, and none will be.
    if (names.empty() || names.back() != INTENT_END) names.clear();
    if (!names.empty()) names.pop_back();
    for (const std::string& base : names) {
        if (base.empty() || base == "." || base == ".." || base.find('/') != std::string::npos) continue;
        std::string c = copy_name(base);
        if (::faccessat(dir, c.c_str(), F_OK, 0) != 0) continue;   // renamed already
        struct stat old;
        const bool had = ::fstatat(dir, base.c_str(), &old, 0) == 0;
        if (!db_io_rename(dir, c.c_str(), base.c_str())) db_fatal("Не могу записать базу данных %s!", base.c_str());
        rename_holders(dir, c, base);
        // Areas that hold the file a copy put whole replaced read the new one.
        if (db_shared* h = had ? db_find_shared(old.st_dev, old.st_ino) : nullptr) db_reopen_shared(h);
    }
    db_io_sync_dir(dir);
    ::unlinkat(dir, INTENT, 0);
    db_io_sync_dir(dir);
}

member* member_of(db_shared* s) {
    for (member& m : g.members)
        if (m.s == s) return &m;
    return nullptr;
}

bool has_member(const std::string& base) {
    for (const member& m : g.members)
        if (m.base == base) return true;
    return false;
}

// The group's directory becomes dir's when it has none yet; false when dir is
// another.
bool adopt_dir(int dir) {
    if (g.dir >= 0) return same_dir(dir, g.dir_dev, g.dir_ino);
    struct stat d;
    g.dir = ::dup(dir);
    if (g.dir < 0 || ::fstat(g.dir, &d) != 0) {
        if (g.dir >= 0) ::close(g.dir);
        g.dir = -1;
        return false;
    }
    g.dir_dev = d.st_dev;
    g.dir_ino = d.st_ino;
    return true;
}

// Every area that holds s stands inside its records.
void clamp_holders(db_shared* s) {
    for (int a = 0; a < DB_AREAS; a++) {
        if (db_state[a].file != s || db_state[a].idx) continue;
        db_area& ar = db_areas[a];
        if (s->count == 0) {
            ar.current_record = 0;
            ar.bof_flag = ar.eof_flag = 1;
        } else if (ar.current_record > s->count) {
            ar.current_record = s->count;
        }
    }
}

// The copy of s's table beside it, made from s's file; s then works on it.
void start_copy(db_shared* s) {
    std::string c = copy_name(s->place.base);
    int fd = ::openat(g.dir, c.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    try {
        const int64_t size = s->header_size() + (int64_t)s->count * s->L;
        std::vector<char> buf;
        for (int64_t off = 0; ok && off < size;) {
            size_t chunk = (size_t)(size - off < (1 << 20) ? size - off : (1 << 20));
            buf.resize(chunk);
            ok = db_io_read(s->fd, buf.data(), chunk, off) && db_io_write(fd, buf.data(), chunk, off);
            off += (int64_t)chunk;
        }
    } catch (...) {
        ::close(fd);   // a stop: the copy stays, as a stopped run leaves it
        throw;
    }
    struct stat st;
    if (ok) ok = ::fstat(fd, &st) == 0;
    if (!ok) {
        if (fd >= 0) ::close(fd);
        remove_copy(g.dir, s->place.base);
        std::string name = s->name;
        db_release_shared(s);
        db_fatal("Не могу записать базу данных %s!", name.c_str());
    }
    g.members.push_back(member{s, s->place.base, s->dev, s->ino, s->name});
    ::close(s->fd);
    s->fd = fd;
    s->dev = st.st_dev;
    s->ino = st.st_ino;
    s->place.base = c;
    s->dirty = true;
    db_cache_drop(s);
    for (int a = 0; a < DB_AREAS; a++)
        if (db_state[a].file == s) db_areas[a].data_handle = fd;
}

// The copy of a file put whole: the bytes of src_fd (>= 0) or the n bytes at
// data, written and synced beside base. False when a read or write failed.
bool write_whole_copy(const std::string& base, int src_fd, const char* data, size_t n) {
    int fd = ::openat(g.dir, copy_name(base).c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    try {
        if (ok && src_fd < 0) ok = n == 0 || db_io_write(fd, data, n, 0);
        std::vector<char> buf(src_fd >= 0 ? (1 << 20) : 0);
        for (int64_t off = 0; ok && src_fd >= 0;) {
            ssize_t r = ::pread(src_fd, buf.data(), buf.size(), off);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                ok = r == 0;
                break;
            }
            ok = db_io_write(fd, buf.data(), (size_t)r, off);
            off += r;
        }
        ok = ok && db_io_sync(fd);
    } catch (...) {
        ::close(fd);   // a stop: the copy stays, as a stopped run leaves it
        throw;
    }
    if (fd >= 0) ::close(fd);
    return ok;
}

void put_whole(const char* path, const char* source, const char* data, size_t n) {
    db_place at;
    std::string p = dos_path(path);
    if (p.empty() || !db_place_open(p, &at)) db_fatal("Не могу записать файл %s!", path);
    struct place_closer {
        db_place* p;
        ~place_closer() { db_place_close(p); }
    } closer{&at};
    if (!adopt_dir(at.dir)) db_fatal("Файл %s не в каталоге других таблиц группы!", path);
    if (has_member(at.base)) db_fatal("Файл %s уже в группе!", path);
    int src = -1;
    if (source) {
        std::string sp = dos_path(source);
        src = sp.empty() ? -1 : ::open(sp.c_str(), O_RDONLY | O_CLOEXEC);
        if (src < 0) db_fatal("Не могу открыть начальный файл %s", source);
    }
    struct stat old;
    const bool had = ::fstatat(g.dir, at.base.c_str(), &old, 0) == 0;
    bool ok;
    try {
        ok = write_whole_copy(at.base, src, data, n);
    } catch (...) {
        if (src >= 0) ::close(src);
        throw;
    }
    if (src >= 0) ::close(src);
    if (!ok) {
        remove_copy(g.dir, at.base);
        if (source) db_fatal("Ошибка при копировании из файла %s в файл %s", source, path);
        db_fatal("Не могу записать файл %s!", path);
    }
    g.members.push_back(member{nullptr, at.base, had ? old.st_dev : 0, had ? old.st_ino : 0, path});
}

// The group ends: each table is held by its areas alone.
void end_group() {
    for (member& m : g.members)
        if (m.s) db_release_shared(m.s);
    g.members.clear();
    if (g.dir >= 0) ::close(g.dir);
    g.dir = -1;
}

// The tables as they were: the areas read them again, the copies go.
void roll_back() {
    std::vector<member> ms = g.members;
    g.members.clear();
    for (member& m : ms) {
        try {
            if (m.s) {
                m.s->place.base = m.base;
                db_reopen_shared(m.s);
                clamp_holders(m.s);
            }
        } catch (...) {
            // The areas that could not follow were closed.
        }
        remove_copy(g.dir, m.base);
        g.members.push_back(m);
    }
    end_group();
}

// The copies in place. Until the intent is in place nothing has changed and a
// failure takes the group back; from then on the group is done, and a rename that
// fails is finished by the next opening in the directory.
void put_in_place() {
    const char* failed = nullptr;
    for (member& m : g.members) {
        if (failed) break;
        if (!m.s) continue;   // synced when it was written
        if (!db_io_sync(m.s->fd)) failed = m.name.c_str();
        m.s->dirty = false;
    }
    std::string names;
    for (member& m : g.members) names += m.base + "\n";
    names += std::string(INTENT_END) + "\n";
    int fd = failed ? -1 : ::openat(g.dir, INTENT, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    try {
        ok = ok && db_io_write(fd, names.data(), names.size(), 0) && db_io_sync(fd) && db_io_sync_dir(g.dir);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (fd >= 0) ::close(fd);
    if (!ok) {
        if (fd >= 0) ::unlinkat(g.dir, INTENT, 0);
        std::string name = failed ? failed : g.members.front().name;
        roll_back();
        db_fatal("Не могу записать базу данных %s!", name.c_str());
    }
    bool all = true;
    std::vector<db_shared*> replaced;   // open tables of files put whole
    for (member& m : g.members) {
        if (!db_io_rename(g.dir, (m.s ? m.s->place.base : copy_name(m.base)).c_str(), m.base.c_str())) {
            all = false;
            continue;
        }
        if (m.s)
            m.s->place.base = m.base;
        else if (db_shared* h = m.dev || m.ino ? db_find_shared(m.dev, m.ino) : nullptr)
            replaced.push_back(h);
    }
    db_io_sync_dir(g.dir);
    if (all) {
        ::unlinkat(g.dir, INTENT, 0);
        db_io_sync_dir(g.dir);
    }
    end_group();
    // The group is done: the areas holding a file put whole read the new one
    // (those that cannot are closed, with the error).
    for (db_shared* h : replaced) db_reopen_shared(h);
}

}  // namespace

db_group::db_group() { g.depth++; }

db_group::~db_group() {
    if (g.depth == 0) return;   // the engine was reset under it
    if (--g.depth > 0 || g.members.empty()) {
        if (g.depth == 0) end_group();
        return;
    }
    // A test's stop is a run that died: nothing more reaches the disk.
    if (db_test_crashed()) {
        g.members.clear();
        if (g.dir >= 0) ::close(g.dir);
        g.dir = -1;
        return;
    }
    roll_back();
}

void db_group::join(const char* path) {
    const int16_t caller = current_area();
    const int16_t a = free_area();
    if (a < 0) db_fatal("Нет свободной рабочей области!");
    select_area(a);
    try {
        open_db(path);
    } catch (...) {
        select_area(caller);
        throw;
    }
    db_shared* s = db_state[a].file;
    s->refs++;
    close_db_area(a);
    select_area(caller);
    if (member_of(s)) {
        s->refs--;
        return;
    }
    const bool put = has_member(s->place.base);
    if (put || !adopt_dir(s->place.dir)) {
        db_release_shared(s);
        if (put) db_fatal("Файл %s уже в группе!", path);
        db_fatal("База данных %s не в каталоге других таблиц группы!", path);
    }
    start_copy(s);
}

void db_group::put_file(const char* path, const char* source) { put_whole(path, source, nullptr, 0); }

void db_group::put_bytes(const char* path, const char* data, size_t n) { put_whole(path, nullptr, data, n); }

void db_group::commit() {
    if (g.depth != 1 || g.members.empty()) return;
    put_in_place();
}

void db_group_recover(const db_place& at) {
    const bool live = live_in(at.dir);
    if (!live) finish_intent(at.dir);
    if (live)
        for (const member& m : g.members)
            if (m.base == at.base) return;
    remove_copy(at.dir, at.base);
}

db_shared* db_group_alias(dev_t dev, ino_t ino) {
    for (member& m : g.members)
        if (m.s && m.dev == dev && m.ino == ino) return m.s;
    return nullptr;
}

void db_group_clean(const char* dir) {
    std::string p = dos_path(dir);
    int fd = p.empty() ? -1 : ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    if (live_in(fd)) {
        ::close(fd);
        return;
    }
    try {
        finish_intent(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    // A copy is a file's name with its extension, then ".grp" (and ".tmp" while
    // a rewrite made it).
    auto is_copy = [](const std::string& n) {
        for (const char* end : {".grp", ".grp.tmp"}) {
            const size_t k = std::strlen(end);
            if (n.size() > k && n.compare(n.size() - k, k, end) == 0 &&
                n.substr(0, n.size() - k).find('.') != std::string::npos)
                return true;
        }
        return false;
    };
    std::vector<std::string> gone;
    int dfd = ::dup(fd);
    if (DIR* d = dfd >= 0 ? ::fdopendir(dfd) : nullptr) {
        while (dirent* e = ::readdir(d))
            if (is_copy(e->d_name)) gone.push_back(e->d_name);
        ::closedir(d);
    } else if (dfd >= 0) {
        ::close(dfd);
    }
    for (const std::string& n : gone) ::unlinkat(fd, n.c_str(), 0);
    ::close(fd);
}

void db_group_reset() {
    g.members.clear();
    if (g.dir >= 0) ::close(g.dir);
    g.dir = -1;
    g.depth = 0;
}
