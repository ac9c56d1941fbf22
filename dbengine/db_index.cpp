// The key index: a file of record numbers in key order. The open index of an
// area is held in memory, kept in order by every record operation and key write,
// and written to its file in blocks.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "db_internal.h"
#include "pc.h"

namespace {

// ---- keys as byte strings that compare like the records ----
// N, L and D keys become 8 bytes of a biased big-endian integer, F and E keys 8
// bytes of a totally ordered real (NaN last), A keys their own bytes.

void put_be(uint64_t v, uint8_t* out) {
    // The lowest byte goes in last place, so memcmp on two results orders them as the unsigned
    // numbers they hold: 258 ends in bytes 01 02 and sorts after 255, which ends in 00 FF.
    for (int i = 7; i >= 0; i--) {
        out[i] = (uint8_t)v;
        v >>= 8;
    }
}

// Flipping the sign bit moves negatives below the rest in unsigned order: -1 becomes 7FFF...FF and
// 0 becomes 8000...00.
void put_int(int64_t v, uint8_t* out) { put_be((uint64_t)v ^ 0x8000000000000000ull, out); }

void put_real(double v, uint8_t* out) {
    // All NaNs share the key of all ones, which is above the key of +infinity (FFF0...00).
    if (std::isnan(v)) {
        put_be(~0ull, out);
        return;
    }
    if (v == 0) v = 0;   // -0 and +0 are one value
    uint64_t b;
    std::memcpy(&b, &v, 8);
    // A negative has every bit inverted, so a larger magnitude gives a smaller key; other values
    // just gain the top bit. Thus 1.0 (3FF0...) becomes BFF0... and -1.0 (BFF0...) becomes
    // 400F..., which sorts first.
    b = (b & 0x8000000000000000ull) ? ~b : b ^ 0x8000000000000000ull;
    put_be(b, out);
}

// Bytes taken by one whole key. Field numbers count from 1, hence the -1 here and in key_of, and
// neither checks them: the caller must pass numbers within the table. The result can be 0, for
// instance with no keys, and the comparisons test for that.
int32_t key_width(db_shared* s, const int16_t* keys, int16_t nkeys) {
    int32_t k = 0;
    for (int i = 0; i < nkeys; i++) {
        const db_field_desc& d = s->fields[(size_t)keys[i] - 1];
        k += d.letter == 'A' ? d.width : 8;
    }
    return k;
}

int64_t date_value(const char* p) {
    // Day, month and year stand at offsets 0, 3 and 6; the characters between them are not looked
    // at.
    int64_t y = db_parse_int32(p + 6, 4), m = db_parse_int32(p + 3, 2), d = db_parse_int32(p, 2);
    // Packs the date so that plain integer order is date order. The 16 added to month and day
    // keeps slightly negative parsed values from borrowing from the next part, and 99 + 16 still
    // fits in its 256. For 05.03.2024 this is (2024 * 256 + 19) * 256 + 21 = 132649749.
    return (y * 256 + (m + 16)) * 256 + (d + 16);
}

// The key of one record from its bytes.
void key_of(db_shared* s, const int16_t* keys, int16_t nkeys, const char* rec, uint8_t* out) {
    for (int i = 0; i < nkeys; i++) {
        const db_field_desc& d = s->fields[(size_t)keys[i] - 1];
        const char* p = rec + d.offset;
        switch (d.letter) {
        case 'N': put_int(db_parse_int16(p, 6), out); break;
        case 'L': put_int(db_parse_int32(p, 11), out); break;
        // The value is rounded to single precision first, so two texts that differ past that
        // precision give the same key.
        case 'F': put_real((double)(float)db_parse_real(p, 14), out); break;
        case 'E': put_real(db_parse_real(p, 23), out); break;
        case 'D': put_int(date_value(p), out); break;
        // Text is copied at its full width, and the continue skips the shared step of 8 below,
        // since out has already moved on.
        default: std::memcpy(out, p, (size_t)d.width); out += d.width; continue;
        }
        out += 8;
    }
}

void key_of_record(db_shared* s, const int16_t* keys, int16_t nkeys, int32_t r, uint8_t* out) {
    // The buffer stays allocated between calls, which spares append_index an allocation for each
    // record it probes. It is resized every time because tables differ in record length.
    static std::vector<char> rec;
    rec.resize((size_t)s->L);
    db_read_record_bytes(s, r, 0, s->L, rec.data());
    key_of(s, keys, nkeys, rec.data(), out);
}

// The keys of every record, K bytes each, record r at (r - 1) * K.
std::vector<uint8_t> all_keys(db_shared* s, const int16_t* keys, int16_t nkeys, int32_t K) {
    std::vector<uint8_t> out((size_t)s->count * (size_t)K);
    if (K == 0) return out;
    // Records are read in batches of about one megabyte, or singly when a record is longer than
    // that. With L = 100 a batch is 10485 records, so 25000 records take reads of 10485, 10485 and
    // 4030.
    int32_t per = (int32_t)((1 << 20) / s->L);
    if (per < 1) per = 1;
    std::vector<char> buf((size_t)per * (size_t)s->L);
    for (int32_t r = 1; r <= s->count; r += per) {
        int32_t m = std::min(per, s->count - r + 1);
        if (!db_io_read(s->fd, buf.data(), (size_t)m * (size_t)s->L, s->record_pos(r)))
            db_fatal("Не могу прочитать базу данных %s!", s->name.c_str());
        for (int32_t i = 0; i < m; i++)
            key_of(s, keys, nkeys, &buf[(size_t)i * (size_t)s->L], &out[(size_t)(r - 1 + i) * (size_t)K]);
    }
    return out;
}

}  // namespace

