// grelltool export-3ds SWP --out FILE.3ds [--select NAME]... [--no-terrain]
// [--extract-bumpmaps] [--no-center] and the load options of "info" (--detail,
// --no-nonvisible, --bumpmaps, --verbose)
//
// Loads the level whose .swp file is given (the .grf and .pid are found as the window finds
// them), chooses every object of the level or the named ones and runs the same export as the
// window's "Export selection as .3ds..." command, with the options of its dialog.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "export/export_3ds.h"
#include "export/export_options.h"
#include "render/level_load.h"
#include "scene/selection.h"
#include "support/ascii_case.h"
#include "tools/grelltool/cmd_export_objects.h"
#include "tools/grelltool/cmd_level_load.h"
#include "tools/grelltool/path_args.h"
#include "tools/grelltool/subcommand.h"

namespace {

struct Export3dsArgs {
    LevelLoadArgs load;
    ExportObjectArgs objects;
    std::string out;
    bool extractBumpmaps = false;
    bool noCenter = false;
};

int RunExport3ds(Export3dsArgs args) {
    // Bump images belong to bump-mapped materials, and materials are bump-mapped only when
    // the level is loaded with its bump maps.
    if (args.extractBumpmaps)
        args.load.bumpmaps = true;
    std::string error;
    if (!LoadLevelForTool(args.load, &error, nullptr))
        return SubcommandFailure(error);
    Selection selection;
    if (!ChooseExportObjects(args.objects, selection, &error)) {
        KillModels();
        return SubcommandFailure(error);
    }

    ExportOptions& options = GetExportOptions();
    options.extractBumpmaps = args.extractBumpmaps;
    options.originalTextureNames = false;
    options.centerObjects = !args.noCenter;

    // The window's export appends ".3ds" to a name that does not end in it (ignoring case).
    const std::string out = EndsWithIgnoringCase(args.out, ".3ds") ? args.out : args.out + ".3ds";
    const Export3dsResult result = Export3ds(out, selection);
    KillModels();
    if (!result.modelWritten)
        return SubcommandFailure(result.error);
    for (const std::string& problem : result.problems)
        std::fprintf(stderr, "grelltool: %s\n", problem.c_str());
    std::printf(
        "%s: %s, %s written, %d not written\n", out.c_str(),
        CountOf(selection.members.size(), "object", "objects").c_str(),
        CountOf(static_cast<size_t>(result.imagesWritten), "texture entry", "texture entries")
            .c_str(),
        result.imagesFailed);
    if (result.imagesFailed > 0) {
        return SubcommandFailure(
            CountOf(static_cast<size_t>(result.imagesFailed), "texture entry", "texture entries") +
            " not (fully) written");
    }
    return 0;
}

SubcommandEntry SetupExport3ds(CLI::App& app) {
    auto args = std::make_shared<Export3dsArgs>();
    CLI::App* cmd = app.add_subcommand(
        "export-3ds",
        "Export objects of a level as a 3D Studio file, with their textures as numbered .bmp "
        "images beside it");
    AddLevelLoadOptions(cmd, args->load);
    // Checked before any work as the name written to, once ".3ds" is appended ("" and "DIR/"
    // as given: they would become a hidden ".3ds").
    OutputFileWithExtension(
        cmd->add_option("--out", args->out,
                        "the .3ds file to write (\".3ds\" is appended if missing)")
            ->required(),
        ".3ds")
        ->type_name("FILE");
    AddExportObjectOptions(cmd, args->objects);
    cmd->add_flag("--extract-bumpmaps", args->extractBumpmaps,
                  "also write the bump maps (loads the level with its bump maps)");
    cmd->add_flag("--no-center", args->noCenter,
                  "keep the in-game coordinates instead of centring the objects around (0,0,0)");
    return {cmd, [args] { return RunExport3ds(*args); }};
}

}  // namespace

GRELL_SUBCOMMAND("export-3ds", SetupExport3ds);
