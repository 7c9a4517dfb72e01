// What a subcommand's path arguments must name, stated where the argument is declared.
//
//   InputFile(cmd->add_option("FILE", args->file, "the block file")->required());
//   LevelSwpFile(cmd->add_option("SWP", ...));
//   OutputFile(cmd->add_option("--out", ...), ".png");
//
// The tool checks every marked argument of the chosen subcommand after parsing and before
// the subcommand runs, so each command reports a bad path the same way: a name of the wrong
// kind (another level file where the .swp belongs, an extension the output is not written
// in) is a usage error, exit 2; a path the file system refuses (missing, a folder where a
// file belongs, unreadable) fails with exit 1, naming the path once.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

// An existing, readable file (not a folder).
CLI::Option* InputFile(CLI::Option* option);
// A level's .swp texture data file: an input file whose name is not one of the level's other
// files (.grf, .scn, .pid), from which the load derives them.
CLI::Option* LevelSwpFile(CLI::Option* option);
// A file to write: not a folder, in a folder that exists; with `extension` (".png"), a name
// that ends in it, ignoring case.
CLI::Option* OutputFile(CLI::Option* option, const char* extension = nullptr);
// A file to write whose name gets `extension` (".3ds") appended when it lacks it; the name
// checked is the one written to.
CLI::Option* OutputFileWithExtension(CLI::Option* option, const char* extension);
// Why a file to write cannot be written, naming it once, or the empty text: no name, a name
// ending in a separator or naming a folder, an existing target that is no regular file (a
// device or pipe, which writing would replace), a missing folder. For the names a command
// derives itself (the info files, a name ".3ds" is appended to).
std::string OutputFileProblem(const std::string& path);
// A folder to write into; `create`: made when missing (with its parents).
CLI::Option* OutputFolder(CLI::Option* option, bool create);

// What a marked argument names, for the shell completions: a folder, or a file (with the
// extension it must have, empty when any will do). Null for an unmarked argument.
struct PathArgument {
    bool folder = false;
    std::string extension;  // ".swp", ".png" or empty
};
std::optional<PathArgument> PathArgumentOf(const CLI::Option& option);

// Checks the marked arguments `command` was given; the exit code of the first problem
// (after writing it to stderr), or 0.
int CheckPathArguments(const CLI::App& command);

// "cannot <verb> '<path>': <reason>", with the reason's own leading "<path>: " dropped so the
// path is named once. Returns 1.
int PathFailure(const std::string& verb, const std::string& path, const std::string& reason);
