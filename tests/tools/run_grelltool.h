// Runs the built grelltool with arguments (no shell involved) and captures what it prints;
// runs a shell command line for the tests of the scripts and the installed files.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

struct ToolResult {
    int exitCode = -1;  // -1 also when the tool could not be started or was killed
    std::string out;
    std::string err;
};

// The executable, built by tools/CMakeLists.txt into the build tree's tools/ folder.
inline std::string GrelltoolPath() {
    return GRELL_BINARY_DIR "/tools/grelltool";
}

inline std::string ReadWholeFd(int fd) {
    std::string text;
    char buf[4096];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, static_cast<size_t>(n));
    return text;
}

// `environment` holds NAME=VALUE settings added to the tool's environment.
inline ToolResult RunGrelltool(const std::vector<std::string>& args,
                               const std::vector<std::string>& environment = {}) {
    ToolResult result;
    FILE* out = std::tmpfile();
    FILE* err = std::tmpfile();
    if (!out || !err)
        return result;
    const std::string tool = GrelltoolPath();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(tool.c_str()));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(::fileno(out), 1);
        ::dup2(::fileno(err), 2);
        for (const std::string& setting : environment)
            ::putenv(const_cast<char*>(setting.c_str()));
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = ReadWholeFd(::fileno(out));
    result.err = ReadWholeFd(::fileno(err));
    std::fclose(out);
    std::fclose(err);
    return result;
}

// The subcommands, as `grelltool --help` lists them.
inline std::vector<std::string> GrelltoolSubcommands() {
    const ToolResult help = RunGrelltool({"--help"});
    const size_t list = help.out.find("Subcommands:");
    std::istringstream lines(list == std::string::npos ? "" : help.out.substr(list));
    std::vector<std::string> names;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("  ", 0) == 0 && line.size() > 2 && line[2] != ' ')
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
    return names;
}

// Runs `command` with sh; `out` holds its stdout and stderr together.
inline ToolResult RunShell(const std::string& command) {
    ToolResult result;
    std::FILE* p = ::popen(("(" + command + ") 2>&1").c_str(), "r");
    if (!p)
        return result;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        result.out.append(buf, n);
    const int status = ::pclose(p);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// `text` in single quotes for sh.
inline std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
