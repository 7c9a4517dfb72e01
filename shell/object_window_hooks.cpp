/*
 * Plugs the object window, the selection and the camera into the scene logic and the frame hooks
 * as small callbacks. None of them stores a pointer: each fetches the current window, mode or
 * selection when called, so the dialog may be closed and created again in between.
 */
#include "shell/object_window_hooks.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <algorithm>
#include <string>

#include "render/camera.h"
#include "scene/instance.h"
#include "scene/object_jump.h"
#include "scene/object_window_logic.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "shell/frame_hooks.h"
#include "shell/object_window.h"
#include "shell/shell_state.h"

namespace {

// The dialog's class is private to its own source file, so the edit box is found by its object
// name. If the widget is renamed in the form, this returns null and SelectInEditBox silently does
// nothing.
QPlainTextEdit* EditBox() {
    QDialog* dialog = ObjectWindowDialog();
    return dialog ? dialog->findChild<QPlainTextEdit*>(QStringLiteral("text")) : nullptr;
}

// The logic counts positions in the text with "\r\n" line ends; the edit box keeps one
// character per line end.
int EditBoxPosition(const std::string& windowsText, size_t position) {
    size_t carriageReturns = 0;
    const size_t end = std::min(position, windowsText.size());
    for (size_t i = 0; i < end; ++i) {
        // For "x\r\ny" position 3 counts one "\r" and gives 2, the place of "y" in the box.
        if (windowsText[i] == '\r' && i + 1 < windowsText.size() && windowsText[i + 1] == '\n')
            ++carriageReturns;
    }
    return static_cast<int>(end - carriageReturns);
}

void SelectInEditBox(size_t from, size_t to) {
    QPlainTextEdit* edit = EditBox();
    if (!edit)
        return;
    const std::string text = ObjectWindowText();
    const int last = edit->document()->characterCount() - 1;
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(std::clamp(EditBoxPosition(text, from), 0, last));
    cursor.setPosition(std::clamp(EditBoxPosition(text, to), 0, last), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
}

}  // namespace

void ConnectObjectWindowHooks() {
    ObjectWindowHooks logic;
    logic.windowText = [] { return ObjectWindowText(); };
    logic.selectedText = [] { return ObjectWindowSelectedText(); };
    logic.selectText = SelectInEditBox;
    // In camera space +y points ahead, so rotating it gives the viewing direction in the world.
    logic.cameraForward = [] { return CameraRotate(Vec3{0.0f, 1.0f, 0.0f}); };
    logic.setCameraPosition = [](const Vec3& position) { GetCamera().position = position; };
    SetObjectWindowHooks(std::move(logic));

    ObjectWindowState state;
    state.exists = [] { return ObjectWindowExists(); };
    state.mode = [] { return GetShellState().objectWindowMode; };
    SetObjectWindowState(std::move(state));

    // A reference, so the assignments below replace single hooks in the shared set and leave its
    // others alone.
    FrameHooks& hooks = GetFrameHooks();
    hooks.printValueReport = [] {
        // Without a primary object there is nothing to print, and the report is skipped.
        if (const Instance* primary = GetSelection().primary)
            PrintValueTable(*primary);
    };
    hooks.jumpToNamedObject = [] { JumpToNamedObject(); };
    hooks.jumpToPrevious = [] { JumpToPrevious(); };
    // Only the values of the one selected object can be applied, and only while the window
    // shows values.
    hooks.applyValues = [] {
        const Selection& selection = GetSelection();
        if (GetShellState().objectWindowMode != 'V' || selection.members.size() != 1 ||
            !selection.primary)
            return;
        ApplyValues(*selection.primary);
    };
}
