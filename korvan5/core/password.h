// The service password that guards the correction screens and the measurement
// of a correcting solution.
#pragma once

// Asks the service password until it is right (a wrong one shows
// msg_table[0] for a second and asks again): true when given, false after Esc
// (and when no password is stored: the box says so).
bool service_password_given();
