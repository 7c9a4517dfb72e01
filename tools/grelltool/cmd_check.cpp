// grelltool check SWP [--json]: lists every problem of a level's files that a load, a save
// or the game would meet, one line each with where it is. The level is loaded as the window
// loads it (every object, non-visible ones included). Exit 0 when the level is clean, 1 when
// problems were found, 2 on a usage error.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "levelfiles/grf_file.h"
#include "levelfiles/level_files.h"
#include "levelfiles/level_location.h"
#include "levelfiles/pid_file.h"
#include "platform/files.h"
#include "render/level_load.h"
#include "scene/level_check.h"
#include "tools/grelltool/cmd_level_load.h"
#include "tools/grelltool/path_args.h"
#include "tools/grelltool/subcommand.h"

namespace {

struct CheckArgs {
    std::string swp;
    bool json = false;
};

// Answers every box of the load at once and keeps its text off stderr: the check says what
// the load would have shown, in its own lines.
class QuietPlatform : public Platform {
public:
    MsgResult ShowMessageBox(const MessageBoxRequest& r) override { return DefaultAnswer(r); }
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest&) override { return {}; }
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest&) override { return {}; }
    void DebugOutput(const std::string&) override {}
};

int RunCheck(const CheckArgs& args) {
    const DerivedLevelPaths paths = DeriveLevelPaths(ReadInstallSettings(), args.swp);
    LevelFiles files;
    files.swpPath = ResolvePathCase(args.swp);
    files.grfPath = paths.grfPath;
    files.pidPath = paths.pidPath;
    files.levelName = paths.levelName;

    QuietPlatform quiet;
    Platform* installed = InstalledPlatform();
    SetPlatform(&quiet);
    std::vector<LevelProblem> problems = CheckLevelFiles(files);
    if (problems.empty()) {
        LevelLoadArgs load;
        load.swp = args.swp;
        load.reportTextureNotice = false;  // the check lists those textures itself
        std::string error;
        if (LoadLevelForTool(load, &error, nullptr)) {
            std::vector<LevelProblem> more =
                CheckLoadedLevel(LevelGrfFile(), GetPidFile(), CurrentLevelFiles());
            problems.insert(problems.end(), more.begin(), more.end());
            KillModels();
        } else {
            problems.push_back({files.grfPath, "", error});
        }
    }
    SetPlatform(installed);

    if (args.json) {
        std::fputs(ProblemsJson(files.levelName, problems).c_str(), stdout);
    } else {
        for (const LevelProblem& p : problems)
            std::printf("%s\n", ProblemLine(p).c_str());
        if (problems.empty())
            std::printf("%s: no problems found\n", files.swpPath.c_str());
    }
    return problems.empty() ? 0 : 1;
}

SubcommandEntry SetupCheck(CLI::App& app) {
    auto args = std::make_shared<CheckArgs>();
    CLI::App* cmd = app.add_subcommand(
        "check",
        "List every problem of a level's files that a load, a save or the game would meet "
        "(exit 0: clean, 1: problems found)");
    LevelSwpFile(
        cmd->add_option("SWP", args->swp, "the level's .swp file (.grf and .pid are found from it)")
            ->required());
    cmd->add_flag("--json", args->json, "write the problems as JSON");
    return {cmd, [args] { return RunCheck(*args); }};
}

}  // namespace

GRELL_SUBCOMMAND("check", SetupCheck);
