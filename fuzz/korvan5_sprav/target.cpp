// Fuzz target: any bytes as sprav.ind and sprav.dat. Byte 0 picks the section
// key (bits 0-2) and the section editor (bit 3); byte 1 is the length of the
// sprav.ind part; byte 2 the number of editor keys that follow (bits 0-3), one
// byte each; the rest after sprav.ind is sprav.dat. The section is shown (and
// edited), then shown again: the second time must find it and change nothing,
// and the file must always hold whole records plus the tail it came with.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine.h"
#include "scratch.h"
#include "setup/sprav.h"

namespace {

const char* const keys[8] = {"3Al   ", "3 B   ", "3Cu   ", "3     ", "<3Al> ", "      ", "3Al  >", "\x01\x02\x03\x04\x05\x06"};
const char* const editor_keys[16] = {"Down", "Up", "PgDn", "PgUp", "Left", "Right", "End", "Ins",
                                     "Del",  "Backspace", "F2", "F3", "x", "<", "Enter", "Home"};

// A headless machine on the virtual clock in graphics with the key script.
// Message boxes take only Enter: two close the boxes the script leaves open, and
// the Esc keys after the script's end close the editor and the viewer.
void start(const std::string& script) {
    std::string path = fuzz::scratch("sprav") + "/keys.txt";
    fuzz::put_file(path, script + "key Enter\nkey Enter\n");
    fuzz::start_machine(path);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    std::string dir = fuzz::scratch("sprav");
    fuzz::in_dir here(dir);
    char key[6];
    memcpy(key, keys[data[0] & 7], 6);
    bool edit = data[0] & 8;
    std::string script;
    size_t tail = fuzz::put_book(data, size, edit, "F2", editor_keys, dir + "/sprav.ind", dir + "/sprav.dat", &script) %
                  SPRAV_RECORD;
    // The second pass without keys must find the section and change nothing.
    std::string after;
    bool ended = false;  // the program was ended (a box that kept asking)
    for (int pass = 0; pass < 2 && !ended; pass++) {
        try {
            start(pass == 0 ? script : "");
            sprav_view(key, "fuzz");
            std::string now = fuzz::slurp(dir + "/sprav.dat");
            if (now.size() % SPRAV_RECORD != tail || (pass == 1 && now != after)) std::abort();
            after = now;
        } catch (const pc_exit_exception&) {
            ended = true;
        }
        fuzz::stop_machine();
    }
    for (const char* name : {"/sprav.ind", "/sprav.dat"}) std::remove((dir + name).c_str());
    return 0;
}
