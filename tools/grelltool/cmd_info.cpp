// grelltool info SWP [--out DIR]: loads a level and writes the five level information files,
// exactly what "Extract level info as text" writes.
#include <cstdio>
#include <memory>

#include "levelfiles/level_files.h"
#include "levelfiles/level_location.h"
#include "platform/files.h"
#include "render/level_load.h"
#include "scene/level_info_export.h"
#include "tools/grelltool/cmd_level_load.h"
#include "tools/grelltool/output_check.h"
#include "tools/grelltool/subcommand.h"

struct InfoArgs {
    LevelLoadArgs load;
    std::string out = ".";
};

static const char* const kInfoSuffixes[] = {"_region.txt.csv", "_models.txt.csv", "_pid.txt.csv",
                                            "_other.txt", "_values.txt"};

static int RunInfo(const InfoArgs& args) {
    if (!DirectoryExists(args.out))
        return SubcommandFailure("no such folder: " + args.out);
    // The files are named after the level, known before the load from the .swp's name.
    const std::string level = LevelBaseName(args.load.swp);
    for (const char* suffix : kInfoSuffixes) {
        if (std::optional<std::string> problem = OutputFileProblem(args.out + "/" + level + suffix))
            return SubcommandFailure(*problem);
    }
    std::string error;
    if (!LoadLevelForTool(args.load, &error, nullptr))
        return SubcommandFailure(error);
    ExportLevelInfoTo(args.out);
    KillModels();
    const std::string base = args.out + "/" + CurrentLevelFiles().levelName;
    int missing = 0;
    for (const char* suffix : kInfoSuffixes) {
        if (FileExists(base + suffix)) {
            std::printf("%s%s\n", base.c_str(), suffix);
        } else {
            std::fprintf(stderr, "grelltool: could not write %s%s\n", base.c_str(), suffix);
            ++missing;
        }
    }
    return missing ? 1 : 0;
}

static SubcommandEntry SetupInfo(CLI::App& app) {
    auto args = std::make_shared<InfoArgs>();
    CLI::App* cmd = app.add_subcommand(
        "info", "Load a level and write its five level information files (text and CSV)");
    AddLevelLoadOptions(cmd, args->load);
    cmd->add_option("--out", args->out, "folder to write the files into (default: here)");
    return {cmd, [args] { return RunInfo(*args); }};
}

GRELL_SUBCOMMAND("info", SetupInfo);