// Sorts record numbers, not records: the list starts as 1, 2, 3... and is ordered by looking up
// each number's key. The stable sort leaves equal keys in ascending record number, the same tie
// rule that open_index checks and append_index follows. With a zero key width the list stays in
// record order.
db_entries db_sorted_entries(db_shared* s, const int16_t* keys, int16_t nkeys) {
    int32_t K = key_width(s, keys, nkeys);
    std::vector<uint8_t> kb = all_keys(s, keys, nkeys, K);
    db_entries e((size_t)s->count);
    for (int32_t i = 0; i < s->count; i++) e[(size_t)i] = i + 1;
    if (K > 0) {
        const uint8_t* base = kb.data();
        std::stable_sort(e.begin(), e.end(), [&](int32_t a, int32_t b) {
            return std::memcmp(base + (size_t)(a - 1) * K, base + (size_t)(b - 1) * K, (size_t)K) < 0;
        });
    }
    return e;
}

namespace {

// One entry as the index holds it: the record number right-aligned in five.
void format_entry(int32_t v, char* p) {
    for (int k = 4; k >= 0; k--) {
        p[k] = v > 0 || k == 4 ? (char)('0' + v % 10) : ' ';
        v /= 10;
    }
}

void format_entries(const db_entries& e, size_t from, std::vector<char>& out) {
    out.resize((e.size() - from) * 5);
    char* p = out.data();
    for (size_t i = from; i < e.size(); i++, p += 5) format_entry(e[i], p);
}

// Keys sit in right-aligned slots of three characters and the rest of the header stays blank; keys
// 2 and 11 give "  2 11". The number is printed into b first so that the terminating zero is not
// copied into the header.
void format_header(const int16_t* keys, int16_t nkeys, char* out) {
    std::memset(out, ' ', DB_INDEX_HEADER);
    for (int i = 0; i < nkeys; i++) {
        char b[8];
        std::snprintf(b, sizeof b, "%3d", (int)keys[i]);
        std::memcpy(out + 3 * i, b, 3);
    }
}

// A whole index file: the header and the entries.
std::vector<char> index_bytes(const int16_t* keys, int16_t nkeys, const db_entries& e) {
    std::vector<char> out;
    format_entries(e, 0, out);
    std::vector<char> all(DB_INDEX_HEADER + out.size());
    format_header(keys, nkeys, all.data());
    if (!out.empty()) std::memcpy(all.data() + DB_INDEX_HEADER, out.data(), out.size());
    return all;
}

// Builds the index of s by the keys into the file at `at`, through a temporary
// file and a rename, showing the progress box meanwhile: a build cut short leaves
// the file that was there. The result of db_replace_bytes.
int build_file(const db_place& at, db_shared* s, const int16_t* keys, int16_t nkeys, db_entries* entries) {
    const char* text = "Индексирование базы данных.";
    db_ui_log_add('#', text);
    db_progress_open(text);
    int r;
    // The progress box has to be closed on failure too; the exception then goes on to the caller,
    // which still has handles of its own to release.
    try {
        *entries = db_sorted_entries(s, keys, nkeys);
        std::vector<char> all = index_bytes(keys, nkeys, *entries);
        r = db_replace_bytes(at, all.data(), all.size());
    } catch (...) {
        db_progress_close();
        throw;
    }
    db_progress_close();
    return r;
}

db_shared* need_file() {
    db_shared* s = db_cur_file();
    if (!s) db_fatal("Не открыта база данных!");
    return s;
}

// Keeps the lowest changed slot, counted from 0, with a negative value meaning nothing changed.
// One number is enough because a flush rewrites everything from there to the end: marks at 7, 3
// and 10 leave 3.
void mark_dirty(db_index* x, size_t from) {
    if (x->dirty_from < 0 || (int32_t)from < x->dirty_from) x->dirty_from = (int32_t)from;
}

// Copies the key list of the opened index into the globals key_count and key_field.
void load_key_list(const db_index* x) {
    key_count = x->nkeys;
    for (int k = 0; k < x->nkeys; k++) key_field[k] = x->keys[k];
}

// Covers every area, not just the current one, so that open_index reads a file that already holds
// changes kept in memory by another area.
void flush_all() {
    for (int a = 0; a < DB_AREAS; a++)
        if (db_index* x = db_state[a].idx)
            if (!db_index_flush(x)) db_fatal("Не могу записать файл индекса %s!", x->name.c_str());
}

}  // namespace

