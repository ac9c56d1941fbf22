// Fuzz target: any bytes as OVENMON's furnace calibration table ATOMIZ.DAT. The
// table is read (with its echo ATOMIZ.REZ), then looked up at every temperature
// it names, one degree on either side, and at both ends of the 16-bit range.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "heat_fun.h"
#include "pc.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string dir = fuzz::scratch("atomiz");
    fuzz::in_dir here(dir);
    fuzz::put_file(dir + "/ATOMIZ.DAT", data, size);
    if (ovenmon::read_atomiz() != 0) std::abort();
    uint16_t power, angle, period;
    for (uint16_t t : {uint16_t(0), uint16_t(40), uint16_t(65535)}) ovenmon::parameter_select(t, power, angle, period);
    for (int i = 0; i < ovenmon::ATOMIZ_ROWS; i++)
        for (int d = -1; d <= 1; d++)
            ovenmon::parameter_select(uint16_t(ovenmon::temperature_table[i] + d), power, angle, period);
    std::remove((dir + "/ATOMIZ.REZ").c_str());
    return 0;
}
