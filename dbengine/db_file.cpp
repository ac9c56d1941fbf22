// Record files and work areas: the file format, creation, the start-up check and
// repair, opening and closing files in the twenty work areas.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "db_internal.h"
#include "pc.h"

// Keeps record files open across the work areas: areas that open the same file, recognised by
// device and inode, share one db_shared with its handle, cache and reference count, while each
// area keeps its own position. Record bytes and the count are written in place; changes to the
// file's length or layout go through replace_file, which renames a finished temporary file over
// the table, after which reopen_holders moves the sharing areas to it. Opening, closing and
// selecting call start_once first, because a zeroed handle would pass for an open file. Errors end
// in db_fatal, which closes the areas before leaving the program.
db_area db_areas[DB_AREAS] = {};
// Copied from the area's index by select_area; only the first key_count entries count.
int16_t key_field[DB_MAX_KEYS] = {};
int16_t key_count = 0;
int16_t buffered_mode = 1;
db_area_state db_state[DB_AREAS];
int16_t db_current = 1;

namespace {

bool g_started = false;
bool g_in_fatal = false;
std::string g_last_fatal;
int g_error_scopes = 0;   // live db_error_scope objects

void start_once() {
    if (g_started) return;
    g_started = true;
    // Static storage starts as zeros, and 0 is a valid handle: without this, free_area would find
    // no free area and close_area would not differ from a real open state.
    for (auto& a : db_areas) a = db_area{-1, -1, 0, 0, 0, 0};
}

}  // namespace

// ---------------------------------------------------------------------------
// Fatal errors
// ---------------------------------------------------------------------------

const char* db_last_fatal() { return g_last_fatal.c_str(); }
void db_ui_log_add(char kind, const char* text);

void db_fatal(const char* fmt, ...) {
    char msg[512];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(msg, sizeof msg, fmt, ap);
    va_end(ap);
    g_last_fatal = msg;
    db_ui_log_add('*', msg);
    // Inside an error scope the caller takes the message; what failed has left
    // its areas as they were, or closed.
    if (g_error_scopes > 0) throw db_error(msg);
    if (!g_in_fatal) {
        g_in_fatal = true;
        close_all_db();
        g_in_fatal = false;
    }
    if (pc_graphics_active()) closegraph();
    cputs(msg);
    // The text screen may be gone once the process ends: the message also goes to
    // standard error, as UTF-8.
    std::string u = cp866_to_utf8(msg, std::strlen(msg));
    std::fprintf(stderr, "%s\n", u.c_str());
    pc_keep_screen_at_exit(true);
    pc_exit(1);
}

// ---------------------------------------------------------------------------
// The checked file layer
// ---------------------------------------------------------------------------

namespace {
long g_stop_after = -1;
int g_stop_mode = DB_TEST_OFF;
long g_changes = 0;
bool g_crashed = false;   // a test's stop was thrown: the run counts as dead

// The block cache of an open record file follows every change made to it here.
void cache_follow_write(int fd, const void* buf, size_t n, int64_t off, bool ok);
void cache_follow_size(int fd, int64_t len);

// Counts one change; false when the test hook makes it fail.
bool change_allowed() {
    if (g_stop_mode != DB_TEST_OFF && g_changes >= g_stop_after) {
        if (g_stop_mode == DB_TEST_CRASH) {
            g_crashed = true;
            throw db_test_crash{};
        }
        errno = ENOSPC;
        return false;
    }
    g_changes++;
    return true;
}
}  // namespace

db_error_scope::db_error_scope() { g_error_scopes++; }
db_error_scope::~db_error_scope() { g_error_scopes--; }

void db_test_stop_after(long changes, int mode) {
    g_stop_after = changes;
    g_stop_mode = mode;
    g_changes = 0;
    g_crashed = false;
}
long db_test_changes() { return g_changes; }
bool db_test_crashed() { return g_crashed; }

bool db_io_write(int fd, const void* buf, size_t n, int64_t off) {
    if (!change_allowed()) return false;
    const char* p = static_cast<const char*>(buf);
    size_t left = n;
    int64_t at = off;
    bool ok = true;
    while (left > 0) {
        ssize_t w = ::pwrite(fd, p, left, at);
        if (w < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        if (w == 0) {
            errno = ENOSPC;
            ok = false;
            break;
        }
        p += w;
        left -= (size_t)w;
        at += w;
    }
    int e = errno;
    cache_follow_write(fd, buf, n, off, ok);
    errno = e;
    return ok;
}

bool db_io_truncate(int fd, int64_t len) {
    if (!change_allowed()) return false;
    bool ok = ::ftruncate(fd, (off_t)len) == 0;
    int e = errno;
    cache_follow_size(fd, len);
    errno = e;
    return ok;
}

bool db_io_sync(int fd) {
    if (!change_allowed()) return false;
    return ::fsync(fd) == 0;
}

bool db_io_rename(int dir, const char* from, const char* to) {
    if (!change_allowed()) return false;
    return ::renameat(dir, from, dir, to) == 0;
}

bool db_io_sync_dir(int dir) { return db_io_sync(dir); }

bool db_io_take_back(int fd, int64_t len, const char* head, size_t head_n) {
    bool ok = head_n == 0 || ::pwrite(fd, head, head_n, 0) == (ssize_t)head_n;
    ok = ::ftruncate(fd, (off_t)len) == 0 && ok;
    cache_follow_write(fd, head, head_n, 0, ok);
    cache_follow_size(fd, len);
    return ok;
}

// Reading past the end of the file succeeds and yields zero bytes: 10 bytes asked for 4 before the
// end give 4 real ones and 6 zeros. Callers that must notice a short file compare its size
// themselves.
bool db_io_read(int fd, void* buf, size_t n, int64_t off) {
    char* p = static_cast<char*>(buf);
    while (n > 0) {
        ssize_t r = ::pread(fd, p, n, off);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) {
            std::memset(p, 0, n);
            return true;
        }
        p += r;
        n -= (size_t)r;
        off += r;
    }
    return true;
}

