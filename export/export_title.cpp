#include "export/export_title.h"

#include <utility>

#include "scene/level_state.h"

static ExportTitleHooks gTitleHooks;

void SetExportTitleHooks(ExportTitleHooks hooks) {
    gTitleHooks = std::move(hooks);
}

void ResetExportTitleHooks() {
    gTitleHooks = ExportTitleHooks{};
}

// Without hooks of its own the export uses the window's title, as the other long steps do.
void ShowExportTitle(const std::string& title) {
    if (gTitleHooks.setTitle)
        gTitleHooks.setTitle(title);
    else
        SetWindowTitle(title);
}

void RestoreExportTitle() {
    if (gTitleHooks.restoreTitle)
        gTitleHooks.restoreTitle();
    else
        RestoreWindowTitle();
}
