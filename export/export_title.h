// The export shows its progress in the window title. Without hooks of its own these go to
// the shared SetWindowTitle / RestoreWindowTitle (which the window installs; without a
// window nothing is shown). Tests install hooks here to see the titles.
#pragma once

#include <functional>
#include <string>

struct ExportTitleHooks {
    std::function<void(const std::string& title)> setTitle;  // shows the finished text
    std::function<void()> restoreTitle;                      // back to the normal title
};

void SetExportTitleHooks(ExportTitleHooks hooks);
// Removes the hooks (both become no-ops).
void ResetExportTitleHooks();

void ShowExportTitle(const std::string& title);
void RestoreExportTitle();