// Gives -1 when the size cannot be told; db_parse_header takes a negative size as unknown and
// skips its length checks.
int64_t db_io_size(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0) return -1;
    return (int64_t)st.st_size;
}

// ---------------------------------------------------------------------------
// Numbers and codes
// ---------------------------------------------------------------------------

namespace {
// Decimal text as the C library's atol reads it: leading white space, a sign,
// digits, stopping at anything else (a zero byte included); wraps like the
// 16- and 32-bit integers of the old machine.
int64_t parse_decimal(const char* p, size_t n) {
    size_t i = 0;
    while (i < n && (p[i] == ' ' || (p[i] >= '\t' && p[i] <= '\r'))) i++;
    bool neg = false;
    if (i < n && (p[i] == '+' || p[i] == '-')) neg = p[i++] == '-';
    // Unsigned, so that too many digits wrap instead of being undefined. Text without digits gives
    // 0.
    uint64_t v = 0;
    for (; i < n && p[i] >= '0' && p[i] <= '9'; i++) v = v * 10 + (uint64_t)(p[i] - '0');
    return neg ? -(int64_t)v : (int64_t)v;   // at most 23 digits are never parsed
}
}  // namespace

// Keeps the low 16 bits: the text "70000" gives 70000 - 65536 = 4464.
int16_t db_parse_int16(const char* p, size_t n) { return (int16_t)(uint16_t)(uint64_t)parse_decimal(p, n); }
int32_t db_parse_int32(const char* p, size_t n) { return (int32_t)(uint32_t)(uint64_t)parse_decimal(p, n); }

// Turns a four-character field code into its letter and its width in bytes. Both outputs are set
// only on success; for the letters other than A the remaining three characters are not looked at.
bool db_code_width(const char* code, char* letter, int32_t* width) {
    char c = code[0];
    int32_t w = 0;
    switch (c) {
    case 'N': w = 6; break;
    case 'L': w = 11; break;
    case 'F': w = 14; break;
    case 'E': w = 23; break;
    case 'D': w = 10; break;
    case 'A': {
        int i = 1;
        // Up to three digits, then only blanks: "A10 " is 10 wide, while "A1 0", "A000" and an A
        // without digits are refused.
        for (; i < 4 && code[i] >= '0' && code[i] <= '9'; i++) w = w * 10 + (code[i] - '0');
        if (i == 1) return false;
        for (; i < 4; i++)
            if (code[i] != ' ') return false;
        if (w < 1) return false;
        break;
    }
    default: return false;
    }
    *letter = c;
    *width = w;
    return true;
}

const char* db_letter_name(char c) {
    // One static buffer: the next call overwrites the text returned by this one.
    static char s[2];
    s[0] = c;
    s[1] = 0;
    return s;
}

// Writes three right-aligned numbers of five characters and no terminating zero: 4 records of 26
// bytes with 3 fields give "    4   26    3". Each number must fit in five characters, or those
// after it shift.
void db_format_header(char out[DB_HEADER], int32_t count, int32_t L, int32_t n) {
    char b[32];
    std::snprintf(b, sizeof b, "%5d%5d%5d", (int)count, (int)L, (int)n);
    std::memcpy(out, b, DB_HEADER);
}

// The header and descriptors of an open file; false when they cannot describe a
// table: a field count below 1, an unknown code, an offset that is not the running
// sum of the widths, a record length that is not their sum, a negative count.
bool db_parse_header(int fd, int64_t size, db_shared* s) {
    char h[DB_HEADER];
    if (size >= 0 && size < DB_HEADER) return false;
    if (!db_io_read(fd, h, DB_HEADER, 0)) return false;
    int32_t count = db_parse_int32(h, 5);
    int32_t L = db_parse_int32(h + 5, 5);
    int32_t n = db_parse_int32(h + 10, 5);
    if (count < 0 || count > DB_MAX_RECORDS || n < 1 || L < 1 || L > 32767) return false;
    int64_t hs = DB_HEADER + (int64_t)DB_DESC * n;
    // Checked before the descriptors are allocated, so a damaged field count cannot ask for more
    // than the file holds when its size is known.
    if (size >= 0 && size < hs) return false;
    std::vector<char> d((size_t)DB_DESC * n);
    if (!db_io_read(fd, d.data(), d.size(), DB_HEADER)) return false;
    std::vector<db_field_desc> fields((size_t)n);
    int64_t run = 0;
    for (int32_t k = 0; k < n; k++) {
        const char* p = &d[(size_t)k * DB_DESC];
        db_field_desc& f = fields[(size_t)k];
        std::memcpy(f.code, p, 4);
        if (!db_code_width(p, &f.letter, &f.width)) return false;
        // Each stored offset must equal the sum of the widths before it: fields of 10, 6 and 10
        // bytes need offsets 0, 10 and 16 and a record length of 26.
        if (db_parse_int32(p + 4, 5) != run) return false;
        f.offset = (int32_t)run;
        run += f.width;
        if (run > L) return false;
    }
    if (run != L) return false;
    // The shared file is filled only after every check has passed, so a refused header leaves it
    // as it was. Whether the records match the count in length is left to the caller.
    s->count = count;
    s->L = L;
    s->n = n;
    s->fields = std::move(fields);
    s->desc_bytes = std::move(d);
    return true;
}

// ---------------------------------------------------------------------------
// The open files
// ---------------------------------------------------------------------------

bool db_place_open(const std::string& path, db_place* p) {
    // Splits the path at its last slash: "baza.dtk" becomes "." and "baza.dtk", and "/baza.dtk"
    // keeps "/" as its directory. A path ending in a slash names no file and fails.
    std::string dir = ".";
    std::string base = path;
    size_t k = path.rfind('/');
    if (k != std::string::npos) {
        dir = k == 0 ? "/" : path.substr(0, k);
        base = path.substr(k + 1);
    }
    if (base.empty()) return false;
    // The open directory handle lets later temporary files, renames and reopenings happen in this
    // same directory even if the program changes its current one.
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // The old handle goes only once the new one is open, so a failure leaves the place as it was.
    db_place_close(p);
    p->dir = fd;
    p->base = base;
    return true;
}

