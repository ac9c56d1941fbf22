// Whole-file replacement: the temporaries that a stopped replacement leaves
// beside its target are removed at the next start, and nothing else is.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "pc.h"

namespace {

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> v;
    for (auto& e : std::filesystem::directory_iterator(dir)) v.insert(e.path().filename().string());
    return v;
}

TEST(Replace, CleanRemovesOnlyLeftTemporaries) {
    char tmpl[] = "/tmp/korvan_replace_XXXXXX";
    std::string dir = mkdtemp(tmpl);
    // What a replacement stopped after its temporary file was made leaves.
    pc_replace r;
    ASSERT_NE(pc_replace_open(&r, (dir + "/system.cfg").c_str()), nullptr);
    std::fputs("half", r.file);
    std::fclose(r.file);
    std::string left = std::filesystem::path(r.temp).filename().string();
    const char* kept[] = {"system.cfg", ".replace-abc", ".replace-abcdefg", "x.replace-abcdef", ".replace-ab.def",
                          ".replace-dir123"};
    for (const char* k : kept) std::fclose(std::fopen((dir + "/" + k).c_str(), "w"));
    std::filesystem::remove(dir + "/.replace-dir123");
    std::filesystem::create_directory(dir + "/.replace-dir123");
    std::set<std::string> want(std::begin(kept), std::end(kept));
    ASSERT_EQ(names_in(dir).size(), want.size() + 1);

    EXPECT_EQ(pc_replace_clean(dir.c_str()), 1);
    EXPECT_EQ(names_in(dir), want) << left << " goes, the rest stays";
    EXPECT_EQ(pc_replace_clean(dir.c_str()), 0);
    EXPECT_EQ(pc_replace_clean((dir + "/none").c_str()), 0);
    std::filesystem::remove_all(dir);
}

}  // namespace