bool db_index_flush(db_index* x) {
    if (x->dirty_from < 0 && !x->size_dirty) return true;
    // With just the size changed, from becomes the entry count, so no entries are written and only
    // the truncation below takes effect.
    size_t from = x->dirty_from < 0 ? x->entries.size() : (size_t)x->dirty_from;
    // Keeps the subtraction in format_entries from wrapping round.
    if (from > x->entries.size()) from = x->entries.size();
    std::vector<char> out;
    format_entries(x->entries, from, out);
    bool ok = true;
    if (!out.empty()) ok = db_io_write(x->fd, out.data(), out.size(), DB_INDEX_HEADER + 5 * (int64_t)from);
    // Cuts off the tail left by removed entries: with three entries the file ends 15 bytes after
    // the header.
    if (ok) ok = db_io_truncate(x->fd, DB_INDEX_HEADER + 5 * (int64_t)x->entries.size());
    // The marks are cleared only after both steps succeed, so after a failure the changes still
    // count as unwritten.
    if (ok) {
        x->dirty_from = -1;
        x->size_dirty = false;
    }
    return ok;
}

bool db_index_erase(db_index* x, int32_t p, int32_t r) {
    db_entries& e = x->entries;
    size_t n = e.size();
    if (p < 1 || (size_t)p > n) return db_index_flush(x);
    // Entries before the first that changes keep their text in the file; from
    // there on each is renumbered and its text made in the same pass.
    size_t from = x->dirty_from >= 0 && (size_t)x->dirty_from < n ? (size_t)x->dirty_from : n;
    size_t i = 0;
    while (i < from && i + 1 < (size_t)p && e[i] < r) i++;
    from = i;
    std::vector<char> out((n - 1 - from) * 5);
    char* t = out.data();
    size_t k = from;
    for (; i < n; i++) {
        if (i + 1 == (size_t)p) continue;
        int32_t v = e[i] > r ? e[i] - 1 : e[i];
        e[k++] = v;
        format_entry(v, t);
        t += 5;
    }
    e.pop_back();
    bool ok = out.empty() || db_io_write(x->fd, out.data(), out.size(), DB_INDEX_HEADER + 5 * (int64_t)from);
    if (ok) ok = db_io_truncate(x->fd, DB_INDEX_HEADER + 5 * (int64_t)(n - 1));
    x->dirty_from = ok ? -1 : (int32_t)from;
    x->size_dirty = !ok;
    return ok;
}

