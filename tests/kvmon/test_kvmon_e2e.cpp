// The kvroz program end to end: headless with a key script, on COM1 mapped to
// ctlsim's pseudo-terminal, loading HEX files that objcopy wrote.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

std::string U(const char8_t* s) { return std::string(reinterpret_cast<const char*>(s)); }

using korvan_test::slurp;

// Runs kvroz in `dir` with the key script; its exit code, or -1 when it had to
// be stopped after 60 s.
int run_kvroz(const std::string& dir, const std::string& com1, const std::vector<std::string>& script) {
    korvan_test::run_options o;
    o.program = "kvroz";
    o.dir = dir;
    o.keys = korvan_test::key_lines(script);
    o.env = {"KORVAN_RS_TIMEOUT_MS=200", "KORVAN_COM1=" + com1};
    o.timeout_ms = 60000;
    return korvan_test::run_program(o).code;
}

// "ok 01 02 ..." as bytes.
std::vector<uint8_t> mem_bytes(const std::string& answer) {
    std::vector<uint8_t> v;
    std::istringstream s(answer);
    std::string w;
    s >> w;
    if (w != "ok") return v;
    while (s >> w) v.push_back(uint8_t(strtoul(w.c_str(), nullptr, 16)));
    return v;
}

int bytes_from_pc(const std::string& log) {
    int n = 0;
    for (size_t at = log.find("PC->CTL"); at != std::string::npos; at = log.find("PC->CTL", at + 1)) n++;
    return n;
}

class KvrozE2E : public ::testing::Test {
protected:
    korvan_test::scratch dir{"kvmon-e2e"};
    korvan_test::ctlsim_proc sim;
    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        ASSERT_TRUE(sim.start());
    }
    // A binary of n bytes and the HEX file objcopy makes of it at 0xC000.
    std::vector<uint8_t> objcopy_hex(const std::string& name, int n) {
        std::vector<uint8_t> bin(static_cast<size_t>(n));
        for (int i = 0; i < n; i++) bin[size_t(i)] = uint8_t((i * 37 + 11) ^ (i >> 3));
        std::string b = dir.path + "/" + name + ".bin";
        std::ofstream(b, std::ios::binary).write(reinterpret_cast<const char*>(bin.data()), n);
        std::string cmd = "objcopy -I binary -O ihex --change-addresses 0xC000 " + b + " " + dir.path + "/" + name + ".hex";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return bin;
    }
};

}  // namespace

TEST_F(KvrozE2E, ObjcopyHexFileLoadsIntoControllerMemory) {
    std::vector<uint8_t> bin = objcopy_hex("prog", 300);
    EXPECT_NE(slurp(dir.path + "/prog.hex").find(":040000030000C00039"), std::string::npos)
        << "objcopy writes a start address record";
    int rc = run_kvroz(dir.path, sim.slave, {"key l", "text prog", "key Enter", "dump " + dir.path + "/screen.txt"});
    EXPECT_EQ(rc, 0);
    std::string screen = slurp(dir.path + "/screen.txt");
    EXPECT_NE(screen.find(U(u8" ROZ> Из файла считано 012c баит.")), std::string::npos) << screen;
    EXPECT_NE(screen.find(U(u8" ROZ> Программа загружена.")), std::string::npos) << screen;
    std::vector<uint8_t> mem = mem_bytes(sim.cmd("mem 0xC000 301"));
    ASSERT_EQ(mem.size(), 301u);
    EXPECT_TRUE(std::equal(bin.begin(), bin.end(), mem.begin())) << "the memory equals the binary";
    EXPECT_EQ(mem[300], 0) << "nothing past the file";
    std::string log_path = dir.path + "/wire.log";
    EXPECT_EQ(sim.cmd("log " + log_path), "ok");
    EXPECT_EQ(bytes_from_pc(slurp(log_path)), 300 * 7) << "a write (4 bytes) and a read-back (3) per byte";
}

