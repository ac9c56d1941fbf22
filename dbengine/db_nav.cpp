// Record navigation with begin and end flags; appending, inserting and erasing
// records, emptying a table.
#include <cstdio>
#include <cstring>
#include <new>

#include "db_internal.h"

namespace {

// The result is never null, because db_fatal does not return, so callers use it unchecked.
db_shared* need_file() {
    db_shared* s = db_cur_file();
    if (!s) db_fatal("Не открыта база данных!");
    return s;
}

// Must run before the first byte is written. A count equal to DB_MAX_RECORDS is already refused,
// as one more record would pass the limit.
void refuse_full(db_shared* s) {
    if (s->count >= DB_MAX_RECORDS)
        db_fatal("База данных %s заполнена: в ней не может быть более %d записей!", s->name.c_str(),
                 (int)DB_MAX_RECORDS);
}

// Whether an area other than the current one holds s.
bool held_elsewhere(db_shared* s) {
    for (int a = 0; a < DB_AREAS; a++)
        if (a != db_current && db_state[a].file == s) return true;
    return false;
}

// The new numbers of the records 1..old_count after the records marked in drop
// were erased (0 for an erased one).
std::vector<int32_t> map_after_drop(const std::vector<uint8_t>& drop, int32_t old_count) {
    // Slot 0 stays unused so that record numbers index the map directly. With 4 records and record
    // 2 dropped, map[1..4] becomes 1, 0, 2, 3.
    std::vector<int32_t> map((size_t)old_count + 1, 0);
    int32_t next = 1;
    for (int32_t r = 1; r <= old_count; r++)
        if (!drop[(size_t)r]) map[(size_t)r] = next++;
    return map;
}

}  // namespace

// Call this once the records and s->count are in their new state: positions are clamped to that
// count and indexes are sorted from the records as they now stand.
void db_follow_others(db_shared* s, const std::vector<int32_t>* map, int32_t old_count, int16_t f) {
    // Every area follows before an index that could not be written is reported.
    const char* unwritten = nullptr;
    for (int a = 0; a < DB_AREAS; a++) {
        if (a == db_current || db_state[a].file != s) continue;
        db_area& ar = db_areas[a];
        db_index* x = db_state[a].idx;
        // Without renumbering only an open index can be out of order: after an
        // append, or after a write to one of its keys.
        if (!map && !x) continue;
        if (!map && f > 0) {
            bool key = false;
            for (int i = 0; i < x->nkeys; i++) key = key || x->keys[i] == f;
            if (!key) continue;
        }
        int32_t p = ar.current_record;
        // With an index open, current_record is a position in key order. It is turned into the old
        // record number here, while the old entries still exist; a position outside them gives 0.
        if (x) p = p >= 1 && p <= (int32_t)x->entries.size() ? x->entries[(size_t)p - 1] : 0;
        if (map && p >= 1 && p <= old_count) {
            // The area's record, or the first after it that is left, or the new last.
            int32_t np = 0;
            // Erased records map to 0, so the search walks on to the next survivor. If 3 and 4 of
            // 5 records went, an area on 3 reads 0, 0 and then map[5] = 3.
            for (int32_t q = p; q <= old_count && np == 0; q++) np = (*map)[(size_t)q];
            p = np > 0 ? np : s->count;
        }
        if (p > s->count) p = s->count;
        if (x) {
            // The order is rebuilt from the records instead of patched, so the whole index file
            // counts as unwritten, from slot 0 and with a new size.
            x->entries = db_sorted_entries(s, x->keys, x->nkeys);
            x->dirty_from = 0;
            x->size_dirty = true;
            if (!db_index_flush(x) && !unwritten) unwritten = x->name.c_str();
            int32_t pos = 0;
            for (size_t i = 0; i < x->entries.size() && pos == 0; i++)
                if (x->entries[i] == p) pos = (int32_t)i + 1;
            // Back from record number to position in the new order; 0 when the record was not
            // found, which leaves current_record below as it was.
            p = pos;
        }
        if (s->count == 0) {
            ar.current_record = 0;
            ar.bof_flag = ar.eof_flag = 1;
        } else if (p > 0) {
            ar.current_record = p;
        }
    }
    if (unwritten) db_fatal("Не могу записать файл индекса %s!", unwritten);
}

// Without an open file the count is 0, so the moves below treat that area like an empty table.
int32_t rec_count() {
    db_shared* s = db_cur_file();
    return s ? s->count : 0;
}

int32_t rec_length() {
    db_shared* s = db_cur_file();
    return s ? s->L : 0;
}

int16_t field_count() {
    db_shared* s = db_cur_file();
    return s ? (int16_t)s->n : 0;
}

