// Drives and directories, file tests, copying, dates.
#include "toolkit_fixture.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

// The syncs and renames of the program, in order, while a test traces them.
namespace {
bool trace_sync = false;
std::vector<std::string> sync_log;

std::string fd_path(int fd) {
    char link[64], b[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = readlink(link, b, sizeof b - 1);
    return n > 0 ? std::string(b, (size_t)n) : "?";
}
std::string base_of(const std::string& p) { return std::filesystem::path(p).filename().string(); }
}  // namespace

extern "C" int fsync(int fd) {
    static auto real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    if (trace_sync) sync_log.push_back("fsync " + fd_path(fd));
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) noexcept {
    static auto real = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    if (trace_sync) sync_log.push_back("rename " + base_of(from) + " " + base_of(to));
    return real(from, to);
}

// The kernel's copy between files, as a test makes it behave: refused with
// range_error after range_good calls of at most range_chunk bytes each (a
// negative range_good: never refused); 0 bytes (the end) from the call
// range_ends_after on; the calls counted.
namespace {
int range_error = 0, range_good = -1, range_ends_after = -1, range_calls = 0;
size_t range_chunk = 0;
}  // namespace

extern "C" ssize_t copy_file_range(int in, __off64_t* in_off, int out, __off64_t* out_off, size_t len,
                                   unsigned flags) {
    static auto real = (ssize_t(*)(int, __off64_t*, int, __off64_t*, size_t, unsigned))dlsym(RTLD_NEXT,
                                                                                           "copy_file_range");
    int call = range_calls++;
    if (range_good >= 0 && call >= range_good) {
        errno = range_error;
        return -1;
    }
    if (range_ends_after >= 0 && call >= range_ends_after) return 0;
    if (range_chunk && len > range_chunk) len = range_chunk;
    return real(in, in_off, out, out_off, len, flags);
}

TEST_F(ToolkitTest, ChangeDirCases) {
    start(false, "wait 10000\n");
    mkdir(path("a").c_str(), 0755);
    mkdir(path("d").c_str(), 0755);
    write_file("plain.txt", "x");
    setenv("KORVAN_DRIVE_D", path("d").c_str(), 1);
    setenv("KORVAN_DRIVE_A", path("floppy").c_str(), 1);  // not there: not ready
    struct {
        const char* name;
        std::string arg;
        int result;
        std::string cwd_after;  // "" = unchanged
    } cases[] = {
        {"empty", "", 0, ""},
        {"relative_two_chars_created", "ab", 1, path("ab")},
        {"last_component_created", path("a/new"), 1, path("a/new")},
        {"missing_parent", path("none/new"), 0, ""},
        {"file_name", path("plain.txt"), 0, ""},
        {"bad_letter", "1:\\x", 0, ""},
        {"case_insensitive", path("A"), 1, path("a")},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        EXPECT_EQ(change_dir(c.arg.c_str()), c.result);
        EXPECT_EQ(dos_getcwd(), c.cwd_after.empty() ? dir_ : c.cwd_after);
    }
    EXPECT_FALSE(exists("none"));

    // A drive alone selects it and keeps the directory it has there.
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    mkdir(path("d/sub").c_str(), 0755);
    EXPECT_EQ(change_dir("D:\\SUB"), 1);
    EXPECT_EQ(dos_getcwd(), path("d/sub"));
    EXPECT_EQ(change_dir("C:"), 1);
    EXPECT_EQ(dos_getdisk(), 2);
    EXPECT_EQ(change_dir("d:"), 1);
    EXPECT_EQ(dos_getdisk(), 3);
    EXPECT_EQ(dos_getcwd(), path("d/sub"));
    EXPECT_EQ(change_dir("D:\\"), 1);
    EXPECT_EQ(dos_getcwd(), path("d"));
    // A hard-disk letter with nothing behind it is refused.
    EXPECT_EQ(change_dir("Q:"), 0);
    EXPECT_EQ(dos_getdisk(), 3);
}

TEST_F(ToolkitTest, FloppyNotReadyIsAskedAgain) {
    // "Да " twice, then "Нет": three questions, then 0.
    start(false, "key Down\nkey Enter\nkey Down\nkey Enter\nkey Enter\nkey z\nwait 10000\n");
    setenv("KORVAN_DRIVE_A", path("floppy").c_str(), 1);
    EXPECT_EQ(change_dir("A:"), 0);
    EXPECT_EQ(bios_key_read(), 0x2C7A);  // every answer was taken by a question
    EXPECT_EQ(dos_getcwd(), dir_);
    pc_reset_for_tests();

    start(false);
    mkdir(path("floppy").c_str(), 0755);
    setenv("KORVAN_DRIVE_A", path("floppy").c_str(), 1);
    EXPECT_EQ(change_dir("a:\\"), 1);
    EXPECT_EQ(dos_getcwd(), path("floppy"));
    unsetenv("KORVAN_DRIVE_A");
    unsetenv("KORVAN_DRIVE_D");
}

TEST_F(ToolkitTest, FileExists) {
    start(false);
    mkdir(path("dir").c_str(), 0755);
    write_file("DATA.DTK", "x");
    EXPECT_EQ(file_exists("data.dtk"), 1);
    EXPECT_EQ(file_exists("*.dtk"), 1);
    EXPECT_EQ(file_exists("dir"), 0);
    EXPECT_EQ(file_exists("none.dtk"), 0);
}

TEST_F(ToolkitTest, CopyFileKeepsTargetOnFailure) {
    start(false, "wait 200\ndump " + path("m1.txt") + "\nkey Enter\nwait 200\ndump " + path("m2.txt") +
                     "\nkey Enter\nwait 200\ndump " + path("m3.txt") + "\nkey Enter\nwait 10000\n");
    std::string big(200000, 'b');
    for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 31);
    write_file("big.dat", big);
    write_file("target.dat", "old target");

