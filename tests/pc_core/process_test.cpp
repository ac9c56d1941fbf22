// Start and exit: the exit routine, the dump at exit, and a whole headless run.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <csignal>

#include "fixture.h"

namespace {

TEST_F(machine_test, exit_throws_in_tests_writes_the_dump_and_init_starts_afresh) {
    std::string dump = temp_path("exit_dump.txt");
    // SetUp started the machine with KORVAN_DUMP unset, so the path is set first and the machine
    // started again.
    setenv("KORVAN_DUMP", dump.c_str(), 1);
    pc_init("pctest", PC_DISPLAY_WINDOW);
    textattr(0x4E);
    window(2, 2, 20, 10);
    cputs("Готово");
    int code = -1;
    try {
        pc_exit(7);
    } catch (const pc_exit_exception& e) {
        code = e.code;
    }
    EXPECT_EQ(code, 7);
    std::string text = read_file(dump);
    // Each of the 25 rows gives 80 characters and a line feed, 2025 bytes; the second byte of each
    // of the six letters makes it 2031.
    ASSERT_EQ(text.size(), 25u * 81u + 6u) << text;   // six Cyrillic letters, 2 bytes each
    // Row 1 is blank and takes 81 bytes, so row 2 starts at offset 81. The window begins in column
    // 2, which leaves one blank before the word: 1 + 6 x 2 = 13 bytes.
    EXPECT_EQ(text.substr(81, 13), " \xd0\x93\xd0\xbe\xd1\x82\xd0\xbe\xd0\xb2\xd0\xbe");
    unlink(dump.c_str());
    unsetenv("KORVAN_DUMP");
    pc_init("pctest", PC_DISPLAY_WINDOW);
    EXPECT_EQ(gettextattr(), 0x07);
    // Column 2 of row 2, where the word began: 80 cells of row 1 and one more, at 2 bytes a cell
    // with the character first.
    EXPECT_EQ(text_screen_memory()[(80 + 1) * 2], ' ');
    text_info ti;
    gettextinfo(&ti);
    EXPECT_EQ(ti.winleft, 1);
    EXPECT_EQ(pc_millis(), 0u);
}

TEST_F(machine_test, unknown_display_ends_with_code_2) {
    setenv("KORVAN_DISPLAY", "vga", 1);
    testing::internal::CaptureStderr();
    int code = -1;
    try {
        pc_init("korvan5", PC_DISPLAY_WINDOW);
    } catch (const pc_exit_exception& e) {
        code = e.code;
    }
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 2);
    EXPECT_NE(err.find("korvan5: unknown display 'vga'"), std::string::npos) << err;
}

// Runs the tiny program with the given environment additions; its exit code.
int run_tiny(const std::string& env, const std::string& args, std::string* err) {
    std::string errfile = temp_path("tiny_err.txt");
    // Without the display variables the result does not depend on the desktop the tests run under.
    // The shell splits this line at blanks, so the paths must contain none.
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER KORVAN_CLOCK=virtual " + env + " " +
                      PC_CORE_TINY + " " + args + " 2>" + errfile;
    int status = system(cmd.c_str());
    *err = read_file(errfile);
    unlink(errfile.c_str());
    // -1 stands for a command that did not exit normally, so it matches no expected exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(headless_run, tiny_program_writes_its_screen_at_exit) {
    std::string keys = temp_path("tiny_keys.txt"), dump = temp_path("tiny_dump.txt"),
                mid = temp_path("tiny_mid.txt");
    // The wait holds the dump and F1 back until the program has read "o" and "k" and asks for a
    // third key. The virtual clock jumps over the 20 s.
    write_file(keys, "text ok\nwait 20000\ndump " + mid + "\nkey F1\n");
    std::string err;
    int code = run_tiny("KORVAN_DISPLAY=headless KORVAN_KEYS=" + keys + " KORVAN_DUMP=" + dump, "", &err);
    EXPECT_EQ(code, 3) << err;
    std::string text = read_file(dump);
    ASSERT_EQ(text.size(), 25u * 81u + 2u) << text;   // "ф" and "л" take 2 bytes each
    EXPECT_EQ(text.substr(0, 11), "\xd1\x84\xd0\xbb ready ");
    // The keys as the program read them, the time it waited, then Esc at the end.
    EXPECT_EQ(text.substr(83, 40), "186F 256B 3B00 011B 20000 ms            ");
    std::string before_last = read_file(mid);   // taken when the program asked for its third key
    EXPECT_EQ(before_last.substr(0, 11), "\xd1\x84\xd0\xbb ready ");
    EXPECT_EQ(before_last.substr(83, 15), "186F 256B      ");
    unlink(keys.c_str());
    unlink(dump.c_str());
    unlink(mid.c_str());
}

TEST(headless_run, display_that_cannot_open_ends_with_code_2) {
    std::string err;
    EXPECT_EQ(run_tiny("KORVAN_DISPLAY=sdl", "", &err), 2);
    EXPECT_NE(err.find("pc_core_tiny: cannot open the display 'sdl': "), std::string::npos) << err;
}

// SIGTERM, SIGINT and SIGHUP no longer kill a program that waits for keys and
// ignores Esc: it runs its exit hook and its shutdown and ends with code 0.
TEST(headless_run, a_signal_leads_to_the_exit_hook_and_the_shutdown) {
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(sig));
        std::string keys = temp_path("ending_keys.txt"), log = temp_path("ending_log.txt");
        write_file(keys, "wait 600000\n");
        // A log left from an earlier run would end the wait for "ready;" before the new process
        // has started.
        unlink(log.c_str());
        std::string env_keys = "KORVAN_KEYS=" + keys, env_log = "TINY_LOG=" + log;
        // The child gets just these three variables; nothing is inherited from the test's own
        // environment, KORVAN_CLOCK included.
        const char* envp[] = {"KORVAN_DISPLAY=headless", env_keys.c_str(), env_log.c_str(), nullptr};
        const char* argv[] = {PC_CORE_TINY, "ending", nullptr};
        pid_t pid = -1;
        // Started directly and not through a shell, so that pid is the program itself and the
        // signal reaches it.
        ASSERT_EQ(posix_spawn(&pid, PC_CORE_TINY, nullptr, nullptr, const_cast<char**>(argv),
                              const_cast<char**>(envp)),
                  0);
        // Up to 500 pauses of 10 ms, about 5 s. The signal has to wait for the program's own
        // report, since by default each of the three would simply kill it.
        for (int i = 0; i < 500 && read_file(log).empty(); i++) {
            timespec ts{0, 10000000};
            nanosleep(&ts, nullptr);
        }
        // An EXPECT, not an ASSERT: the test must go on to end and reap the child even when this
        // fails.
        EXPECT_EQ(read_file(log), "ready;");
        kill(pid, sig);
        int status = 0;
        int code = -1;
        for (int i = 0; i < 500; i++) {
            // WNOHANG returns 0 while the child still runs, so a program that hangs costs about 5
            // s and does not block the test.
            if (waitpid(pid, &status, WNOHANG) == pid) {
                // A death by signal gives 128 plus its number, 143 for SIGTERM, which differs both
                // from a clean 0 and from the -1 of a timeout.
                code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            timespec ts{0, 10000000};
            nanosleep(&ts, nullptr);
        }
        // SIGKILL cannot be caught, so the blocking waitpid returns and no child is left over for
        // the next signal.
        if (code == -1) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        EXPECT_EQ(code, 0);
        EXPECT_EQ(read_file(log), "ready;hook;shutdown;");
        unlink(keys.c_str());
        unlink(log.c_str());
    }
}

}  // namespace
