// Records of one key written whole.
#include "core/tables/keyed.h"

#include "setstore.h"

// Looks up a key, then reads or starts its record and stores it whole. The eof state left by the
// look-up chooses between a new record and the found one in both later steps, so the position must
// not change in between.
void find_key(int32_t key) { set_find_key(key); }

db_record found_or_new(int16_t key) {
    db_record rec;
    if (eof())
        rec.putN(SET_KEY_FIELD, key);
    else
        rec.read();
    return rec;
}

void store_found(const db_record& rec) {
    if (eof())
        append_record(rec);
    else
        write_record(rec);
}