void db_place_close(db_place* p) {
    if (p->dir >= 0) ::close(p->dir);
    // Marks the place closed, which makes a second call harmless.
    p->dir = -1;
}

db_area& db_cur() { return db_areas[db_current]; }
db_shared* db_cur_file() { return db_state[db_current].file; }

void db_cache_drop(db_shared* s) {
    db_block_cache& c = s->cache;
    c.slot_of.clear();
    c.slots.clear();
    c.hand = 0;
    c.last_block = -1;
    c.per_block = 0;   // the record length may be another after a reopening
}

namespace {

// Blocks of about a page: a probe of a binary search reads one; a walk reads
// READ_AHEAD of them at a time. A file keeps at most CACHE_BYTES of them, the
// stored results at their limit of 99,999 records whole.
constexpr int32_t CACHE_BLOCK = 4096;
constexpr int32_t READ_AHEAD = 16;
constexpr int64_t CACHE_BYTES = 16 << 20;

int64_t block_bytes(const db_shared* s) { return (int64_t)s->cache.per_block * s->L; }

// The block number of a slot taken for a read that has not filled it yet.
constexpr int32_t PENDING = -2;

void drop_block(db_block_cache& c, int32_t b) {
    if (b < 0 || b >= (int32_t)c.slot_of.size() || c.slot_of[(size_t)b] < 0) return;
    c.slots[(size_t)c.slot_of[(size_t)b]].block = -1;
    c.slot_of[(size_t)b] = -1;
}

// A slot for a block about to be read: a new one while the file has room, else
// the first by the clock hand that was not read since the hand last passed and
// is not taken by the same read already.
size_t take_slot(db_shared* s) {
    db_block_cache& c = s->cache;
    size_t bb = (size_t)block_bytes(s);
    if ((int64_t)(c.slots.size() + 1) * (int64_t)bb <= CACHE_BYTES || c.slots.empty()) {
        c.slots.emplace_back();
        c.slots.back().bytes.resize(bb);
        return c.slots.size() - 1;
    }
    for (;;) {
        size_t i = c.hand;
        c.hand = (c.hand + 1) % c.slots.size();
        db_cache_slot& sl = c.slots[i];
        if (sl.block == PENDING) continue;
        if (sl.block >= 0 && sl.used) {
            sl.used = false;
            continue;
        }
        drop_block(c, sl.block);
        return i;
    }
}

// Block b of s, read from the file when it is not held.
const char* cached_block(db_shared* s, int32_t b) {
    db_block_cache& c = s->cache;
    auto held = [&](int32_t k) { return k < (int32_t)c.slot_of.size() && c.slot_of[(size_t)k] >= 0; };
    bool walk = b == c.last_block + 1;
    c.last_block = b;
    if (held(b)) {
        db_cache_slot& sl = c.slots[(size_t)c.slot_of[(size_t)b]];
        sl.used = true;
        return sl.bytes.data();
    }
    // A walk reads the blocks after this one with it, up to one already held,
    // the end of the records or as many slots as the file may hold.
    size_t bb = (size_t)block_bytes(s);
    int32_t last = (s->count - 1) / c.per_block;
    int32_t most = (int32_t)std::clamp<int64_t>(CACHE_BYTES / (int64_t)bb, 1, READ_AHEAD);
    int32_t run = 1;
    if (walk)
        while (run < most && b + run <= last && !held(b + run)) run++;
    std::vector<size_t> got((size_t)run);
    for (int32_t k = 0; k < run; k++) {
        got[(size_t)k] = take_slot(s);
        c.slots[got[(size_t)k]].block = PENDING;
    }
    static std::vector<char> buf;
    char* into = run == 1 ? c.slots[got[0]].bytes.data() : nullptr;
    if (!into) {
        buf.resize((size_t)run * bb);
        into = buf.data();
    }
    if (!db_io_read(s->fd, into, (size_t)run * bb, s->record_pos(b * c.per_block + 1))) {
        for (size_t i : got) c.slots[i].block = -1;
        db_fatal("Не могу прочитать базу данных %s!", s->name.c_str());
    }
    if (c.slot_of.size() < (size_t)(b + run)) c.slot_of.resize((size_t)(b + run), -1);
    for (int32_t k = 0; k < run; k++) {
        db_cache_slot& sl = c.slots[got[(size_t)k]];
        if (run > 1) std::memcpy(sl.bytes.data(), into + (size_t)k * bb, bb);
        sl.block = b + k;
        sl.used = true;
        c.slot_of[(size_t)(b + k)] = (int32_t)got[(size_t)k];
    }
    return c.slots[got[0]].bytes.data();
}

}  // namespace

void db_read_record_bytes(db_shared* s, int32_t r, int32_t off, int32_t n, char* out) {
    if (r < 1 || r > s->count || off < 0 || n <= 0 || off + n > s->L) {
        if (n > 0) std::memset(out, 0, (size_t)n);
        return;
    }
    db_block_cache& c = s->cache;
    if (c.per_block == 0) c.per_block = s->L < CACHE_BLOCK ? CACHE_BLOCK / s->L : 1;
    const char* blk = cached_block(s, (r - 1) / c.per_block);
    std::memcpy(out, blk + (size_t)((r - 1) % c.per_block) * (size_t)s->L + (size_t)off, (size_t)n);
}

void db_write_record_bytes(db_shared* s, int32_t r, int32_t off, int32_t n, const char* in) {
    // The cache follows in the file layer, a failed write dropping what it touched.
    if (!db_io_write(s->fd, in, (size_t)n, s->record_pos(r) + off))
        db_fatal("Не могу записать базу данных %s!", s->name.c_str());
    s->dirty = true;
}

