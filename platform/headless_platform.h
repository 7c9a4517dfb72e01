// The platform of the command-line tool: nobody is there to answer, so nothing blocks.
//
// A message box is written to stderr as "CAPTION: text" and answered with its default
// button. A file dialog takes the next answer the caller queued (from the command line);
// with none queued it is cancelled. Debugger output goes to stderr.
#pragma once

#include <cstdio>
#include <deque>
#include <string>

#include "platform/platform.h"

class HeadlessPlatform : public Platform {
public:
    explicit HeadlessPlatform(std::FILE* out = stderr) : out_(out) {}

    MsgResult ShowMessageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) override;
    void DebugOutput(const std::string& text) override;

    // The answers the next open / save dialogs give, in order.
    void QueueOpenFile(const std::string& path) { openAnswers_.push_back(path); }
    void QueueSaveFile(const std::string& path) { saveAnswers_.push_back(path); }
    void ClearQueuedFiles();

private:
    std::optional<std::string> TakeAnswer(std::deque<std::string>& queue,
                                          const FileDialogRequest& request, bool open);
    void Write(const std::string& text);

    std::FILE* out_;
    std::deque<std::string> openAnswers_;
    std::deque<std::string> saveAnswers_;
};

// What a dialog does to a typed name without an extension: appends the default one.
std::string ApplyDefaultExtension(const std::string& path, const std::string& extension);
