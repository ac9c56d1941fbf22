// The atomizer temperature program: the window, the check, the parking.
#include "core/tp_table.h"

#include <cstdio>
#include <cstring>

#include "core/settings.h"
#include "db.h"
#include "pc.h"
#include "toolkit.h"

// Keeps the atomizer program in memory slots, copies rows between them and the current area's
// table, checks the stored program and parks it in a second file. The check works on the table's
// records and uses slot 0 as its buffer. Parking and restoring both copy a file and then compare
// the bytes, and the parked copy is removed after a restore only once the two files match.
tp_table_t tp_table;

const char* const heating_type_labels[3] = {" ", "П", "Б"};

void tp_empty_row(int slot) {
    tp_table.temp[slot] = NO_VALUE;
    tp_table.type[slot] = HT_NONE;
    tp_table.time[slot] = NO_VALUE;
    tp_table.gas[slot] = NO_VALUE;
    tp_table.after_sample[slot] = 0;
    tp_table.after_modifier[slot] = 0;
    tp_table.registration[slot] = 0;
}

void reset_tp_table() {
    for (int i = 0; i < TP_ROWS; i++) tp_empty_row(i);
}

// The three marks are not looked at: a row with only a registration or pause mark set still counts
// as empty.
bool tp_row_empty(int slot) {
    return tp_table.temp[slot] == NO_VALUE && tp_table.type[slot] == HT_NONE && tp_table.time[slot] == NO_VALUE &&
           tp_table.gas[slot] == NO_VALUE;
}

tp_row tp_read_row() {
    db_record rec;
    rec.read();
    tp_row r;
    rec.getN(TP_F_TEMP, &r.temp);
    rec.getN(TP_F_TYPE, &r.type);
    rec.getN(TP_F_TIME, &r.time);
    rec.getN(TP_F_GAS, &r.gas);
    rec.getN(TP_F_AFTER_SAMPLE, &r.after_sample);
    rec.getN(TP_F_AFTER_MODIFIER, &r.after_modifier);
    rec.getN(TP_F_REGISTRATION, &r.registration);
    return r;
}

// Overwrites the whole slot, marks included, with the current record; the table's position stays
// where it is.
void tp_read_record(int slot) {
    const tp_row r = tp_read_row();
    tp_table.temp[slot] = r.temp;
    tp_table.type[slot] = r.type;
    tp_table.time[slot] = r.time;
    tp_table.gas[slot] = r.gas;
    tp_table.after_sample[slot] = r.after_sample;
    tp_table.after_modifier[slot] = r.after_modifier;
    tp_table.registration[slot] = r.registration;
}

// Fields go one by one into the current record, so the caller must already stand on the right one.
void tp_write_record(int slot) {
    putN(TP_F_TEMP, tp_table.temp[slot]);
    putN(TP_F_TYPE, tp_table.type[slot]);
    putN(TP_F_TIME, tp_table.time[slot]);
    putN(TP_F_GAS, tp_table.gas[slot]);
    putN(TP_F_AFTER_SAMPLE, tp_table.after_sample[slot]);
    putN(TP_F_AFTER_MODIFIER, tp_table.after_modifier[slot]);
    putN(TP_F_REGISTRATION, tp_table.registration[slot]);
}

namespace {

// Returns the check's failure value, so that a refusal can be shown and returned in one statement.
int16_t refuse(const char* text) {
    message_box(text, 1, button_list);
    return 0;
}

}  // namespace

