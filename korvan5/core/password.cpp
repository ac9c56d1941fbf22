// The service password prompt.
#include "core/password.h"

#include "core/state.h"
#include "toolkit.h"

// Asks again after each wrong entry; last_key tells Esc from a wrong password.
bool service_password_given() {
    for (;;) {
        if (input_password()) return true;
        if (last_key == KEY_ESC) return false;
        message_time(msg_table[0]);
    }
}