// Turns the area's position into a record number. Without an index the two are the same and the
// value is returned with no range check, so erase and insert_blank test it themselves.
int32_t phys_recno() {
    db_area& a = db_cur();
    db_index* x = db_state[db_current].idx;
    if (!x) return a.current_record;
    int32_t p = a.current_record;
    if (p < 1 || p > (int32_t)x->entries.size()) return 0;
    return x->entries[(size_t)p - 1];
}

// On an empty table the position becomes 0 with both flags set, whereas skip and go_to leave it at
// 1.
void go_top() {
    db_area& a = db_cur();
    if (rec_count() == 0) {
        a.current_record = 0;
        a.bof_flag = a.eof_flag = 1;
    } else {
        a.current_record = 1;
        a.bof_flag = a.eof_flag = 0;
    }
}

void go_bottom() {
    db_area& a = db_cur();
    int32_t c = rec_count();
    a.current_record = c;
    a.bof_flag = a.eof_flag = c > 0 ? 0 : 1;
}

void skip(int32_t n) {
    db_area& a = db_cur();
    int32_t c = rec_count();
    if (c == 0) {
        a.bof_flag = a.eof_flag = 1;
        a.current_record = 1;
        return;
    }
    a.bof_flag = a.eof_flag = 0;
    // The sum is taken in 64 bits so a large n cannot overflow before it is clamped. From record 8
    // of 10, skip(5) gives 13, which becomes 10 with eof_flag set; landing exactly on 10 leaves
    // the flag clear.
    int64_t r = (int64_t)a.current_record + n;
    if (r < 1) {
        r = 1;
        a.bof_flag = 1;
    }
    if (r > c) {
        r = c;
        a.eof_flag = 1;
    }
    a.current_record = (int32_t)r;
}

void go_to(int32_t n) {
    db_area& a = db_cur();
    int32_t c = rec_count();
    a.bof_flag = a.eof_flag = 0;
    if (c == 0) {
        a.bof_flag = a.eof_flag = 1;
        a.current_record = 1;
        return;
    }
    if (n > c) {
        a.current_record = c;
        a.eof_flag = 1;
    } else {
        a.current_record = n;
    }
    // Catches zero and negative targets: the area goes to record 1 with bof_flag set.
    if (a.current_record < 1) {
        a.current_record = 1;
        a.bof_flag = 1;
    }
}

int32_t recno() { return db_cur().current_record; }
int16_t bof() { return db_cur().bof_flag; }
int16_t eof() { return db_cur().eof_flag; }
int16_t index_open() { return db_state[db_current].idx ? 1 : 0; }

void buffered_on() { buffered_mode = 1; }
void buffered_off() { buffered_mode = 0; }

namespace {

// Appends one record of the table's length: its bytes in one write, then the
// count, and makes it current. A write that fails takes the file back to its
// old length and count, so the table is as before.
void append_bytes(db_shared* s, const char* bytes) {
    refuse_full(s);
    int32_t r = s->count + 1;
    // The place of the new record is also the table's length by its old count, which the failure
    // path cuts back to. With 2 fields, L = 10 and 3 records it is 15 + 18 + 30 = 63.
    int64_t end = s->record_pos(r);
    char old_count[16], new_count[16];
    std::snprintf(old_count, sizeof old_count, "%5d", (int)s->count);
    std::snprintf(new_count, sizeof new_count, "%5d", (int)r);
    // The record goes before the count, so a stop in between leaves surplus bytes, not a count
    // that promises a missing record. The count fills the first 5 header bytes, right-aligned.
    if (!db_io_write(s->fd, bytes, (size_t)s->L, end) || !db_io_write(s->fd, new_count, 5, 0)) {
        db_io_take_back(s->fd, end, old_count, 5);
        db_fatal("Не могу записать базу данных %s!", s->name.c_str());
    }
    s->dirty = true;
    // Raised only after both writes succeeded, and before the other areas follow, since they read
    // s->count.
    s->count = r;
    db_cur().current_record = r;
    if (db_state[db_current].idx) append_index();
    if (held_elsewhere(s)) db_follow_others(s, nullptr, r - 1, 0);
}

}  // namespace

void append_blank() {
    db_shared* s = need_file();
    // The temporary vector lives until the call has returned, so its pointer stays valid
    // throughout.
    append_bytes(s, std::vector<char>((size_t)s->L, ' ').data());
}

void append_record(const db_record& rec) { append_bytes(db_record_target("append_record", rec.fields_), rec.data()); }

void insert_blank() {
    db_shared* s = need_file();
    int32_t r = phys_recno();
    if (db_cur().current_record < 1 || r < 1 || r > s->count) {
        // No current record: the blank record goes at the end.
        append_blank();
        return;
    }
    refuse_full(s);
    int32_t old_count = s->count;
    try {
        // The blank record takes number r, and old records from r on move up by one.
        db_rewrite(s, s->count + 1, nullptr, r, -1);
    } catch (const std::bad_alloc&) {
        db_fatal("<insert_blank> Не могу распределить память!");
    }
    db_area& a = db_cur();
    a.current_record = r;
    if (db_index* x = db_state[db_current].idx) {
        renumber_index_up();
        append_index();
        if (!db_index_flush(x)) db_fatal("Не могу записать файл индекса %s!", x->name.c_str());
    }
    if (held_elsewhere(s)) {
        std::vector<int32_t> map((size_t)old_count + 1, 0);
        // Inserting before record 2 of 3 gives the map 1, 3, 4.
        for (int32_t q = 1; q <= old_count; q++) map[(size_t)q] = q < r ? q : q + 1;
        db_follow_others(s, &map, old_count, 0);
    }
}

