// The operating-system services the program asks for, behind one interface.
//
// Three implementations stand behind it: the Qt one (the window), a headless one for the
// command-line tool (message boxes go to stderr, never blocks) and a scripted one for tests
// (queued answers, every call recorded). Everything above this layer reaches the user only
// through CurrentPlatform(), so the same code runs in the window, the tool and the tests.
#pragma once

#include <optional>
#include <string>

enum class MsgButtons { Ok, OkCancel, RetryCancel, YesNo, YesNoCancel, SaveDiscardCancel };
enum class MsgIcon { None, Information, Exclamation, Stop, Question };
enum class MsgResult { Ok, Cancel, Retry, Yes, No, Save, Discard };
// Whose message box it is: the main window's (modal to it) or nobody's.
enum class MsgOwner { None, MainWindow, ObjectWindow };

struct MessageBoxRequest {
    MsgOwner owner = MsgOwner::MainWindow;
    std::string text;
    std::string caption;
    MsgButtons buttons = MsgButtons::Ok;
    MsgIcon icon = MsgIcon::None;
    int defaultButton = 0;  // which button Enter presses: 0 = the first, 1 = the second ...

    friend bool operator==(const MessageBoxRequest&, const MessageBoxRequest&) = default;
};

// The answer a box gives when nobody is there to press a button: its default button.
MsgResult DefaultAnswer(const MessageBoxRequest& request);

// One filter entry ("SWP files", "*.swp"); the dialogs of the program each use one.
struct FileFilter {
    std::string description;
    std::string pattern;

    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

struct FileDialogRequest {
    MsgOwner owner = MsgOwner::None;
    std::string initialDir;
    std::string initialFile;
    std::string title;
    FileFilter filter;
    std::string defaultExtension;  // appended by the dialog when the user types none
    bool pathMustExist = true;
    bool fileMustExist = true;  // open dialogs
    bool askOverwrite = false;  // save dialogs

    friend bool operator==(const FileDialogRequest&, const FileDialogRequest&) = default;
};

class Platform {
public:
    virtual ~Platform() = default;

    virtual MsgResult ShowMessageBox(const MessageBoxRequest& request) = 0;
    // The chosen path, or nothing when the user cancelled.
    virtual std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) = 0;
    virtual std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) = 0;
    // The debugger output channel.
    virtual void DebugOutput(const std::string& text) = 0;
};

// The platform in use; the headless one until another is installed.
Platform& CurrentPlatform();
// The program's usual box: an owner, a caption and a text, OK unless other buttons are asked
// for. Shown through CurrentPlatform(); the answer is returned.
MsgResult ShowBox(MsgOwner owner, const std::string& caption, const std::string& text,
                  MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None);
// Installs `platform` (not owned; nullptr restores the headless one).
void SetPlatform(Platform* platform);
// The platform installed with SetPlatform, or nullptr while the headless one is in use.
Platform* InstalledPlatform();
