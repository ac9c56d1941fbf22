// KV-ROZ: the console of the ADC board ("ADC>").
#pragma once

namespace kvroz {

int run_ADC();
void help_ADC();
int rd_ADC();     // min, max and mean of a channel in blocks of 64 readings
int set_null();   // the zero coefficient k_null
int m_absorb();   // optical density in blocks of 32 samples

// The optical density of one sample: log10(k_null * R / W), W and R of 0 taken
// as 1, clamped to 0..2.
float absorbance(float k, unsigned working, unsigned comparison);

}  // namespace kvroz
