// Reading a file for its register: a large file in pieces on several threads, on every engine.
#include "cli/file_crc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "checksum/crc.h"

namespace checksum {
void PrintTo(const CrcEngineInfo& e, std::ostream* os) { *os << e.name; }
}  // namespace checksum

namespace {

namespace fs = std::filesystem;

class LargeFileOnEveryEngine : public ::testing::TestWithParam<checksum::CrcEngineInfo> {
protected:
    static constexpr std::uint64_t kSize = (std::uint64_t{48} << 20) + 3;

    void SetUp() override {
        if (!GetParam().available) GTEST_SKIP() << "this CPU cannot run " << GetParam().name;
        std::string pattern = (fs::temp_directory_path() / "file_crc_test_XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        ASSERT_GE(fd, 0);
        path_ = pattern;
        // 40 MiB of zeros, "123456789", and zeros to the end: mostly a hole, quick to write.
        ASSERT_EQ(pwrite(fd, "123456789", 9, 40 << 20), 9);
        ASSERT_EQ(ftruncate(fd, static_cast<off_t>(kSize)), 0);
        close(fd);
    }
    void TearDown() override {
        checksum::SetCrcEngine(checksum::CrcEngine::Automatic);
        if (!path_.empty()) fs::remove(path_);
    }

    fs::path path_;
};

// One piece per 16 MiB, as many as there are threads for: every split gives the file's value
// (9B5F, from an independent tool), whichever engine computes the pieces.
TEST_P(LargeFileOnEveryEngine, ReadInPiecesOnAnyNumberOfThreads) {
    ASSERT_TRUE(checksum::SetCrcEngine(GetParam().engine));
    for (unsigned threads : {1U, 2U, 3U, 8U}) {
        const crc16sum::FileCrc crc = crc16sum::CrcOfFile(path_.string(), threads);
        ASSERT_TRUE(crc.ok()) << crc.ErrorText();
        EXPECT_EQ(checksum::RegisterToCheckValue(crc.reg), 0x9B5F) << threads << " threads";
        EXPECT_EQ(crc.size, kSize);
        EXPECT_EQ(crc.threads, std::min(threads, 3U));
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, LargeFileOnEveryEngine,
                         ::testing::ValuesIn(checksum::CrcEngines().begin(), checksum::CrcEngines().end()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
