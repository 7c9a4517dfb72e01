#include "shell/window_procedure.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <cctype>
#include <string>

#include "gl/gl_caps.h"
#include "levelfiles/level_location.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model.h"
#include "platform/c_format.h"
#include "platform/log.h"
#include "platform/platform.h"
#include "render/camera.h"
#include "scene/instance.h"
#include "scene/selection.h"
#include "scene/view_settings.h"
#include "shell/dialogs.h"
#include "shell/frame_hooks.h"
#include "shell/gl_window.h"
#include "shell/menu_table.h"
#include "shell/object_window.h"
#include "shell/shell_state.h"

namespace {

bool g_asyncKeys[256] = {};

void Call(const std::function<void()>& hook) {
    if (hook)
        hook();
}

void Note(const char* text) {
    ShowBox(MsgOwner::MainWindow, "NOTE", text);
}

// The toggles of the menu and the field each one inverts.
bool* ToggleField(int id) {
    ViewSettings& v = GetViewSettings();
    switch (id) {
        case kCmdFreezeUpdate:
            return &v.freezeTerrainUpdate;
        case kCmdDrawOutline:
            return &v.terrainOutline;
        case kCmdFreezeFrustum:
            return &v.freezeFrustum;
        case kCmdFog:
            return &v.fog;
        case kCmdTerrainShadows:
            return &v.terrainShadows;
        case kCmdObjectShadows:
            return &v.objectShadows;
        case kCmdHiliteSelection:
            return &v.hiliteSelection;
        case kCmdDisplayFps:
            return &v.showFps;
        case kCmdDisplayLocation:
            return &v.showLocation;
        case kCmdDrawTerrainObjects:
            return &v.drawTerrainObjects;
        case kCmdAlternateSelection:
            return &v.alternateSelection;
        case kCmdConstrainToTerrain:
            return &v.constrainToTerrain;
        case kCmdWireframeHidden:
            return &v.wireframeHidden;
        default:
            return nullptr;
    }
}

uint32_t CategoryBit(int id) {
    switch (id) {
        case kCmdShowNormal:
            return kCategoryNormal;
        case kCmdShowClasses:
            return kCategoryClasses;
        case kCmdShowInvisible:
            return kCategoryInvisible;
        case kCmdShowDollar:
            return kCategoryDollar;
        case kCmdShowOcclusion:
            return kCategoryOcclusion;
        case kCmdShowOther:
            return kCategoryOther;
        default:
            return 0;
    }
}

QAction* Item(int id) {
    MainWindow* w = GetShellState().window;
    return w ? w->Action(id) : nullptr;
}

void SetCheck(int id, bool on) {
    if (QAction* a = Item(id))
        a->setChecked(on);
}

void SetEnabled(int id, bool on) {
    if (QAction* a = Item(id))
        a->setEnabled(on);
}

void Report(char mode) {
    ShellState& s = GetShellState();
    s.objectWindowMode = mode;
    const Selection& selection = GetSelection();
    if (selection.primary || ObjectWindowExists()) {
        OpenObjectWindow();
        if (selection.primary) {
            Call(mode == 'V' ? GetFrameHooks().printValueReport
                             : GetFrameHooks().printObjectReport);
        } else {
            ObjectWindowPrint("No selection");
        }
    } else {
        ObjectWindowPrint("No selection");
    }
}

void CycleBumpMode() {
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
        v.bumpMode = (v.bumpMode + 1) % 4;
    }
}

void ScaleSelection(double factor) {
    if (GetSelection().members.size() != 1)
        return;
    if (GetFrameHooks().scaleSelection)
        GetFrameHooks().scaleSelection(factor);
}

bool EndsWith3ds(const std::string& name) {
    if (name.size() < 4)
        return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == ".3ds";
}

void ExportSelection() {
    const Selection& selection = GetSelection();
    if (!selection.primary)
        return;
    LogMessage("3DS Extraction");
    ExportOptionsDialog();
    FileDialogRequest request;
    request.owner = MsgOwner::MainWindow;
    if (selection.members.size() == 1 && selection.members.front()->model) {
        request.initialFile = selection.members.front()->model->name + ".3ds";
        if (request.initialFile.size() > 259)
            request.initialFile.resize(259);
    }
    ShellState& s = GetShellState();
    request.initialDir = s.exportedOnce ? "." : "\\";
    request.title = "Export .3DS file";
    request.filter = {"3D Studio files", "*.3ds"};
    request.pathMustExist = true;
    request.fileMustExist = false;
    request.askOverwrite = true;
    std::optional<std::string> chosen = CurrentPlatform().ChooseSaveFile(request);
    if (!chosen)
        return;
    s.exportedOnce = true;
    std::string path = *chosen;
    if (!EndsWith3ds(path))
        path += ".3ds";
    if (GetFrameHooks().exportSelection3ds)
        GetFrameHooks().exportSelection3ds(path);
}

