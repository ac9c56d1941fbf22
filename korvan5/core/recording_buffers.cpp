// The buffers of one recording.
#include "core/recording_buffers.h"

#include <cstdlib>

// Keeps the sample arrays of one recording in shared globals; a new allocation frees the earlier
// pair first, so those samples are gone even when it fails.
int16_t* meas_buffer = nullptr;
int16_t* ref_buffer = nullptr;
int32_t sample_count = 0;
int32_t recording_capacity = 0;

bool alloc_recording(int32_t n, bool two) {
    free_recording();
    // calloc of 0 entries may return null, which would look like a failure.
    if (n < 1) n = 1;
    meas_buffer = (int16_t*)calloc((size_t)n, sizeof(int16_t));
    if (meas_buffer && two) ref_buffer = (int16_t*)calloc((size_t)n, sizeof(int16_t));
    if (!meas_buffer || (two && !ref_buffer)) {
        free_recording();
        return false;
    }
    recording_capacity = n;
    sample_count = 0;
    return true;
}

void free_recording() {
    free(ref_buffer);
    ref_buffer = nullptr;
    free(meas_buffer);
    meas_buffer = nullptr;
    recording_capacity = 0;
}
