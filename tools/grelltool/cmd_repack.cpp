// grelltool repack IN OUT: loads a block file and saves it again in canonical layout
// (payloads back to back after the directory, symbol table last; SZDD input is expanded).
#include <memory>

#include "levelfiles/grf_file.h"
#include "tools/grelltool/subcommand.h"

struct RepackArgs {
    std::string in;
    std::string out;
};

static int RunRepack(const RepackArgs& args) {
    GrfFile grf;
    if (!grf.Load(args.in))
        return PathFailure("load", args.in, grf.LastError());
    if (!grf.Save(args.out))
        return PathFailure("save", args.out, grf.LastError());
    return 0;
}

static SubcommandEntry SetupRepack(CLI::App& app) {
    auto args = std::make_shared<RepackArgs>();
    CLI::App* cmd =
        app.add_subcommand("repack", "Load a block file and save it again in canonical layout");
    InputFile(cmd->add_option("IN", args->in, "the block file to read (plain or SZDD-compressed)")
                  ->required());
    OutputFile(
        cmd->add_option("OUT", args->out, "where to write it (replaced only when fully written)")
            ->required());
    return {cmd, [args] { return RunRepack(*args); }};
}

GRELL_SUBCOMMAND("repack", SetupRepack);