void ExportLevelInfo() {
    const ShellState& s = GetShellState();
    if (s.LevelState == NoLevel)
        return;
    ShowBox(MsgOwner::MainWindow, "Export Level Info",
            FormatC("The following information will be saved to \"%s\":\n- List of all models "
                    "and their info (positions, ...)\n- List of all objects in level\n- "
                    "Valuetable (Grellmoor script)\n- PID entries (texture info)\n- Misc stuff",
                    s.StartDirectory.c_str()));
    if (!GetLoadOptions().loadNonVisible) {
        ShowBox(MsgOwner::MainWindow, "NOTE",
                "NOTE: extracted information may be incorrect because not all models\nwere "
                "loaded. To load all models, select the \"load non-visual objects\"\noption "
                "in the load level dialog.\n");
    }
    Call(GetFrameHooks().exportLevelInfo);
}

}  // namespace

int VirtualKeyFromQt(int key, bool keypad) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? 0x60 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return kVkF1 + (key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Space:
            return kVkSpace;
        case Qt::Key_Escape:
            return kVkEscape;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return kVkReturn;
        case Qt::Key_Delete:
            return kVkDelete;
        case Qt::Key_Backspace:
            return kVkBack;
        case Qt::Key_Tab:
            return kVkTab;
        case Qt::Key_Shift:
            return kVkShift;
        case Qt::Key_Control:
            return kVkControl;
        case Qt::Key_Alt:
            return kVkMenu;
        case Qt::Key_Left:
            return kVkLeft;
        case Qt::Key_Up:
            return kVkUp;
        case Qt::Key_Right:
            return kVkRight;
        case Qt::Key_Down:
            return kVkDown;
        case Qt::Key_Plus:
            return keypad ? kVkAdd : 0xBB;
        case Qt::Key_Minus:
            return keypad ? kVkSubtract : 0xBD;
        default:
            return 0;
    }
}

bool AsyncKeyDown(int vk) {
    return vk > 0 && vk < 256 && g_asyncKeys[vk];
}
void SetAsyncKeyDown(int vk, bool down) {
    if (vk > 0 && vk < 256)
        g_asyncKeys[vk] = down;
}
void ClearAsyncKeys() {
    for (bool& k : g_asyncKeys)
        k = false;
}

void OnKeyDown(int vk, bool ctrl) {
    if (vk <= 0 || vk >= 256)
        return;
    FrameHooks& hooks = GetFrameHooks();
    if (ctrl) {
        if (vk == 'C')
            Call(hooks.duplicateSelection);
        if (vk == 'W')
            Call(hooks.warpSelection);
        return;
    }
    ShellState& s = GetShellState();
    s.KeyDown[vk] = 1;
    ViewSettings& v = GetViewSettings();
    switch (vk) {
        case kVkDelete:
            Call(hooks.deleteSelection);
            break;
        case kVkEscape:
            if (s.helpVisible) {
                s.helpVisible = false;
                s.helpPage = 1;
                return;
            }
            SetFlyingMode(!GetCamera().flying);
            break;
        case kVkF1:
            s.helpVisible = !s.helpVisible;
            s.helpPage = 1;
            break;
        case kVkF11:
            ToggleMenuBar();
            break;
        case kVkAdd:
            ScaleSelection(1.0526315789473684);
            break;
        case kVkSubtract:
            ScaleSelection(0.95);
            break;
        case 'B':
            Report('B');
            break;
        case 'V':
            Report('V');
            break;
        case 'L':
            v.lighting = !v.lighting;
            v.terrainShadows = !v.terrainShadows;
            break;
        case 'P':
            v.showPositions = !v.showPositions;
            break;
        case 'U':
            CycleBumpMode();
            break;
        default:
            break;
    }
    if (s.helpVisible && vk >= '1' && vk <= '4')
        s.helpPage = vk - '0';
}