    copy_file("big.dat", "TARGET.DAT");
    EXPECT_EQ(read_file("target.dat"), big);
    write_file("target.dat", "old target");

    // A write that fails part way (the file size limit stands in for a full disk).
    {
        korvan_test::file_size_limit full(100000);
        copy_file("big.dat", "target.dat");
    }
    EXPECT_EQ(read_file("target.dat"), "old target");
    EXPECT_NE(read_file("m1.txt").find(u8s("Ошибка при копировании из файла big.dat в файл target.dat")),
              std::string::npos);

    // Onto itself (another spelling of the same file): refused, nothing lost.
    copy_file("target.dat", "TARGET.dat");
    EXPECT_EQ(read_file("target.dat"), "old target");
    EXPECT_NE(read_file("m2.txt").find(u8s("Ошибка при копировании")), std::string::npos);

    // A missing source creates nothing.
    copy_file("missing.dat", "new.dat");
    EXPECT_FALSE(exists("new.dat"));
    EXPECT_NE(read_file("m3.txt").find(u8s("Не могу открыть начальный файл missing.dat")), std::string::npos);

    // No temporary file is left behind.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_)) files += e.path().filename().string()[0] == '.';
    EXPECT_EQ(files, 0);
}

// The copy goes through the kernel; where the kernel refuses it, or stops short
// of the end, reads and writes go on from where it stopped. Any other error
// fails the copy and keeps the old target.
TEST_F(ToolkitTest, CopyFileThroughTheKernelOrByReadsAndWrites) {
    start(false, "wait 200\ndump " + path("box.txt") + "\nkey Enter\nwait 10000\n");
    std::string data(3 * 65536 + 123, 0);
    for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 7 + i / 251);
    write_file("from.dat", data);
    struct row {
        const char* name;
        int error, good, ends_after;
        size_t chunk;
        bool copied;
        int calls;   // at least this many calls to the kernel
    };
    const row rows[] = {
        {"whole in the kernel", 0, -1, -1, 0, true, 2},
        {"another file system on an older kernel", EXDEV, 0, -1, 0, true, 1},
        {"a file system without the call", EOPNOTSUPP, 0, -1, 0, true, 1},
        {"refused part way", EINVAL, 2, -1, 65536, true, 3},
        {"a kernel without the call", ENOSYS, 0, -1, 0, true, 1},
        {"the kernel stops short", 0, -1, 1, 65536, true, 2},
        {"an error of the disk", EIO, 1, -1, 65536, false, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        write_file("to.dat", "old");
        range_error = r.error;
        range_good = r.good;
        range_ends_after = r.ends_after;
        range_chunk = r.chunk;
        range_calls = 0;
        copy_file("from.dat", "to.dat");
        range_good = range_ends_after = -1;
        range_chunk = 0;
        EXPECT_EQ(read_file("to.dat"), r.copied ? data : "old");
        EXPECT_GE(range_calls, r.calls);
    }
    EXPECT_NE(read_file("box.txt").find(u8s("Ошибка при копировании из файла from.dat в файл to.dat")),
              std::string::npos);
    int temps = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_)) temps += e.path().filename().string()[0] == '.';
    EXPECT_EQ(temps, 0) << "no half file is left";
}

