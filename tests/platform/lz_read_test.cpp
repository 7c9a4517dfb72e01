/*
 * Checks that ReadExpandedFile expands SZDD files, hands other files back unchanged and reports
 * damaged ones. Test content is written to a temporary folder, packed by the external mscompress
 * program, expanded again and compared with the original. Tests that need the program are skipped
 * where it cannot be started. ExpandSzdd is also fed pseudo-random streams directly, without a
 * file.
 */
#include "platform/lz_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "temp_dir.h"

extern char** environ;

// Compresses `path` with Debian's mscompress into `path` + "_"; false when it cannot run.
static bool RunMscompress(const std::string& path) {
    // The argument list wants writable char pointers, so the texts live in strings that last until
    // the child has been waited for.
    std::string program = "mscompress", file = path;
    char* argv[] = {program.data(), file.data(), nullptr};
    pid_t pid = 0;
    // posix_spawnp returns the error number itself, so anything but 0 means that no child was
    // started.
    if (posix_spawnp(&pid, "mscompress", nullptr, nullptr, argv, environ) != 0)
        return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    // A child ended by a signal counts as failed too, since only a normal exit carries an exit
    // status.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Built from iterators, so zero bytes inside the data are kept and the comparison covers the full
// length.
static std::string Bytes(const std::vector<uint8_t>& v) {
    return std::string(v.begin(), v.end());
}

class LzReadTest : public ::testing::Test {
protected:
    // Writes `content` to `name` and compresses it, giving the path of the compressed file.
    std::string Compressed(const std::string& name, const std::string& content) {
        dir_.Write(name, content);
        // An empty path stands for failure; callers assert that it is not empty before they use
        // it.
        if (!RunMscompress(dir_ / name))
            return {};
        return dir_ / (name + "_");
    }
    // Only asks whether the program can be started. Its exit status is ignored, as the version
    // option need not end with 0.
    static bool ToolAvailable() {
        std::string program = "mscompress", version = "-V";
        char* argv[] = {program.data(), version.data(), nullptr};
        posix_spawn_file_actions_t quiet;
        posix_spawn_file_actions_init(&quiet);
        // Descriptor 1 is standard output, so the version text stays out of the test output.
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        const int rc = posix_spawnp(&pid, "mscompress", &quiet, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&quiet);
        if (rc != 0)
            return false;
        int status = 0;
        // Collects the child, which would otherwise remain as a zombie.
        waitpid(pid, &status, 0);
        return true;
    }

    TempDir dir_;
};

TEST_F(LzReadTest, FilesMadeByMscompressExpandToTheOriginal) {
    if (!ToolAvailable())
        GTEST_SKIP() << "mscompress is not installed";
    // The 97 different blocks take 10 * 8 + 87 * 9 = 863 bytes and then repeat, so the packer
    // finds plenty of matches.
    std::string repetitive;
    for (int i = 0; i < 20000; ++i)
        repetitive += "block " + std::to_string(i % 97) + ";";
    std::string noisy;
    // A fixed seed gives the same bytes on every run. The top byte is used because the low bits of
    // such a generator repeat after short periods.
    uint32_t x = 12345;
    for (int i = 0; i < 70000; ++i) {
        x = x * 1103515245u + 12345u;
        noisy += static_cast<char>(x >> 24);
    }
    std::string allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes += static_cast<char>(i);
    const std::pair<const char*, std::string> cases[] = {
        // mscompress itself mangles inputs of 1 to 15 bytes (msexpand agrees), so the
        // smallest case here is the empty file.
        {"empty.grf", ""},
        {"sixteen.grf", "0123456789abcdef"},
        {"text.grf", "hello hello hello hello"},
        {"repetitive.grf", repetitive},
        {"noisy.grf", noisy},
        {"bytes.grf", allBytes + allBytes + allBytes},
    };
    for (const auto& [name, content] : cases) {
        SCOPED_TRACE(name);
        const std::string packed = Compressed(name, content);
        ASSERT_FALSE(packed.empty());
        // Proves that the input really is packed. A file without the magic comes back as it is, so
        // a plain copy would pass the comparison below without any expanding.
        ASSERT_EQ(dir_.Read(std::string(name) + "_").substr(0, 4), "SZDD");
        std::string error;
        const auto expanded = ReadExpandedFile(packed, &error);
        ASSERT_TRUE(expanded) << error;
        EXPECT_EQ(Bytes(*expanded), content);
    }
}

TEST_F(LzReadTest, FilesWithoutTheMagicAreReadAsTheyAre) {
    // The third case has seven of the magic's eight bytes, and the last begins with SZ but goes on
    // differently. Neither may be taken for a packed file.
    const std::string cases[] = {"", "GRF plain block file", "SZDD\x88\xf0\x27",
                                 "SZ\x88\xf0\x27\x33\xd1"};
    for (const std::string& content : cases) {
        dir_.Write("plain.grf", content);
        const auto bytes = ReadExpandedFile(dir_ / "plain.grf");
        ASSERT_TRUE(bytes);
        EXPECT_EQ(Bytes(*bytes), content);
    }
}

TEST_F(LzReadTest, MissingFilesAndFoldersFailWithTheirName) {
    std::string error;
    EXPECT_FALSE(ReadExpandedFile(dir_ / "none.grf", &error));
    EXPECT_NE(error.find("none.grf"), std::string::npos);
    EXPECT_FALSE(ReadExpandedFile(dir_.path(), &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos);
}

TEST_F(LzReadTest, DamagedStreamsFailClearly) {
    if (!ToolAvailable())
        GTEST_SKIP() << "mscompress is not installed";
    std::string content;
    for (int i = 0; i < 5000; ++i)
        content += "value" + std::to_string(i * 7 % 31) + "\n";
    const std::string packedPath = Compressed("level.grf", content);
    ASSERT_FALSE(packedPath.empty());
    const std::string packed = TempDir::ReadFile(packedPath);
    // Makes sure that cutting 40 bytes off the end below still leaves the whole header and part of
    // the stream.
    ASSERT_GT(packed.size(), 100u);

    // Overwrites the expanded length at bytes 10 to 13, low byte first: a length of 10 is stored
    // as 0A 00 00 00.
    auto withLength = [&](uint32_t length) {
        std::string s = packed;
        for (int i = 0; i < 4; ++i)
            s[10 + i] = static_cast<char>(length >> (8 * i));
        return s;
    };
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    // Twelve bytes end in the middle of the length field. A shortened stream or a length 10 too
    // large runs out of data early, while a length of 10 is passed while output is still coming.
    const Case cases[] = {
        {"header cut short", packed.substr(0, 12), "header too short"},
        {"stream cut short", packed.substr(0, packed.size() - 40), "expands to"},
        {"huge claimed length", withLength(0xFFFFFFFFu), "claims 4294967295 bytes"},
        {"length a little too long", withLength(static_cast<uint32_t>(content.size()) + 10),
         "expands to"},
        {"length far too short", withLength(10), "expands past"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir_.Write("bad.grf", c.bytes);
        std::string error;
        EXPECT_FALSE(ReadExpandedFile(dir_ / "bad.grf", &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_NE(error.find("bad.grf"), std::string::npos) << error;
    }
}

TEST(ExpandSzdd, GarbageAfterTheMagicNeverCrashes) {
    uint32_t x = 99;
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> bytes = {'S', 'Z', 'D', 'D', 0x88, 0xF0, 0x27, 0x33, 'A', 0};
        // Steps through 300 different stream lengths from 0 to 399. The four extra bytes fill the
        // length field, which is therefore random as well.
        const size_t n = static_cast<size_t>(round * 7 % 400);
        for (size_t i = 0; i < n + 4; ++i) {
            x = x * 1103515245u + 12345u;
            bytes.push_back(static_cast<uint8_t>(x >> 24));
        }
        std::string error;
        const auto out = ExpandSzdd(bytes, &error);
        if (out) {
            // One flag byte governs eight items, and a two-byte match yields at most 18 bytes, so
            // 17 input bytes give at most 8 * 18 = 144. For n = 399 the limit is (23 + 1) * 144 =
            // 3456.
            EXPECT_LE(out->size(), (n / 17 + 1) * 144);
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}