namespace {

std::vector<db_shared*> g_files;   // every open shared file

// Comparing device and inode instead of names lets two spellings of one path, or two links to one
// file, end at the same shared cache and count.
db_shared* find_shared(dev_t dev, ino_t ino) {
    for (db_shared* s : g_files)
        if (s->dev == dev && s->ino == ino) return s;
    return nullptr;
}

// The open record file whose cache holds blocks of the file open as fd.
db_shared* cached_file(int fd) {
    for (db_shared* s : g_files)
        if (s->fd == fd) return s->cache.slots.empty() ? nullptr : s;
    return nullptr;
}

void cache_follow_write(int fd, const void* buf, size_t n, int64_t off, bool ok) {
    db_shared* s = cached_file(fd);
    if (!s || n == 0) return;
    db_block_cache& c = s->cache;
    int64_t hs = s->header_size(), bb = block_bytes(s);
    int64_t from = off > hs ? off : hs, to = off + (int64_t)n;
    for (int64_t b = (from - hs) / bb; from < to && b < (int64_t)c.slot_of.size(); b++) {
        int64_t start = hs + b * bb, end = start + bb < to ? start + bb : to;
        if (c.slot_of[(size_t)b] >= 0) {
            // What a failed write left in the file is not known: the block goes.
            if (!ok)
                drop_block(c, (int32_t)b);
            else
                std::memcpy(c.slots[(size_t)c.slot_of[(size_t)b]].bytes.data() + (from - start),
                            static_cast<const char*>(buf) + (from - off), (size_t)(end - from));
        }
        from = end;
    }
}

void cache_follow_size(int fd, int64_t len) {
    db_shared* s = cached_file(fd);
    if (!s) return;
    int64_t hs = s->header_size();
    if (len <= hs) {
        db_cache_drop(s);
        return;
    }
    db_block_cache& c = s->cache;
    for (int64_t b = (len - hs) / block_bytes(s); b < (int64_t)c.slot_of.size(); b++) drop_block(c, (int32_t)b);
}

// Drops one area's hold. Only the last holder syncs, closes and deletes the shared file; until
// then the other areas go on using its handle.
void release_shared(db_shared* s, bool write) {
    if (--s->refs > 0) return;
    // The sync is skipped for an unchanged file, and its result is kept rather than raised at
    // once, so that the handles are released first.
    bool synced = !(write && s->dirty) || ::fsync(s->fd) == 0;
    ::close(s->fd);
    db_place_close(&s->place);
    for (size_t i = 0; i < g_files.size(); i++)
        if (g_files[i] == s) {
            g_files.erase(g_files.begin() + (long)i);
            break;
        }
    // Copied because the message below is needed after the object is gone.
    std::string name = s->name;
    delete s;
    if (!synced && !g_in_fatal) db_fatal("Не могу записать базу данных %s!", name.c_str());
}

// A directory handle held for the length of one operation.
struct place_guard {
    db_place p;
    place_guard() = default;
    // A copy would close the same directory handle twice.
    place_guard(const place_guard&) = delete;
    place_guard& operator=(const place_guard&) = delete;
    ~place_guard() { db_place_close(&p); }
};

// One piece of a new file: bytes from memory, bytes of the source file, or filler.
struct piece {
    const char* mem;   // not null: len bytes from here
    int64_t src;       // else the offset in the source file, or -1 for filler
    int64_t len;
    char fill;
};
// Only borrows the bytes: they must stay alive until replace_file has returned.
piece from_mem(const char* p, int64_t n) { return {p, -1, n, 0}; }
piece from_src(int64_t off, int64_t n) { return {nullptr, off, n, 0}; }
piece filler(int64_t n, char c) { return {nullptr, -1, n, c}; }

// Writes the pieces into a temporary file beside the target, syncs it, renames it
// over the target and syncs the directory: the old file stays whole until the
// rename. 0 when done, -1 when the temporary file cannot be made, -2 when a write
// or the rename failed (the temporary file is then removed).
int replace_file(const db_place& at, int src_fd, const std::vector<piece>& pieces) {
    // The temporary file lies in the target's own directory, which keeps the rename within one
    // file system.
    std::string tmp = db_temp_name(at.base);
    int fd = ::openat(at.dir, tmp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return -1;
    bool ok = true;
    try {
        int64_t pos = 0;
        std::vector<char> buf;
        for (const piece& p : pieces) {
            if (p.mem) {
                ok = ok && db_io_write(fd, p.mem, (size_t)p.len, pos);
                pos += p.len;
                continue;
            }
            int64_t left = p.len;
            while (ok && left > 0) {
                // Copies at most 1 MiB at a time, so a large table needs no buffer of its own
                // size: a piece of 2.5 MiB goes in three rounds.
                size_t chunk = (size_t)(left < (1 << 20) ? left : (1 << 20));
                if (buf.size() < chunk) buf.resize(chunk);
                if (p.src >= 0) {
                    // What has been done so far, p.len - left, is the distance into the source
                    // piece.
                    if (!db_io_read(src_fd, buf.data(), chunk, p.src + (p.len - left))) ok = false;
                } else {
                    std::memset(buf.data(), p.fill, chunk);
                }
                if (ok) ok = db_io_write(fd, buf.data(), chunk, pos);
                pos += (int64_t)chunk;
                left -= (int64_t)chunk;
            }
        }
        // The data must be on disk before the rename; otherwise a power failure could leave the
        // table's name on a file with incomplete contents.
        if (ok) ok = db_io_sync(fd);
    } catch (...) {
        ::close(fd);
        // An exception, such as the test hook's crash, leaves the temporary file behind as a real
        // crash would; the next open_db or check_db of the table removes it.
        throw;
    }
    ::close(fd);
    if (ok) ok = db_io_rename(at.dir, tmp.c_str(), at.base.c_str());
    if (!ok) {
        ::unlinkat(at.dir, tmp.c_str(), 0);
        return -2;
    }
    // The new file is in place; a failed directory sync cannot undo that.
    db_io_sync_dir(at.dir);
    return 0;
}

// Tells which file the name leads to at this moment. It has to be asked before a replacement,
// while the answer is still the file that the areas hold.
bool stat_at(const db_place& at, dev_t* dev, ino_t* ino) {
    struct stat st;
    if (::fstatat(at.dir, at.base.c_str(), &st, 0) != 0) return false;
    *dev = st.st_dev;
    *ino = st.st_ino;
    return true;
}

void close_area(int a, bool write);

// The areas that hold s cannot follow its file: they are closed, then the error.
[[noreturn]] void lose_holders(db_shared* s, const char* fmt) {
    std::string name = s->name;
    for (int a = 0; a < DB_AREAS; a++)
        if (db_state[a].file == s) close_area(a, false);
    db_fatal(fmt, name.c_str());
}

// After the file at `at` was replaced: the shared file that held the old one
// opens the new.
void reopen_holders(dev_t dev, ino_t ino, const db_place& at) {
    db_shared* s = find_shared(dev, ino);
    if (!s) return;
    int fd = ::openat(at.dir, at.base.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) lose_holders(s, "Не могу открыть базу данных %s!");
    ::close(s->fd);
    s->fd = fd;
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        s->dev = st.st_dev;
        s->ino = st.st_ino;
    }
    db_shared fresh;
    if (!db_parse_header(fd, db_io_size(fd), &fresh)) lose_holders(s, "База данных %s повреждена!");
    s->n = fresh.n;
    s->L = fresh.L;
    s->count = fresh.count;
    s->fields = std::move(fresh.fields);
    s->desc_bytes = std::move(fresh.desc_bytes);
    s->dirty = false;
    db_cache_drop(s);
    for (int a = 0; a < DB_AREAS; a++)
        if (db_state[a].file == s) db_areas[a].data_handle = fd;
}

// Rewrites the table file at `at` (whoever holds it): the header, the descriptors,
// then the pieces, the record bytes from src_fd.
void rewrite_at(const db_place& at, const char* name, int src_fd, int32_t new_count, int32_t L,
                const std::vector<char>& desc, const std::vector<piece>& records) {
    dev_t dev = 0;
    ino_t ino = 0;
    bool had = stat_at(at, &dev, &ino);
    char h[DB_HEADER];
    // The field count follows from the descriptors at 9 bytes each: 27 bytes are 3 fields.
    db_format_header(h, new_count, L, (int32_t)(desc.size() / DB_DESC));
    std::vector<piece> pieces = {from_mem(h, DB_HEADER), from_mem(desc.data(), (int64_t)desc.size())};
    pieces.insert(pieces.end(), records.begin(), records.end());
    if (replace_file(at, src_fd, pieces) != 0) db_fatal("Не могу записать базу данных %s!", name);
    if (had) reopen_holders(dev, ino, at);
}

// The records of a size repair: the first `have` bytes of them as they stand,
// then zero bytes up to count records.
std::vector<piece> resized_records(int64_t start, int64_t have, int32_t count, int32_t L) {
    std::vector<piece> pieces;
    int64_t want = (int64_t)count * L;
    // With 5 records of 10 bytes, 37 bytes present are all kept and 13 zero bytes added; of 64
    // present only the first 50 are kept.
    int64_t k = have < want ? have : want;
    if (k > 0) pieces.push_back(from_src(start, k));
    if (want > k) pieces.push_back(filler(want - k, 0));
    return pieces;
}

// Before a size repair changes a table's length, the file as it is goes beside
// it as <name>.bak (replacing an older one, whatever the case of its name), so
// that nothing the repair cuts off is lost. The extension takes the case of the
// table's own.
void keep_backup(const db_place& table, const char* path, int fd, int64_t size) {
    std::string base = table.base;
    size_t dot = base.rfind('.');
    bool upper = dot != std::string::npos && dot + 1 < base.size() &&
                 std::isupper((unsigned char)base[dot + 1]);
    if (dot != std::string::npos) base.resize(dot);
    base += upper ? ".BAK" : ".bak";
    int dfd = ::dup(table.dir);
    if (DIR* d = dfd >= 0 ? ::fdopendir(dfd) : nullptr) {
        while (dirent* e = ::readdir(d))
            if (::strcasecmp(e->d_name, base.c_str()) == 0) {
                base = e->d_name;
                break;
            }
        ::closedir(d);
    } else if (dfd >= 0) {
        ::close(dfd);
    }
    place_guard at;
    at.p.dir = ::dup(table.dir);
    at.p.base = base;
    if (at.p.dir < 0 || replace_file(at.p, fd, {from_src(0, size)}) != 0)
        db_fatal("Не могу сохранить копию базы данных %s в файле %s!", path, base.c_str());
}

}  // namespace

