// The PC speaker: sound/nosound as a tone of the display backend. The console's
// BEL gives a short beep that ends by itself at the next present or wait.
#include "core.h"

namespace {

unsigned g_hz = 0;             // the tone the program asked for
uint64_t g_beep_end_us = 0;    // real time at which a short beep stops; 0 none

void set_tone(unsigned hz) {
    if (pc_backend* b = pc_backend_ptr()) b->tone(hz);
}

}  // namespace

void pc_speaker_reset() {
    g_hz = 0;
    g_beep_end_us = 0;
}

void sound(unsigned hz) {
    g_hz = hz;
    g_beep_end_us = 0;
    set_tone(hz);
}

void nosound() {
    g_hz = 0;
    g_beep_end_us = 0;
    set_tone(0);
}

void pc_beep() {
    if (g_hz != 0) return;     // the program's own tone goes on
    g_beep_end_us = pc_real_micros() + 100000;
    set_tone(750);
}

bool pc_speaker_service() {
    if (g_beep_end_us != 0 && pc_real_micros() >= g_beep_end_us) {
        g_beep_end_us = 0;
        set_tone(g_hz);
    }
    return g_beep_end_us != 0;
}
