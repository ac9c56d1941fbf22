// Replays the seed corpus of one fuzz target (built here without libFuzzer): every
// file of FUZZ_CORPUS_DIR goes through the target once, in name order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// FUZZ_TARGET names the test after its target.
TEST(FuzzReplay, FUZZ_TARGET) {
    std::filesystem::path dir = FUZZ_CORPUS_DIR;
    ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(dir))
        if (e.is_regular_file()) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    EXPECT_FALSE(files.empty());
    for (auto& p : files) {
        SCOPED_TRACE(p.filename().string());
        std::ifstream f(p, std::ios::binary);
        std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // The target aborts on a broken invariant; the sanitizers catch the rest.
        EXPECT_EQ(LLVMFuzzerTestOneInput(b.data(), b.size()), 0);
    }
}
