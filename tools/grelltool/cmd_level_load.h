// Loading a level for grelltool's subcommands: the files found from the .swp as the file
// location derives them (no dialogs), the load options of the Level Load Options dialog
// from the command line, then the same InitModels the window runs.
//
// Only a command that draws asks for a GL context: making one costs about as much as the
// whole load of a small level, and nothing else in a load needs it (the sky's texture is
// left out without one; every other texture waits for its first draw anyway).
#pragma once

#include <CLI/CLI.hpp>
#include <string>

struct LevelLoadArgs {
    std::string swp;
    std::string detail = "medium";  // low 32, medium 64, high 128, maximum 256
    bool noNonVisible = false;
    bool bumpmaps = false;
    bool verbose = false;             // pass the load's debugger output on to stderr
    bool reportTextureNotice = true;  // the load's notice of unreadable textures to stderr
};

// Adds SWP and the load options to a subcommand.
void AddLevelLoadOptions(CLI::App* cmd, LevelLoadArgs& args);

enum class ToolGl { None, Headless };

// Locates the three files and loads the level. False with the reason in `error` when a file
// is missing, the GL context asked for cannot be made, or the load fails. `debugText`
// receives everything the load sent to the debugger output. With ToolGl::Headless a headless
// GL context is made beside the load (current from the load's first use of GL on) and stays
// current for the rest of the run, like the window's.
bool LoadLevelForTool(const LevelLoadArgs& args, std::string* error, std::string* debugText,
                      ToolGl gl = ToolGl::None);

// The failure of the last InitModels on one line: "Could not load GRF file: PATH: why".
std::string LevelLoadFailureLine();
// Writes the load's notice of texture entries that cannot be read to stderr, if there is one.
void ReportLevelTextureNotice();
