// grelltool's frame and its block-file subcommands, run as the built program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "fixtures/grf_builder.h"
#include "support/byte_reader.h"
#include "tools/run_grelltool.h"

// Runs the built grelltool program on small block files and checks its exit code, output text and
// written files. A test assembles a file with GrfBuilder, stores it under the fixture's own
// directory through Path, and passes that path to RunGrelltool. The ToolResult that comes back is
// compared with literal text, or the written file is read back with ReadBytes. SetUp must have
// made the directory before a test writes there, and TearDown deletes it with everything inside.
class Grelltool : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(std::filesystem::exists(GrelltoolPath()))
            << "build the grelltool target first: " << GrelltoolPath();
        // The process id and the test name together keep test processes that run side by side out
        // of each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("grelltool_test_" + std::to_string(::getpid()) + "_" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown can leave files behind under a process id that is later
        // used again. remove_all accepts a path that does not exist.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    std::vector<uint8_t> ReadBytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // A failure is a non-zero exit with exactly one line on stderr.
    static void ExpectOneLineFailure(const ToolResult& r, const std::string& mentions) {
        EXPECT_NE(r.exitCode, 0);
        // Needed before the next check: on empty text find returns npos, and size() - 1 wraps
        // round to that same value, so the comparison would pass with nothing printed.
        ASSERT_FALSE(r.err.empty());
        // The first line end has to be the last character, which rules out both a second line and
        // an unfinished one.
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
        EXPECT_NE(r.err.find(mentions), std::string::npos) << r.err;
    }
    std::filesystem::path dir_;
};

TEST_F(Grelltool, BlocksListsTheDirectoryInOrder) {
    GrfBuilder b;
    const uint32_t hut = b.AddSymbol("hut");
    b.AddBlock(4, hut, {1, 2, 3, 4});
    b.AddNamedBlock(7, ".region", std::vector<uint8_t>(12));
    b.AddBlock(-1, hut, {});
    b.AddBlock(2, 0x999, {5});  // its name symbol is missing
    // The other blocks keep handles equal to their index, so this one shows that the handle column
    // comes from the file and not from the row number.
    b.SetBlockHandle(2, 0xA0000002);
    ASSERT_TRUE(b.WriteTo(Path("level.grf")));

    const ToolResult r = RunGrelltool({"blocks", Path("level.grf")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out,
              "block\thandle\ttype\tlength\tname\n"
              "0\t0x00000000\t4\t4\thut\n"
              "1\t0x00000001\t7\t12\t.region\n"
              "2\t0xa0000002\t-1\t0\thut\n"
              "3\t0x00000003\t2\t1\t\n");
}

TEST_F(Grelltool, BlocksOfAnEmptyFileIsTheHeaderLineAlone) {
    ASSERT_TRUE(GrfBuilder().WriteTo(Path("empty.grf")));
    const ToolResult r = RunGrelltool({"blocks", Path("empty.grf")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "block\thandle\ttype\tlength\tname\n");
}

TEST_F(Grelltool, RepackWritesTheCanonicalLayout) {
    GrfBuilder b;
    b.AddNamedBlock(4, "a", {1, 2, 3, 4});
    b.AddNamedBlock(5, "b", {9});
    GrfLayout layout;
    // Build also fills layout with the offset of each directory entry, which the patch inside
    // entry 1 below relies on.
    const std::vector<uint8_t> canonical = b.Build(&layout);
    // Same content with junk in the reserved words and a wrong stored file length.
    std::vector<uint8_t> odd = canonical;
    PatchU32(odd, kGrfHeaderFileLength, 1);
    PatchU32(odd, 40, 0xDEADBEEF);
    PatchU32(odd, layout.entryOffsets[1] + 20, 0x12345678);
    ASSERT_TRUE(WriteTestFile(Path("in.grf"), odd));

    const ToolResult r = RunGrelltool({"repack", Path("in.grf"), Path("out.grf")});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The untouched builder bytes are the expected result, so repack has to clear the junk words
    // and work out the file length again instead of copying them.
    EXPECT_EQ(ReadBytes(Path("out.grf")), canonical);
}

TEST_F(Grelltool, FailuresExitNonZeroWithOneLine) {
    ASSERT_TRUE(WriteTestFile(Path("junk.grf"), {'n', 'o', 't', ' ', 'a', ' ', 'g', 'r', 'f'}));
    ASSERT_TRUE(GrfBuilder().WriteTo(Path("good.grf")));

    ExpectOneLineFailure(RunGrelltool({"blocks", Path("missing.grf")}), "missing.grf");
    ExpectOneLineFailure(RunGrelltool({"blocks", Path("junk.grf")}), "junk.grf");
    ExpectOneLineFailure(RunGrelltool({"repack", Path("junk.grf"), Path("out.grf")}), "junk.grf");
    // The repack of the junk file must fail without leaving an output file behind.
    EXPECT_FALSE(std::filesystem::exists(Path("out.grf")));
    // The input is valid here, so the error has to come from the output side and name that path.
    ExpectOneLineFailure(RunGrelltool({"repack", Path("good.grf"), Path("no/such/dir/out.grf")}),
                         "out.grf");
}

TEST_F(Grelltool, HelpForTheToolAndEachSubcommand) {
    const ToolResult top = RunGrelltool({"--help"});
    EXPECT_EQ(top.exitCode, 0);
    EXPECT_NE(top.out.find("blocks"), std::string::npos);
    EXPECT_NE(top.out.find("repack"), std::string::npos);
    for (const char* sub : {"blocks", "repack"}) {
        const ToolResult r = RunGrelltool({sub, "--help"});
        EXPECT_EQ(r.exitCode, 0) << sub;
        EXPECT_NE(r.out.find(std::string("grelltool ") + sub), std::string::npos) << r.out;
    }
}