// The copy reaches the disk before it takes the target's name, and the new name
// after: a power cut leaves the old target or the whole copy.
TEST_F(ToolkitTest, CopyFileSyncsTheCopyThenTheDirectory) {
    start(false);
    write_file("from.dat", std::string(5000, 'f'));
    write_file("to.dat", "old");
    sync_log.clear();
    trace_sync = true;
    copy_file("from.dat", "to.dat");
    trace_sync = false;
    EXPECT_EQ(read_file("to.dat"), std::string(5000, 'f'));
    ASSERT_EQ(sync_log.size(), 3u);
    std::string tmp = base_of(sync_log[0].substr(6));
    EXPECT_EQ(sync_log[0].substr(0, 6), "fsync ");
    EXPECT_EQ(sync_log[1], "rename " + tmp + " to.dat");
    EXPECT_EQ(sync_log[2], "fsync " + std::filesystem::canonical(dir_).string());
}

TEST_F(ToolkitTest, WriteFileWholeReplacesOrKeepsTheOldFile) {
    start(false);
    write_file("REGIM.DAT", "9 1");
    EXPECT_EQ(write_file_whole("regim.dat", "9 2", 3), 1);
    EXPECT_EQ(read_file("REGIM.DAT"), "9 2") << "the file of another spelling is replaced";
    EXPECT_FALSE(exists("regim.dat"));
    EXPECT_EQ(write_file_whole("empty.dat", "", 0), 1);
    EXPECT_TRUE(exists("empty.dat"));

    // A full disk (the file size limit stands in for it) part way through.
    std::string big(200000, 'x');
    {
        korvan_test::file_size_limit full(100000);
        EXPECT_EQ(write_file_whole("REGIM.DAT", big.data(), big.size()), 0);
    }
    EXPECT_EQ(read_file("REGIM.DAT"), "9 2");
    // A directory in the way.
    mkdir(path("dir.dat").c_str(), 0755);
    EXPECT_EQ(write_file_whole("dir.dat", "1", 1), 0);
    int temps = 0;
    for (auto& e : std::filesystem::directory_iterator(dir_)) temps += e.path().filename().string()[0] == '.';
    EXPECT_EQ(temps, 0);
}

TEST(CmpDate, Cases) {
    struct {
        const char* a;
        const char* b;
        int r;
    } cases[] = {
        {"01.02.1999", "31.01.1999", 1}, {"31.01.1999", "01.02.1999", 2}, {"07.07.2007", "07.07.2007", 0},
        {"01.01.2000", "31.12.1999", 1}, {"05/03/2001", "05.03.2001", 0}, {"09.10.2001", "10.09.2001", 1},
    };
    for (auto& c : cases) EXPECT_EQ(cmp_date(c.a, c.b), c.r) << c.a << " " << c.b;
}