// open_db and check_db delete a leftover under this name, so the writer and the clean-up must
// agree on it.
std::string db_temp_name(const std::string& base) { return base + ".tmp"; }

void db_reopen_shared(db_shared* s) {
    db_place at = s->place;   // a copy: the reopening keeps s->place
    reopen_holders(s->dev, s->ino, at);
}

void db_release_shared(db_shared* s) { release_shared(s, true); }

db_shared* db_find_shared(dev_t dev, ino_t ino) { return find_shared(dev, ino); }

int db_replace_bytes(const db_place& at, const char* data, size_t n) {
    // No source file is needed, since the single piece comes from memory. The result is that of
    // replace_file: 0, -1 or -2.
    return replace_file(at, -1, {from_mem(data, (int64_t)n)});
}

// Builds the new record area in one of three ways, tried in this order: a size repair when
// keep_bytes is not negative, a removal when drop is given, an insertion when insert_before is
// above 0. With none of them only the header and descriptors are written. new_count goes into the
// header unchecked, so it must match the records that result.
void db_rewrite(db_shared* s, int32_t new_count, const std::vector<uint8_t>* drop, int32_t insert_before,
                int64_t keep_bytes) {
    std::vector<piece> pieces;
    int64_t start = s->header_size();
    if (keep_bytes >= 0) {
        pieces = resized_records(start, keep_bytes, new_count, s->L);
    } else if (drop) {
        // Neighbouring kept records are joined into one piece: dropping record 3 of 5 gives the
        // runs 1 to 2 and 4 to 5. drop is indexed by record number, so it needs count + 1 entries.
        int32_t r = 1;
        while (r <= s->count) {
            if ((*drop)[(size_t)r]) {
                r++;
                continue;
            }
            int32_t e = r;
            while (e + 1 <= s->count && !(*drop)[(size_t)e + 1]) e++;
            pieces.push_back(from_src(s->record_pos(r), (int64_t)(e - r + 1) * s->L));
            r = e + 1;
        }
    } else if (insert_before > 0) {
        // Inserting before record 3 of 5 copies 1 to 2, adds a record of blanks and copies 3 to 5.
        // With insert_before at count + 1 the blank record comes last.
        if (insert_before > 1) pieces.push_back(from_src(start, (int64_t)(insert_before - 1) * s->L));
        pieces.push_back(filler(s->L, ' '));
        if (insert_before <= s->count)
            pieces.push_back(from_src(s->record_pos(insert_before), (int64_t)(s->count - insert_before + 1) * s->L));
    }
    db_place at = s->place;   // a copy: the reopening below keeps s->place
    rewrite_at(at, s->name.c_str(), s->fd, new_count, s->L, s->desc_bytes, pieces);
}

