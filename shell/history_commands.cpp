/*
 * Runs undo and redo while a level runs, and brings the menu items that depend on the level up to
 * date. UpdateEditorMenus reads the shell state, edit history and recent list afresh and keeps
 * nothing between calls. The numbered commands pass a fixed slot to OpenRecentLevel, which reads
 * the list again itself.
 */
#include "shell/history_commands.h"

#include <QAction>
#include <QMenu>

#include "scene/edit_history.h"
#include "shell/gl_window.h"
#include "shell/level_session.h"
#include "shell/menu_table.h"
#include "shell/recent_levels.h"
#include "shell/shell_state.h"

namespace {

// Null while there is no window, so callers test the result before using it.
QAction* Item(int id) {
    MainWindow* w = GetShellState().window;
    return w ? w->Action(id) : nullptr;
}

// "Undo Move\tCtrl+Z", or plain "Undo" when there is nothing to take back.
void SetStepItem(int id, const char* verb, const std::string& label, const char* key, bool can) {
    QAction* a = Item(id);
    if (!a)
        return;
    QString text = verb;
    if (can && !label.empty())
        text += " " + QString::fromStdString(label);
    a->setText(text + "\t" + key);
    a->setEnabled(can);
}

bool LevelRuns() {
    return GetShellState().LevelState == Running;
}

}  // namespace

void UndoCommand() {
    if (LevelRuns())
        Undo();
}

void RedoCommand() {
    if (LevelRuns())
        Redo();
}

void UpdateEditorMenus() {
    const bool level = LevelRuns();
    SetStepItem(kCmdUndo, "Undo", UndoLabel(), "Ctrl+Z", level && CanUndo());
    SetStepItem(kCmdRedo, "Redo", RedoLabel(), "Ctrl+Shift+Z", level && CanRedo());
    // Also enabled in ShowLoading, unlike undo and redo, which need Running; CloseLevelCommand
    // refuses only NoLevel.
    if (QAction* close = Item(kCmdCloseLevel))
        close->setEnabled(GetShellState().LevelState != NoLevel);

    const std::vector<std::string> recent = RecentLevels();
    for (size_t i = 0; i < kMaxRecentLevels; ++i) {
        // The command ids must be consecutive: slot 2 is kCmdRecentLevel1 + 2 and its text starts
        // with "&3".
        QAction* a = Item(kCmdRecentLevel1 + static_cast<int>(i));
        if (!a)
            continue;
        a->setVisible(i < recent.size());
        if (i < recent.size())
            a->setText(QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(recent[i])));
    }
    // The pop-up itself is grayed while the list is empty.
    if (QAction* first = Item(kCmdRecentLevel1)) {
        // The first item leads to the menu holding it, whose own action is the entry to gray.
        for (QObject* o : first->associatedObjects()) {
            if (auto* menu = qobject_cast<QMenu*>(o))
                menu->menuAction()->setEnabled(!recent.empty());
        }
    }
}

void OpenRecentLevel1() {
    OpenRecentLevel(0);
}
void OpenRecentLevel2() {
    OpenRecentLevel(1);
}
void OpenRecentLevel3() {
    OpenRecentLevel(2);
}
void OpenRecentLevel4() {
    OpenRecentLevel(3);
}
void OpenRecentLevel5() {
    OpenRecentLevel(4);
}
void OpenRecentLevel6() {
    OpenRecentLevel(5);
}
void OpenRecentLevel7() {
    OpenRecentLevel(6);
}
// With fewer than eight recent levels, slot 7 is past the end and OpenRecentLevel returns without
// acting.
void OpenRecentLevel8() {
    OpenRecentLevel(7);
}
