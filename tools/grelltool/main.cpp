// grelltool: the program's level code without the window, one subcommand per job.
//
// Subcommands register themselves (subcommand.h); this file only installs the headless
// platform, parses the command line and runs the chosen one. Exit code 0 on success; on
// failure a non-zero code and one line on stderr saying why.
#include <cstdio>
#include <exception>
#include <string>

#include "platform/headless_platform.h"
#include "platform/platform.h"
#include "tools/grelltool/subcommand.h"

static int Run(int argc, char** argv) {
    HeadlessPlatform headless;
    SetPlatform(&headless);

    CLI::App app{"grelltool: inspect, convert and export Grellmoor levels without the window",
                 "grelltool"};
    app.require_subcommand(1);
    std::vector<SubcommandEntry> entries;
    for (const SubcommandRegistration& r : RegisteredSubcommands()) {
        SubcommandEntry entry = r.setup(app);
        if (entry.command && entry.run)
            entries.push_back(std::move(entry));
    }

    // CLI11 would report a mistyped subcommand as a missing one; name it instead.
    if (argc > 1 && argv[1][0] != '-') {
        bool known = false;
        for (const SubcommandEntry& entry : entries)
            known |= entry.command->get_name() == argv[1];
        if (!known)
            return SubcommandFailure(std::string("unknown subcommand '") + argv[1] +
                                     "' (see --help)");
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and friends print and exit 0; real errors get one line and a non-zero code.
        if (e.get_exit_code() == 0)
            return app.exit(e);
        std::fprintf(stderr, "grelltool: %s\n", e.what());
        return e.get_exit_code();
    }

    for (const SubcommandEntry& entry : entries) {
        if (entry.command->parsed()) {
            const int code = entry.run();
            if (std::fflush(stdout) != 0 || std::ferror(stdout))
                return SubcommandFailure("cannot write the output");
            return code;
        }
    }
    return SubcommandFailure("no subcommand given (see --help)");
}

int main(int argc, char** argv) {
    int code = 1;
    try {
        code = Run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "grelltool: unexpected error: %s\n", e.what());
        code = 1;
    } catch (...) {
        std::fprintf(stderr, "grelltool: unexpected error\n");
        code = 1;
    }
    SetPlatform(nullptr);
    return code;
}
