// ctlsim started as a child of a benchmark: its command pipe and the path of
// the pseudo-terminal it serves.
#pragma once

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

struct ctlsim_child {
    pid_t pid = -1;
    int to = -1, from = -1;
    std::string slave;

    // Starts it; true once it named a /dev/ slave.
    bool start() {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[1]);
            close(out[0]);
            execl(KORVAN_BIN_DIR "/ctlsim", "ctlsim", (char*)nullptr);
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to = in[1];
        from = out[0];
        slave = line();
        return slave.rfind("/dev/", 0) == 0;
    }
    // Its next answer line, "" after 5 s.
    std::string line() {
        std::string s;
        char c;
        pollfd p{from, POLLIN, 0};
        while (poll(&p, 1, 5000) > 0 && read(from, &c, 1) == 1 && c != '\n') s += c;
        return s;
    }
    std::string cmd(const std::string& c) {
        std::string l = c + "\n";
        if (write(to, l.data(), l.size()) != (ssize_t)l.size()) return "";
        return line();
    }
    // Closes its input, which ends it, and waits for it.
    void finish() {
        if (to >= 0) close(to);
        to = -1;
        if (pid > 0) waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// The main of a benchmark program with ctlsim beside it: the benchmarks, then
// ctlsim's end.
inline int run_benchmarks_then_finish(ctlsim_child& sim, int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sim.finish();
    return 0;
}
