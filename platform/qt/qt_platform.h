// The window's platform: Qt message boxes and file dialogs, owned by the program's windows.
#pragma once

#include <functional>

#include "platform/platform.h"

class QWidget;
class QMessageBox;
class QFileDialog;

class QtPlatform : public Platform {
public:
    // `owner` maps an owner to its widget (nullptr: no owner).
    explicit QtPlatform(std::function<QWidget*(MsgOwner)> owner) : owner_(std::move(owner)) {}

    MsgResult ShowMessageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) override;
    void DebugOutput(const std::string& text) override;

private:
    QWidget* Owner(MsgOwner owner) const { return owner_ ? owner_(owner) : nullptr; }
    std::function<QWidget*(MsgOwner)> owner_;
};

// The message box a request asks for, not yet shown (tests look at it).
void ConfigureMessageBox(QMessageBox& box, const MessageBoxRequest& request);
// The file dialog a request asks for, not yet shown (tests look at it).
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request, bool save);
