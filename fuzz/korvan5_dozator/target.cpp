// Fuzz target: any bytes as KORVAN5's dose correction table dozator.dat. The
// table read (a damaged file is reported in a box) must hold entry 0 as 0,
// only finite values, and the built-in values past the entries the file gives;
// every dose asked for must come out corrected to 0..110 ul; the screen of the
// table is drawn; and the table written and read again must come back the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/dozator.h"
#include "core/drives.h"
#include "machine.h"
#include "scratch.h"
#include "setup/dose_correction.h"
#include "toolkit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string dir = fuzz::scratch("dozator");
    fuzz::in_dir here(dir);
    // Enter closes the box of a damaged file.
    fuzz::put_file(dir + "/keys.txt", std::string("key Enter\n"));
    fuzz::start_machine(dir + "/keys.txt");
    reset_drives();
    float built_in[DOZ_ENTRIES];
    memcpy(built_in, doz_table, sizeof built_in);
    fuzz::put_file(dir + "/dozator.dat", data, size);
    try {
        read_dozator();
        // The entries the text gives, as the reader takes them.
        float parsed[DOZ_ENTRIES];
        memcpy(parsed, built_in, sizeof parsed);
        std::string text = fuzz::slurp(dir + "/dozator.dat").substr(0, 4096);
        int given = parse_dozator(text.c_str(), parsed).entries;
        if (doz_table[0] != 0.0f) std::abort();
        for (int i = 0; i < DOZ_ENTRIES; i++) {
            if (!std::isfinite(doz_table[i])) std::abort();
            if (i >= given && i > 0 && doz_table[i] != built_in[i]) std::abort();
        }
        for (int ul = -5; ul <= 130; ul++) {
            float x = dose_correction((int16_t)ul);
            if (!(x >= 0.0f && x <= 110.0f)) std::abort();
        }
        doz_table_display(1);
        float first[DOZ_ENTRIES];
        memcpy(first, doz_table, sizeof first);
        if (write_dozator() != 1) std::abort();
        std::string written = fuzz::slurp(dir + "/dozator.dat");
        reset_drives();
        read_dozator();
        if (memcmp(first, doz_table, sizeof first) != 0) {
            // %f keeps six decimals: what was written once must read back as
            // the same text.
            write_dozator();
            if (fuzz::slurp(dir + "/dozator.dat") != written) std::abort();
        }
    } catch (const pc_exit_exception&) {
    }
    fuzz::stop_machine();
    return 0;
}
