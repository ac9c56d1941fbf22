// The machine's clock: BIOS ticks, the calendar, delays.
//
// Real clock: CLOCK_MONOTONIC since pc_init; the calendar is the wall clock.
// Virtual clock (KORVAN_CLOCK=virtual): a counter that moves only when the program
// waits (delay, key and event waits, serial waits, pc_idle_until), jumping straight
// to the deadline or to the next outside event; every input poll (bios_key_ready,
// kbhit, bios_shift_state, mouse_get) costs 1 ms, so a loop that polls for a tick
// count still ends. The virtual calendar starts at the wall-clock time of pc_init
// and advances with the virtual clock.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <sys/time.h>

#include "core.h"

namespace {

bool g_virtual = false;
uint64_t g_start_mono_us = 0;
uint64_t g_virtual_us = 0;
int64_t g_start_wall_us = 0;   // the calendar at pc_init, microseconds since 1970

uint64_t mono_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000u + uint64_t(ts.tv_nsec) / 1000u;
}

int64_t wall_us() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// The calendar in microseconds since 1970.
int64_t calendar_us() {
    if (g_virtual) return g_start_wall_us + int64_t(g_virtual_us);
    return wall_us();
}

void local_time(tm* out, int* hundredths) {
    int64_t us = calendar_us();
    time_t secs = time_t(us / 1000000);
    localtime_r(&secs, out);
    if (hundredths) *hundredths = int((us % 1000000) / 10000);
}

}  // namespace

uint64_t pc_real_micros() { return mono_us() - g_start_mono_us; }

void pc_clock_reset() {
    g_virtual = false;
    g_start_mono_us = mono_us();
    g_virtual_us = 0;
    g_start_wall_us = wall_us();
}

void pc_clock_init() {
    pc_clock_reset();
    const char* v = getenv("KORVAN_CLOCK");
    if (v == nullptr || *v == 0 || strcmp(v, "real") == 0) {
        g_virtual = false;
    } else if (strcmp(v, "virtual") == 0) {
        g_virtual = true;
    } else {
        std::string m = std::string(pc_program_name()) + ": KORVAN_CLOCK='" + v +
                        "' is neither 'real' nor 'virtual'";
        pc_fail_start(m.c_str());
    }
}

bool pc_clock_is_virtual() { return g_virtual; }

uint64_t pc_micros() { return g_virtual ? g_virtual_us : pc_real_micros(); }

uint64_t pc_millis() { return pc_micros() / 1000u; }

uint32_t bios_ticks() { return uint32_t(pc_micros() * 182u / 10000000u); }

long calendar_seconds() { return long(calendar_us() / 1000000); }

void pc_clock_advance_us(uint64_t us) {
    if (g_virtual) g_virtual_us += us;
}

void pc_clock_set_us(uint64_t t) {
    if (g_virtual && t > g_virtual_us) g_virtual_us = t;   // never backwards
}

void pc_clock_poll_tick() { pc_clock_advance_us(1000); }

void delay(unsigned ms) {
    uint64_t deadline = pc_micros() + uint64_t(ms) * 1000u;
    pc_present_now();
    while (pc_micros() < deadline) pc_idle_until(deadline, false);
}

void dos_get_date(dos_date_t* d) {
    tm t;
    local_time(&t, nullptr);
    d->day = t.tm_mday;
    d->month = t.tm_mon + 1;
    d->year = t.tm_year + 1900;
}

void dos_get_time(dos_time_t* t) {
    tm lt;
    int h = 0;
    local_time(&lt, &h);
    t->hour = lt.tm_hour;
    t->minute = lt.tm_min;
    t->second = lt.tm_sec;
    t->hundredths = h;
}