// Does nothing when the table is empty or the area stands on no record.
void erase() {
    db_shared* s = need_file();
    if (s->count == 0) return;
    int32_t r = phys_recno();
    if (r < 1 || r > s->count) return;
    int32_t old_count = s->count;
    // Declared outside the try block because the renumbering for the other areas needs it after
    // the rewrite.
    std::vector<uint8_t> drop;
    try {
        drop.assign((size_t)s->count + 1, 0);
        drop[(size_t)r] = 1;
        db_rewrite(s, s->count - 1, &drop, 0, -1);
    } catch (const std::bad_alloc&) {
        db_fatal("<erase> Не могу распределить память!");
    }
    db_area& a = db_cur();
    // Takes the index position and the old record number, so it must come before current_record is
    // clamped below.
    if (db_index* x = db_state[db_current].idx)
        if (!db_index_erase(x, a.current_record, r)) db_fatal("Не могу записать файл индекса %s!", x->name.c_str());
    int32_t c = s->count;
    if (c == 0) {
        a.current_record = 0;
        // Otherwise the position stays, which puts the area on the record that followed; after
        // erasing the last one it moves to the new last.
        a.bof_flag = a.eof_flag = 1;
    } else if (a.current_record > c) {
        a.current_record = c;
    }
    if (held_elsewhere(s)) {
        std::vector<int32_t> map = map_after_drop(drop, old_count);
        db_follow_others(s, &map, old_count, 0);
    }
}

void zap() {
    db_shared* s = need_file();
    int32_t old_count = s->count;
    db_rewrite(s, 0, nullptr, 0, -1);
    if (db_index* x = db_state[db_current].idx) {
        x->entries.clear();
        x->dirty_from = 0;
        x->size_dirty = true;
        if (!db_index_flush(x)) db_fatal("Не могу записать файл индекса %s!", x->name.c_str());
    }
    if (held_elsewhere(s)) {
        // All zeros: no old record survives, so each other area holding the table ends at position
        // 0 with both flags set.
        std::vector<int32_t> map((size_t)old_count + 1, 0);
        db_follow_others(s, &map, old_count, 0);
    }
}

// Tests every record before erasing any, so numbers hold still during the pass. The count and
// index are fetched once, so test must not change the table or close the index.
int32_t erase_where(int (*test)(void* ctx), void* ctx) {
    db_shared* s = need_file();
    db_area& a = db_cur();
    int32_t c = s->count;
    if (c == 0) {
        go_top();
        return 0;
    }
    db_index* x = db_state[db_current].idx;
    std::vector<uint8_t> drop((size_t)c + 1, 0);
    int32_t dropped = 0;
    for (int32_t p = 1; p <= c; p++) {
        // Makes the record current so that test can look at it; the walk follows key order when an
        // index is open.
        a.current_record = p;
        int32_t r = x ? x->entries[(size_t)p - 1] : p;
        if (test(ctx)) {
            // Marked by record number, not by position, as the rewrite expects.
            drop[(size_t)r] = 1;
            dropped++;
        }
    }
    if (dropped > 0) {
        db_rewrite(s, c - dropped, &drop, 0, -1);
        if (x) {
            // New record numbers: each kept record moves back by the erased ones before it.
            std::vector<int32_t> shift((size_t)c + 1, 0);
            int32_t gone = 0;
            for (int32_t r = 1; r <= c; r++) {
                shift[(size_t)r] = gone;
                if (drop[(size_t)r]) gone++;
            }
            size_t k = 0;
            // Compacts in place, as k never passes the entry being read. Survivors keep their
            // relative order, so no sort is needed: entries 3, 1, 4, 2 without record 2 become 2,
            // 1, 3.
            for (int32_t e : x->entries)
                if (!drop[(size_t)e]) x->entries[k++] = e - shift[(size_t)e];
            x->entries.resize(k);
            x->dirty_from = 0;
            x->size_dirty = true;
            if (!db_index_flush(x)) db_fatal("Не могу записать файл индекса %s!", x->name.c_str());
        }
        if (held_elsewhere(s)) {
            std::vector<int32_t> map = map_after_drop(drop, c);
            db_follow_others(s, &map, c, 0);
        }
    }
    // The walk moved current_record, so the area returns to the top even when nothing was erased.
    go_top();
    return dropped;
}