// Releases without flushing. Changes must be written beforehand, and no area may still point to x.
void db_index_free(db_index* x) {
    if (x->fd >= 0) ::close(x->fd);
    db_place_close(&x->place);
    delete x;
}

// Compares two records by their numbers in the table, not by index position. Equal keys fall back
// to the record number, so 0 means a and b are the same record.
int db_key_compare(db_shared* s, const int16_t* keys, int16_t nkeys, int32_t a, int32_t b) {
    int32_t K = key_width(s, keys, nkeys);
    std::vector<uint8_t> ka((size_t)K), kb((size_t)K);
    key_of_record(s, keys, nkeys, a, ka.data());
    key_of_record(s, keys, nkeys, b, kb.data());
    int c = K > 0 ? std::memcmp(ka.data(), kb.data(), (size_t)K) : 0;
    if (c != 0) return c;
    return a < b ? -1 : a > b ? 1 : 0;
}

// ---------------------------------------------------------------------------

namespace {
bool keys_fit(db_shared* s, int16_t count, const int16_t* keys) {
    if (count < 1 || count > DB_MAX_KEYS || !keys) return false;
    for (int i = 0; i < count; i++)
        if (keys[i] < 1 || keys[i] > s->n) return false;
    return true;
}
}  // namespace

// Builds an index file but does not open it: the entries in e are dropped on return, and the area
// is left without an index. The area's previous index is closed first, which also writes out its
// pending changes.
void index(const char* path, int16_t count, const int16_t* keys) {
    db_shared* s = need_file();
    close_index();
    std::string p = dos_path(path);
    db_place at;
    if (p.empty() || !keys_fit(s, count, keys) || !db_place_open(p, &at)) db_fatal("Не могу создать файл индекса!");
    go_top();
    db_entries e;
    int r;
    try {
        r = build_file(at, s, keys, count, &e);
    } catch (const std::bad_alloc&) {
        db_place_close(&at);
        db_fatal("<index/data_buff> Не могу распределить память!");
    } catch (...) {
        db_place_close(&at);
        throw;
    }
    // The place is released before either failure is reported, as the handlers above do as well.
    db_place_close(&at);
    if (r == -1) db_fatal("Не могу создать файл индекса!");
    if (r != 0) db_fatal("Не могу записать файл индекса %s!", path);
}