void OnKeyUp(int vk) {
    if (vk > 0 && vk < 256)
        GetShellState().KeyDown[vk] = 0;
}

void OnCommand(int id) {
    ShellState& s = GetShellState();
    FrameHooks& hooks = GetFrameHooks();
    if (bool* field = ToggleField(id)) {
        *field = !*field;
        SetCheck(id, *field);
        return;
    }
    if (const uint32_t bit = CategoryBit(id)) {
        GetViewSettings().categoryMask ^= bit;
        return;
    }
    switch (id) {
        case kCmdOnscreenHelp:
            s.helpVisible = !s.helpVisible;
            SetCheck(id, s.helpVisible);
            break;
        case kCmdExit:
            PostQuit(0);
            break;
        case kCmdLoadLevel:
            if (s.LevelState == NoLevel && LocateLevelFiles())
                s.LevelState = ShowLoading;
            break;
        case kCmdSaveLevel:
            if (s.LevelState == Running)
                Call(hooks.saveLevel);
            break;
        case kCmdExport3ds:
            ExportSelection();
            break;
        case kCmdLevelInfo:
            ExportLevelInfo();
            break;
        case kCmdFullscreen:
            s.FullscreenToggleRequest = true;
            break;
        case kCmdToggleMenuBar:
            ToggleMenuBar();
            break;
        case kCmdAbout:
            AboutDialog();
            break;
        case kCmdDelete:
            Call(hooks.deleteSelection);
            break;
        case kCmdDuplicate:
            Call(hooks.duplicateSelection);
            break;
        case kCmdWarp:
            Call(hooks.warpSelection);
            break;
        default:
            break;
    }
}

void OnInitMenu() {
    const ShellState& s = GetShellState();
    const ViewSettings& v = GetViewSettings();
    const bool nonVisible = GetLoadOptions().loadNonVisible;
    SetEnabled(kCmdExport3ds, !GetSelection().members.empty());
    SetEnabled(kCmdLoadLevel, s.LevelState == NoLevel);
    SetEnabled(kCmdSaveLevel, s.LevelState != NoLevel);
    SetEnabled(kCmdLevelInfo, s.LevelState != NoLevel);
    SetEnabled(kCmdToggleMenuBar, s.fullscreen);
    for (int id :
         {kCmdShowClasses, kCmdShowInvisible, kCmdShowDollar, kCmdShowOcclusion, kCmdShowOther}) {
        SetEnabled(id, nonVisible);
    }
    SetEnabled(kCmdShowNormal, true);

    SetCheck(kCmdOnscreenHelp, s.helpVisible);
    SetCheck(kCmdDisplayFps, v.showFps);
    SetCheck(kCmdDisplayLocation, v.showLocation);
    SetCheck(kCmdFullscreen, s.fullscreen);
    SetCheck(kCmdAlternateSelection, v.alternateSelection);
    for (int id : {kCmdShowNormal, kCmdShowClasses, kCmdShowInvisible, kCmdShowDollar,
                   kCmdShowOcclusion, kCmdShowOther}) {
        SetCheck(id, (v.categoryMask & CategoryBit(id)) != 0);
    }
}

void SyncMenuMarks() {
    for (const MenuEntry& e : Menu105()) {
        if (bool* field = ToggleField(e.id))
            SetCheck(e.id, *field);
    }
    OnInitMenu();
}

void OnActivate(bool minimised) {
    GetShellState().active = !minimised;
}

void OnSetFocus() {
    GetShellState().hasFocus = true;
}

void OnKillFocus() {
    ShellState& s = GetShellState();
    s.hasFocus = false;
    s.skipNextMouseDelta = true;
    if (s.surface)
        s.surface->setMouseGrabEnabled(false);
    // Keys released while another window has the focus never reach us: forget them all,
    // or the camera would keep flying.
    for (uint8_t& k : s.KeyDown)
        k = 0;
    ClearAsyncKeys();
}

void PostQuit(int exitCode) {
    ShellState& s = GetShellState();
    s.done = true;
    s.exitCode = exitCode;
}

void ToggleMenuBar() {
    ShellState& s = GetShellState();
    if (!s.fullscreen || !s.window)
        return;
    s.skipNextMouseDelta = true;
    QMenuBar* bar = s.window->menuBar();
    bar->setVisible(!bar->isVisible());
}
