/*
 * Carries out the menu and key commands, mostly as short steps that read or change the shared
 * shell, view, camera and selection state and leave the heavy work to the scene, export and window
 * layers. ConnectLevelEditing supplies the callbacks that scene editing relies on, so it has to
 * run before the editing commands. Both exports follow one path: a test for a primary selection, a
 * save dialog whose folder is remembered in ShellState, an extension added where it is lacking,
 * the export, then a report in the log, the title and a message box.
 */
#include "shell/commands.h"

#include <QMenuBar>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "export/export_3ds.h"
#include "export/export_gltf.h"
#include "export/export_options.h"
#include "gl/gl_caps.h"
#include "levelfiles/level_files.h"
#include "levelfiles/level_location.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model.h"
#include "platform/c_format.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "render/camera.h"
#include "render/level_load.h"
#include "render/shadow/shadow.h"
#include "render/terrain/terrain_height.h"
#include "scene/describe_instance.h"
#include "scene/instance.h"
#include "scene/level_info_export.h"
#include "scene/level_save.h"
#include "scene/level_state.h"
#include "scene/object_window_logic.h"
#include "scene/scene_edit.h"
#include "scene/selection.h"
#include "scene/view_settings.h"
#include "shell/dialogs.h"
#include "shell/gl_window.h"
#include "shell/level_session.h"
#include "shell/menu_table.h"
#include "shell/mouse_input.h"
#include "shell/object_window.h"
#include "shell/selection_input.h"
#include "shell/shell_state.h"
#include "support/ascii_case.h"

namespace {

void Note(const char* text) {
    ShowBox(MsgOwner::MainWindow, "NOTE", text);
}

// The object window opens for a report of the primary, or is already open; either way it
// says "No selection" when there is none.
void Report(char mode) {
    ShellState& s = GetShellState();
    s.objectWindowMode = mode;
    const Selection& selection = GetSelection();
    if (selection.primary || ObjectWindowExists()) {
        OpenObjectWindow();
        if (selection.primary) {
            // Only 'V' selects the value table; any other mode gets the object description.
            if (mode == 'V')
                PrintValueTable(*selection.primary);
            else
                DescribeInstance(*selection.primary);
        } else {
            ObjectWindowPrint("No selection");
        }
    } else {
        ObjectWindowPrint("No selection");
    }
}

// The folder of the open level's .grf ("\\", the drive's root, without a level).
std::string LevelFolder() {
    const std::string& grf = CurrentLevelFiles().grfPath;
    // Either kind of slash counts and the last one stays in the result: "maps/a.grf" gives
    // "maps/". A path with no slash is treated like no level.
    const size_t slash = grf.find_last_of("/\\");
    return slash == std::string::npos ? std::string("\\") : grf.substr(0, slash + 1);
}

// An export's failures: the file that could not be written in an error box, the images in
// a warning box (the file itself is there); each also in the log.
void ReportExportResult(const std::string& error, const std::vector<std::string>& problems) {
    // A failed main file ends the report here, so image problems are then neither shown nor
    // logged.
    if (!error.empty()) {
        LogMessage("\n%s", error.c_str());
        ShowBox(MsgOwner::MainWindow, "ERROR", error, MsgButtons::Ok, MsgIcon::Stop);
        return;
    }
    if (problems.empty())
        return;
    std::string text = std::to_string(problems.size()) +
                       (problems.size() == 1 ? " texture image was" : " texture images were") +
                       " not written:";
    // Every problem reaches the log, but the box lists ten at most to keep its size bounded: with
    // 12 problems it shows the first ten and then the closing line.
    for (size_t i = 0; i < problems.size(); ++i) {
        LogMessage("\n%s", problems[i].c_str());
        if (i < 10)
            text += "\n" + problems[i];
    }
    if (problems.size() > 10)
        text += "\n... (the rest are in the log)";
    ShowBox(MsgOwner::MainWindow, "WARNING", text, MsgButtons::Ok, MsgIcon::Exclamation);
}

// A finished export in the log and the title.
void ReportExported(size_t objects, const std::string& path) {
    const std::string done = FormatC("Exported %zu %s to %s", objects,
                                     objects == 1 ? "object" : "objects", path.c_str());
    // The text is passed as an argument and not as the format, because a path may contain a
    // percent sign.
    LogMessage("\n%s", done.c_str());
    ShowTitleNotice(done);
}

// The save dialog of both exports: the one object's model name as the file name, the
// level's folder the first time and the current one after an export.
std::optional<std::string> ChooseExportFile(const std::string& extension, const std::string& title,
                                            const FileFilter& filter) {
    const Selection& selection = GetSelection();
    FileDialogRequest request;
    request.owner = MsgOwner::MainWindow;
    // With several objects, or one without a model, no file name is suggested.
    if (selection.members.size() == 1 && selection.members.front()->model) {
        request.initialFile = selection.members.front()->model->name;
        request.initialFile.append(extension);
        // The limit applies after the extension is appended, so a very long model name can push
        // the extension out. The callers add a missing one to the chosen path.
        if (request.initialFile.size() > 259)
            request.initialFile.resize(259);
    }
    ShellState& s = GetShellState();
    // Until the first export the dialog opens in the level's folder: the root of the drive,
    // where the program first looked, is not a place a user may write to here.
    request.initialDir = s.exportedOnce ? s.exportFolder : LevelFolder();
    request.title = title;
    request.filter = filter;
    request.pathMustExist = true;
    request.fileMustExist = false;
    request.askOverwrite = true;
    std::optional<std::string> chosen = CurrentPlatform().ChooseSaveFile(request);
    if (chosen) {
        // The folder is remembered as soon as a file is chosen, before anything is written, so a
        // failed export still moves the next dialog there. Cancelling changes neither field.
        s.exportedOnce = true;
        const size_t slash = chosen->find_last_of("/\\");
        s.exportFolder =
            slash == std::string::npos ? std::string(".") : chosen->substr(0, slash + 1);
    }
    return chosen;
}

}  // namespace

