// grelltool's command-line conventions: exit 0 success, 1 failed work, 2 usage error; the
// messages for bad command lines; --version.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "export/export_test_util.h"
#include "run_grelltool.h"
#include "sample/sample_level.h"

namespace {

// Runs grelltool with wrong, incomplete and purely informative command lines and compares exit
// code, stdout and stderr with what is expected. One scratch folder, holding a small sample level,
// an empty folder and a plain text file, is made once and shared by the tests through a static
// pointer. A table of failing command lines is written with "@" paths, which are turned into
// scratch paths both in the arguments and in the expected message before the two are compared. The
// last test takes its subcommand names from the tool itself instead of a table.
class GrelltoolUsage : public testing::Test {
protected:
    // Runs once, ahead of every SetUp. The level can be shared because the table's command lines
    // all have to fail and the other tests name no level file.
    static void SetUpTestSuite() {
        dir = new ScratchDir;
        std::string error;
        std::filesystem::create_directories(dir->Path("level"));
        ASSERT_TRUE(WriteSampleLevel(dir->Path("level"), SamplePreset::Small, &error)) << error;
        std::filesystem::create_directories(dir->Path("a folder"));
        std::ofstream(dir->Path("plain.txt")) << "not a folder";
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    // Points the configuration and Wine folders into the scratch folder before the tool is run, so
    // the user's own settings can't change a result.
    void SetUp() override {
        ::setenv("XDG_CONFIG_HOME", dir->Path("config").c_str(), 1);
        ::setenv("WINEPREFIX", dir->Path("wine").c_str(), 1);
    }
    // "@name" stands for that file in the scratch folder.
    static std::vector<std::string> Expand(const std::vector<std::string>& args) {
        // Only a leading "@" counts: "@x.png" becomes x.png in the scratch folder, while "--out"
        // or an empty argument passes unchanged.
        std::vector<std::string> out;
        for (const std::string& a : args)
            out.push_back(a.rfind('@', 0) == 0 ? dir->Path(a.substr(1)) : a);
        return out;
    }
    // Counts occurrences of part in text. The search resumes one character after each hit, so
    // overlapping hits count too.
    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++n;
        return n;
    }
    // Valid from SetUpTestSuite to TearDownTestSuite; static because both of those and Expand are.
    static ScratchDir* dir;
};
ScratchDir* GrelltoolUsage::dir = nullptr;

// One failing command line and what it must print. "@" stands for the scratch folder in args and
// in message alike; usage is left empty, and not looked at, when exitCode is 1.
struct BadLine {
    std::vector<std::string> args;
    int exitCode;
    std::string message;  // the first line of stderr, after "grelltool[ SUBCOMMAND]: "
    std::string usage;    // the usage line's start for a usage error
};

TEST_F(GrelltoolUsage, BadCommandLinesGetTheirCodeAndMessage) {
    const std::string swp = "@level/" + std::string(kSampleSwpName);
    const std::vector<BadLine> table = {
        {{}, 2, "no subcommand given", "grelltool [--help] [--version] SUBCOMMAND"},
        {{"--bogus"}, 2, "unknown option --bogus", "grelltool [--help]"},
        {{"bogus"}, 2, "unknown subcommand 'bogus'", "grelltool [--help]"},
        {{"stats"}, 2, "missing SWP", "grelltool stats SWP [--detail low|medium|high|maximum]"},
        {{"stats", "--bogus"}, 2, "unknown option --bogus", "grelltool stats SWP"},
        {{"stats", swp, "--bogus=1"}, 2, "unknown option --bogus", "grelltool stats SWP"},
        {{"stats", swp, swp}, 2, "unexpected argument '", "grelltool stats SWP"},
        {{"stats", swp, "--detail", "huge"}, 2, "--detail: huge not in", "grelltool stats"},
        {{"stats", "@level/sample.grf"},
         2,
         "'@level/sample.grf' is the level's block file; SWP is its .swp texture data file",
         "grelltool stats SWP"},
        {{"resave", "@level/sample.scn"},
         2,
         "'@level/sample.scn' is the level's block file",
         "grelltool resave"},
        {{"info", "@level/sample-130.pid"},
         2,
         "'@level/sample-130.pid' is the level's texture index",
         "grelltool info"},
        {{"export-3ds", "@level/sample.grf", "--out", "@x.3ds"},
         2,
         "'@level/sample.grf' is the level's block file",
         "grelltool export-3ds SWP [--detail low|medium|high|maximum]"},
        {{"export-gltf", swp, "--out", "@x.glb", "--detail", "huge"},
         2,
         "--detail: huge not in",
         "grelltool export-gltf SWP"},
        {{"render", swp, "--out", "@x.jpg"},
         2,
         "--out must name a .png file (only PNG is written), not '",
         "grelltool render SWP"},
        {{"render", swp, "--out"}, 2, "--out needs a value", "grelltool render SWP"},
        {{"render", swp}, 2, "missing --out", "grelltool render SWP"},
        {{"render", swp, "--out", "@x.png", "--size", "0x9"},
         2,
         "--size must be WxH",
         "grelltool render SWP"},
        {{"repack", "@level/sample.grf"}, 2, "missing OUT", "grelltool repack IN OUT"},
        {{"blocks", "@nope.grf"}, 1, "cannot read '@nope.grf': No such file or directory", ""},
        {{"blocks", "@a folder"}, 1, "'@a folder' is a folder, not a file", ""},
        {{"stats", "@nope-130.swp"}, 1, "cannot read '@nope-130.swp': No such file", ""},
        {{"stats", "@a folder"}, 1, "'@a folder' is a folder, not a file", ""},
        {{"repack", "@level/sample.grf", "@a folder"},
         1,
         "'@a folder' is a folder; give the name of the file to write",
         ""},
        {{"render", swp, "--out", "@no such/x.png"},
         1,
         "cannot write '@no such/x.png': no such folder '@no such'",
         ""},
        {{"info", swp, "--out", "@plain.txt"}, 1, "'@plain.txt' is a file, not a folder", ""},
        {{"sample", "@plain.txt"}, 1, "'@plain.txt' is a file, not a folder", ""},
    };
    // The trace shows the row as written, with its "@" names, so a failure can be found in the
    // table.
    for (const BadLine& row : table) {
        std::string line;
        for (const std::string& a : row.args)
            line += " " + a;
        SCOPED_TRACE("grelltool" + line);
        const ToolResult r = RunGrelltool(Expand(row.args));
        EXPECT_EQ(r.exitCode, row.exitCode) << r.err;
        EXPECT_EQ(r.out, "");
        std::string message = row.message;
        // Replaces every "@", not just a leading one: "no such folder '@no such'" has it in
        // mid-sentence. Each search starts again from the front, so the scratch path must hold no
        // "@" itself.
        for (size_t at; (at = message.find('@')) != std::string::npos;)
            message.replace(at, 1, dir->Path());
        const std::string first = r.err.substr(0, r.err.find('\n'));
        // The leading ": " ties the message to the end of a prefix, while its own end stays open,
        // so a row may give just the beginning, as "unexpected argument '" does.
        EXPECT_NE(first.find(": " + message), std::string::npos) << r.err;
        EXPECT_EQ(first.rfind("grelltool", 0), 0u) << r.err;
        if (row.exitCode == 2) {
            EXPECT_NE(r.err.find("\nusage: " + row.usage), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("\nsee --help\n"), std::string::npos) << r.err;
        } else {
            // One line, the path named once.
            EXPECT_EQ(Count(r.err, "\n"), 1u) << r.err;
            // Takes the first quoted path with both its quotes. For "cannot write '@no
            // such/x.png': no such folder '@no such'" that is the whole x.png path, so the folder
            // named after it is not counted as a second mention.
            const size_t quote = message.find('\'');
            if (quote != std::string::npos) {
                const std::string path =
                    message.substr(quote, message.find('\'', quote + 1) - quote + 1);
                EXPECT_EQ(Count(r.err, path), 1u) << r.err;
            }
        }
    }
    // A refused picture name leaves nothing behind.
    EXPECT_FALSE(std::filesystem::exists(dir->Path("x.jpg")));
}

TEST_F(GrelltoolUsage, VersionAndHelpSucceedOnStdout) {
    ToolResult r = RunGrelltool({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.rfind("grelltool ", 0), 0u) << r.out;
    EXPECT_EQ(r.err, "");
    // Help is asked of the tool and of a subcommand; "render" gets by here without the SWP and
    // --out it otherwise insists on.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, std::vector<std::string>{"render", "--help"}}) {
        r = RunGrelltool(args);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("Usage:"), std::string::npos);
    }
}

TEST_F(GrelltoolUsage, EverySubcommandTakesTheSameConventions) {
    // The subcommands as --help lists them, so one added later is held to the same rules.
    const std::vector<std::string> names = GrelltoolSubcommands();
    // A floor on the list, so that an empty or cut-short one fails here instead of letting the
    // loop pass with little or nothing checked.
    ASSERT_GE(names.size(), 8u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        // Required arguments are left out on purpose: the unknown option has to be reported ahead
        // of them.
        ToolResult r = RunGrelltool({name, "--no-such-option"});
        EXPECT_EQ(r.exitCode, 2);
        // Matching at position 0 means nothing may be printed before the message, and the usage
        // line must follow it directly.
        EXPECT_EQ(r.err.rfind("grelltool " + name +
                                  ": unknown option --no-such-option\nusage: "
                                  "grelltool " +
                                  name,
                              0),
                  0u)
            << r.err;
        r = RunGrelltool({name, "--help"});
        EXPECT_EQ(r.exitCode, 0);
    }
}

}  // namespace
