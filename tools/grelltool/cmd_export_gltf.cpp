// grelltool export-gltf SWP --out FILE.glb|FILE.gltf [--select NAME]... [--no-center]
// [--no-terrain] and the load options of "info" (--detail, --no-nonvisible, --bumpmaps,
// --verbose)
//
// Loads the level whose .swp file is given (the .grf and .pid are found as the window finds
// them) and runs the same export as the window's "Export Selection to glTF..." command on
// every object of the level or the named ones.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "export/export_gltf.h"
#include "export/output_target.h"
#include "render/level_load.h"
#include "scene/selection.h"
#include "support/ascii_case.h"
#include "tools/grelltool/cmd_export_objects.h"
#include "tools/grelltool/cmd_level_load.h"
#include "tools/grelltool/path_args.h"
#include "tools/grelltool/subcommand.h"

namespace {

struct ExportGltfArgs {
    LevelLoadArgs load;
    ExportObjectArgs objects;
    std::string out;
    bool noCenter = false;
};

int RunExportGltf(const ExportGltfArgs& args) {
    const std::string out = IsGlbPath(args.out) || EndsWithIgnoringCase(args.out, ".gltf")
                                ? args.out
                                : args.out + ".glb";
    // The name written to is checked before any work, as the other commands check theirs;
    // "" and "DIR/" as given, since they would become a hidden ".glb".
    const bool folderName = args.out.empty() || args.out.back() == '/';
    if (const std::string problem = OutputFileProblem(folderName ? args.out : out);
        !problem.empty())
        return SubcommandFailure(problem);
    std::string error;
    if (!CanCreateOutputFile(out, &error))
        return PathFailure("write", out, error);
    if (!LoadLevelForTool(args.load, &error, nullptr))
        return SubcommandFailure(error);
    Selection selection;
    if (!ChooseExportObjects(args.objects, selection, &error)) {
        KillModels();
        return SubcommandFailure(error);
    }
    GltfExportOptions options;
    options.centerObjects = !args.noCenter;
    const std::vector<const Instance*> objects(selection.members.begin(), selection.members.end());
    const GltfExportResult result = ExportGltf(out, objects, options);
    KillModels();
    if (!result.written)
        return SubcommandFailure(result.error);
    for (const std::string& problem : result.problems)
        std::fprintf(stderr, "grelltool: %s\n", problem.c_str());
    std::printf("%s: %s, %s, %s, %s\n", out.c_str(),
                CountOf(result.nodes, "object", "objects").c_str(),
                CountOf(result.meshes, "mesh", "meshes").c_str(),
                CountOf(result.materials, "material", "materials").c_str(),
                CountOf(result.images, "image", "images").c_str());
    if (!result.problems.empty()) {
        return SubcommandFailure(CountOf(result.problems.size(), "texture", "textures") +
                                 " could not be exported");
    }
    return 0;
}

SubcommandEntry SetupExportGltf(CLI::App& app) {
    auto args = std::make_shared<ExportGltfArgs>();
    CLI::App* cmd = app.add_subcommand(
        "export-gltf",
        "Export objects of a level as a glTF 2.0 scene (.glb with everything embedded, or "
        ".gltf with its .bin and PNG textures beside it)");
    AddLevelLoadOptions(cmd, args->load);
    // Not an OutputFile: the name checked is the one written to, once ".glb" is appended.
    cmd->add_option("--out", args->out,
                    "the .glb or .gltf file to write (\".glb\" is appended if neither)")
        ->type_name("FILE")
        ->required();
    AddExportObjectOptions(cmd, args->objects);
    cmd->add_flag("--no-center", args->noCenter,
                  "keep the in-game coordinates instead of centring the objects around (0,0,0)");
    return {cmd, [args] { return RunExportGltf(*args); }};
}

}  // namespace

GRELL_SUBCOMMAND("export-gltf", SetupExportGltf);
