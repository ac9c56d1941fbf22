// The linktest program end to end: headless, with a key script, on a
// pseudo-terminal whose far end is this test (echoing, changing or dropping bytes).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"
#include "pc.h"

extern char** environ;

namespace {

// What the far end does with byte number n (from 1): the byte to send back, or -1.
using far_end = std::function<int(uint8_t byte, int n)>;

struct run_result {
    korvan_test::scratch folder{"linktest-e2e"};
    int exit_code = -1;
    int far_got = 0;          // bytes the far end read
    int far_changed = 0;      // bytes it sent back altered
    int far_dropped = 0;      // bytes it did not send back
    termios line_at_first{};  // the line settings when the first byte came
    std::string dir;
};

// Runs the program with the key script (lines; "@" stands for the dump folder).
run_result run_linktest(const std::vector<std::string>& script, far_end peer) {
    run_result r;
    r.dir = r.folder.path;
    int master, slave;
    char name[128];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        ADD_FAILURE() << "openpty";
        return r;
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);

    std::atomic<bool> stop{false};
    std::thread far([&] {
        uint8_t buf[256];
        for (;;) {
            pollfd p{master, POLLIN, 0};
            int n = poll(&p, 1, 20);
            if (n <= 0) {
                if (stop) break;
                continue;
            }
            ssize_t got = read(master, buf, sizeof buf);
            if (got <= 0) {
                if (stop) break;
                usleep(5000);
                continue;
            }
            for (ssize_t i = 0; i < got; i++) {
                r.far_got++;
                if (r.far_got == 1) tcgetattr(slave, &r.line_at_first);
                int back = peer ? peer(buf[i], r.far_got) : -1;
                if (back < 0) {
                    r.far_dropped++;
                    continue;
                }
                if (back != buf[i]) r.far_changed++;
                uint8_t b = static_cast<uint8_t>(back);
                (void)!write(master, &b, 1);
            }
        }
    });

    korvan_test::run_options o;
    o.program = "linktest";
    o.keys = korvan_test::key_lines(script, r.dir);
    o.keys_path = r.dir + "/keys.txt";
    o.env = {"KORVAN_COM1=" + std::string(name), "KORVAN_RS_TIMEOUT_MS=200"};
    r.exit_code = korvan_test::run_program(o).code;
    stop = true;
    far.join();
    close(slave);
    close(master);
    return r;
}

using korvan_test::read_dump;

// Cells (col, row) to col + n - 1, 1-based.
std::string cells(const std::vector<std::string>& screen, int col, int row, int n) {
    return screen[row - 1].substr(col - 1, n);
}

long number_at(const std::vector<std::string>& screen, int col, int row, int n) {
    return std::strtol(cells(screen, col, row, n).c_str(), nullptr, 10);
}

}  // namespace

TEST(LinkTestProgram, TitleMenuAndSettingFields) {
    run_result r = run_linktest(
        {
            "dump @/title.txt",
            "key Enter",
            "dump @/menu.txt",
            "key Down",
            "text 3FG",                // code: 3 then F gives 3f, G changes nothing
            "key Down",
            "key Space",               // 9600 -> 110
            "dump @/edit.txt",
            "key Space", "key Space", "key Space", "key Space",  // seven more blanks:
            "key Space", "key Space", "key Space",               // eight in all, 9600 again
            "key Down", "key Space",   // 7 data bits
            "key Down", "key Space",   // even parity
            "key Down", "key Space", "key Space", "key Space",  // 2 -> 1 -> 2 -> 1 stop bit
            "key Up", "key Up", "key Up", "key Up", "key Up",  // back on the port line
            "key Space",               // COM2
            "dump @/settings.txt",
            "key F10",
        },
        nullptr);
    EXPECT_EQ(r.exit_code, 0);

    auto title = read_dump(r.dir + "/title.txt");
    EXPECT_EQ(cells(title, 29, 5, 25), " ТЕСТ ПОРТОВ COM1 и COM2 ");
    EXPECT_EQ(cells(title, 29, 7, 24), "Версия 2.0 январь 1996г.");
    EXPECT_EQ(cells(title, 20, 5, 1), "╔");
    EXPECT_EQ(cells(title, 61, 12, 1), "╝");

    auto menu = read_dump(r.dir + "/menu.txt");
    EXPECT_EQ(cells(menu, 35, 8, 6), " МЕНЮ ");
    EXPECT_EQ(cells(menu, 33, 17, 11), " F10-ВЫХОД ");
    const char* labels[8] = {"Порт           :", "Код            :", "Скорость обмена:",
                             "Информ.бит     :", "Контроль       :", "Стоп-бит       :",
                             "Передача       :", "Передача/прием :"};
    const char* values[6] = {"COM1   ", "aa     ", "9600   ", "8      ", "нет    ", "2      "};
    for (int i = 0; i < 8; i++) EXPECT_EQ(cells(menu, 27, 9 + i, 16), labels[i]);
    for (int i = 0; i < 6; i++) EXPECT_EQ(cells(menu, 44, 9 + i, 7), values[i]);

    auto edit = read_dump(r.dir + "/edit.txt");
    EXPECT_EQ(cells(edit, 44, 10, 2), "3f");
    EXPECT_EQ(cells(edit, 44, 11, 4), " 110");

    auto set = read_dump(r.dir + "/settings.txt");
    const char* changed[6] = {"COM2   ", "3f     ", "9600   ", "7      ", "четн.  ", "1      "};
    for (int i = 0; i < 6; i++) EXPECT_EQ(cells(set, 44, 9 + i, 7), changed[i]) << "line " << i;
}

