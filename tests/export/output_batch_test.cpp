/*
 * Checks that files written through a batch appear at their targets together, at the commit, and
 * not before. Write stages the content, Commit moves it into place and reports each target it
 * couldn't replace, and destroying an uncommitted batch discards what was staged. The image
 * writers find the batch through a scope object that makes it the active one, so the batch must
 * outlive that scope for a later commit.
 */
#include "export/output_batch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "export/bmp_writer.h"
#include "export_test_util.h"

// The span only views the vector. A temporary passed in a call such as Write(path, Bytes({1}))
// lives until that whole statement ends, long enough for the write.
static std::span<const uint8_t> Bytes(const std::vector<uint8_t>& v) {
    return std::span<const uint8_t>(v);
}

TEST(OutputBatch, TargetsChangeOnlyOnCommitAndKeepTheirMode) {
    ScratchDir dir;
    WriteFileBytes(dir.Path("old.bin"), {1});
    ::chmod(dir.Path("old.bin").c_str(), 0640);
    const std::vector<uint8_t> a = {1, 2, 3}, b(70000, 7);
    OutputBatch batch;
    ASSERT_TRUE(batch.Write(dir.Path("old.bin"), Bytes(a)));
    ASSERT_TRUE(batch.Write(dir.Path("new.bin"), Bytes(b)));
    EXPECT_EQ(batch.Staged(), 2u);
    // Before the commit the targets are as they were; only hidden temporary files exist.
    EXPECT_EQ(ReadFileBytes(dir.Path("old.bin")), std::vector<uint8_t>{1});
    EXPECT_FALSE(std::filesystem::exists(dir.Path("new.bin")));

    std::vector<std::string> failed;
    ASSERT_TRUE(batch.Commit(&failed));
    EXPECT_TRUE(failed.empty());
    EXPECT_EQ(ReadFileBytes(dir.Path("old.bin")), a);
    EXPECT_EQ(ReadFileBytes(dir.Path("new.bin")), b);
    struct stat st {};
    ASSERT_EQ(::stat(dir.Path("old.bin").c_str(), &st), 0);
    // The replacement is a different file from the original, so the old permissions have to be
    // carried over to it explicitly.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"new.bin", "old.bin"}));
}

TEST(OutputBatch, ABatchNeverCommittedLeavesEverythingAsItWas) {
    ScratchDir dir;
    WriteFileBytes(dir.Path("keep.bin"), {9, 9});
    {
        // The inner block ends the batch's life without a commit, which is the event under test.
        OutputBatch batch;
        ASSERT_TRUE(batch.Write(dir.Path("keep.bin"), Bytes({1, 2, 3})));
        ASSERT_TRUE(batch.Write(dir.Path("other.bin"), Bytes({4})));
        // A missing folder is noticed when staging, not at the commit.
        EXPECT_FALSE(batch.Write(dir.Path("missing/x.bin"), Bytes({5})));
    }
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"keep.bin"});
    EXPECT_EQ(ReadFileBytes(dir.Path("keep.bin")), (std::vector<uint8_t>{9, 9}));
}

TEST(OutputBatch, ATargetThatCannotBeReplacedIsReportedAndTheOthersCommitted) {
    ScratchDir dir;
    OutputBatch batch;
    ASSERT_TRUE(batch.Write(dir.Path("a.bin"), Bytes({1})));
    ASSERT_TRUE(batch.Write(dir.Path("b.bin"), Bytes({2})));
    // A folder takes b.bin's name after it was staged: the rename must fail.
    std::filesystem::create_directory(dir.Path("b.bin"));
    WriteFileBytes(dir.Path("b.bin/inside"), {0});
    std::vector<std::string> failed;
    EXPECT_FALSE(batch.Commit(&failed));
    ASSERT_EQ(failed.size(), 1u);
    // Searching backwards from position 0 is a prefix test: the message must start with the
    // target's path and a colon, and the reason after it is left open.
    EXPECT_EQ(failed[0].rfind(dir.Path("b.bin") + ": ", 0), 0u) << failed[0];
    EXPECT_EQ(ReadFileBytes(dir.Path("a.bin")), std::vector<uint8_t>{1});
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"a.bin", "b.bin"}));
}

TEST(OutputBatch, WritersUseTheActiveBatch) {
    ScratchDir dir;
    OutputBatch batch;
    {
        ScopedOutputBatch scope(batch);
        ASSERT_TRUE(WriteGreyBmp(dir.Path("g.bmp"), 1, 1, std::vector<uint8_t>{3}));
        EXPECT_FALSE(std::filesystem::exists(dir.Path("g.bmp")));
    }
    EXPECT_EQ(ActiveOutputBatch(), nullptr);
    // Without a batch a writer's file is in place at once.
    ASSERT_TRUE(WriteGreyBmp(dir.Path("h.bmp"), 1, 1, std::vector<uint8_t>{3}));
    EXPECT_TRUE(std::filesystem::exists(dir.Path("h.bmp")));
    // The scope has ended, but the staged image still belongs to the batch and can be committed.
    ASSERT_TRUE(batch.Commit());
    EXPECT_EQ(ReadFileBytes(dir.Path("g.bmp")), ReadFileBytes(dir.Path("h.bmp")));
}
