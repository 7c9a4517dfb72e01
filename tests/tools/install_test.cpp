// `cmake --install` into a scratch prefix: the programs, the menu entry and its icon, the
// manual page and the shell completions land where a desktop, man, bash and zsh look, and
// each is read by the program that reads it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "export/export_test_util.h"
#include "run_grelltool.h"

namespace {

// Binary mode keeps the bytes exactly as installed. A file that cannot be opened reads as empty
// text, so a missing file fails the caller's comparison and throws nothing.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The value of "Key=" in a desktop entry.
std::string DesktopValue(const std::string& entry, const std::string& key) {
    // Only a line that starts with the key counts, so "TryExec=x" is no match for "Exec"; the
    // first match in the whole file wins, whatever its group.
    std::istringstream lines(entry);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    // A missing key looks the same as an empty value. For "Exec" the caller then tests the bin/
    // folder itself, which is not a regular file, so the check still fails.
    return "";
}

// One install serves the whole suite: SetUpTestSuite fills the static members once, and the tests
// only read the installed files. A test that changed them would affect the ones after it.
class Install : public testing::Test {
protected:
    static void SetUpTestSuite() {
        prefix = new ScratchDir;
        // RunShell joins stderr to stdout, so the log holds cmake's error messages too.
        const ToolResult r = RunShell("cmake --install " + ShellQuoted(GRELL_BINARY_DIR) +
                                      " --prefix " + ShellQuoted(prefix->Path()));
        installed = r.exitCode == 0;
        log = r.out;
    }
    static void TearDownTestSuite() {
        delete prefix;
        prefix = nullptr;
    }
    // A fatal failure here keeps the test body from running, so a failed install is reported with
    // its log instead of as many missing files.
    void SetUp() override { ASSERT_TRUE(installed) << log; }
    // Valid only between SetUpTestSuite and TearDownTestSuite, while prefix is not null.
    static std::string Installed(const std::string& relative) { return prefix->Path(relative); }
    static ScratchDir* prefix;
    static bool installed;
    static std::string log;
};
ScratchDir* Install::prefix = nullptr;
bool Install::installed = false;
std::string Install::log;

TEST_F(Install, ProgramsMenuEntryAndIconWhereADesktopFindsThem) {
    const ToolResult version = RunShell(ShellQuoted(Installed("bin/grelltool")) + " --version");
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.rfind("grelltool ", 0), 0u) << version.out;
    // The build tree decides, not the prefix: a window program that was built but not installed
    // must fail below, not skip. Skipping leaves the menu entry and icon unchecked.
    if (!std::filesystem::exists(GRELL_BINARY_DIR "/shell/grellview"))
        GTEST_SKIP() << "built without the window";

    // The window program answers --help and --version without a display.
    const std::string grellview = "env -u DISPLAY -u WAYLAND_DISPLAY " +
                                  ShellQuoted(Installed("bin/grellview"));
    const ToolResult help = RunShell(grellview + " --help");
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("usage: grellview [--help] [--version] [--defaults]", 0), 0u)
        << help.out;
    // "grelltool" is nine characters, so "grelltool X" becomes "grellview X": both programs must
    // print the same text after their names.
    EXPECT_EQ(RunShell(grellview + " --version").out,
              std::string(version.out).replace(0, 9, "grellview"));

    const std::string desktop = Installed("share/applications/grellview.desktop");
    const ToolResult valid = RunShell("desktop-file-validate " + ShellQuoted(desktop));
    EXPECT_EQ(valid.exitCode, 0) << valid.out;
    // The validator can print warnings and still exit with 0, so its output must be empty as well.
    EXPECT_EQ(valid.out, "");
    const std::string entry = ReadText(desktop);
    // The entry starts the installed program and names an icon of the hicolor theme.
    const std::string exec = DesktopValue(entry, "Exec");
    // Exec may carry arguments: "grellview %f" is cut at the space to "grellview". Without a
    // space, find gives npos and the whole value is used.
    EXPECT_TRUE(
        std::filesystem::is_regular_file(Installed("bin/" + exec.substr(0, exec.find(' ')))))
        << exec;
    const std::string icon =
        Installed("share/icons/hicolor/32x32/apps/" + DesktopValue(entry, "Icon") + ".png");
    // The folder name promises the size, so the picture's real pixels are measured. The format has
    // no newline, which lets the output be compared exactly.
    const ToolResult size = RunShell("identify -format '%wx%h' " + ShellQuoted(icon));
    EXPECT_EQ(size.out, "32x32") << icon;
}

