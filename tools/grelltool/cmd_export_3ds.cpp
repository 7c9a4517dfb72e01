// grelltool export-3ds SWP --out FILE.3ds [--select NAME]... [--extract-bumpmaps] [--no-center]
// [--detail low|medium|high|maximum] [--no-nonvisible] [--bumpmaps]
//
// Loads the level whose .swp file is given (the .grf and .pid are found as the window finds
// them), selects the named objects and runs the same export as the window's "Export
// selection as .3ds..." command, with the options of its dialog.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "export/export_3ds.h"
#include "export/export_options.h"
#include "gl/headless_gl.h"
#include "levelfiles/level_files.h"
#include "levelfiles/level_location.h"
#include "levelfiles/load_options.h"
#include "render/level_load.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "tools/grelltool/subcommand.h"

struct Export3dsArgs {
    std::string swp;
    std::string out;
    std::vector<std::string> select;
    bool extractBumpmaps = false;
    bool noCenter = false;
    std::string detail = "medium";
    bool noNonVisible = false;
    bool bumpmaps = false;
};

// The texture detail of the Level Load Options dialog's list.
static const std::map<std::string, int32_t> kDetailLevels = {
    {"low", 32}, {"medium", 64}, {"high", 128}, {"maximum", 256}};

// The window's export appends ".3ds" to a name that does not end in it (ignoring case).
static std::string With3dsExtension(const std::string& path) {
    if (path.size() >= 4) {
        std::string tail = path.substr(path.size() - 4);
        for (char& c : tail)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (tail == ".3ds")
            return path;
    }
    return path + ".3ds";
}

static int RunExport3ds(const Export3dsArgs& args) {
    LoadOptions& load = GetLoadOptions();
    load.MaxTexDim = kDetailLevels.at(args.detail);
    load.loadNonVisible = !args.noNonVisible;
    load.loadBumpmaps = args.bumpmaps;

    // The level's other files are found beside the .swp by its folder: give it one.
    std::error_code ec;
    std::string swp = std::filesystem::absolute(args.swp, ec).string();
    if (ec)
        swp = args.swp;
    DerivedLevelPaths paths = DeriveLevelPaths(ReadInstallSettings(), swp);
    LevelFiles& files = CurrentLevelFiles();
    files.swpPath = swp;
    files.grfPath = paths.grfPath;
    files.pidPath = paths.pidPath;
    files.levelName = paths.levelName;
    if (!InitModels())
        return SubcommandFailure("cannot load the level of '" + args.swp + "'");

    Selection selection;
    if (args.select.empty()) {
        for (Instance* i : ObjectList)
            AddMember(selection, i);
    } else {
        for (const std::string& name : args.select) {
            // Every object of that name (names need not be unique in a level).
            bool found = false;
            for (const auto& i : Instances) {
                if (i->name != name)
                    continue;
                found = true;
                AddMember(selection, i.get());
            }
            if (!found) {
                KillModels();
                return SubcommandFailure("no object named '" + name + "' in the level");
            }
        }
    }
    selection.primary = selection.members.empty() ? nullptr : selection.members.front();

    ExportOptions& options = GetExportOptions();
    options.extractBumpmaps = args.extractBumpmaps;
    options.originalTextureNames = false;
    options.centerObjects = !args.noCenter;

    const std::string out = With3dsExtension(args.out);
    Export3dsResult result = Export3ds(out, selection);
    KillModels();
    if (!result.modelWritten)
        return SubcommandFailure(result.error);
    for (const std::string& problem : result.problems) {
        std::fprintf(stderr, "grelltool: %s\n", problem.c_str());
    }
    std::printf("%s: %zu objects, %d texture entries written, %d not written\n", out.c_str(),
                selection.members.size(), result.imagesWritten, result.imagesFailed);
    return 0;
}

static SubcommandEntry SetupExport3ds(CLI::App& app) {
    auto args = std::make_shared<Export3dsArgs>();
    CLI::App* cmd = app.add_subcommand(
        "export-3ds",
        "Export objects of a level as a 3D Studio file, with their textures as numbered .bmp "
        "images beside it");
    LevelSwpFile(
        cmd->add_option("SWP", args->swp, "the level's .swp texture data file")->required());
    OutputFile(cmd->add_option("--out", args->out,
                               "the .3ds file to write (\".3ds\" is appended if missing)")
                   ->required());
    cmd->add_option("--select", args->select,
                    "export the objects of this name (repeatable, in order; the first is the "
                    "primary); default: every object of the level")
        ->type_name("NAME");
    cmd->add_flag("--extract-bumpmaps", args->extractBumpmaps, "also write the bump maps");
    cmd->add_flag("--no-center", args->noCenter,
                  "keep the in-game coordinates instead of centring the objects around (0,0,0)");
    cmd->add_option("--detail", args->detail, "texture detail: low, medium, high or maximum")
        ->check(CLI::IsMember({"low", "medium", "high", "maximum"}))
        ->capture_default_str();
    cmd->add_flag("--no-nonvisible", args->noNonVisible, "do not load the non-visible objects");
    cmd->add_flag("--bumpmaps", args->bumpmaps, "load the bump maps of materials");
    return {cmd, [args] { return RunExport3ds(*args); }};
}

GRELL_SUBCOMMAND("export-3ds", SetupExport3ds);
