#include "shell/window_procedure.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <utility>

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

// The code each physical key was pressed with, by its scan code: the release clears what the
// press set, even when Shift or the layout gives the release another symbol (1 pressed, then
// Shift, comes back up as "!").
int g_pressedVk[256] = {};

bool HandleKey(QKeyEvent* e, bool press) {
    const quint32 scanCode = e->nativeScanCode();
    int vk = VirtualKeyOf(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0, scanCode);
    if (!press && e->isAutoRepeat())
        return true;  // a held key stays down
    if (scanCode > 0 && scanCode < 256) {
        if (press)
            g_pressedVk[scanCode] = vk;
        else if (g_pressedVk[scanCode] != 0)
            vk = std::exchange(g_pressedVk[scanCode], 0);
    }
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

int VirtualKeyFromScanCode(unsigned int scanCode) {
    // Linux key numbers (as X and Wayland report them, 8 above the kernel's): the number row
    // and the three rows of letters, named after what a US keyboard prints on them.
    static constexpr char kNumberRow[] = "1234567890";
    static constexpr char kTopRow[] = "QWERTYUIOP";
    static constexpr char kHomeRow[] = "ASDFGHJKL";
    static constexpr char kBottomRow[] = "ZXCVBNM";
    const auto in = [scanCode](quint32 first, const char* row, size_t length) {
        return scanCode >= first && scanCode < first + length ? row[scanCode - first] : 0;
    };
    if (const char c = in(10, kNumberRow, 10))
        return c;
    if (const char c = in(24, kTopRow, 10))
        return c;
    if (const char c = in(38, kHomeRow, 9))
        return c;
    if (const char c = in(52, kBottomRow, 7))
        return c;
    return 0;
}

int VirtualKeyOf(int qtKey, bool keypad, unsigned int scanCode) {
    // As the virtual-key codes of the keyboard layout: a letter is the letter the layout
    // puts on the key (Z on a German keyboard's Z key), and the number row gives the digits
    // whatever Shift or the layout prints there ("!" or "&" above 1). Keys that give no
    // latin letter (another script's letters) fall back to their place on the keyboard.
    if (!keypad && qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return 'A' + (qtKey - Qt::Key_A);
    if (!keypad) {
        const int position = VirtualKeyFromScanCode(scanCode);
        if (position >= '0' && position <= '9')
            return position;
    }
    if (const int vk = VirtualKeyFromQt(qtKey, keypad))
        return vk;
    return keypad ? 0 : VirtualKeyFromScanCode(scanCode);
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
    SetMenuEnabled(kCmdSaveLevel, LevelLoadedWhole());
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
    if (s.surface)
        s.surface->setMouseGrabEnabled(false);
    OnSurfaceFocusOut();
}

void OnSurfaceFocusOut() {
    ShellState& s = GetShellState();
    s.skipNextMouseDelta = true;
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
        // The keyboard focus of the picture itself comes and goes with menus and dialogs;
        // whether the program has the focus is the main window's activation.
        case QEvent::FocusOut:
            OnSurfaceFocusOut();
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
