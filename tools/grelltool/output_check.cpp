/*
 * Decides whether an output path may be written and, if not, returns the reason as one line; an
 * empty optional means no objection was found. The checks go from the name alone, to what already
 * stands at the path, to its folder. The first objection ends the search, so a later check may
 * rely on the earlier ones having passed.
 */
#include "tools/grelltool/output_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "export/output_target.h"
#include "platform/files.h"

namespace {

std::string CannotWrite(const std::string& path, const std::string& why) {
    return "cannot write the output '" + path + "': " + why;
}

}  // namespace

std::optional<std::string> OutputNameProblem(const std::string& path) {
    if (path.empty())
        return std::string("cannot write the output: no file name given");
    if (path.back() == '/' || path.back() == '\\')
        return CannotWrite(path, "the name ends in a separator (it names a folder)");
    return std::nullopt;
}

std::optional<std::string> OutputFileProblem(const std::string& path) {
    if (std::optional<std::string> problem = OutputNameProblem(path))
        return problem;
    if (DirectoryExists(path))
        return CannotWrite(path, "it is a folder");
    if (std::optional<std::string> kind = NonRegularFileKind(path))
        return CannotWrite(path, "it is there and is not a regular file (" + *kind +
                                     "); it is left as it is");
    struct stat st {};
    // A bare name such as "out.png" has no folder part, and stat("") would fail, so the current
    // folder stands in.
    const std::string folder = FolderOf(path).empty() ? std::string(".") : FolderOf(path);
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return CannotWrite(path, "its folder does not exist");
    // Creating an entry in a folder needs search permission as well as write permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return CannotWrite(path, std::string("its folder is not writable: ") + std::strerror(errno));
    std::string why;
    if (!CanCreateOutputFile(path, &why))
        return CannotWrite(path, why);
    return std::nullopt;
}
