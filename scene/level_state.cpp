/*
 * Keeps one level state and one set of title hooks for the whole program; a reset restores the
 * state's defaults but leaves the hooks installed.
 */
#include "scene/level_state.h"

#include <utility>

namespace {
LevelState gLevelState;
WindowTitleHooks gTitleHooks;
}  // namespace

LevelState& GetLevelState() {
    return gLevelState;
}

void ResetLevelState() {
    gLevelState = LevelState{};
}

void SetWindowTitleHooks(WindowTitleHooks hooks) {
    gTitleHooks = std::move(hooks);
}

void SetWindowTitle(const std::string& text) {
    if (gTitleHooks.set)
        gTitleHooks.set(text);
}

void RestoreWindowTitle() {
    if (gTitleHooks.restore)
        gTitleHooks.restore();
}
