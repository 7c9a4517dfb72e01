#include "tools/grelltool/path_args.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "platform/files.h"
#include "tools/grelltool/subcommand.h"

namespace {

enum class PathKind { InputFile, LevelSwp, OutputFile, OutputFolder, CreatedFolder };

struct PathRule {
    PathKind kind;
    std::string extension;
    bool appended = false;  // the command appends the extension to a name without it
};

// Keyed by the option: the rules live as long as the command line that owns the options.
std::map<const CLI::Option*, PathRule>& Rules() {
    static std::map<const CLI::Option*, PathRule> rules;
    return rules;
}

CLI::Option* Mark(CLI::Option* option, PathKind kind, std::string extension = {},
                  bool appended = false) {
    // An option's value is shown as what it names; a positional shows its own name.
    if (option->nonpositional()) {
        const bool folder = kind == PathKind::OutputFolder || kind == PathKind::CreatedFolder;
        option->type_name(folder ? "DIR" : "FILE" + extension);
    }
    Rules()[option] = {kind, std::move(extension), appended};
    return option;
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string ExtensionOf(const std::string& path) {
    return Lower(std::filesystem::path(path).extension().string());
}

std::string Quoted(const std::string& path) {
    return "'" + path + "'";
}

// A reason without its own leading "<path>: ", so the path is named once.
std::string WithoutPath(const std::string& reason, const std::string& path) {
    return ReasonWithoutPath(reason, path);
}

// The usage problem of a name (exit 2), or the empty text.
std::string NameProblem(const CLI::Option& option, const PathRule& rule, const std::string& path) {
    const std::string what = option.get_name();
    if (rule.kind == PathKind::LevelSwp) {
        const std::string ext = ExtensionOf(path);
        if (ext == ".grf" || ext == ".scn")
            return Quoted(path) + " is the level's block file; " + what +
                   " is its .swp texture data file (the .grf and .pid are found from it)";
        if (ext == ".pid")
            return Quoted(path) + " is the level's texture index; " + what +
                   " is its .swp texture data file (the .grf and .pid are found from it)";
    }
    if (!rule.extension.empty() && !rule.appended && ExtensionOf(path) != rule.extension)
        return what + " must name a " + rule.extension + " file (only " +
               Upper(rule.extension.substr(1)) + " is written), not " + Quoted(path);
    return {};
}

// The file system's objection to a path (exit 1), or the empty text.
std::string FileProblem(const PathRule& rule, const std::string& given) {
    // The game's files come from a case-insensitive file system; so may their names.
    const std::string path = rule.kind == PathKind::LevelSwp ? ResolvePathCase(given) : given;
    struct stat st;
    switch (rule.kind) {
        case PathKind::InputFile:
        case PathKind::LevelSwp: {
            if (::stat(path.c_str(), &st) != 0)
                return "cannot read " + Quoted(given) + ": " + std::strerror(errno);
            if (S_ISDIR(st.st_mode))
                return Quoted(given) + " is a folder, not a file";
            // Opened without blocking, and only a regular file: a named pipe would hang the
            // command, a device like /dev/zero never ends.
            std::string why;
            const std::optional<OpenedFile> file = OpenRegularFile(path, kNoSizeLimit, &why);
            if (!file)
                return "cannot read " + Quoted(given) + ": " + WithoutPath(why, path);
            ::close(file->fd);
            return {};
        }
        case PathKind::OutputFile: {
            // The name written to, once the command has appended its extension; but "" or
            // "DIR/" are refused as given (they would become a hidden file).
            const bool bare = given.empty() || given.back() == '/' || given.back() == '\\';
            if (rule.appended && !bare && ExtensionOf(given) != rule.extension)
                return OutputFileProblem(given + rule.extension);
            return OutputFileProblem(given);
        }
        case PathKind::OutputFolder:
        case PathKind::CreatedFolder:
            if (::stat(path.c_str(), &st) == 0) {
                if (!S_ISDIR(st.st_mode))
                    return Quoted(given) + " is a file, not a folder";
                return {};
            }
            if (rule.kind == PathKind::OutputFolder)
                return "no such folder: " + Quoted(given);
            return {};
    }
    return {};
}

}  // namespace

std::string OutputFileProblem(const std::string& path) {
    if (path.empty())
        return "cannot write '': no file name given";
    struct stat st;
    const bool folderName = path.back() == '/' || path.back() == '\\';
    if (folderName || (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
        return Quoted(path) + " is a folder; give the name of the file to write";
    // Writing replaces the target with a regular file: a device or a pipe in its place (as
    // root, /dev/null itself) must stay what it is.
    if (std::optional<std::string> kind = NonRegularFileKind(path))
        return "cannot write " + Quoted(path) + ": it is " + *kind +
               ", not a regular file, and is left as it is";
    std::string folder = std::filesystem::path(path).parent_path().string();
    if (folder.empty())
        folder = ".";
    if (!DirectoryExists(folder))
        return "cannot write " + Quoted(path) + ": no such folder " + Quoted(folder);
    return {};
}

CLI::Option* InputFile(CLI::Option* option) {
    return Mark(option, PathKind::InputFile);
}

CLI::Option* LevelSwpFile(CLI::Option* option) {
    return Mark(option, PathKind::LevelSwp);
}

CLI::Option* OutputFile(CLI::Option* option, const char* extension) {
    return Mark(option, PathKind::OutputFile, extension ? Lower(extension) : std::string());
}

CLI::Option* OutputFileWithExtension(CLI::Option* option, const char* extension) {
    return Mark(option, PathKind::OutputFile, Lower(extension), true);
}

CLI::Option* OutputFolder(CLI::Option* option, bool create) {
    return Mark(option, create ? PathKind::CreatedFolder : PathKind::OutputFolder);
}

std::optional<PathArgument> PathArgumentOf(const CLI::Option& option) {
    auto rule = Rules().find(&option);
    if (rule == Rules().end())
        return std::nullopt;
    PathArgument argument;
    argument.folder =
        rule->second.kind == PathKind::OutputFolder || rule->second.kind == PathKind::CreatedFolder;
    argument.extension = rule->second.kind == PathKind::LevelSwp ? ".swp" : rule->second.extension;
    return argument;
}

int CheckPathArguments(const CLI::App& command) {
    std::vector<std::pair<const CLI::Option*, const PathRule*>> marked;
    for (const CLI::Option* option : command.get_options()) {
        auto rule = Rules().find(option);
        if (rule != Rules().end() && option->count() > 0)
            marked.emplace_back(option, &rule->second);
    }
    // What the command line says wrong comes first: it needs no look at the disk.
    for (const auto& [option, rule] : marked)
        for (const std::string& path : option->results())
            if (std::string problem = NameProblem(*option, *rule, path); !problem.empty())
                return UsageFailure(problem);
    for (const auto& [option, rule] : marked)
        for (const std::string& path : option->results())
            if (std::string problem = FileProblem(*rule, path); !problem.empty())
                return SubcommandFailure(problem);
    return 0;
}

int PathFailure(const std::string& verb, const std::string& path, const std::string& reason) {
    return SubcommandFailure("cannot " + verb + " " + Quoted(path) + ": " +
                             WithoutPath(reason, path));
}
