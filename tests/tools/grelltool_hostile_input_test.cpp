// grelltool on level files and outputs that are not what they should be: special files in
// place of level files or outputs, damaged files, bare names, impossible cameras. Nothing
// may hang, replace a node that is not a plain file, or fail without saying why.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "export/export_test_util.h"
#include "run_grelltool.h"
#include "sample_level_dir.h"
#include "sample/sample_level.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class GrelltoolHostileInput : public SampleLevelTest {
protected:
    void SetUp() override {
        SampleLevelTest::SetUp();
        swp = dir.Path("sample-130.swp");
    }
    void Fifo(const std::string& path) {
        fs::remove(path);
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    }
    static bool IsFifo(const std::string& path) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
    }

    std::string swp;
};

TEST_F(GrelltoolHostileInput, ABareSwpNameIsFoundInTheCurrentFolder) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir.Path());
    const ToolResult r = RunGrelltool({"stats", "sample-130.swp"});
    fs::current_path(previous);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("gTotalTris: "));
}

// Each broken level file stops the load at once with the load's own failure and its reason.
TEST_F(GrelltoolHostileInput, BrokenLevelFilesFailAtOnceSayingWhy) {
    struct Case {
        const char* what;
        std::string file;
        std::function<void(const std::string&)> breakIt;
        std::string expect;
    };
    const std::string grf = dir.Path("sample.grf"), pid = dir.Path("sample-130.pid");
    const std::vector<Case> cases = {
        {"empty grf", grf, [](const std::string& p) { std::ofstream(p).close(); },
         "grelltool: Could not load GRF file: " + grf + ": file is shorter than the 48-byte header"},
        {"truncated grf", grf, [](const std::string& p) { fs::resize_file(p, 100); },
         "grelltool: Could not load GRF file: " + grf + ": "},
        {"pid is a named pipe", pid, [this](const std::string& p) { Fifo(p); },
         "grelltool: cannot read level file " + pid + ": not a regular file (a named pipe)"},
        {"pid is /dev/zero", pid,
         [](const std::string& p) {
             fs::remove(p);
             fs::create_symlink("/dev/zero", p);
         },
         "grelltool: cannot read level file " + pid + ": not a regular file (a character device)"},
        {"pid of another version", pid,
         [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.write("\x31\x01\0\0", 4);
         },
         "grelltool: Could not load PID file: " + pid + ": version 305, not 304"},
        {"swp is a named pipe", swp, [this](const std::string& p) { Fifo(p); },
         "grelltool: cannot read level file " + swp + ": not a regular file (a named pipe)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string keep = dir.Path("keep");
        fs::copy_file(c.file, keep, fs::copy_options::overwrite_existing);
        c.breakIt(c.file);
        const ToolResult r = RunGrelltool({"stats", swp});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.err, HasSubstr(c.expect));
        fs::remove(c.file);
        fs::rename(keep, c.file);
    }
}

// A named pipe as the scene file: the save neither blocks on it nor copies from it.
TEST_F(GrelltoolHostileInput, ResaveRefusesASceneFileThatIsAPipe) {
    Fifo(dir.Path("sample.scn"));
    const ToolResult r = RunGrelltool({"resave", swp});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(IsFifo(dir.Path("sample.scn")));
    EXPECT_FALSE(fs::exists(dir.Path("sample.scn.orig")));
}

// Texels that cannot be read: the level still loads (drawn untextured), with one warning.
TEST_F(GrelltoolHostileInput, AnEmptySwpWarnsOnceHowManyTexturesAreMissing) {
    const ToolResult clean = RunGrelltool({"stats", swp});
    EXPECT_EQ(clean.err.find("warning"), std::string::npos) << clean.err;
    fs::resize_file(swp, 0);
    const ToolResult r = RunGrelltool({"stats", swp});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("grelltool: warning: "));
    EXPECT_THAT(r.err, HasSubstr(" texture entries cannot be read and are drawn untextured:"));
    EXPECT_THAT(r.err, HasSubstr("its texels lie past the end of the texel file (0 bytes)"));
    EXPECT_EQ(r.err.find("grelltool: warning"), r.err.rfind("grelltool: warning"));
}

// Every output is checked before any work: no name, a folder, or a node that is not a plain
// file (which writing would replace) is refused, and the node stays what it was.
TEST_F(GrelltoolHostileInput, OutputsThatAreNoPlainFileAreRefusedBeforeAnyWork) {
    const std::string pipe = dir.Path("pipe"), pipe3ds = dir.Path("pipe.3ds");
    Fifo(pipe);
    Fifo(pipe3ds);
    fs::create_directories(dir.Path("out"));
    const std::string grf = dir.Path("sample.grf");
    const std::vector<std::vector<std::string>> commands = {
        {"render", swp, "--out", pipe},
        {"render", swp, "--out", ""},
        {"render", swp, "--out", dir.Path("out")},
        {"render", swp, "--out", dir.Path("out") + "/"},
        {"export-3ds", swp, "--out", pipe},  // ".3ds" is appended: pipe.3ds
        {"export-3ds", swp, "--out", pipe3ds},
        {"export-3ds", swp, "--out", ""},
        {"export-3ds", swp, "--out", dir.Path("out") + "/"},
        {"repack", grf, pipe},
        {"repack", grf, ""},
        {"repack", grf, dir.Path("out") + "/"},
    };
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0] + " '" + args.back() + "'");
        const ToolResult r = RunGrelltool(args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.err, HasSubstr("grelltool: cannot write the output"));
        // Refused before the level was loaded: the load leaves its statistics behind.
        EXPECT_EQ(r.err.find("Loading"), std::string::npos);
        EXPECT_TRUE(IsFifo(pipe) && IsFifo(pipe3ds));
    }
    EXPECT_TRUE(fs::is_empty(dir.Path("out")));
    EXPECT_FALSE(fs::exists(dir.Path(".3ds")));

    // One of the info files already there as a pipe.
    Fifo(dir.Path("out/sample_pid.txt.csv"));
    const ToolResult info = RunGrelltool({"info", swp, "--out", dir.Path("out")});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_THAT(info.err, HasSubstr("sample_pid.txt.csv': it is there and is not a regular file (a "
                                    "named pipe); it is left as it is"));
    EXPECT_TRUE(IsFifo(dir.Path("out/sample_pid.txt.csv")));
}

TEST_F(GrelltoolHostileInput, ACameraOfNaNOrInfinityIsRefused) {
    for (const char* camera : {"nan,0,5,0,0", "0,inf,5,0,0", "0,0,5,-inf,0", "0,0,5,0,NAN"}) {
        SCOPED_TRACE(camera);
        const ToolResult r =
            RunGrelltool({"render", swp, "--out", dir.Path("p.png"), "--camera", camera});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_THAT(r.err, HasSubstr("--camera must be X,Y,Z,YAW,PITCH with finite numbers"));
        EXPECT_FALSE(fs::exists(dir.Path("p.png")));
    }
}

}  // namespace
