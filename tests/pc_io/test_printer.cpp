// LPT1: not ready without a sink; a file, a device and a command as sinks.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "pc.h"

namespace {

constexpr uint8_t READY = 0x90;

std::string slurp(const std::string& path) {
    std::string r;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.append(buf, n);
        std::fclose(f);
    }
    return r;
}

std::string all_bytes() {
    std::string s;
    for (int b = 0; b < 256; b++) s.push_back(char(b));
    return s;
}

class PrinterTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/pc_io_prnXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        printer_close();
    }
    void TearDown() override {
        printer_close();
        unsetenv("KORVAN_LPT1");
        std::string cmd = "rm -rf " + dir;
        ASSERT_EQ(dos_run_command(cmd.c_str()), 0);
    }
    void use(const std::string& sink) {
        printer_close();
        setenv("KORVAN_LPT1", sink.c_str(), 1);
    }
    // Sends every byte through the BIOS call and again through the stream.
    void print_all_bytes() {
        std::string bytes = all_bytes();
        for (unsigned char c : bytes) ASSERT_EQ(bios_printer_send(0, c), READY);
        ASSERT_EQ(printer_write(bytes.data(), bytes.size()), bytes.size());
    }
};

TEST_F(PrinterTest, NotReadyWithoutASink) {
    unsetenv("KORVAN_LPT1");
    printer_close();
    EXPECT_NE(bios_printer_status(0), READY);
    EXPECT_NE(bios_printer_send(0, 'A'), READY);
    EXPECT_EQ(printer_write("AB", 2), 0u);
    use("/dev/null");
    EXPECT_EQ(bios_printer_status(0), READY);   // a device that opens
    EXPECT_NE(bios_printer_status(1), READY);   // LPT2 is never there
    EXPECT_NE(bios_printer_send(1, 'A'), READY);
}

TEST_F(PrinterTest, FileSinkAppendsBytesAsTheyStand) {
    std::string out = dir + "/lpt1.prn";
    FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old\r\n", f);
    std::fclose(f);
    use(out);
    EXPECT_EQ(bios_printer_status(0), READY);
    print_all_bytes();
    printer_flush();
    EXPECT_EQ(slurp(out), "old\r\n" + all_bytes() + all_bytes());
    printer_close();
}

TEST_F(PrinterTest, SinkThatCannotBeWrittenIsNotReady) {
    use(dir + "/no/such/dir/lpt1.prn");
    EXPECT_NE(bios_printer_send(0, 'A'), READY);
    EXPECT_NE(bios_printer_status(0), READY);
    EXPECT_EQ(printer_write("AB", 2), 0u);

    // A full disk: the bytes are taken, the write fails, the status says so.
    use("/dev/full");
    EXPECT_EQ(bios_printer_send(0, 'A'), READY);
    printer_flush();
    EXPECT_NE(bios_printer_status(0), READY);

    use("/dev/no-such-printer");
    EXPECT_NE(bios_printer_status(0), READY);
    struct stat st;
    EXPECT_NE(stat("/dev/no-such-printer", &st), 0);
}

TEST_F(PrinterTest, CommandSinkGetsEveryByteWithoutAShell) {
    std::string out = dir + "/tee.prn";
    use("|tee " + out);
    EXPECT_EQ(bios_printer_status(0), READY);
    print_all_bytes();
    printer_close();   // waits for the command
    EXPECT_EQ(slurp(out), all_bytes() + all_bytes());

    // A ';' is an argument: tee writes both files, nothing else runs.
    std::string a = dir + "/a;touch", b = dir + "/b";
    use("|tee " + a + " " + b);
    ASSERT_EQ(printer_write("x\n", 2), 2u);
    printer_close();
    EXPECT_EQ(slurp(a), "x\n");
    EXPECT_EQ(slurp(b), "x\n");
}

TEST_F(PrinterTest, CommandThatFailsIsNotReadyAndDoesNotEndTheProgram) {
    use("|/nonexistent/lpr");
    EXPECT_NE(bios_printer_send(0, 'A'), READY);
    EXPECT_NE(bios_printer_status(0), READY);

    // A command that ends at once: writing to it fails, the program goes on.
    use("|true");
    std::string block(4096, 'x');
    bool failed = false;
    for (int i = 0; i < 400 && !failed; i++) {
        printer_write(block.data(), block.size());
        printer_flush();
        failed = bios_printer_status(0) != READY;
        if (!failed) usleep(5000);
    }
    EXPECT_TRUE(failed);
}

}  // namespace
