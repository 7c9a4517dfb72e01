#include "shell/window_procedure.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "levelfiles/load_options.h"
#include "scene/selection.h"
#include "scene/view_settings.h"
#include "shell/gl_window.h"
#include "shell/history_commands.h"
#include "shell/level_session.h"
#include "shell/menu_table.h"
#include "shell/selection_input.h"
#include "shell/shell_state.h"

namespace {

bool g_asyncKeys[256] = {};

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

bool HandleKey(QKeyEvent* e, bool press) {
    const int vk = VirtualKeyFromQt(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
    if (!press && e->isAutoRepeat())
        return true;  // a held key stays down
    SetAsyncKeyDown(vk, press);
    if (!press) {
        OnKeyUp(vk);
        return true;
    }
    if (e->modifiers() & Qt::AltModifier) {
        // System keys: Alt+F4 closes (after asking about unsaved changes; the key counts
        // as released, so that the main loop's poll does not ask again); Alt+Enter is polled
        // by the main loop.
        if (vk == kVkF4) {
            SetAsyncKeyDown(kVkF4, false);
            ExitCommand();
        }
        return true;
    }
    OnKeyDown(vk, (e->modifiers() & Qt::ControlModifier) != 0,
              (e->modifiers() & Qt::ShiftModifier) != 0);
    return true;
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
        case Qt::Key_Equal:  // the "+" key of the main row, without Shift
            return 0xBB;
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

void OnKeyDown(int vk, bool ctrl, bool shift) {
    if (vk <= 0 || vk >= 256)
        return;
    ShellState& s = GetShellState();
    // Keys pressed with Ctrl are commands only, never movement.
    if (!ctrl)
        s.KeyDown[vk] = 1;
    if (const CommandFunction run = KeyCommandFor(vk, ctrl, shift))
        run();
    if (!ctrl && s.helpVisible && vk >= '1' && vk <= '4')
        s.helpPage = vk - '0';
}

void OnKeyUp(int vk) {
    if (vk > 0 && vk < 256)
        GetShellState().KeyDown[vk] = 0;
}

void OnCommand(int id) {
    if (bool* field = ToggleField(id)) {
        *field = !*field;
        SetMenuCheck(id, *field);
        return;
    }
    if (const uint32_t bit = CategoryBit(id)) {
        GetViewSettings().categoryMask ^= bit;
        return;
    }
    if (const CommandFunction run = MenuCommandFor(id))
        run();
}

void OnInitMenu() {
    const ShellState& s = GetShellState();
    const ViewSettings& v = GetViewSettings();
    const bool nonVisible = GetLoadOptions().loadNonVisible;
    SetMenuEnabled(kCmdExport3ds, !GetSelection().members.empty());
    SetMenuEnabled(kCmdExportGltf, !GetSelection().members.empty());
    // Another level may be loaded at any time but during a load.
    SetMenuEnabled(kCmdLoadLevel, s.LevelState == NoLevel || s.LevelState == Running);
    SetMenuEnabled(kCmdSaveLevel, s.LevelState != NoLevel);
    SetMenuEnabled(kCmdLevelInfo, s.LevelState != NoLevel);
    SetMenuEnabled(kCmdToggleMenuBar, s.fullscreen);
    UpdateEditorMenus();
    for (int id :
         {kCmdShowClasses, kCmdShowInvisible, kCmdShowDollar, kCmdShowOcclusion, kCmdShowOther}) {
        SetMenuEnabled(id, nonVisible);
    }
    SetMenuEnabled(kCmdShowNormal, true);

    SetMenuCheck(kCmdOnscreenHelp, s.helpVisible);
    SetMenuCheck(kCmdDisplayFps, v.showFps);
    SetMenuCheck(kCmdDisplayLocation, v.showLocation);
    SetMenuCheck(kCmdFullscreen, s.fullscreen);
    SetMenuCheck(kCmdAlternateSelection, v.alternateSelection);
    for (int id : {kCmdShowNormal, kCmdShowClasses, kCmdShowInvisible, kCmdShowDollar,
                   kCmdShowOcclusion, kCmdShowOther}) {
        SetMenuCheck(id, (v.categoryMask & CategoryBit(id)) != 0);
    }
}

void SyncMenuMarks() {
    for (const MenuEntry& e : Menu105()) {
        if (bool* field = ToggleField(e.id))
            SetMenuCheck(e.id, *field);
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
    // A button released elsewhere never reaches us: a drag ends here.
    EndRightDrag();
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

void OnLeftDoubleClick() {
    OnKeyDown('V', false);
    OnKeyUp('V');
}

bool HandleSurfaceEvent(QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
            return HandleKey(static_cast<QKeyEvent*>(event), true);
        case QEvent::KeyRelease:
            return HandleKey(static_cast<QKeyEvent*>(event), false);
        case QEvent::FocusIn:
            OnSetFocus();
            return false;
        case QEvent::FocusOut:
            OnKillFocus();
            return false;
        case QEvent::MouseMove: {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint p = ToDevicePixels(e->position());
            const Qt::MouseButtons b = e->buttons();
            OnMouseMove(p.x(), p.y(), b & Qt::LeftButton, b & Qt::RightButton, b & Qt::MiddleButton,
                        e->modifiers() & Qt::ShiftModifier, e->modifiers() & Qt::ControlModifier);
            return true;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            const bool down = event->type() == QEvent::MouseButtonPress;
            const QPoint p = ToDevicePixels(e->position());
            if (e->button() == Qt::LeftButton) {
                if (down) {
                    OnLeftButtonDown(p.x(), p.y());
                } else {
                    OnLeftButtonUp(p.x(), p.y(), e->modifiers() & Qt::ControlModifier);
                }
            } else if (e->button() == Qt::RightButton) {
                OnRightButton(down);
            } else if (e->button() == Qt::MiddleButton) {
                OnMiddleButton(down);
            }
            return true;
        }
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton)
                OnLeftDoubleClick();
            return true;
        }
        default:
            return false;
    }
}

bool HandleMainWindowEvent(QEvent* event) {
    // Keys that reach the window itself (the focus on the menu bar's side) count the same.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        return HandleKey(static_cast<QKeyEvent*>(event), event->type() == QEvent::KeyPress);
    }
    return false;
}
