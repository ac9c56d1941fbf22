// DOS services: the drive map, paths without regard to case, the current
// directory of each drive, searches, commands, disk and memory figures.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pc.h"

namespace {

// Runs the DOS path, file, search, command and disk calls against a real directory tree built
// under /tmp for each test. The fixture maps A: and D: into that tree through environment
// variables, points G: at a removed directory and leaves B: and C: unset, so ready, missing and
// unmapped drives are all at hand. The working directory and the selected drive belong to the
// process, not to a test, so set-up and tear-down both reset them.
void write_file(const std::string& path, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::string read_file(FILE* f) {
    std::string r;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) r.append(buf, n);
    return r;
}

class DosTest : public ::testing::Test {
protected:
    std::string root, a, d, old_cwd;

    void SetUp() override {
        char tmpl[] = "/tmp/pc_io_dosXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        char real[4096];
        // Symbolic links are resolved first, because the tests compare these strings with full
        // paths that the calls report.
        ASSERT_NE(realpath(tmpl, real), nullptr);
        root = real;
        a = root + "/floppy";
        d = root + "/disk_d";
        // Parents stand before children, since mkdir makes one level at a time.
        for (const std::string& dir : {a, d, d + "/DATA", d + "/DATA/SUB", root + "/gone"})
            ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        write_file(d + "/DATA/TABL.DTK", "table");
        write_file(d + "/DATA/help.dat", "0123456789");
        write_file(d + "/DATA/README", "r");
        write_file(d + "/DATA/.hidden", "h");
        // Two names that differ only in case. They show that a path prefers the exact spelling
        // while a search returns both.
        write_file(d + "/DATA/Mix.txt", "1");
        write_file(d + "/DATA/MIX.TXT", "2");
        rmdir((root + "/gone").c_str());
        setenv("KORVAN_DRIVE_A", a.c_str(), 1);
        setenv("KORVAN_DRIVE_D", d.c_str(), 1);
        setenv("KORVAN_DRIVE_G", (root + "/gone").c_str(), 1);
        unsetenv("KORVAN_DRIVE_C");
        unsetenv("KORVAN_DRIVE_B");
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        old_cwd = cwd;
        ASSERT_EQ(chdir(root.c_str()), 0);
        // Drives count from 0 for A:, so 2 is C:.
        dos_setdisk(2);
    }
    void TearDown() override {
        // The process must leave the tree before it is deleted, or it would be left in a directory
        // that no longer exists. The rm line is split at blanks, so the root path must contain
        // none.
        ASSERT_EQ(chdir(old_cwd.c_str()), 0);
        dos_setdisk(2);
        unsetenv("KORVAN_DRIVE_A");
        unsetenv("KORVAN_DRIVE_D");
        unsetenv("KORVAN_DRIVE_G");
        std::string cmd = "rm -rf " + root;
        ASSERT_EQ(dos_run_command(cmd.c_str()), 0);
    }