// ---------------------------------------------------------------------------
// create_db, check_db
// ---------------------------------------------------------------------------

void create_db(const char* path, int16_t n, const char* const* codes) {
    start_once();
    std::vector<char> desc((size_t)(n > 0 ? n : 0) * DB_DESC);
    int64_t run = 0;
    for (int k = 0; k < n; k++) {
        char letter;
        int32_t w;
        if (!db_code_width(codes[k], &letter, &w)) db_fatal("Не могу создать базу данных %s!", path);
        char b[16];
        std::snprintf(b, sizeof b, "%5d", (int)run);
        // A descriptor is the four code bytes followed by the field's offset in five characters.
        // Each code must therefore have four readable bytes.
        std::memcpy(&desc[(size_t)k * DB_DESC], codes[k], 4);
        std::memcpy(&desc[(size_t)k * DB_DESC + 4], b, 5);
        run += w;
    }
    // The record length must fit the 16-bit record_length of an area.
    if (n < 1 || run > 32767) db_fatal("Не могу создать базу данных %s!", path);
    std::string p = dos_path(path);
    place_guard at;
    if (p.empty() || !db_place_open(p, &at.p)) db_fatal("Не могу создать базу данных %s!", path);
    dev_t dev = 0;
    ino_t ino = 0;
    // An existing table under this name is replaced by an empty one; areas that hold it are moved
    // to the new file below.
    bool had = stat_at(at.p, &dev, &ino);
    char h[DB_HEADER];
    db_format_header(h, 0, (int32_t)run, n);
    int r = replace_file(at.p, -1, {from_mem(h, DB_HEADER), from_mem(desc.data(), (int64_t)desc.size())});
    // -1 means that not even the temporary file could be made; any other failure came while
    // writing or renaming it.
    if (r == -1) db_fatal("Не могу создать базу данных %s!", path);
    if (r != 0) db_fatal("Не могу записать базу данных %s!", path);
    if (had) reopen_holders(dev, ino, at.p);
}

namespace {

// Ends the program without a message of its own, since the user has just declined a repair or been
// told the reason. The areas are still closed in the normal way.
[[noreturn]] void end_quietly(int fd) {
    if (fd >= 0) ::close(fd);
    close_all_db();
    if (pc_graphics_active()) closegraph();
    pc_exit(1);
}

void ask_or_end(int fd, const char* fmt, const char* path, int k = 0) {
    char q[256];
    std::snprintf(q, sizeof q, fmt, path, k);
    // Logged before the question is put, so it is on record even if the program ends with the
    // answer.
    db_ui_log_add('?', q);
    // Only the answer 2 lets the repair go on; any other ends the program here, so callers need
    // not test a result.
    if (db_ask(q) != 2) end_quietly(fd);
}

void write_or_fatal(int fd, const char* path, const char* b, size_t n, int64_t off) {
    if (!db_io_write(fd, b, n, off)) {
        ::close(fd);
        db_fatal("Не могу записать базу данных %s!", path);
    }
}

// A header number as the engine writes it: five characters, right-aligned.
struct number5 {
    char text[16];
    explicit number5(int32_t v) { std::snprintf(text, sizeof text, "%5d", (int)v); }
    // Whether the five bytes at p read as this value (as atol reads them: "1    "
    // and "    1" are both 1).
    bool value_at(const char* p) const { return db_parse_int32(p, 5) == db_parse_int32(text, 5); }
    // Whether they are this very text.
    bool written_at(const char* p) const { return std::memcmp(p, text, 5) == 0; }
};

// The numbers of a header and its descriptors that hold the right value in
// another form (zero bytes, left-aligned) take the engine's own form: a header
// that the start-up check repaired looks as the engine writes one.
void header_in_engine_form(int fd, const char* path, int16_t n, const char* const* codes) {
    std::vector<char> b((size_t)DB_HEADER + (size_t)DB_DESC * (size_t)(n > 0 ? n : 0));
    if (!db_io_read(fd, b.data(), b.size(), 0)) return;
    auto fix = [&](int64_t off, int32_t v) {
        number5 want(v);
        if (want.value_at(&b[(size_t)off]) && !want.written_at(&b[(size_t)off]))
            write_or_fatal(fd, path, want.text, 5, off);
    };
    fix(0, db_parse_int32(b.data(), 5));
    int64_t run = 0;
    for (int k = 0; k < n; k++) {
        fix(DB_HEADER + (int64_t)DB_DESC * k + 4, (int32_t)run);
        char letter;
        int32_t w = 0;
        if (db_code_width(codes[k], &letter, &w)) run += w;
    }
    fix(5, (int32_t)run);
    fix(10, n);
}

}  // namespace

db_size_plan db_plan_size(int32_t count, int64_t size, int64_t hs, int32_t L, bool count_from_size) {
    int64_t have = size > hs ? size - hs : 0;
    int64_t held = L > 0 ? have / L : 0;
    if (held > DB_MAX_RECORDS) held = DB_MAX_RECORDS;
    int64_t want = (int64_t)count * L;
    if (count >= 0 && size == want + hs) return {DB_SIZE_SOUND, count};
    // At most one record past the counted ones: an append whose count was never
    // written. Cut off, the table is as it was before that append.
    if (count >= 0 && size > want + hs && size - (want + hs) <= L) return {DB_SIZE_QUIET_CUT, count};
    // A count above the records the file holds would add records of zero bytes:
    // it becomes the whole records there are. A count of 0 (in the start-up
    // check), or a damaged one, is taken from the size; any other count is
    // trusted and the surplus cut off.
    if (count < 0 || (count == 0 && count_from_size) || want > have) return {DB_SIZE_ASK, (int32_t)held};
    return {DB_SIZE_ASK, count};
}

