// What a stopped run leaves: the temporary files of whole-file replacements in
// the data and start directories go at the next start of KORVAN5.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e.h"

namespace {

using korvan_test::run_result;
using korvan_test::scratch;

const char end_keys[] = "key Esc\nkey Down\nkey Enter\n";

TEST(Korvan5LeftoversE2E, TemporariesOfStoppedReplacementsGoAtTheStart) {
    scratch dir("korvan5-leftovers-e2e");
    run_result r = korvan_test::run_in("korvan5", dir.path, {"3"}, std::string("key Enter\nwait 500\n") + end_keys);
    ASSERT_EQ(r.code, 0) << r.err;
    dir.write("DTK/.replace-Ab12Cd", "half a system.cfg");
    dir.write(".replace-zZ98yY", "half a colour scheme");
    dir.write("DTK/.replace-abc", "not ours");
    r = korvan_test::run_in("korvan5", dir.path, {"3"}, std::string("key Enter\nwait 500\n") + end_keys);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "DTK/.replace-Ab12Cd"));
    EXPECT_FALSE(std::filesystem::exists(dir / ".replace-zZ98yY"));
    EXPECT_TRUE(std::filesystem::exists(dir / "DTK/.replace-abc"));
}

}  // namespace
