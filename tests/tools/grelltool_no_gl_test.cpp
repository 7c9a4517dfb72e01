// The commands that only read, describe, export or save a level run where no GL context can
// be made at all; only "render" needs one. The EGL vendor search is pointed at a folder that
// does not exist, so any attempt at a context fails.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "run_grelltool.h"
#include "sample_level_dir.h"

namespace {

const std::vector<std::string> kNoEgl = {"__EGL_VENDOR_LIBRARY_DIRS=/nonexistent/egl_vendors",
                                         "__EGL_VENDOR_LIBRARY_FILENAMES="};

class GrelltoolWithoutGl : public SampleLevelTest {
protected:
    void SetUp() override {
        SampleLevelTest::SetUp();
        std::filesystem::create_directories(dir.Path("info"));
    }
    std::string Swp() const { return dir.Path(kSampleSwpName); }
};

TEST_F(GrelltoolWithoutGl, ReadingCommandsNeedNoContext) {
    const struct {
        const char* name;
        std::vector<std::string> args;
    } commands[] = {
        {"stats", {"stats", Swp()}},
        {"info", {"info", Swp(), "--out", dir.Path("info")}},
        {"export-3ds", {"export-3ds", Swp(), "--out", dir.Path("all.3ds")}},
        {"resave", {"resave", Swp()}},
    };
    for (const auto& c : commands) {
        const ToolResult r = RunGrelltool(c.args, kNoEgl);
        EXPECT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
    }
    const ToolResult stats = RunGrelltool({"stats", Swp()}, kNoEgl);
    EXPECT_NE(stats.out.find("\ngTotalTris: "), std::string::npos) << stats.out;
    EXPECT_TRUE(std::filesystem::exists(dir.Path("all.3ds")));
}

// The same setting really takes GL away: the one command that draws says so and fails.
TEST_F(GrelltoolWithoutGl, RenderReportsTheMissingContext) {
    const ToolResult r = RunGrelltool({"render", Swp(), "--out", dir.Path("x.png")}, kNoEgl);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no GL context"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.Path("x.png")));
}

}  // namespace
