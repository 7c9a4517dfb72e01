// The platform of the tests: answers come from queues, every call is recorded.
//
// A test queues the buttons its message boxes should be answered with and the paths its
// file dialogs should return, runs the code, then asserts on the recorded requests (owner,
// exact text, caption, buttons, icon; the whole dialog request). A box with no queued
// answer gets its default button; a dialog with no queued answer is cancelled.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

class ScriptedPlatform : public Platform {
public:
    enum class CallKind { MessageBox, OpenFile, SaveFile, DebugOutput };
    // One call in the order it was made; only the member matching `kind` is filled.
    struct Call {
        CallKind kind = CallKind::MessageBox;
        MessageBoxRequest message;
        FileDialogRequest dialog;
        std::string debugText;
        MsgResult answer = MsgResult::Ok;       // message boxes
        std::optional<std::string> chosenFile;  // file dialogs
    };

    MsgResult ShowMessageBox(const MessageBoxRequest& request) override;
    std::optional<std::string> ChooseOpenFile(const FileDialogRequest& request) override;
    std::optional<std::string> ChooseSaveFile(const FileDialogRequest& request) override;
    void DebugOutput(const std::string& text) override;

    void QueueMessageBoxAnswer(MsgResult answer) { boxAnswers_.push_back(answer); }
    // nullopt queues a cancel.
    void QueueOpenFile(std::optional<std::string> path) { openAnswers_.push_back(std::move(path)); }
    void QueueSaveFile(std::optional<std::string> path) { saveAnswers_.push_back(std::move(path)); }

    const std::vector<Call>& Calls() const { return calls_; }
    std::vector<MessageBoxRequest> MessageBoxes() const;
    std::vector<FileDialogRequest> OpenFileDialogs() const;
    std::vector<FileDialogRequest> SaveFileDialogs() const;
    // All debugger output, concatenated.
    const std::string& DebugText() const { return debugText_; }
    // Queued answers nobody asked for (a test usually expects none to be left).
    size_t UnusedAnswers() const {
        return boxAnswers_.size() + openAnswers_.size() + saveAnswers_.size();
    }
    void Reset();

private:
    std::vector<FileDialogRequest> Dialogs(CallKind kind) const;
    // Records a file dialog and answers it from `answers` (cancelled when none is queued).
    std::optional<std::string> RecordFileChoice(CallKind kind, const FileDialogRequest& request,
                                                std::deque<std::optional<std::string>>& answers);

    std::vector<Call> calls_;
    std::string debugText_;
    std::deque<MsgResult> boxAnswers_;
    std::deque<std::optional<std::string>> openAnswers_;
    std::deque<std::optional<std::string>> saveAnswers_;
};

// Installs a platform for the lifetime of the object, then restores the one before it.
class ScopedPlatform {
public:
    explicit ScopedPlatform(Platform& platform) : previous_(InstalledPlatform()) {
        SetPlatform(&platform);
    }
    ~ScopedPlatform() { SetPlatform(previous_); }
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;

private:
    Platform* previous_;
};
