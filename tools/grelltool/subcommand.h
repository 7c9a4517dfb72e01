// How grelltool's subcommands join the tool.
//
// Each subcommand lives in its own file in tools/grelltool/ and registers a setup function
// through a static registrar:
//
//   static SubcommandEntry SetupBlocks(CLI::App& app) {
//       auto args = std::make_shared<BlocksArgs>();
//       CLI::App* cmd = app.add_subcommand("blocks", "List the blocks of a block file");
//       cmd->add_option("FILE", args->file, "block file")->required();
//       return {cmd, [args] { return RunBlocks(*args); }};
//   }
//   GRELL_SUBCOMMAND("blocks", SetupBlocks);
//
// main() calls every setup (in name order) before parsing, then runs the chosen
// subcommand's function; its return value is the exit code (0: success). On failure a
// subcommand writes one line to stderr, most simply by returning SubcommandFailure(reason).
// The headless platform is installed before any subcommand runs.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

struct SubcommandEntry {
    CLI::App* command = nullptr;  // the subcommand added to the app
    std::function<int()> run;     // runs it; returns the exit code
};

using SubcommandSetup = SubcommandEntry (*)(CLI::App& app);

struct SubcommandRegistration {
    std::string name;
    SubcommandSetup setup;
};

// Adds a setup to the tool; returns true so it can initialise a static.
bool RegisterSubcommand(const char* name, SubcommandSetup setup);
// Every registered setup, sorted by name.
std::vector<SubcommandRegistration> RegisteredSubcommands();

// Writes "grelltool: <reason>\n" to stderr and returns 1 (the failure exit code).
int SubcommandFailure(const std::string& reason);

#define GRELL_SUBCOMMAND_CONCAT2(a, b) a##b
#define GRELL_SUBCOMMAND_CONCAT(a, b) GRELL_SUBCOMMAND_CONCAT2(a, b)
#define GRELL_SUBCOMMAND(name, setup)                           \
    [[maybe_unused]] static const bool GRELL_SUBCOMMAND_CONCAT( \
        grellSubcommandRegistered_, __LINE__) = RegisterSubcommand(name, setup)
