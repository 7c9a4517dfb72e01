// The modal option dialogs (Level Load Options, Export 3DS Options) and the About box.
// The two option dialogs have no Cancel path: only OK closes them, so their records are
// always set when they return. Each opening starts from the fixed defaults.
#pragma once

class QDialog;

// Dialog 108: fills LoadOptions (and GlCaps' useTexCompression).
void LoadLevelDialog();
// Dialog 111: fills ExportOptions.
void ExportOptionsDialog();
// Dialog 112.
void AboutDialog();

// Called with each dialog just before it runs modally (tests answer it from here).
using DialogObserver = void (*)(QDialog& dialog);
void SetDialogObserver(DialogObserver observer);
// Runs another of the window's dialogs modally the same way (the observer sees it first).
int RunModalDialog(QDialog& dialog);

// Connects LoadLevelDialog to the level location's last step.
void InstallLevelLoadOptionsDialog();