TEST_F(Install, ManualPageFormatsCleanlyAndDescribesEverySubcommand) {
    const std::string page = Installed("share/man/man1/grelltool.1");
    std::vector<std::string> pages = {page};
    if (std::filesystem::exists(GRELL_BINARY_DIR "/shell/grellview"))
        pages.push_back(Installed("share/man/man1/grellview.1"));
    for (const std::string& each : pages) {
        // -z drops the formatted page and -ww turns on all warnings, so anything printed is a
        // complaint, even when groff exits with 0.
        const ToolResult warnings = RunShell("groff -man -Tutf8 -ww -z " + ShellQuoted(each));
        EXPECT_EQ(warnings.exitCode, 0) << each;
        EXPECT_EQ(warnings.out, "") << each;
    }
    // The -P options keep overstriking and escape sequences out of the text, and the very long
    // line stops phrases from being broken across lines; either would defeat the plain searches
    // below.
    const ToolResult text = RunShell("groff -man -Tascii -P-cbou -rLL=2000n " + ShellQuoted(page));
    ASSERT_EQ(text.exitCode, 0) << text.out;
    const std::vector<std::string> names = GrelltoolSubcommands();
    // If the help could not be parsed the list would be empty, and the loop would pass without
    // checking anything.
    ASSERT_GE(names.size(), 8u);
    for (const std::string& name : names) {
        // Its synopsis line, its section, and every option its help lists.
        EXPECT_NE(text.out.find("grelltool " + name), std::string::npos) << name;
        const ToolResult help = RunGrelltool({name, "--help"});
        std::istringstream lines(help.out);
        for (std::string line; std::getline(lines, line);) {
            // For "  --out=FILE  text" dash is 2 and the name ends at the "=" in column 7, giving
            // "--out". An option that ends the line has no such end, and substr then takes the
            // rest.
            const size_t dash = line.find("--");
            if (line.rfind("  --", 0) == 0 && dash != std::string::npos) {
                const std::string option = line.substr(dash, line.find_first_of(" =", dash) - dash);
                EXPECT_NE(text.out.find(option), std::string::npos) << name << " " << option;
            }
        }
    }
    for (const char* status : {"EXIT STATUS", "usage line"})
        EXPECT_NE(text.out.find(status), std::string::npos) << status;
}

TEST_F(Install, BashCompletionOffersTheOptionTable) {
    // Two .swp files differing in case, another file type and a folder show which names each
    // completion filters out.
    ScratchDir files;
    std::ofstream(files.Path("level-130.swp")) << "";
    std::ofstream(files.Path("OLD-130.SWP")) << "";
    std::ofstream(files.Path("level.grf")) << "";
    std::filesystem::create_directories(files.Path("sub"));
    const std::string script = Installed("share/bash-completion/completions/grelltool");
    // Completes the last word of the line as bash would after a Tab.
    auto complete = [&](const std::string& line) {
        // The line becomes a bash array, so '' counts as an empty last word: "grelltool stats ''"
        // gives three words and COMP_CWORD 2. The script path is quoted for the inner bash, then
        // the whole program again for sh. Sorting in the C locale puts capitals first, and tr
        // turns each newline into a space, hence the trailing space in the expected words.
        return RunShell("cd " + ShellQuoted(files.Path()) + " && bash --norc -c " +
                        ShellQuoted("source " + ShellQuoted(script) + "; COMP_WORDS=(" + line +
                                    "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _grelltool; "
                                    "printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort | tr '\\n' ' '"));
    };
    // An empty last word asks for everything that fits: stats offers .swp files in either case and
    // folders, while --out of info offers just the folder although .swp files lie beside it.
    const struct {
        const char* line;
        const char* words;
    } cases[] = {
        {"grelltool re", "render repack resave "},
        {"grelltool --v", "--version "},
        {"grelltool render --sh", "--shadows "},
        {"grelltool stats --detail ''", "high low maximum medium "},
        {"grelltool stats ''", "OLD-130.SWP level-130.swp sub "},
        {"grelltool info x.swp --out ''", "sub "},
        {"grelltool blocks l", "level-130.swp level.grf "},
    };
    for (const auto& c : cases) {
        const ToolResult r = complete(c.line);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        EXPECT_EQ(r.out, c.words) << c.line;
    }
}

TEST_F(Install, ZshCompletionHandsTheOptionTableToTheCompletionSystem) {
    const std::string script = Installed("share/zsh/site-functions/_grelltool");
    // zsh's completion system looks for this tag on the first line, so it must be at position 0.
    ASSERT_EQ(ReadText(script).rfind("#compdef grelltool\n", 0), 0u);
    const ToolResult syntax = RunShell("zsh -n " + ShellQuoted(script));
    EXPECT_EQ(syntax.exitCode, 0) << syntax.out;
    // Stand-ins for the completion system's functions print what they are given; the first
    // _arguments call moves to the state the test asks for.
    auto run = [&](const std::string& state, const std::string& word) {
        return RunShell("zsh -f -c " + ShellQuoted("_arguments() { if [[ $1 == -C ]]; then state=" +
                                                   state + "; line=(" + word +
                                                   "); else print -rl -- \"$@\"; fi }; "
                                                   "_describe() { print -rl -- \"${(@P)4}\" }; "
                                                   "source " +
                                                   ShellQuoted(script)));
    };
    const ToolResult subcommands = run("subcommand", "");
    EXPECT_EQ(subcommands.exitCode, 0) << subcommands.out;
    // The added newline lets the first entry match like the others; newline and colon together
    // demand the whole name, at the start of a line.
    for (const std::string& name : GrelltoolSubcommands())
        EXPECT_NE(("\n" + subcommands.out).find("\n" + name + ":"), std::string::npos) << name;
    const ToolResult render = run("args", "render");
    EXPECT_EQ(render.exitCode, 0) << render.out;
    // In the file patterns (#i) ignores case and (-.) admits regular files, also through symbolic
    // links.
    for (const char* spec : {"--out[the .png file to write]:FILE.png:_files -g \"*.(#i)png(-.)\"",
                             "--detail[texture detail\\: low, medium, high or maximum]:low|medium|"
                             "high|maximum:(low medium high maximum)",
                             "--shadows[render the object shadows (\"Object Shadows\" on)]",
                             ":SWP:_files -g \"*.(#i)swp(-.)\""})
        EXPECT_NE(render.out.find(spec), std::string::npos) << spec << "\n" << render.out;
}

}  // namespace
