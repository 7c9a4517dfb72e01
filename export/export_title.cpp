#include "export/export_title.h"

#include <utility>

static ExportTitleHooks gTitleHooks;

void SetExportTitleHooks(ExportTitleHooks hooks) {
    gTitleHooks = std::move(hooks);
}

void ResetExportTitleHooks() {
    gTitleHooks = ExportTitleHooks{};
}

void ShowExportTitle(const std::string& title) {
    if (gTitleHooks.setTitle)
        gTitleHooks.setTitle(title);
}

void RestoreExportTitle() {
    if (gTitleHooks.restoreTitle)
        gTitleHooks.restoreTitle();
}
