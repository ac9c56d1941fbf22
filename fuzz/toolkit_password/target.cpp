// Fuzz target: any bytes as service.pwd, the stored verifier of the service
// password. Checking a typed password against it must end quickly (the cost of
// a hash is not the file's to choose) and never accept a password but the one
// it was made from; a password stored over it must then be the only one taken.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fields.h"
#include "scratch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string dir = fuzz::scratch("password");
    fuzz::in_dir here(dir);
    fuzz::put_file(dir + "/service.pwd", data, size);
    int set = service_password_is_set();
    if (set != 0 && set != 1) std::abort();
    // Neither of these made the verifier (the fuzzer cannot invert a hash).
    for (const char* typed : {"", "fuzz", "x"})
        if (service_password_check(typed)) std::abort();
    if (size && data[0] == '!') {
        // A new password over the file: it alone is taken.
        if (service_password_set("new") != 1 || service_password_check("new") != 1 || service_password_check("fuzz"))
            std::abort();
    }
    return 0;
}
