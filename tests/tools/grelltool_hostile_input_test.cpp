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
#include "sample/sample_level.h"
#include "sample_level_dir.h"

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
         "grelltool: Could not load GRF file: " + grf +
             ": file is shorter than the 48-byte header"},
        {"truncated grf", grf, [](const std::string& p) { fs::resize_file(p, 100); },
         "grelltool: Could not load GRF file: " + grf + ": "},
        {"pid is a named pipe", pid, [this](const std::string& p) { Fifo(p); },
         "grelltool: cannot read '" + pid + "': not a regular file (a named pipe)"},
        {"pid is /dev/zero", pid,
         [](const std::string& p) {
             fs::remove(p);
             fs::create_symlink("/dev/zero", p);
         },
         "grelltool: cannot read '" + pid + "': not a regular file (a character device)"},
        {"pid of another version", pid,
         [](const std::string& p) {
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             f.write("\x31\x01\0\0", 4);
         },
         "grelltool: Could not load PID file: " + pid + ": version 305, not 304"},
        {"swp is a named pipe", swp, [this](const std::string& p) { Fifo(p); },
         "grelltool: cannot read '" + swp + "': not a regular file (a named pipe)"},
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
    const std::string pipe = dir.Path("pipe"), pipePng = dir.Path("pipe.png"),
                      pipe3ds = dir.Path("pipe.3ds"), pipeGlb = dir.Path("pipe.glb");
    for (const std::string& p : {pipe, pipePng, pipe3ds, pipeGlb})
        Fifo(p);
    fs::create_directories(dir.Path("out"));
    const std::string grf = dir.Path("sample.grf");
    const std::string isPipe = ": it is a named pipe, not a regular file, and is left as it is";
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string says;
    };
    const std::vector<Case> cases = {
        {{"render", swp, "--out", pipePng}, 1, "cannot write '" + pipePng + "'" + isPipe},
        {{"render", swp, "--out", ""}, 2, "--out must name a .png file"},
        {{"render", swp, "--out", dir.Path("out.png/")}, 2, "--out must name a .png file"},
        // ".3ds" is appended to a name without it: pipe.3ds
        {{"export-3ds", swp, "--out", pipe}, 1, "cannot write '" + pipe3ds + "'" + isPipe},
        {{"export-3ds", swp, "--out", pipe3ds}, 1, "cannot write '" + pipe3ds + "'" + isPipe},
        {{"export-3ds", swp, "--out", ""}, 1, "cannot write '': no file name given"},
        {{"export-3ds", swp, "--out", dir.Path("out") + "/"}, 1, "is a folder"},
        // ".glb" is appended to a name that ends in neither .glb nor .gltf
        {{"export-gltf", swp, "--out", pipe}, 1, "cannot write '" + pipeGlb + "'" + isPipe},
        {{"export-gltf", swp, "--out", ""}, 1, "cannot write '': no file name given"},
        {{"export-gltf", swp, "--out", dir.Path("out") + "/"}, 1, "is a folder"},
        {{"repack", grf, pipe}, 1, "cannot write '" + pipe + "'" + isPipe},
        {{"repack", grf, ""}, 1, "no file name given"},
        {{"repack", grf, dir.Path("out") + "/"}, 1, "is a folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[0] + " '" + c.args.back() + "'");
        const ToolResult r = RunGrelltool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_THAT(r.err, HasSubstr(c.says));
        // Refused before the level was loaded: the load leaves its statistics behind.
        EXPECT_EQ(r.err.find("Loading"), std::string::npos);
        for (const std::string& p : {pipe, pipePng, pipe3ds, pipeGlb})
            EXPECT_TRUE(IsFifo(p));
    }
    EXPECT_TRUE(fs::is_empty(dir.Path("out")));
    EXPECT_FALSE(fs::exists(dir.Path(".3ds")));
    EXPECT_FALSE(fs::exists(dir.Path("out/.3ds")));
    EXPECT_FALSE(fs::exists(dir.Path(".glb")));
    EXPECT_FALSE(fs::exists(dir.Path("out/.glb")));

    // One of the info files already there as a pipe.
    Fifo(dir.Path("out/sample_pid.txt.csv"));
    const ToolResult info = RunGrelltool({"info", swp, "--out", dir.Path("out")});
    EXPECT_EQ(info.exitCode, 1);
    EXPECT_THAT(info.err, HasSubstr("sample_pid.txt.csv'" + isPipe));
    EXPECT_TRUE(IsFifo(dir.Path("out/sample_pid.txt.csv")));
}

TEST_F(GrelltoolHostileInput, ACameraOfNaNOrInfinityIsRefused) {
    for (const char* camera : {"nan,0,5,0,0", "0,inf,5,0,0", "0,0,5,-inf,0", "0,0,5,0,NAN"}) {
        SCOPED_TRACE(camera);
        const ToolResult r =
            RunGrelltool({"render", swp, "--out", dir.Path("p.png"), "--camera", camera});
        EXPECT_EQ(r.exitCode, 2);  // a usage error
        EXPECT_THAT(r.err, HasSubstr("--camera must be X,Y,Z,YAW,PITCH with finite numbers"));
        EXPECT_FALSE(fs::exists(dir.Path("p.png")));
    }
}

}  // namespace