void check_db(const char* path, int16_t n, const char* const* codes) {
    start_once();
    std::string p = dos_path(path);
    place_guard at;
    bool placed = !p.empty() && db_place_open(p, &at.p);
    if (placed) db_group_recover(at.p);
    int fd = placed ? ::openat(at.p.dir, at.p.base.c_str(), O_RDWR | O_CLOEXEC) : -1;
    if (fd < 0) db_fatal("Не могу открыть базу данных %s для проверки!", path);
    ::unlinkat(at.p.dir, db_temp_name(at.p.base).c_str(), 0);
    bool repaired = false;
    auto repair = [&](const char* fmt, int k, const char* bytes, size_t len, int64_t off) {
        ask_or_end(fd, fmt, path, k);
        write_or_fatal(fd, path, bytes, len, off);
        repaired = true;
    };
    // The numbers are compared by their values, as atol reads them.
    char h[DB_HEADER];
    if (!db_io_read(fd, h, DB_HEADER, 0)) std::memset(h, 0, sizeof h);
    number5 want_n(n);
    if (!want_n.value_at(h + 10))
        repair("Файл %s: ошибка в количестве полей! Откорректировать?", 0, want_n.text, 5, 10);
    int64_t run = 0;
    for (int k = 1; k <= n; k++) {
        char d[DB_DESC];
        int64_t off = DB_HEADER + (int64_t)DB_DESC * (k - 1);
        if (!db_io_read(fd, d, DB_DESC, off)) std::memset(d, 0, sizeof d);
        const char* want = codes[k - 1];
        if (std::memcmp(d, want, 4) != 0)
            repair("Файл %s: ошибка в определении поля %d! Откорректировать?", k, want, 4, off);
        number5 want_off((int32_t)run);
        if (!want_off.value_at(d + 4))
            repair("Файл %s: ошибка в местоположении поля %d! Откорректировать?", k, want_off.text, 5, off + 4);
        char letter;
        int32_t w = 0;
        if (!db_code_width(want, &letter, &w)) w = 0;
        run += w;
    }
    int32_t L = (int32_t)run;
    number5 want_L(L);
    if (!want_L.value_at(h + 5)) repair("Файл %s: ошибка в длине записи! Откорректировать?", 0, want_L.text, 5, 5);
    if (repaired) header_in_engine_form(fd, path, n, codes);
    int32_t count = db_parse_int32(h, 5);
    int64_t size = db_io_size(fd);
    if (size < 0) {
        db_ui_log_add('!', "Не могу установить размер базы данных!");
        db_tell("Не могу установить размер базы данных!");
        end_quietly(fd);
    }
    int64_t hs = DB_HEADER + (int64_t)DB_DESC * n;
    db_size_plan plan = db_plan_size(count, size, hs, L, true);
    if (plan.action == DB_SIZE_QUIET_CUT) {
        if (!db_io_truncate(fd, (int64_t)count * L + hs)) {
            ::close(fd);
            db_fatal("Не могу изменить размер файла данных!");
        }
    }
    if (plan.action != DB_SIZE_ASK) {
        ::close(fd);
    } else {
        ask_or_end(fd, "Файл %s: ошибка в размере файла! Откорректировать?", path);
        count = plan.count;
        std::vector<char> desc((size_t)DB_DESC * n);
        if (!db_io_read(fd, desc.data(), desc.size(), DB_HEADER)) {
            ::close(fd);
            db_fatal("Не могу изменить размер файла данных!");
        }
        int64_t have = size - hs > 0 ? size - hs : 0;
        try {
            if (size != (int64_t)count * L + hs) keep_backup(at.p, path, fd, size);
            rewrite_at(at.p, path, fd, count, L, desc, resized_records(hs, have, count, L));
        } catch (...) {
            ::close(fd);
            throw;
        }
        ::close(fd);
    }
    // A file that an area holds reads its new header.
    dev_t dev;
    ino_t ino;
    if (stat_at(at.p, &dev, &ino)) reopen_holders(dev, ino, at.p);
}

// ---------------------------------------------------------------------------
// open_db, close_db and the areas
// ---------------------------------------------------------------------------

