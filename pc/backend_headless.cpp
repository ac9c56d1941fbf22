// The headless backend: no output and no input of its own (keys, modifiers and the
// mouse come from the key script; screens are read back as dumps). A wait sleeps.
#include <ctime>

#include "backend.h"

namespace {

struct headless_backend final : pc_backend {
    bool open(const char*, const char**) override { return true; }
    void present(const pc_frame&) override {}
    void poll() override {}
    void wait(unsigned timeout_ms) override {
        // A signal ends the wait early: a request to end is acted on at once.
        timespec ts{time_t(timeout_ms / 1000), long(timeout_ms % 1000) * 1000000L};
        nanosleep(&ts, nullptr);
    }
    void close(bool) override {}
};

}  // namespace

pc_backend* pc_make_headless_backend() { return new headless_backend; }
