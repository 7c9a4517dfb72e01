// grelltool's command line: the app with every registered subcommand, and the parse that
// turns what the user typed into one subcommand's run and a conventional exit code.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <vector>

#include "tools/grelltool/subcommand.h"

struct CommandLine {
    std::unique_ptr<CLI::App> app;
    std::vector<SubcommandEntry> entries;  // in name order
};

// The tool's app, --version and each registered subcommand's options. The manual and the
// shell completions are written from the same table.
CommandLine BuildCommandLine();

// Parses, checks the path arguments and runs the chosen subcommand. The exit code: 0
// success (also for --help and --version), 1 the work failed, 2 a usage error.
int RunCommandLine(CommandLine& commandLine, int argc, char** argv);