void open_index(const char* path, int16_t count, const int16_t* keys) {
    db_shared* s = need_file();
    flush_all();
    db_area& a = db_cur();
    // The old index was written by flush_all, so it can be freed at once. It is detached first so
    // that the area never points to freed memory.
    if (db_index* old = db_state[db_current].idx) {
        db_state[db_current].idx = nullptr;
        a.index_handle = -1;
        db_index_free(old);
    }
    std::string p = dos_path(path);
    db_index* x = new db_index;
    int fd = p.empty() || !db_place_open(p, &x->place) ? -1
                                                         : ::openat(x->place.dir, x->place.base.c_str(), O_RDWR | O_CLOEXEC);
    // Until x is attached to the area at the end, nothing else owns it, so each failure path frees
    // it.
    if (fd < 0) {
        db_index_free(x);
        db_fatal("Не могу открыть файл индекса!");
    }
    x->fd = fd;
    x->name = path;
    x->path = p;
    // What a build cut short left beside the index.
    ::unlinkat(x->place.dir, db_temp_name(x->place.base).c_str(), 0);
    // The key list: slots of three characters up to the first one that reads 0.
    // Bytes past the end of a file cut short read as zero bytes.
    char h[DB_INDEX_HEADER];
    // A failed read is turned into zero bytes, which then count as a header without keys.
    if (!db_io_read(fd, h, sizeof h, 0)) std::memset(h, 0, sizeof h);
    bool keys_ok = false;
    for (int k = 0; k < DB_INDEX_SLOTS; k++) {
        int32_t v = db_parse_int32(h + 3 * k, 3);
        if (v == 0) {
            keys_ok = true;
            break;
        }
        // Too many keys or a number outside the table leaves keys_ok false, so the header counts
        // as damaged even if earlier slots were good.
        if (x->nkeys == DB_MAX_KEYS || v < 1 || v > s->n) break;
        x->keys[x->nkeys++] = (int16_t)v;
    }
    // A header that names no key (an empty file, one cut short before its first
    // slot) or keys the table lacks: the index is built again by the keys the
    // caller gave; without them the program ends rather than use an index in no
    // order.
    bool damaged = !keys_ok || x->nkeys == 0;
    if (damaged) {
        if (!keys_fit(s, count, keys)) {
            db_index_free(x);
            db_fatal("Файл индекса %s поврежден!", path);
        }
        // The caller's keys replace whatever was read from the header. With an intact header the
        // caller's keys are not used at all.
        x->nkeys = count;
        for (int i = 0; i < count; i++) x->keys[i] = keys[i];
    }
    // The entries must be the table's record numbers, each once, in key order;
    // anything else is rebuilt from the keys.
    bool sound = !damaged && db_io_size(fd) == DB_INDEX_HEADER + 5 * (int64_t)s->count;
    if (sound) {
        std::vector<char> raw((size_t)s->count * 5);
        sound = db_io_read(fd, raw.data(), raw.size(), DB_INDEX_HEADER);
        // Indexed by record number, hence the extra element. Exactly count entries, all within
        // 1..count and none repeated, must name every record once.
        std::vector<uint8_t> seen((size_t)s->count + 1, 0);
        x->entries.resize((size_t)s->count);
        for (int32_t i = 0; sound && i < s->count; i++) {
            int32_t v = db_parse_int32(&raw[(size_t)i * 5], 5);
            if (v < 1 || v > s->count || seen[(size_t)v]) sound = false;
            else {
                seen[(size_t)v] = 1;
                x->entries[(size_t)i] = v;
            }
        }
        if (sound && s->count > 1) {
            int32_t K = key_width(s, x->keys, x->nkeys);
            std::vector<uint8_t> kb = all_keys(s, x->keys, x->nkeys, K);
            for (int32_t i = 1; sound && i < s->count; i++) {
                int32_t ra = x->entries[(size_t)i - 1], rb = x->entries[(size_t)i];
                int c = K > 0 ? std::memcmp(&kb[(size_t)(ra - 1) * K], &kb[(size_t)(rb - 1) * K], (size_t)K) : 0;
                // Equal keys must have ascending record numbers; otherwise the binary search in
                // append_index would meet an order it does not expect.
                if (c > 0 || (c == 0 && ra > rb)) sound = false;
            }
        }
    }
    if (!sound) {
        int r;
        try {
            r = build_file(x->place, s, x->keys, x->nkeys, &x->entries);
        } catch (...) {
            db_index_free(x);
            throw;
        }
        // The index now is the new file.
        int nfd = r == 0 ? ::openat(x->place.dir, x->place.base.c_str(), O_RDWR | O_CLOEXEC) : -1;
        // Reached both when the build failed and when the new file would not open. The rename put
        // a new file under the name, so the old descriptor no longer refers to the index and has
        // to be replaced.
        if (nfd < 0) {
            db_index_free(x);
            db_fatal("Не могу записать файл индекса %s!", path);
        }
        ::close(x->fd);
        x->fd = nfd;
    }
    // Attached only now, when keys, entries and descriptor all belong together.
    db_state[db_current].idx = x;
    a.index_handle = x->fd;
    load_key_list(x);
}

