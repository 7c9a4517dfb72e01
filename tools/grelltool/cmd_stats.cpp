// grelltool stats SWP: loads a level and prints the load statistics and the load time, the
// text the load sends to the debugger output.
#include <cstdio>
#include <memory>

#include "render/level_load.h"
#include "tools/grelltool/cmd_level_load.h"
#include "tools/grelltool/subcommand.h"

static int RunStats(const LevelLoadArgs& args) {
    std::string error, debug;
    if (!LoadLevelForTool(args, &error, &debug))
        return SubcommandFailure(error);
    KillModels();
    // The report starts with the first counter's line.
    const size_t start = debug.rfind("\ngVisibleVerts: ");
    if (start == std::string::npos)
        return SubcommandFailure("the load sent no statistics");
    std::fputs(debug.c_str() + start, stdout);
    return 0;
}

static SubcommandEntry SetupStats(CLI::App& app) {
    auto args = std::make_shared<LevelLoadArgs>();
    CLI::App* cmd =
        app.add_subcommand("stats", "Load a level and print its load statistics and load time");
    AddLevelLoadOptions(cmd, *args);
    return {cmd, [args] { return RunStats(*args); }};
}

GRELL_SUBCOMMAND("stats", SetupStats);
