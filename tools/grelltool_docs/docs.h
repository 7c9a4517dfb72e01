// The manual page and the shell completions of grelltool, written from the option table
// the tool parses with, so a new subcommand or option appears in all three by itself.
#pragma once

#include <string>

#include "tools/grelltool/command_line.h"

// grelltool.1: name, synopsis, every subcommand with its arguments and options, exit status.
std::string ManPage(const CommandLine& commandLine);
// The bash completion (the file "grelltool" in bash-completion's completions folder).
std::string BashCompletion(const CommandLine& commandLine);
// The zsh completion (the file "_grelltool" in a folder of $fpath).
std::string ZshCompletion(const CommandLine& commandLine);

// The positional arguments of a subcommand, then its options, without --help.
std::vector<const CLI::Option*> Positionals(const CLI::App& command);
std::vector<const CLI::Option*> NamedOptions(const CLI::App& command);
// True when the option takes a value (not a flag).
bool TakesValue(const CLI::Option& option);
// The values an option accepts when it lists them ("low|medium|..."), else empty.
std::vector<std::string> AcceptedValues(const CLI::Option& option);
