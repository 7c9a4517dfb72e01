/*
 * Answers each platform request at once from queues filled beforehand and appends it to one call
 * log. Message boxes, open dialogs and save dialogs have separate queues, each used first in,
 * first out, so answers must be queued before the code under test runs. The query methods filter
 * the log and return copies in call order.
 */
#include "platform/scripted_platform.h"

MsgResult ScriptedPlatform::ShowMessageBox(const MessageBoxRequest& request) {
    Call call;
    call.kind = CallKind::MessageBox;
    call.message = request;
    if (boxAnswers_.empty()) {
        call.answer = DefaultAnswer(request);
    } else {
        // The queued answer is returned as it is, without checking that the box has such a button.
        call.answer = boxAnswers_.front();
        boxAnswers_.pop_front();
    }
    calls_.push_back(call);
    return call.answer;
}

// An empty queue and a queued cancel both return nothing; only the second removes an entry, which
// shows in UnusedAnswers().
static std::optional<std::string> Take(std::deque<std::optional<std::string>>& queue) {
    if (queue.empty())
        return std::nullopt;
    std::optional<std::string> answer = std::move(queue.front());
    queue.pop_front();
    return answer;
}

std::optional<std::string> ScriptedPlatform::RecordFileChoice(
    CallKind kind, const FileDialogRequest& request,
    std::deque<std::optional<std::string>>& answers) {
    Call call;
    call.kind = kind;
    call.dialog = request;
    call.chosenFile = Take(answers);
    calls_.push_back(call);
    return call.chosenFile;
}

std::optional<std::string> ScriptedPlatform::ChooseOpenFile(const FileDialogRequest& request) {
    return RecordFileChoice(CallKind::OpenFile, request, openAnswers_);
}

std::optional<std::string> ScriptedPlatform::ChooseSaveFile(const FileDialogRequest& request) {
    return RecordFileChoice(CallKind::SaveFile, request, saveAnswers_);
}

// The text is kept twice: as a call, which preserves its order among boxes and dialogs, and joined
// to debugText_.
void ScriptedPlatform::DebugOutput(const std::string& text) {
    Call call;
    call.kind = CallKind::DebugOutput;
    call.debugText = text;
    calls_.push_back(call);
    debugText_ += text;
}

std::vector<MessageBoxRequest> ScriptedPlatform::MessageBoxes() const {
    std::vector<MessageBoxRequest> out;
    for (const Call& c : calls_)
        if (c.kind == CallKind::MessageBox)
            out.push_back(c.message);
    return out;
}

std::vector<FileDialogRequest> ScriptedPlatform::Dialogs(CallKind kind) const {
    std::vector<FileDialogRequest> out;
    for (const Call& c : calls_)
        if (c.kind == kind)
            out.push_back(c.dialog);
    return out;
}

std::vector<FileDialogRequest> ScriptedPlatform::OpenFileDialogs() const {
    return Dialogs(CallKind::OpenFile);
}

std::vector<FileDialogRequest> ScriptedPlatform::SaveFileDialogs() const {
    return Dialogs(CallKind::SaveFile);
}

// Drops unused answers as well as the log, so answers for the next run must be queued after this
// call.
void ScriptedPlatform::Reset() {
    calls_.clear();
    debugText_.clear();
    boxAnswers_.clear();
    openAnswers_.clear();
    saveAnswers_.clear();
}