void close_index() {
    db_index* x = db_state[db_current].idx;
    if (!x) return;
    // The area is detached before anything can fail, so neither the fatal path nor go_top sees an
    // index that is being freed.
    db_state[db_current].idx = nullptr;
    db_cur().index_handle = -1;
    bool ok = db_index_flush(x);
    // The name is copied because x is gone by the time the message is made.
    std::string name = x->name;
    db_index_free(x);
    if (!ok) db_fatal("Не могу записать файл индекса %s!", name.c_str());
    go_top();
}

// On entry current_record is the record's number in the table; on return it is the record's
// position in the index, counted from 1. The record must not be in the index already, or it would
// be listed twice.
void append_index() {
    db_shared* s = need_file();
    db_index* x = db_state[db_current].idx;
    if (!x) return;
    db_area& a = db_cur();
    int32_t r = a.current_record;
    int32_t K = key_width(s, x->keys, x->nkeys);
    std::vector<uint8_t> kr, ke;
    try {
        kr.resize((size_t)K);
        ke.resize((size_t)K);
    } catch (const std::bad_alloc&) {
        db_fatal("<append_index/data_buff> Не могу распределить память!");
    }
    key_of_record(s, x->keys, x->nkeys, r, kr.data());
    // True when the record in slot i sorts before the new one.
    auto before = [&](size_t i) {
        int32_t e = x->entries[i];
        key_of_record(s, x->keys, x->nkeys, e, ke.data());
        int c = K > 0 ? std::memcmp(ke.data(), kr.data(), (size_t)K) : 0;
        return c < 0 || (c == 0 && e < r);
    };
    size_t n = x->entries.size(), pos;
    // New records mostly go last (a later date) or first (a blank one).
    if (n == 0 || before(n - 1)) pos = n;
    else if (!before(0)) pos = 0;
    else {
        // Both ends were tested above, so the search runs between them and reads one record per
        // step. Inserting 25 among 10, 20, 30, 40: lo = 1, hi = 3; 30 is not before it, so hi = 2;
        // 20 is, so lo = 2. The new entry takes slot 2, which is position 3.
        size_t lo = 1, hi = n - 1;   // before(lo - 1) holds, before(hi) does not
        while (lo < hi) {
            size_t mid = lo + (hi - lo) / 2;
            if (before(mid)) lo = mid + 1;
            else hi = mid;
        }
        pos = lo;
    }
    x->entries.insert(x->entries.begin() + (long)pos, r);
    mark_dirty(x, pos);
    a.current_record = (int32_t)pos + 1;
}

// Moves the current record to its new place after field f has changed; nothing happens if f is not
// a key of the index.
void reindex_record(int16_t f) {
    db_index* x = db_state[db_current].idx;
    if (!x) return;
    bool key = false;
    for (int i = 0; i < x->nkeys; i++) key = key || x->keys[i] == f;
    if (!key) return;
    // The table number must be taken while the entry is still there: remove_index_entry needs the
    // position in current_record, append_index needs the record number.
    int32_t r = phys_recno();
    remove_index_entry();
    db_cur().current_record = r;
    append_index();
}

// Takes out the entry at the current index position. The other entries keep their record numbers;
// shifting those is left to renumber_index_down.
void remove_index_entry() {
    db_index* x = db_state[db_current].idx;
    if (!x) return;
    int32_t p = db_cur().current_record;
    if (p < 1 || p > (int32_t)x->entries.size()) return;
    x->entries.erase(x->entries.begin() + (p - 1));
    mark_dirty(x, (size_t)p - 1);
    // The file must shrink as well, which rewriting the shifted entries would not do by itself.
    x->size_dirty = true;
}

