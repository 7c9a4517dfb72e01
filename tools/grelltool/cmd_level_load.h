// Loading a level for grelltool's subcommands: the files found from the .swp as the file
// location derives them (no dialogs), the load options of the Level Load Options dialog
// from the command line, then the same InitModels the window runs.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

struct LevelLoadArgs {
    std::string swp;
    std::string detail = "medium";  // low 32, medium 64, high 128, maximum 256
    bool noNonVisible = false;
    bool bumpmaps = false;
    bool verbose = false;  // pass the load's debugger output on to stderr
};

// Adds SWP and the load options to a subcommand.
void AddLevelLoadOptions(CLI::App* cmd, LevelLoadArgs& args);

// Locates the three files and loads the level. False with the reason in `error` when a file
// is missing or the load fails. `debugText` receives everything the load sent to the
// debugger output.
bool LoadLevelForTool(const LevelLoadArgs& args, std::string* error, std::string* debugText);

// The failure of the last InitModels on one line: "Could not load GRF file: PATH: why".
std::string LevelLoadFailureLine();
// Writes the load's notice of texture entries that cannot be read to stderr, if there is one.
void ReportLevelTextureNotice();