// The echo test against far ends that echo, change or drop bytes: the counters
// agree with what the far end did, and the error window shows the last fault.
TEST(LinkTestProgram, EchoTestCountsWhatComesBack) {
    struct row {
        const char* name;
        far_end peer;
        const char* error_text;  // nullptr: no error window
    };
    const row rows[] = {
        {"echo", [](uint8_t b, int) { return int(b); }, nullptr},
        {"change every third", [](uint8_t b, int n) { return n % 3 == 0 ? b ^ 0x01 : int(b); },
         "  Ошибка обмена! Принят код ab."},
        {"drop every other", [](uint8_t b, int n) { return n % 2 == 0 ? -1 : int(b); },
         " Time out последовательного порта при вводе!"},
        {"silent", nullptr, " Time out последовательного порта при вводе!"},
    };
    for (const row& t : rows) {
        SCOPED_TRACE(t.name);
        run_result r = run_linktest(
            {
                "key Enter",
                "key Up",  // from the first line up to Передача/прием
                "key Enter",
                "wait 700",
                "key Space",
                "wait 200",
                "dump @/echo.txt",
                "key Enter",  // a further test goes on counting
                "wait 300",
                "key Space",
                "wait 200",
                "dump @/again.txt",
                "key Down",   // leaving the field clears the boxes and the error window
                "dump @/left.txt",
                "key F10",
            },
            t.peer);
        EXPECT_EQ(r.exit_code, 0);
        auto s = read_dump(r.dir + "/echo.txt");
        EXPECT_EQ(cells(s, 22, 2, 10), " ПЕРЕДАЧА ");
        EXPECT_EQ(cells(s, 42, 2, 7), " ПРИЕМ ");
        long sent1 = number_at(s, 23, 3, 6);
        long recv1 = number_at(s, 43, 3, 6);
        EXPECT_GT(sent1, 0);

        auto again = read_dump(r.dir + "/again.txt");
        long sent = number_at(again, 23, 3, 6);
        long received = number_at(again, 43, 3, 6);
        EXPECT_GT(sent, sent1);
        EXPECT_GE(received, recv1);
        EXPECT_EQ(sent, r.far_got);
        EXPECT_EQ(received, r.far_got - r.far_changed - r.far_dropped);
        if (t.error_text) {
            EXPECT_EQ(cells(again, 36, 20, 8), " ОШИБКА ");
            EXPECT_EQ(cells(again, 11, 21, std::string(t.error_text).size()), t.error_text);
            EXPECT_LT(received, sent);
        } else {
            EXPECT_EQ(received, sent);
            EXPECT_EQ(cells(again, 10, 20, 61), std::string(61, ' '));
        }

        auto left = read_dump(r.dir + "/left.txt");
        for (int row_n = 2; row_n <= 5; row_n++)
            EXPECT_EQ(cells(left, 20, row_n, 35), std::string(35, ' ')) << row_n;
        for (int row_n = 20; row_n <= 23; row_n++)
            EXPECT_EQ(cells(left, 10, row_n, 62), std::string(62, ' ')) << row_n;
    }
}

// Continuous sending counts every byte that went out, with the line the menu set.
TEST(LinkTestProgram, ContinuousSendWithChosenLine) {
    run_result r = run_linktest(
        {
            "key Enter",
            "key Down", "key Down",
            "key Space", "key Space", "key Space", "key Space",  // 110, 150, 300, 600
            "key Space",                                         // 1200
            "key Down", "key Down", "key Down",
            "key Space",                // 1 stop bit
            "key Down",                 // Передача
            "key Enter",
            "wait 300",
            "key Space",
            "wait 200",
            "dump @/send.txt",
            "key F10",
        },
        nullptr);
    EXPECT_EQ(r.exit_code, 0);
    auto s = read_dump(r.dir + "/send.txt");
    EXPECT_EQ(cells(s, 22, 2, 10), " ПЕРЕДАЧА ");
    long sent = number_at(s, 24, 3, 6);
    EXPECT_GT(sent, 0);
    EXPECT_EQ(sent, r.far_got);
    EXPECT_EQ(cfgetospeed(&r.line_at_first), B1200);
    EXPECT_EQ(r.line_at_first.c_cflag & CSTOPB, 0u);
}

// A port that cannot be opened: the error window has the device and the system's
// reason in its bottom border, under the send's own message.
TEST(LinkTestProgram, AMissingPortIsNamedInTheErrorWindow) {
    korvan_test::scratch folder("linktest-e2e");
    korvan_test::run_options o;
    o.program = "linktest";
    o.dir = folder.path;
    o.keys = korvan_test::key_lines({"key Enter", "key Up", "key Enter", "wait 3000", "key Space", "wait 100",
                                     "dump @/error.txt", "key F10"},
                                    folder.path);
    o.env = {"KORVAN_COM1=ttyS0", "KORVAN_RS_TIMEOUT_MS=200"};   // none in the program's folder
    EXPECT_EQ(korvan_test::run_program(o).code, 0);
    auto screen = read_dump(folder.path + "/error.txt");
    EXPECT_EQ(cells(screen, 36, 20, 8), " ОШИБКА ");
    EXPECT_EQ(cells(screen, 12, 21, 32), "Нет готовности выходного порта! ");
    std::string note = " ttyS0: cannot open: No such file or directory ";
    EXPECT_EQ(cells(screen, 12, 22, note.size()), note);
}
