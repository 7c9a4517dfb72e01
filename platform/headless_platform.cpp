/*
 * Stands in for a person at the screen: message boxes and debug text are written to one stdio
 * stream, and file dialogs are answered from two queues. ChooseOpenFile and ChooseSaveFile both go
 * through TakeAnswer, which completes the name with ApplyDefaultExtension and, for opening, may
 * refuse it. Answers have to be queued before the dialog that needs them, because an empty queue
 * means cancel.
 */
#include "platform/headless_platform.h"

#include "platform/files.h"

std::string ApplyDefaultExtension(const std::string& path, const std::string& extension) {
    if (extension.empty() || path.empty())
        return path;
    const size_t slash = path.find_last_of("/\\");
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    if (nameStart >= path.size())
        return path;  // a folder, not a file name
    // The search starts at the file name, so a dot in a folder does not count: "v1.2/level" with
    // "txt" becomes "v1.2/level.txt". Any dot in the name itself, even a trailing one, leaves the
    // path as it is.
    if (path.find('.', nameStart) != std::string::npos)
        return path;
    return path + "." + extension;
}

void HeadlessPlatform::Write(const std::string& text) {
    if (!out_)
        return;
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
}

MsgResult HeadlessPlatform::ShowMessageBox(const MessageBoxRequest& request) {
    std::string line = request.caption + ": " + request.text;
    if (line.empty() || line.back() != '\n')
        line += '\n';
    Write(line);
    return DefaultAnswer(request);
}

std::optional<std::string> HeadlessPlatform::TakeAnswer(std::deque<std::string>& queue,
                                                        const FileDialogRequest& request,
                                                        bool open) {
    const std::string title = request.title.empty() ? (open ? "Open" : "Save As") : request.title;
    if (queue.empty()) {
        Write(title + ": no file given, cancelled\n");
        return std::nullopt;
    }
    std::string path = ApplyDefaultExtension(queue.front(), request.defaultExtension);
    // The answer is used up before the existence check, so a refused name is not offered again to
    // the next dialog.
    queue.pop_front();
    if (open && request.fileMustExist && !FileExists(path)) {
        // A real dialog would not let this name through; the choice is refused, not guessed.
        Write(title + ": " + path + ": file not found, cancelled\n");
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> HeadlessPlatform::ChooseOpenFile(const FileDialogRequest& request) {
    return TakeAnswer(openAnswers_, request, true);
}

std::optional<std::string> HeadlessPlatform::ChooseSaveFile(const FileDialogRequest& request) {
    return TakeAnswer(saveAnswers_, request, false);
}

void HeadlessPlatform::DebugOutput(const std::string& text) {
    Write(text);
}

void HeadlessPlatform::ClearQueuedFiles() {
    openAnswers_.clear();
    saveAnswers_.clear();
}
