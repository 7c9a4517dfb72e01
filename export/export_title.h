// The export shows its progress in the window title. The title belongs to the shell, which
// installs these hooks; without them (the command-line tool, tests) nothing is shown.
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
