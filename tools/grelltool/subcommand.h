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
// subcommand's function; its return value is the exit code: 0 success, 1 the work failed,
// 2 the command line was wrong. On failure a subcommand writes one line to stderr, most
// simply by returning SubcommandFailure(reason) or, for a bad argument the parser could not
// see, UsageFailure(reason). Path arguments say what they must name (path_args.h) and are
// checked before the subcommand runs. The headless platform is installed before any
// subcommand runs.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "tools/grelltool/path_args.h"

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;  // the work could not be done
constexpr int kExitUsage = 2;    // the command line was wrong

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

// Writes "grelltool[ SUBCOMMAND]: <reason>", the usage line of the running subcommand (or of
// the tool) and "see --help" to stderr; returns 2 (the usage exit code).
int UsageFailure(const std::string& reason);
// The subcommand UsageFailure speaks of (null: the tool itself); the tool sets it.
void SetUsageContext(const CLI::App* command);

// "grelltool blocks FILE", "grelltool render SWP --out FILE [--size WxH] ...": the synopsis
// of a subcommand (or of the tool when `command` has no parent) from its option table.
std::string UsageLine(const CLI::App& command);
// The placeholder of an option's value in usage lines and the manual: the type name set on
// it, the values it accepts ("low|medium|high|maximum"), or its name in capitals.
std::string ValuePlaceholder(const CLI::Option& option);

#define GRELL_SUBCOMMAND_CONCAT2(a, b) a##b
#define GRELL_SUBCOMMAND_CONCAT(a, b) GRELL_SUBCOMMAND_CONCAT2(a, b)
#define GRELL_SUBCOMMAND(name, setup)                           \
    [[maybe_unused]] static const bool GRELL_SUBCOMMAND_CONCAT( \
        grellSubcommandRegistered_, __LINE__) = RegisterSubcommand(name, setup)
