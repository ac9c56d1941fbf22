// The service password prompt.
#include "core/password.h"

#include "core/state.h"
#include "toolkit.h"

// Turns each input_password answer into acceptance, giving up or another try.
bool service_password_given() {
    for (;;) {
        const password_answer answer = input_password();
        if (answer.right) return true;
        // Tested after right, so a right answer counts whatever its key.
        if (answer.key == KEY_ESC) return false;
        message_time(msg_table[0]);
    }
}
