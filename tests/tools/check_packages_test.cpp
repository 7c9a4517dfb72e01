// scripts/check_packages.sh against this build's configure: it passes with the setup list as
// it is, and names the configure entry and its package when the list lacks one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "export/export_test_util.h"
#include "run_grelltool.h"

namespace {

ToolResult RunCheck(const std::string& setup) {
    return RunShell(ShellQuoted(std::string(GRELL_SOURCE_DIR) + "/scripts/check_packages.sh") +
                    " --setup " + ShellQuoted(setup) + " --cache " +
                    ShellQuoted(std::string(GRELL_BINARY_DIR) + "/CMakeCache.txt"));
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(CheckPackages, PassesWithTheListAndNamesWhatAShorterListMisses) {
    if (!std::filesystem::exists("/usr/bin/dpkg-query") ||
        !std::filesystem::exists("/usr/bin/apt-cache"))
        GTEST_SKIP() << "not a Debian system";
    const std::string setup = std::string(GRELL_SOURCE_DIR) + "/scripts/setup.sh";
    const std::string cache = ReadText(std::string(GRELL_BINARY_DIR) + "/CMakeCache.txt");
    if (cache.find("Qt6OpenGL_DIR:PATH=/") == std::string::npos)
        GTEST_SKIP() << "configured without the window";

    const ToolResult full = RunCheck(setup);
    EXPECT_EQ(full.exitCode, 0) << full.out;

    // The same script without the package of Qt's OpenGL component.
    ScratchDir dir;
    const std::string shorter = dir.Path("setup.sh");
    const std::string text = ReadText(setup);
    ASSERT_NE(text.find(" libqt6opengl6-dev"), std::string::npos);
    std::ofstream(shorter) << std::regex_replace(text, std::regex(" libqt6opengl6-dev"), "");
    const ToolResult missing = RunCheck(shorter);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("Qt6OpenGL_DIR: /"), std::string::npos) << missing.out;
    EXPECT_NE(missing.out.find("is in libqt6opengl6-dev, which setup.sh does not install"),
              std::string::npos)
        << missing.out;
}

}  // namespace
