// The dose correction table's file.
#include "core/dozator.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/drives.h"
#include "pc.h"
#include "toolkit.h"

namespace {

// The longest dozator.dat read: 22 numbers take far less.
constexpr size_t DOZATOR_MAX_BYTES = 4096;

// Direct comparison works for negative char values too, which isspace does not accept without a
// cast.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

// The text must end in a zero byte, which stops both the blank skipping and strtof. Numbers go
// straight into table, so those before a bad word stay: "0 5 x" gives entries 2, damaged true, and
// table[2] onward unchanged.
dozator_read parse_dozator(const char* text, float* table) {
    dozator_read r = {0, false};
    const char* p = text;
    while (r.entries < DOZ_ENTRIES) {
        while (is_blank(*p)) p++;
        if (*p == 0) break;
        char* end = nullptr;
        float v = strtof(p, &end);
        // Only finite numbers: a dose table entry of nan or inf would make
        // every corrected dose undefined.
        if (end == p || !std::isfinite(v)) {
            r.damaged = true;
            break;
        }
        table[r.entries++] = v;
        p = end;
    }
    // The first number is still read, to keep the later ones at their index, then overwritten: "7
    // 5 10" leaves 0, 5, 10.
    table[0] = 0.0f;
    return r;
}

void read_dozator() {
    FILE* f = dos_fopen("dozator.dat", "r");
    if (!f) return;
    char text[DOZATOR_MAX_BYTES + 1];
    size_t n = fread(text, 1, DOZATOR_MAX_BYTES, f);
    fclose(f);
    // n is at most DOZATOR_MAX_BYTES, so the extra byte of text has room for the terminator.
    text[n] = 0;
    if (parse_dozator(text, doz_table).damaged) message_box("Файл DOZATOR.DAT поврежден!", 1, button_list);
}

int16_t write_dozator() {
    doz_table[0] = 0.0f;
    std::string target = dos_path("dozator.dat");
    pc_replace r;
    FILE* f = pc_replace_open(&r, target.c_str());
    if (!f) {
        message_box("Не могу открыть файл DOZATOR.DAT", 1, button_list);
        return 0;
    }
    // The trailing blank keeps neighbouring numbers apart for parse_dozator.
    for (int i = 0; i < DOZ_ENTRIES; i++) fprintf(f, "%f ", (double)doz_table[i]);
    if (!pc_replace_commit(&r)) {
        message_box("Не могу записать файл DOZATOR.DAT!", 1, button_list);
        return 0;
    }
    return 1;
}
