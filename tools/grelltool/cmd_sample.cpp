// grelltool sample [--large | --scale K] [--force] DIR: writes the deterministic sample level
// into DIR; --scale K writes the large level K times over (K = 1 is --large).
// A level already there (any of the four files) is kept unless --force: it may hold edits.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "sample/sample_level.h"
#include "tools/grelltool/subcommand.h"

// Writes a sample level into a folder and prints how much it holds. The setup function binds the
// options to one shared argument struct, which the parse fills before the run function reads it.
// The run makes the folder, refuses to replace an existing level unless forced, and only then
// calls the level writer.
struct SampleArgs {
    std::string dir;
    bool large = false;
    int scale = 0;  // 0: not given
    bool force = false;
};

static int RunSample(const SampleArgs& args) {
    std::error_code ec;
    // A folder that already exists is no error here, but a plain file of that name is.
    std::filesystem::create_directories(args.dir, ec);
    if (ec)
        return SubcommandFailure("cannot create " + args.dir + ": " + ec.message());
    if (!args.force) {
        for (const char* name : {kSampleGrfName, kSampleScnName, kSamplePidName, kSampleSwpName}) {
            const std::filesystem::path path = std::filesystem::path(args.dir) / name;
            // The link itself is examined, so a dangling symlink counts as existing. A failed
            // lookup gives a type other than not_found and also refuses.
            if (std::filesystem::symlink_status(path, ec).type() !=
                std::filesystem::file_type::not_found) {
                return SubcommandFailure(path.string() +
                                         " exists; not overwriting a level (use --force)");
            }
        }
    }
    std::string error;
    SampleLevelCounts counts;
    // Zero falls through to the presets: --scale 3 takes the first branch, --large or no option
    // the second.
    const bool written =
        args.scale > 0
            ? WriteScaledSampleLevel(args.dir, args.scale, &error, &counts)
            : WriteSampleLevel(args.dir, args.large ? SamplePreset::Large : SamplePreset::Small,
                               &error, &counts);
    if (!written)
        return SubcommandFailure(error);
    std::printf("%s/%s: %zu objects, %zu model blocks, %zu texture entries, %zu values\n",
                args.dir.c_str(), kSampleSwpName, counts.regionEntries, counts.modelBlocks,
                counts.textureEntries, counts.valueEntries);
    return 0;
}

static SubcommandEntry SetupSample(CLI::App& app) {
    // The options keep references into this struct after setup returns; the lambda's copy of the
    // pointer keeps it alive until the run.
    auto args = std::make_shared<SampleArgs>();
    CLI::App* cmd = app.add_subcommand("sample", "Write the sample level into a folder");
    OutputFolder(cmd->add_option("DIR", args->dir, "the folder (created when missing)")->required(),
                 true);
    CLI::Option* large =
        cmd->add_flag("--large", args->large, "the benchmark-sized level (20 000 objects)");
    // The range check rejects an explicit 0, so 0 can only mean the option was absent.
    cmd->add_option("--scale", args->scale,
                    "the large level K times over: K times its objects, models, textures and "
                    "values, the ground's side sqrt(K) times as long (K from 1 to " +
                        std::to_string(kMaxSampleScale) + ")")
        ->type_name("K")
        ->check(CLI::Range(1, kMaxSampleScale))
        ->excludes(large);
    cmd->add_flag("--force", args->force, "replace a level that is already in DIR");
    return {cmd, [args] { return RunSample(*args); }};
}

GRELL_SUBCOMMAND("sample", SetupSample);