void open_db(const char* path) {
    start_once();
    db_area& a = db_cur();
    if (a.data_handle >= 0) close_db();
    std::string p = dos_path(path);
    db_place at;
    bool placed = !p.empty() && db_place_open(p, &at);
    if (placed) {
        try {
            db_group_recover(at);
        } catch (...) {
            db_place_close(&at);
            throw;
        }
    }
    int fd = placed ? ::openat(at.dir, at.base.c_str(), O_RDWR | O_CLOEXEC) : -1;
    if (fd < 0) {
        db_place_close(&at);
        db_fatal("Не могу открыть базу данных %s!", path);
    }
    struct stat st;
    if (::fstat(fd, &st) == 0) {
        db_shared* s = find_shared(st.st_dev, st.st_ino);
        if (!s) s = db_group_alias(st.st_dev, st.st_ino);
        if (s) {
            ::close(fd);
            db_place_close(&at);
            s->refs++;
            db_state[db_current].file = s;
            a.data_handle = s->fd;
            a.record_length = (int16_t)s->L;
            bool has = s->count > 0;
            a.current_record = has ? 1 : 0;
            a.bof_flag = a.eof_flag = has ? 0 : 1;
            return;
        }
    }
    ::unlinkat(at.dir, db_temp_name(at.base).c_str(), 0);
    int64_t size = db_io_size(fd);
    db_shared* s = new db_shared;
    s->fd = fd;
    s->name = path;
    s->path = p;
    s->place = at;
    if (!db_parse_header(fd, size, s)) {
        ::close(fd);
        db_place_close(&s->place);
        delete s;
        db_fatal("База данных %s повреждена!", path);
    }
    db_size_plan plan{DB_SIZE_SOUND, s->count};
    if (size < 0) {
        db_ui_log_add('!', "Не могу установить размер базы данных!");
        db_tell("Не могу установить размер базы данных!");
    } else {
        plan = db_plan_size(s->count, size, s->header_size(), s->L, false);
    }
    if (plan.action == DB_SIZE_QUIET_CUT &&
        !db_io_truncate(fd, (int64_t)s->count * s->L + s->header_size())) {
        ::close(fd);
        db_place_close(&s->place);
        delete s;
        db_fatal("Не могу изменить размер файла данных!");
    }
    if (plan.action == DB_SIZE_ASK) {
        const char* q = "Размер файла данных отличается от заголовка! Привести в соответствие?";
        db_ui_log_add('?', q);
        if (db_ask(q) != 2) {
            ::close(fd);
            db_place_close(&s->place);
            delete s;
            db_fatal("Размер файла данных %s отличается от заголовка!", path);
        }
        // Surplus bytes go, a count above the records held comes down to them;
        // the file as it was stays beside the table when its length changes.
        int64_t hs = s->header_size();
        try {
            if (size != (int64_t)plan.count * s->L + hs) keep_backup(s->place, path, fd, size);
            rewrite_at(s->place, path, fd, plan.count, s->L, s->desc_bytes,
                       resized_records(hs, size - hs, plan.count, s->L));
        } catch (...) {
            ::close(fd);
            db_place_close(&s->place);
            delete s;
            throw;
        }
        s->count = plan.count;
        ::close(fd);
        fd = ::openat(s->place.dir, s->place.base.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            db_place_close(&s->place);
            delete s;
            db_fatal("Не могу открыть базу данных %s!", path);
        }
        s->fd = fd;
    }
    if (::fstat(fd, &st) == 0) {
        s->dev = st.st_dev;
        s->ino = st.st_ino;
    }
    s->refs = 1;
    g_files.push_back(s);
    db_state[db_current].file = s;
    a.data_handle = fd;
    a.record_length = (int16_t)s->L;
    if (s->count > 0) {
        a.current_record = 1;
        a.bof_flag = a.eof_flag = 0;
    } else {
        a.current_record = 0;
        a.bof_flag = a.eof_flag = 1;
    }
}

db_probe_result probe_db(const char* path, int16_t n, const char* const* codes) {
    std::string p = dos_path(path);
    if (p.empty()) return DB_MISSING;
    int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? DB_MISSING : DB_UNREADABLE;
    struct stat st;
    char h[DB_HEADER];
    db_shared t;
    db_probe_result r = DB_SOUND;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !db_io_read(fd, h, sizeof h, 0))
        r = DB_UNREADABLE;
    else if (!db_parse_header(fd, (int64_t)st.st_size, &t))
        r = DB_DAMAGED_HEADER;
    else if (db_plan_size(t.count, (int64_t)st.st_size, t.header_size(), t.L, false).action == DB_SIZE_ASK)
        r = DB_SIZE_DIFFERS;
    else if (t.n != n)
        r = DB_LAYOUT_DIFFERS;
    else
        for (int k = 0; k < n && r == DB_SOUND; k++)
            if (std::memcmp(t.fields[(size_t)k].code, codes[k], 4) != 0) r = DB_LAYOUT_DIFFERS;
    ::close(fd);
    return r;
}

namespace {
void close_area(int a, bool write) {
    db_area_state& st = db_state[a];
    if (st.idx) {
        db_index* x = st.idx;
        // The pointer is cleared before the flush: if that fails, db_fatal closes all areas and
        // must not meet the same index again.
        st.idx = nullptr;
        db_areas[a].index_handle = -1;
        bool ok = !write || db_index_flush(x);
        // Kept for the message, since the index is freed before the failure is reported.
        std::string name = x->name;
        db_index_free(x);
        if (!ok && !g_in_fatal) db_fatal("Не могу записать файл индекса %s!", name.c_str());
    }
    db_areas[a].data_handle = -1;
    db_areas[a].index_handle = -1;
    if (db_shared* s = st.file) {
        // Cleared first for the same reason as the index: a failed sync leads back here through
        // db_fatal.
        st.file = nullptr;
        release_shared(s, write);
    }
}

void check_area(int16_t a) {
    if (a < 0 || a >= DB_AREAS) db_fatal("Нет рабочей области %d!", (int)a);
}
}  // namespace

void close_db() {
    start_once();
    close_area(db_current, true);
}

void close_db_area(int16_t a) {
    start_once();
    check_area(a);
    close_area(a, true);
}

void close_all_db() {
    start_once();
    for (int a = 0; a < DB_AREAS; a++) close_area(a, true);
}

void select_area(int16_t a) {
    start_once();
    check_area(a);
    db_current = a;
    // The key list follows the selected area's index; an area without an index leaves the previous
    // list standing.
    if (db_index* x = db_state[a].idx) {
        key_count = x->nkeys;
        for (int k = 0; k < x->nkeys; k++) key_field[k] = x->keys[k];
    }
}

int16_t current_area() { return db_current; }

int16_t free_area() {
    start_once();
    // Finds the lowest area without an open file, or -1 when all are taken. It reserves nothing:
    // two calls without an open_db between them give the same number.
    for (int a = 0; a < DB_AREAS; a++)
        if (db_areas[a].data_handle < 0) return (int16_t)a;
    return -1;
}

void db_reset_for_tests() {
    start_once();
    for (int a = 0; a < DB_AREAS; a++) {
        db_area_state& st = db_state[a];
        if (st.idx) {
            db_index_free(st.idx);
            st.idx = nullptr;
        }
        st.file = nullptr;
        db_areas[a] = db_area{-1, -1, 0, 0, 0, 0};
    }
    for (db_shared* s : g_files) {
        ::close(s->fd);
        db_place_close(&s->place);
        delete s;
    }
    g_files.clear();
    db_group_reset();
    db_current = 1;
    key_count = 0;
    for (auto& k : key_field) k = 0;
    buffered_mode = 1;
    g_in_fatal = false;
    g_last_fatal.clear();
    db_test_stop_after(-1, DB_TEST_OFF);
}