// Returns 1 for a usable program, and 0 after a message at the first fault found. The previous
// contents of slot 0 are lost, and the position ends on the last record read. Corrections made to
// earlier records stay in the table even when a later one is refused.
int16_t tp_table_check() {
    int32_t n = rec_count();
    if (n == 0) return refuse("Таблица атомизатора не заполнена!");
    int registrations = 0;
    for (int32_t r = 1; r <= n; r++) {
        go_to(r);
        tp_read_record(0);
        if (tp_table.registration[0]) {
            // Registration rows are counted here and judged after the loop, since their number is
            // known only once all the records are read.
            registrations++;
            // The registration step is always a hold step run once: only a
            // changed record is written, so a sound program stays as it was.
            if (tp_table.type[0] != HT_HOLD) putN(TP_F_TYPE, tp_table.type[0] = HT_HOLD);
            // The assignment inside the call keeps slot 0 equal to the record, so the tests below
            // see the corrected values.
            if (tp_table.after_sample[0]) putN(TP_F_AFTER_SAMPLE, tp_table.after_sample[0] = 0);
            if (tp_table.after_modifier[0]) putN(TP_F_AFTER_MODIFIER, tp_table.after_modifier[0] = 0);
        }
        int16_t t = tp_table.temp[0];
        if (t < TP_TEMP_MIN || t > TP_TEMP_MAX) return refuse("Неправильно задана температура в таблице атомизатора!");
        if (tp_table.type[0] == HT_NONE) return refuse("Неправильно задан вид нагрева в таблице атомизатора!");
        if (tp_table.time[0] < 0 || tp_table.time[0] > TP_TIME_MAX)
            return refuse("Неправильно задано время нагрева в таблице атомизатора!");
        // A negative gas volume is corrected to 0 in the table, while one above the maximum is
        // refused.
        if (tp_table.gas[0] < 0) putN(TP_F_GAS, tp_table.gas[0] = 0);
        if (tp_table.gas[0] > TP_GAS_MAX)
            return refuse("Неправильно задан обьем газа внутреннего в таблице атомизатора!");
    }
    // Exactly one registration row is required: two or more are refused with the same message as
    // none.
    if (registrations != 1) return refuse("Нет признака регистрации сигнала в таблице атомизатора!");
    return 1;
}

// ---------------------------------------------------------------------------
// Parking the program while one step is measured alone
// ---------------------------------------------------------------------------

namespace {

// Whether both files can be read and hold the same bytes.
bool same_bytes(const char* a, const char* b) {
    FILE* fa = dos_fopen(a, "rb");
    FILE* fb = dos_fopen(b, "rb");
    // A file that cannot be opened makes the answer false, and the loop is not entered.
    bool same = fa && fb;
    char ba[8192], bb[8192];
    while (same) {
        size_t na = fread(ba, 1, sizeof ba, fa);
        size_t nb = fread(bb, 1, sizeof bb, fb);
        // Differing counts mean differing lengths, and testing them first keeps memcmp within the
        // bytes both reads delivered.
        if (na != nb || memcmp(ba, bb, na) != 0) same = false;
        // A short read is either the end of the file or an error, and ferror tells them apart. Two
        // equal files of 16384 bytes take two full rounds and a third that reads nothing and ends
        // the loop.
        if (na < sizeof ba) {
            if (ferror(fa) || ferror(fb)) same = false;
            break;
        }
    }
    if (fa) fclose(fa);
    if (fb) fclose(fb);
    return same;
}

}  // namespace

// True means that a verified copy of the program exists; the program file itself stays in place
// and may then be changed. On false nothing new is parked, so the caller must not replace the
// program.
bool park_program() {
    // A program still parked from a step whose restore failed is put back
    // first: parking over it would lose it.
    if (file_exists(PARKED_PROGRAM_FILE) && !unpark_program()) return false;
    // copy_file writes beside the target and renames it over, so sv_atom.dtk
    // exists only whole.
    copy_file(PROGRAM_FILE, PARKED_PROGRAM_FILE);
    if (same_bytes(PROGRAM_FILE, PARKED_PROGRAM_FILE)) return true;
    // A copy that does not match must not stay, since its mere presence makes the next park or
    // restore put it back over the program.
    dos_remove(PARKED_PROGRAM_FILE);
    return false;
}

bool unpark_program() {
    copy_file(PARKED_PROGRAM_FILE, PROGRAM_FILE);
    // On a mismatch the parked copy is kept, so the restore can be tried again; it goes only after
    // the program is proved equal to it.
    if (!same_bytes(PARKED_PROGRAM_FILE, PROGRAM_FILE)) return false;
    dos_remove(PARKED_PROGRAM_FILE);
    return true;
}

// Does nothing when no program is parked. The outcome is not reported, but after a failure the
// parked file is still there, and the next park_program tries it first.
void restore_parked_program() {
    if (file_exists(PARKED_PROGRAM_FILE)) unpark_program();
}
