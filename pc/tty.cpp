// The controlling terminal, for what a program asks there and not on its
// screen: a secret typed without echo.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include "pc.h"

// Talks to the controlling terminal directly, so a prompt and its answer bypass redirected stdin
// and stdout. The opened descriptor goes to the hidden read and the message call, which convert
// their text to UTF-8, and then to the close, which ignores a negative one.
int pc_tty_open() { return open("/dev/tty", O_RDWR | O_NOCTTY); }

void pc_tty_close(int fd) {
    if (fd >= 0) close(fd);
}

bool pc_tty_read_hidden(int fd, const char* prompt, std::string* out) {
    std::string p = cp866_to_utf8(prompt);
    if (write(fd, p.data(), p.size()) < 0) return false;
    termios old{}, quiet{};
    bool have_tty = tcgetattr(fd, &old) == 0;
    if (have_tty) {
        quiet = old;
        quiet.c_lflag &= ~(tcflag_t)ECHO;
        // TCSAFLUSH also drops keys typed before echo went off.
        tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    out->clear();
    char c;
    bool ok = false;
    while (read(fd, &c, 1) == 1) {
        if (c == '\n' || c == '\r') {
            ok = true;
            break;
        }
        out->push_back(c);
    }
    if (have_tty) tcsetattr(fd, TCSAFLUSH, &old);
    if (write(fd, "\n", 1) < 0) return false;
    return ok;
}

void pc_tty_say(int fd, const char* text) {
    std::string u = cp866_to_utf8(text) + "\n";
    if (write(fd, u.data(), u.size()) < 0) return;
}
