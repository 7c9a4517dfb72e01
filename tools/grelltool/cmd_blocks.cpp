// grelltool blocks FILE: the block directory of a .grf or .scn file, one line per block.
#include <cinttypes>
#include <cstdio>
#include <memory>

#include "levelfiles/grf_file.h"
#include "tools/grelltool/subcommand.h"

struct BlocksArgs {
    std::string file;
};

// The header row is printed only once the load has succeeded, so a file that cannot be loaded
// yields no partial table.
static int RunBlocks(const BlocksArgs& args) {
    GrfFile grf;
    if (!grf.Load(args.file))
        return PathFailure("load", args.file, grf.LastError());
    std::fputs("block\thandle\ttype\tlength\tname\n", stdout);
    for (size_t i = 0; i < grf.BlockCount(); ++i) {
        const GrfBlock& b = grf.Blocks()[i];
        // The name can be null, and printing null with %s is undefined, so such a block gets an
        // empty last column.
        const char* name = b.BlockName();
        std::printf("%zu\t0x%08" PRIx32 "\t%" PRId32 "\t%" PRIu32 "\t%s\n", i, b.handle, b.type,
                    b.length, name ? name : "");
    }
    return 0;
}

static SubcommandEntry SetupBlocks(CLI::App& app) {
    // Parsing fills args after this function has returned; the copy of the pointer held by the
    // returned lambda keeps it alive until the command runs.
    auto args = std::make_shared<BlocksArgs>();
    CLI::App* cmd = app.add_subcommand(
        "blocks",
        "List the blocks of a block file (.grf or .scn): number, handle, type, length, name");
    InputFile(cmd->add_option("FILE", args->file, "the block file (plain or SZDD-compressed)")
                  ->required());
    return {cmd, [args] { return RunBlocks(*args); }};
}

GRELL_SUBCOMMAND("blocks", SetupBlocks);
