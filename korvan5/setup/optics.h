// The spectral block screen: the ten conditions of the spectral block set by
// hand on the instrument, kept in uslov for the current element.
#pragma once

// Runs the window until Esc; the values changed stay in uslov (the caller
// stores them with the element's records).
void set_spectral_block();