// Closes the gap in the numbering after a record is gone: with r = 2, entries 3, 1, 4 become 2, 1,
// 3. An entry equal to r drops too, so the removed record's own entry must be out beforehand. The
// slots keep their order.
void renumber_index_down(int32_t r) {
    db_index* x = db_state[db_current].idx;
    if (!x) return;
    for (size_t i = 0; i < x->entries.size(); i++)
        if (x->entries[i] >= r) {
            x->entries[i]--;
            mark_dirty(x, i);
        }
}

// Makes room for a record at number current_record, here a number in the table: with 2, entries 2,
// 1, 3 become 3, 1, 4, and number 2 is free for a new entry.
void renumber_index_up() {
    db_index* x = db_state[db_current].idx;
    if (!x) return;
    int32_t r = db_cur().current_record;
    for (size_t i = 0; i < x->entries.size(); i++)
        if (x->entries[i] >= r) {
            x->entries[i]++;
            mark_dirty(x, i);
        }
}

// Puts current_record after the first p entries without comparing keys, so the caller is
// responsible for the order. A handle that is not the open index's does nothing, and p is clamped
// to the list.
void insert_index_entry(int32_t p, int handle) {
    db_index* x = db_state[db_current].idx;
    if (!x || handle != x->fd) return;
    if (p < 0) p = 0;
    if (p > (int32_t)x->entries.size()) p = (int32_t)x->entries.size();
    x->entries.insert(x->entries.begin() + p, db_cur().current_record);
    mark_dirty(x, (size_t)p);
}

int16_t compare_keys(int32_t header, int32_t b, int16_t count, const int16_t* keys) {
    db_shared* s = need_file();
    for (int i = 0; i < count; i++)
        if (keys[i] < 1 || keys[i] > s->n) return 0;
    int32_t ref = db_cur().current_record;
    int c = db_key_compare(s, keys, count, b, ref);
    // Gives 1 when record b sorts before the current record, 0 when it sorts after, and -1 when
    // they are the same record, since equal keys are told apart by number.
    return c < 0 ? 1 : c > 0 ? 0 : -1;
}

int16_t compare_dates(const char* x, const char* y) {
    int64_t a = date_value(x), b = date_value(y);
    // The result names the later date: 1 for x, 2 for y, 0 when equal. For 05.03.2024 and
    // 01.04.2024 it is 2.
    return b < a ? 1 : b > a ? 2 : 0;
}

// Sorts positions lo to hi, both included and counted from 1, by the keys given here, which need
// not be those of the index. A bad range or field number leaves the entries untouched.
void sort_index(int32_t lo, int32_t hi, int32_t header, int16_t count, const int16_t* keys) {
    db_shared* s = need_file();
    db_index* x = db_state[db_current].idx;
    if (!x || lo < 1 || hi > (int32_t)x->entries.size() || lo >= hi) return;
    for (int i = 0; i < count; i++)
        if (keys[i] < 1 || keys[i] > s->n) return;
    int32_t K = key_width(s, keys, count);
    // Keys are read for the whole table even for a short range, because they are looked up by
    // record number and the range may hold any of them.
    std::vector<uint8_t> kb = all_keys(s, keys, count, K);
    std::sort(x->entries.begin() + (lo - 1), x->entries.begin() + hi, [&](int32_t a, int32_t b) {
        int c = K > 0 ? std::memcmp(&kb[(size_t)(a - 1) * K], &kb[(size_t)(b - 1) * K], (size_t)K) : 0;
        // The tie on record number makes the order complete, so an unstable sort still gives one
        // definite result.
        return c < 0 || (c == 0 && a < b);
    });
    mark_dirty(x, (size_t)lo - 1);
}
