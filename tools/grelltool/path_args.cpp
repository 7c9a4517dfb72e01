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
};

// Keyed by the option: the rules live as long as the command line that owns the options.
std::map<const CLI::Option*, PathRule>& Rules() {
    static std::map<const CLI::Option*, PathRule> rules;
    return rules;
}

CLI::Option* Mark(CLI::Option* option, PathKind kind, std::string extension = {}) {
    // An option's value is shown as what it names; a positional shows its own name.
    if (option->nonpositional()) {
        const bool folder = kind == PathKind::OutputFolder || kind == PathKind::CreatedFolder;
        option->type_name(folder ? "DIR" : "FILE" + extension);
    }
    Rules()[option] = {kind, std::move(extension)};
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
    if (!rule.extension.empty() && ExtensionOf(path) != rule.extension)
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
            // Non-blocking, or a named pipe would hang the check until someone writes to it.
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
            if (fd < 0)
                return "cannot read " + Quoted(given) + ": " + std::strerror(errno);
            ::close(fd);
            return {};
        }
        case PathKind::OutputFile: {
            if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                return Quoted(given) + " is a folder; give the name of the file to write";
            std::string folder = std::filesystem::path(path).parent_path().string();
            if (folder.empty())
                folder = ".";
            if (!DirectoryExists(folder))
                return "cannot write " + Quoted(given) + ": no such folder " + Quoted(folder);
            return {};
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

CLI::Option* InputFile(CLI::Option* option) {
    return Mark(option, PathKind::InputFile);
}

CLI::Option* LevelSwpFile(CLI::Option* option) {
    return Mark(option, PathKind::LevelSwp);
}

CLI::Option* OutputFile(CLI::Option* option, const char* extension) {
    return Mark(option, PathKind::OutputFile, extension ? Lower(extension) : std::string());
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
    std::string why = reason;
    if (why.rfind(path + ": ", 0) == 0)
        why.erase(0, path.size() + 2);
    return SubcommandFailure("cannot " + verb + " " + Quoted(path) + ": " + why);
}