TEST_F(KvrozE2E, DamagedFilesSendNothing) {
    objcopy_hex("prog", 64);
    std::string hex = slurp(dir.path + "/prog.hex");
    // A checksum changed in the second record, and a copy moved below the window.
    std::string bad_sum = hex;
    size_t second = bad_sum.find('\n') + 1;
    size_t end2 = bad_sum.find_first_of("\r\n", second);
    bad_sum[end2 - 1] = bad_sum[end2 - 1] == '0' ? '1' : '0';
    std::ofstream(dir.path + "/badsum.hex") << bad_sum;
    std::string low = hex;
    low.replace(low.find(":10C0"), 5, ":10B0");
    std::ofstream(dir.path + "/low.hex") << low;
    int rc = run_kvroz(dir.path, sim.slave,
                       {"key l", "text badsum", "key Enter", "key l", "key Del", "text low", "key Enter",
                        "dump " + dir.path + "/screen.txt"});
    EXPECT_EQ(rc, 0);
    std::string screen = slurp(dir.path + "/screen.txt");
    EXPECT_NE(screen.find(U(u8" ROZ> Ошибка контрольной суммы!")), std::string::npos) << screen;
    EXPECT_NE(screen.find(U(u8" ROZ> Недопустимы адрес загрузки!")), std::string::npos) << screen;
    std::string log_path = dir.path + "/wire.log";
    EXPECT_EQ(sim.cmd("log " + log_path), "ok");
    EXPECT_EQ(bytes_from_pc(slurp(log_path)), 0) << slurp(log_path);
    std::vector<uint8_t> mem = mem_bytes(sim.cmd("mem 0xC000 64"));
    EXPECT_EQ(mem, std::vector<uint8_t>(64, 0));
}

// Ctrl-C in the middle of a heating test: the program stops the furnace and
// closes its valves on its way out, and ends with code 0.
TEST_F(KvrozE2E, CtrlCDuringAHeatingTestStopsTheFurnace) {
    korvan_test::run_options o;
    o.program = "kvroz";
    o.dir = dir.path;
    o.keys = korvan_test::key_lines({"key e", "key u", "key Enter", "key Del", "text 10", "key Enter", "key Enter",
                                     "key n"});
    o.env = {"KORVAN_RS_TIMEOUT_MS=200", "KORVAN_COM1=" + sim.slave};
    o.timeout_ms = 30000;
    pid_t pid = -1;
    o.pid_out = &pid;
    bool sent = false;
    std::string heating;
    o.during = [&](uint64_t) {
        if (sent) return;
        std::string st = sim.cmd("state");
        if (st.find("heating on") == std::string::npos) return;
        heating = st;
        kill(pid, SIGINT);
        sent = true;
    };
    korvan_test::run_result r = korvan_test::run_program(o);
    ASSERT_TRUE(sent) << "the heating never started";
    EXPECT_NE(heating.find("valves 00FA"), std::string::npos) << heating;   // gas 10
    EXPECT_EQ(r.code, 0) << r.err;
    std::string st = sim.cmd("state");
    EXPECT_NE(st.find("heating off"), std::string::npos) << st;
    EXPECT_NE(st.find("valves 0000"), std::string::npos) << st;
}

// "2" opens COM2 with the settings it has, so "2 K" reaches a live controller
// there without "C"; a COM1 that cannot be opened shows its device and the
// system's reason beside the error line.
TEST_F(KvrozE2E, ChoosingAPortOpensItAndAMissingPortSaysWhy) {
    std::string missing = dir.path + "/no-such-tty";
    korvan_test::run_options o;
    o.program = "kvroz";
    o.dir = dir.path;
    o.keys = korvan_test::key_lines({"key k", "key 2", "key k", "dump " + dir.path + "/screen.txt"});
    o.env = {"KORVAN_RS_TIMEOUT_MS=200", "KORVAN_COM1=" + missing, "KORVAN_COM2=" + sim.slave};
    o.timeout_ms = 30000;
    korvan_test::run_result r = korvan_test::run_program(o);
    EXPECT_EQ(r.code, 0) << r.err;
    std::string screen = slurp(dir.path + "/screen.txt");
    // In this order: the error line, the device and reason under it, then COM2's link test.
    size_t at = 0;
    for (const std::string& line :
         {U(u8" ROZ> Нет готовности выходного порта!"), "\n       " + missing + ": cannot open: No such file or directory",
          U(u8" ROZ> 2  Порт для связи СОМ2."), U(u8" ROZ> Связь установлена.")}) {
        size_t f = screen.find(line, at);
        EXPECT_NE(f, std::string::npos) << line << "\n" << screen;
        if (f != std::string::npos) at = f;
    }
}