void ConnectLevelEditing() {
    InstallShadows();
    SetEditBlockFile(&LevelGrfFile());
    // The hooks capture nothing and look up the terrain and the camera when they are called, so
    // they follow later level loads and camera moves.
    SceneEditHooks edit;
    edit.terrainHeight = [](float x, float y) { return TerrainHeight(x, y); };
    edit.viewer = [](Vec3& eye, Vec3& forward) {
        eye = GetCamera().position;
        // The unrotated camera looks along +Y, so turning that unit vector by the camera gives the
        // viewing direction.
        forward = CameraRotate({0.0f, 1.0f, 0.0f});
    };
    SetSceneEditHooks(std::move(edit));
    ConnectObjectWindowLogic();
}

void ExportSelectionCommand() {
    const Selection& selection = GetSelection();
    if (!selection.primary)
        return;
    LogMessage("3DS Extraction");
    // This dialog has no cancel, and its choices are stored at once. They stay in force even if
    // the save dialog after it is cancelled.
    ExportOptionsDialog();
    std::optional<std::string> chosen =
        ChooseExportFile(".3ds", "Export .3DS file", {"3D Studio files", "*.3ds"});
    if (!chosen)
        return;
    std::string path = *chosen;
    if (!EndsWithIgnoringCase(path, ".3ds"))
        path += ".3ds";
    const Export3dsResult result = Export3ds(path, GetSelection());
    if (result.modelWritten)
        ReportExported(GetSelection().members.size(), path);
    // The error is passed on only when the model was not written. A written model with bad images
    // therefore gets both the title notice and the warning box.
    ReportExportResult(result.modelWritten ? std::string() : result.error, result.problems);
}

void ExportSelectionGltfCommand() {
    const Selection& selection = GetSelection();
    if (!selection.primary)
        return;
    LogMessage("glTF Export");
    std::optional<std::string> chosen =
        ChooseExportFile(".glb", "Export glTF file", {"glTF files", "*.glb *.gltf"});
    if (!chosen)
        return;
    std::string path = *chosen;
    // Either glTF extension is accepted as typed; a name with neither becomes binary, so "crate"
    // turns into "crate.glb".
    if (!IsGlbPath(path) && !EndsWithIgnoringCase(path, ".gltf"))
        path += ".glb";
    GltfExportOptions options;
    // No options dialog is shown here: centring comes from the stored export options, which the
    // 3DS dialog also sets.
    options.centerObjects = GetExportOptions().centerObjects;
    // The exporter takes pointers to const, so the member list is copied into a vector of that
    // type; the instances themselves are not copied.
    const std::vector<const Instance*> objects(selection.members.begin(), selection.members.end());
    const GltfExportResult result = ExportGltf(path, objects, options);
    if (result.written)
        ReportExported(objects.size(), path);
    ReportExportResult(result.written ? std::string() : result.error, result.problems);
}

