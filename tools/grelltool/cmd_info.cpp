// grelltool info SWP [--out DIR]: loads a level and writes the five level information files,
// exactly what "Extract level info as text" writes. DIR is made when it is missing.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "levelfiles/level_files.h"
#include "levelfiles/level_location.h"
#include "platform/files.h"
#include "render/level_load.h"
#include "scene/level_info_export.h"
#include "tools/grelltool/cmd_level_load.h"
#include "tools/grelltool/path_args.h"
#include "tools/grelltool/subcommand.h"

struct InfoArgs {
    LevelLoadArgs load;
    std::string out = ".";
};

static const char* const kInfoSuffixes[] = {"_region.txt.csv", "_models.txt.csv", "_pid.txt.csv",
                                            "_other.txt", "_values.txt"};

static int RunInfo(const InfoArgs& args) {
    if (!DirectoryExists(args.out)) {
        std::error_code ec;
        std::filesystem::create_directories(args.out, ec);
        if (ec)
            return SubcommandFailure("cannot create " + args.out + ": " + ec.message());
    }
    // The files are named after the level, known before the load from the .swp's name.
    const std::string level = LevelBaseName(args.load.swp);
    for (const char* suffix : kInfoSuffixes) {
        const std::string path = args.out + "/" + level + suffix;
        if (std::string problem = OutputFileProblem(path); !problem.empty())
            return SubcommandFailure(problem);
    }
    std::string error;
    if (!LoadLevelForTool(args.load, &error, nullptr))
        return SubcommandFailure(error);
    std::vector<std::string> failures;
    ExportLevelInfoTo(args.out, &failures);
    KillModels();
    // A file is listed only when this run wrote it; an old one in its place does not count.
    const std::string base = args.out + "/" + CurrentLevelFiles().levelName;
    for (const char* suffix : kInfoSuffixes) {
        const std::string path = base + suffix;
        bool failed = false;
        for (const std::string& why : failures)
            failed |= why.find(path) != std::string::npos;
        if (!failed)
            std::printf("%s\n", path.c_str());
    }
    for (const std::string& why : failures)
        std::fprintf(stderr, "grelltool: could not write: %s\n", why.c_str());
    return failures.empty() ? 0 : 1;
}

static SubcommandEntry SetupInfo(CLI::App& app) {
    auto args = std::make_shared<InfoArgs>();
    CLI::App* cmd = app.add_subcommand(
        "info", "Load a level and write its five level information files (text and CSV)");
    AddLevelLoadOptions(cmd, args->load);
    OutputFolder(
        cmd->add_option("--out", args->out,
                        "folder to write the files into (default: here; made when missing)"),
        true);
    return {cmd, [args] { return RunInfo(*args); }};
}

GRELL_SUBCOMMAND("info", SetupInfo);
