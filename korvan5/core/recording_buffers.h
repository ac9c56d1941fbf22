// The samples of one recording: the raw codes of the measuring channel (or of
// the information channel with the hardware logarithm) and of the reference
// channel, filled by the flame recording or the registering heating step and
// processed by the measurement series.
#pragma once

#include <cstdint>

extern int16_t* meas_buffer;
extern int16_t* ref_buffer;     // only with two channels
extern int32_t sample_count;    // samples held
extern int32_t recording_capacity;  // entries allocated per buffer

// Zeroed buffers of n entries, the reference one only when two is set; false
// (nothing held) when memory runs out.
bool alloc_recording(int32_t n, bool two);
// Frees the reference buffer, then the measuring one.
void free_recording();