void ExportLevelInfoCommand() {
    const ShellState& s = GetShellState();
    if (s.LevelState == NoLevel)
        return;
    ShowBox(MsgOwner::MainWindow, "Export Level Info",
            FormatC("The following information will be saved to \"%s\":\n- List of all models "
                    "and their info (positions, ...)\n- List of all objects in level\n- "
                    "Valuetable (Grellmoor script)\n- PID entries (texture info)\n- Misc stuff",
                    s.StartDirectory.c_str()));
    // Both boxes only inform. Their results are ignored, so the export goes ahead whatever the
    // user does with them.
    if (!GetLoadOptions().loadNonVisible) {
        ShowBox(MsgOwner::MainWindow, "NOTE",
                "NOTE: extracted information may be incorrect because not all models\nwere "
                "loaded. To load all models, select the \"load non-visual objects\"\noption "
                "in the load level dialog.\n");
    }
    ExportLevelInfo();
}

void DeleteSelection() {
    DeleteSelected();
}

void DuplicateSelection() {
    // A copied player start puts the camera back on it, as the load does.
    LevelState& level = GetLevelState();
    // The serial has to be read before the duplication. Comparing it afterwards tells whether a
    // camera start was set, even one with the same coordinates as the last.
    const uint32_t serial = level.cameraSerial;
    DuplicateSelected();
    if (level.cameraSerial != serial) {
        GetCamera().position = level.cameraPosition;
        GetCamera().yaw = level.cameraYaw;
    }
}

void WarpSelection() {
    WarpSelected();
}

void ScaleSelectionUp() {
    // This is 1 / 0.95, so one step up and one step down cancel out: 2.0 becomes about 2.105 and
    // then 2.0 again, within rounding.
    ScaleSelected(1.0526315789473684);
}

void ScaleSelectionDown() {
    ScaleSelected(0.95);
}

void ShowObjectReport() {
    Report('B');
}

void ShowValueReport() {
    Report('V');
}

void OnscreenHelpCommand() {
    ShellState& s = GetShellState();
    s.helpVisible = !s.helpVisible;
    SetMenuCheck(kCmdOnscreenHelp, s.helpVisible);
}

void HelpKeyCommand() {
    ShellState& s = GetShellState();
    s.helpVisible = !s.helpVisible;
    // The page goes back to 1 on hiding as well as on showing, so the next opening starts there
    // too.
    s.helpPage = 1;
}

void EscapeKeyCommand() {
    ShellState& s = GetShellState();
    // Visible help uses up the key press, so leaving flying mode from there takes a second Escape.
    if (s.helpVisible) {
        s.helpVisible = false;
        s.helpPage = 1;
        return;
    }
    SetFlyingMode(!GetCamera().flying);
}

void ToggleLighting() {
    ViewSettings& v = GetViewSettings();
    // Each flag is inverted from its own value, not set to a common one. If the menu has made them
    // differ, they stay opposite after this key.
    v.lighting = !v.lighting;
    v.terrainShadows = !v.terrainShadows;
}

void TogglePositionLabels() {
    ViewSettings& v = GetViewSettings();
    v.showPositions = !v.showPositions;
}

void CycleBumpMode() {
    // The card is tested before the load option, so a user without the hardware is not told to
    // reload the level for nothing.
    if (!GetGlCaps().canBumpmap) {
        Note(
            "Can't display bumpmaps, video card does not support hardware OpenGL Dot3 "
            "bumpmapping");
    } else if (!GetLoadOptions().loadBumpmaps) {
        Note(
            "Bumpmaps aren't loaded. When loading a level, select the option in the level "
            "load dialog box.");
    } else {
        ViewSettings& v = GetViewSettings();
        // The modes run 0 to 3 and wrap: from 3, (3 + 1) % 4 gives 0.
        v.bumpMode = (v.bumpMode + 1) % 4;
    }
}

void RequestDisplayModeSwitch() {
    // Only a request is left here; this call does not switch the mode itself, and repeating it
    // before the flag is handled changes nothing.
    GetShellState().FullscreenToggleRequest = true;
}

void ToggleMenuBar() {
    ShellState& s = GetShellState();
    if (!s.fullscreen || !s.window)
        return;
    // Showing or hiding the bar can shift the picture under a still pointer, so the next mouse
    // delta is marked to be skipped before the layout changes.
    s.skipNextMouseDelta = true;
    QMenuBar* bar = s.window->menuBar();
    bar->setVisible(!bar->isVisible());
}
