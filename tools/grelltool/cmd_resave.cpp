// grelltool resave SWP: loads a level and saves it again, exactly what "Save Level" does in
// the window (".orig" backups on the first save, the value table and the region list
// written from the loaded scene, the scene file's derived blocks emptied). The save's log
// (backups made or kept, files written, what failed) goes to stderr.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "levelfiles/level_files.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "render/level_load.h"
#include "scene/level_save.h"
#include "scene/scene_edit.h"
#include "tools/grelltool/cmd_level_load.h"
#include "tools/grelltool/subcommand.h"

namespace {

// The save's message boxes, each on a line of its own after the log's text on stderr.
class BoxOnNewLine : public Platform {
public:
    explicit BoxOnNewLine(Platform& inner) : inner_(inner) {}
    MsgResult ShowMessageBox(const MessageBoxRequest& r) override {
        std::fputc('\n', stderr);
        return inner_.ShowMessageBox(r);
    }
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest& r) override {
        return inner_.ChooseOpenFile(r);
    }
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest& r) override {
        return inner_.ChooseSaveFile(r);
    }
    void DebugOutput(const std::string& text) override { inner_.DebugOutput(text); }

private:
    Platform& inner_;
};

}  // namespace

static int RunResave(const LevelLoadArgs& args) {
    std::string error;
    if (!LoadLevelForTool(args, &error, nullptr))
        return SubcommandFailure(error);
    SetEditBlockFile(&LevelGrfFile());
    const std::string grfPath = CurrentLevelFiles().grfPath;
    Platform& previous = CurrentPlatform();
    BoxOnNewLine boxes(previous);
    SetPlatform(&boxes);
    const bool logOpen = OpenLogOnDescriptor(STDERR_FILENO);
    const bool saved = SaveLevel(LevelGrfFile(), grfPath);
    if (logOpen) {
        LogMessage("\n");
        CloseLog();
    }
    SetPlatform(&previous);
    KillModels();
    if (!saved)
        return SubcommandFailure("the level was not saved: " + grfPath);
    std::printf("%s\n%s\n", grfPath.c_str(), ScnPathFor(grfPath).c_str());
    return 0;
}

static SubcommandEntry SetupResave(CLI::App& app) {
    auto args = std::make_shared<LevelLoadArgs>();
    CLI::App* cmd = app.add_subcommand(
        "resave", "Load a level and save it back into its .grf and .scn files (after backups)");
    AddLevelLoadOptions(cmd, *args);
    return {cmd, [args] { return RunResave(*args); }};
}

GRELL_SUBCOMMAND("resave", SetupResave);