    // Collects the names of a whole search. Directory order is not defined, so the names are
    // sorted by byte value, which puts capitals first: MIX.TXT, Mix.txt, help.dat. The expected
    // lists must follow that order. The search is closed even when nothing was found.
    std::vector<std::string> find_all(const char* pattern, int attrib) {
        std::vector<std::string> names;
        dos_find_t f;
        for (int r = dos_findfirst(pattern, &f, attrib); r == 0; r = dos_findnext(&f))
            names.push_back(f.name);
        dos_findclose(&f);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DosTest, PathsMapDrivesAndIgnoreCase) {
    // Each part of a path is matched on its own. Parts found on disk take the disk's spelling, and
    // the rest stay as typed: in D:\data\nodir\X.dtk, data becomes DATA, while nodir and X.dtk are
    // kept. An empty result means that there is no usable path.
    struct row {
        std::string dos, linux_path;
    } rows[] = {
        {"D:\\DATA\\tabl.dtk", d + "/DATA/TABL.DTK"},
        {"d:\\data\\HELP.DAT", d + "/DATA/help.dat"},
        {"d:/Data/new.dtk", d + "/DATA/new.dtk"},            // a new name keeps its spelling
        {"D:\\data\\nodir\\X.dtk", d + "/DATA/nodir/X.dtk"},
        {"D:\\DATA\\Mix.txt", d + "/DATA/Mix.txt"},          // the exact name first
        {"D:\\DATA\\MIX.TXT", d + "/DATA/MIX.TXT"},
        {"D:\\DATA\\sub\\", d + "/DATA/SUB/"},
        {"D:\\", d},
        {"D:", d},                                           // the drive's current directory
        {"A:\\x.prt", a + "/x.prt"},
        {"C:\\", "/"},                                       // C: is the root when not mapped
        {root + "/DISK_D/data/Tabl.dtk", d + "/DATA/TABL.DTK"},
        {"disk_d\\Data\\tabl.DTK", "disk_d/DATA/TABL.DTK"},  // relative stays relative
        {"B:\\file", ""},                                    // not mapped
        {"G:\\file", ""},                                    // mapped, directory missing
        {"", ""},
    };
    for (const row& r : rows) EXPECT_EQ(dos_path(r.dos.c_str()), r.linux_path) << r.dos;
}

TEST_F(DosTest, DrivesKeepTheirOwnCurrentDirectory) {
    EXPECT_TRUE(dos_drive_ready(0));
    EXPECT_FALSE(dos_drive_ready(1));
    EXPECT_TRUE(dos_drive_ready(2));
    EXPECT_TRUE(dos_drive_ready(3));
    EXPECT_FALSE(dos_drive_ready(6));
    // One past Z:, which is 25.
    EXPECT_FALSE(dos_drive_ready(26));
    EXPECT_EQ(dos_drive_count(), 26);
    EXPECT_EQ(dos_getdisk(), 2);

    // The result is the drive count even when the drive is refused, as for B: and G: below, so
    // only dos_getdisk tells whether the switch took place.
    EXPECT_EQ(dos_setdisk(0), 26);
    EXPECT_EQ(dos_getdisk(), 0);
    EXPECT_EQ(dos_getcwd(), a);

    // Another drive's directory changes; the current drive stays.
    EXPECT_EQ(dos_chdir("d:\\data"), 0);
    EXPECT_EQ(dos_getcwd(), a);
    EXPECT_EQ(dos_path("D:"), d + "/DATA");
    // Without a backslash after the colon the path starts in D:'s current directory, now DATA.
    // With one it starts at the top of D:, so D:\README does not find the file in DATA.
    EXPECT_EQ(dos_path("D:tabl.dtk"), d + "/DATA/TABL.DTK");
    EXPECT_EQ(dos_path("D:\\README"), d + "/README");
    EXPECT_NE(dos_chdir("D:\\NOWHERE"), 0);
    EXPECT_NE(dos_chdir("D:\\DATA\\README"), 0);
    EXPECT_EQ(errno, ENOTDIR);

    dos_setdisk(3);
    EXPECT_EQ(dos_getdisk(), 3);
    EXPECT_EQ(dos_getcwd(), d + "/DATA");
    // A path without a drive letter changes the directory of the selected drive, D:, and the
    // change must outlast a visit to A:.
    EXPECT_EQ(dos_chdir("SUB"), 0);
    dos_setdisk(0);
    EXPECT_EQ(dos_getcwd(), a);
    dos_setdisk(3);
    EXPECT_EQ(dos_getcwd(), d + "/DATA/SUB");

    // A drive that is not ready is not selected.
    EXPECT_EQ(dos_setdisk(1), 26);
    EXPECT_EQ(dos_setdisk(6), 26);
    EXPECT_EQ(dos_getdisk(), 3);
    EXPECT_EQ(dos_chdir("B:\\"), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(DosTest, FileCallsGoThroughTheDriveMap) {
    FILE* f = dos_fopen("d:\\data\\tabl.dtk", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_file(f), "table");
    std::fclose(f);
    // The t for text mode comes from DOS compilers and is not a standard C mode, but it must be
    // accepted.
    f = dos_fopen("d:\\data\\tabl.dtk", "rt");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    // Cleared so that ENOENT can only come from the call below.
    errno = 0;
    EXPECT_EQ(dos_fopen("B:\\x.dtk", "w"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(dos_open("B:\\x.dtk", O_RDONLY), -1);

    int fd = dos_open("D:\\DATA\\HELP.DAT", O_RDONLY);
    ASSERT_GE(fd, 0);
    close(fd);

    EXPECT_EQ(dos_mkdir("D:\\NEWDIR"), 0);
    struct stat st;
    EXPECT_EQ(stat((d + "/NEWDIR").c_str(), &st), 0);
    EXPECT_NE(dos_mkdir("d:\\newdir"), 0);   // the same directory, other case

    // A rename never replaces a file, as on DOS.
    EXPECT_EQ(dos_rename("D:\\DATA\\readme", "D:\\DATA\\help.DAT"), -1);
    EXPECT_EQ(errno, EEXIST);
    // Reading the target back shows that the refused rename left its contents alone.
    f = dos_fopen("D:\\DATA\\HELP.DAT", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(read_file(f), "0123456789");
    std::fclose(f);
    // The source is found in any case, but the new name is stored as typed, readme.txt.
    EXPECT_EQ(dos_rename("D:\\DATA\\readme", "D:\\DATA\\readme.txt"), 0);
    EXPECT_EQ(stat((d + "/DATA/readme.txt").c_str(), &st), 0);
    // Both names lead to one file, so the rule against replacing a file does not apply.
    EXPECT_EQ(dos_rename("d:\\data\\Readme.TXT", "D:\\DATA\\README.TXT"), 0);   // the same file

    EXPECT_EQ(dos_remove("d:\\data\\README.TXT"), 0);
    EXPECT_NE(stat((d + "/DATA/readme.txt").c_str(), &st), 0);
    EXPECT_NE(dos_remove("D:\\DATA\\SUB"), 0);   // files only
}

TEST_F(DosTest, FindFirstMatchesDosWildcards) {
    using names = std::vector<std::string>;
    // FA_DIREC adds directories to the files instead of selecting them alone. As on DOS, *.* also
    // matches README, which has no dot, and *. matches only names without an extension. The file
    // .hidden is in none of the lists.
    struct row {
        const char* pattern;
        int attrib;
        names want;
    } rows[] = {
        {"D:\\DATA\\*.*", 0, {"MIX.TXT", "Mix.txt", "README", "TABL.DTK", "help.dat"}},
        {"D:\\DATA\\*", 0, {"MIX.TXT", "Mix.txt", "README", "TABL.DTK", "help.dat"}},
        {"D:\\DATA\\*.*", FA_DIREC, {"MIX.TXT", "Mix.txt", "README", "SUB", "TABL.DTK", "help.dat"}},
        {"d:\\data\\*.dtk", 0, {"TABL.DTK"}},
        {"D:\\DATA\\t?bl.*", 0, {"TABL.DTK"}},
        {"D:\\DATA\\*.", 0, {"README"}},
        {"D:\\DATA\\readme.*", 0, {"README"}},
        {"D:\\DATA\\mix.txt", 0, {"MIX.TXT", "Mix.txt"}},
        {"D:\\DATA\\sub", 0, {}},                     // a directory is not a file
        {"D:\\DATA\\sub", FA_DIREC, {"SUB"}},
        {"D:\\DATA\\h??p.dat", 0, {"help.dat"}},
        {"D:\\DATA\\*.x", 0, {}},
        {"D:\\NOWHERE\\*.*", 0, {}},
        {"B:\\*.*", 0, {}},
        {"D:\\DATA\\", 0, {}},
    };
    for (const row& r : rows) EXPECT_EQ(find_all(r.pattern, r.attrib), r.want) << r.pattern;

    dos_find_t f;
    ASSERT_EQ(dos_findfirst("D:\\DATA\\HELP.DAT", &f, 0), 0);
    EXPECT_EQ(f.size, 10u);
    EXPECT_EQ(f.attrib & FA_DIREC, 0);
    EXPECT_EQ(dos_findnext(&f), -1);
    // A finished search must go on reporting the end when it is asked again.
    EXPECT_EQ(dos_findnext(&f), -1);

    // Relative to the current directory, and undisturbed by removing what was found.
    ASSERT_EQ(chdir((d + "/DATA").c_str()), 0);
    names seen;
    // The found name carries no directory, so unlink works only because the search runs in the
    // working directory.
    for (int r = dos_findfirst("*.*", &f, 0); r == 0; r = dos_findnext(&f)) {
        seen.push_back(f.name);
        ASSERT_EQ(unlink(f.name), 0);
    }
    // Five names show that deleting during the search neither skipped nor repeated an entry. The
    // file .hidden was not found, so it is still there, yet the next search lists only SUB.
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(find_all("*.*", FA_DIREC), names{"SUB"});
}

TEST_F(DosTest, RunsCommandsWithoutAShell) {
    EXPECT_EQ(dos_run_command("true"), 0);
    // A program that ran gives its exit status; -1 means that none could be started, as for a
    // blank line.
    EXPECT_EQ(dos_run_command("false"), 1);
    // Runs of blanks and tabs separate arguments and those at the ends are dropped, leaving test,
    // 1, -eq, 1.
    EXPECT_EQ(dos_run_command("  test\t1  -eq   1 "), 0);
    EXPECT_EQ(dos_run_command("test 1 -eq 2"), 1);
    EXPECT_EQ(dos_run_command("/nonexistent/program"), -1);
    EXPECT_EQ(dos_run_command("no-such-program-here x"), -1);
    EXPECT_EQ(dos_run_command(""), -1);
    EXPECT_EQ(dos_run_command(" \t "), -1);
    // ';' and '>' are arguments, not shell syntax.
    EXPECT_EQ(dos_run_command("test a;b = a;b"), 0);
    std::string odd = root + "/x;touch";
    std::string line = "touch " + odd;
    EXPECT_EQ(dos_run_command(line.c_str()), 0);
    struct stat st;
    EXPECT_EQ(stat(odd.c_str(), &st), 0);
    std::string mark = root + "/mark";
    // The word beginning with > goes to echo as text, so echo succeeds and the file mark is not
    // made.
    line = "echo hi >" + mark;
    EXPECT_EQ(dos_run_command(line.c_str()), 0);
    EXPECT_NE(stat(mark.c_str(), &st), 0);
}

TEST_F(DosTest, DiskAndMemoryFigures) {
    struct statvfs v;
    ASSERT_EQ(statvfs(d.c_str(), &v), 0);
    // Blocks open to ordinary users, times the fragment size in which statvfs counts them. The
    // cast comes first so that the product is formed in 64 bits.
    uint64_t want = uint64_t(v.f_bavail) * v.f_frsize;
    uint64_t got = dos_free_disk_bytes("D:\\");
    // Other processes write meanwhile: the same order of size, in bytes.
    EXPECT_GT(got, want / 2);
    EXPECT_LT(got, want * 2 + 1);
    EXPECT_EQ(dos_free_disk_bytes("B:\\"), 0u);
    EXPECT_GT(dos_free_disk_bytes(), 0u);
    EXPECT_GT(pc_free_memory(), 1024u * 1024u);
}

}  // namespace
