// grelltool: the program's level code without the window, one subcommand per job.
//
// Subcommands register themselves (subcommand.h); this file only installs the headless
// platform and runs the command line (command_line.h). Exit code 0 on success, 1 when the
// work fails, 2 for a usage error; on failure one line on stderr says why.
#include <cstdio>
#include <exception>

#include "platform/headless_platform.h"
#include "platform/platform.h"
#include "tools/grelltool/command_line.h"

int main(int argc, char** argv) {
    HeadlessPlatform headless;
    SetPlatform(&headless);
    int code = kExitFailure;
    try {
        CommandLine commandLine = BuildCommandLine();
        code = RunCommandLine(commandLine, argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "grelltool: unexpected error: %s\n", e.what());
        code = kExitFailure;
    } catch (...) {
        std::fprintf(stderr, "grelltool: unexpected error\n");
        code = kExitFailure;
    }
    SetPlatform(nullptr);
    return code;
}
