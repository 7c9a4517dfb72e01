/*
 * Asks the file system, without changing it, whether a path could be written, stopping at the
 * first obstacle: the name itself, then its folder, then a file already there.
 */
#include "export/output_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// "out/a.3ds" gives "out/", "C:a.3ds" gives "C:" and "a.3ds" gives the empty text, which
// CanCreateOutputFile reads as the current folder.
std::string FolderOf(const std::string& path) {
    size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) {
        // "C:name" keeps its drive.
        if (path.size() >= 2 && path[1] == ':')
            return path.substr(0, 2);
        return std::string();
    }
    return path.substr(0, cut + 1);
}

bool CanCreateOutputFile(const std::string& path, std::string* why) {
    auto fail = [why](const std::string& text) {
        if (why)
            *why = text;
        return false;
    };
    if (path.empty())
        return fail("no file name given");
    if (path.back() == '/' || path.back() == '\\')
        return fail("'" + path + "' names a folder");
    std::string folder = FolderOf(path);
    std::string dir = folder.empty() ? std::string(".") : folder;
    struct stat st {};
    if (stat(dir.c_str(), &st) != 0)
        return fail("folder '" + dir + "' does not exist");
    if (!S_ISDIR(st.st_mode))
        return fail("'" + dir + "' is not a folder");
    // Adding a name to a folder takes search permission as well as write permission.
    if (access(dir.c_str(), W_OK | X_OK) != 0)
        return fail("folder '" + dir + "' is not writable: " + std::strerror(errno));
    // When this stat fails, the path counts as a new file and the folder checks alone decide.
    if (stat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return fail("'" + path + "' is not a plain file");
        if ((st.st_mode & 0222) == 0 || access(path.c_str(), W_OK) != 0)
            return fail("'" + path + "' is read-only");
    }
    return true;
}
