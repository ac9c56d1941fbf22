// Replays the fuzz corpora of the record engine (built here without libFuzzer).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Hands each stored input of two fuzz targets, read whole as bytes, to that target's entry
// function, so an input that breaks the engine shows up in an ordinary test run.
extern "C" int fuzz_dbengine_open_one(const uint8_t* data, size_t size);
extern "C" int fuzz_dbengine_index_one(const uint8_t* data, size_t size);

namespace {

void replay(const char* folder, int (*one)(const uint8_t*, size_t)) {
    std::filesystem::path dir = std::filesystem::path(KORVAN_TEST_SOURCE_DIR) / "../../fuzz" / folder / "corpus";
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    // Directory iteration has no fixed order; sorting makes the inputs run in the same sequence
    // each time.
    std::sort(files.begin(), files.end());
    // Without this an empty corpus folder would pass while running nothing.
    EXPECT_FALSE(files.empty());
    for (auto& p : files) {
        SCOPED_TRACE(p.filename().string());
        std::ifstream f(p, std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The result is not checked, so a failure has to show inside the call.
        one(b.data(), b.size());
    }
}

TEST(DbCorpus, Open) { replay("dbengine_open", fuzz_dbengine_open_one); }
TEST(DbCorpus, Index) { replay("dbengine_index", fuzz_dbengine_index_one); }

}  // namespace
