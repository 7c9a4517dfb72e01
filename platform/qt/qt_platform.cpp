/*
 * Turns the program's platform-neutral requests for boxes and dialogs into Qt widgets, runs them
 * modally and translates the outcome back. Each request passes through a configure step, which
 * only sets up the widget, and then a run step, which blocks in exec() until the user answers.
 * Strings are taken as UTF-8 on the way in and paths are returned as UTF-8. A cancelled file
 * dialog yields nothing, while a message box always yields one of the program's own results.
 */
#include "platform/qt/qt_platform.h"

#include <QDir>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <algorithm>
#include <cstdio>

namespace {

// The length is passed explicitly, so a string with an embedded zero byte is converted whole
// instead of ending there.
QString FromUtf8(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// There is no default case, so a compiler can warn when an icon is added to the enum but not here.
// None leaves the switch and ends at NoIcon.
QMessageBox::Icon ToQtIcon(MsgIcon icon) {
    switch (icon) {
        case MsgIcon::Information:
            return QMessageBox::Information;
        case MsgIcon::Exclamation:
            return QMessageBox::Warning;
        case MsgIcon::Stop:
            return QMessageBox::Critical;
        case MsgIcon::Question:
            return QMessageBox::Question;
        case MsgIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

// The result is a set of flags and carries no order, which is why ButtonOrder exists beside it.
// Both switches must name the same buttons for each case.
QMessageBox::StandardButtons ToQtButtons(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::Ok:
            return QMessageBox::Ok;
        case MsgButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MsgButtons::RetryCancel:
            return QMessageBox::Retry | QMessageBox::Cancel;
        case MsgButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MsgButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        case MsgButtons::SaveDiscardCancel:
            return QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

// The buttons in the order they appear in the box.
QList<QMessageBox::StandardButton> ButtonOrder(MsgButtons buttons) {
    // The position in each list is what a request's defaultButton counts, so reordering a list
    // changes which button Enter presses.
    switch (buttons) {
        case MsgButtons::Ok:
            return {QMessageBox::Ok};
        case MsgButtons::OkCancel:
            return {QMessageBox::Ok, QMessageBox::Cancel};
        case MsgButtons::RetryCancel:
            return {QMessageBox::Retry, QMessageBox::Cancel};
        case MsgButtons::YesNo:
            return {QMessageBox::Yes, QMessageBox::No};
        case MsgButtons::YesNoCancel:
            return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
        case MsgButtons::SaveDiscardCancel:
            return {QMessageBox::Save, QMessageBox::Discard, QMessageBox::Cancel};
    }
    return {QMessageBox::Ok};
}

// The button a box answers with when it is closed without a choice: the cancelling one
// where there is one, else the first.
MsgResult EscapeResult(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::Ok:
            return MsgResult::Ok;
        case MsgButtons::YesNo:
            return MsgResult::No;
        default:
            return MsgResult::Cancel;
    }
}

// exec() reports the standard button that was pressed. Any other value counts as closing the box,
// and only then does the set of buttons matter: YesNo gives No, OkCancel gives Cancel.
MsgResult FromQt(int answer, MsgButtons buttons) {
    switch (answer) {
        case QMessageBox::Ok:
            return MsgResult::Ok;
        case QMessageBox::Cancel:
            return MsgResult::Cancel;
        case QMessageBox::Retry:
            return MsgResult::Retry;
        case QMessageBox::Yes:
            return MsgResult::Yes;
        case QMessageBox::No:
            return MsgResult::No;
        case QMessageBox::Save:
            return MsgResult::Save;
        case QMessageBox::Discard:
            return MsgResult::Discard;
        default:
            return EscapeResult(buttons);
    }
}

// The game's paths use "\\"; a lone "\\" means the root of the current drive.
QString ToLocalDir(const std::string& dir) {
    QString d = FromUtf8(dir);
    // Qt expects forward slashes on every system, so "maps\old" becomes "maps/old". The root test
    // below relies on this having been done.
    d.replace('\\', '/');
    if (d == "/")
        return QDir::rootPath();
    return d;
}

}  // namespace

void ConfigureMessageBox(QMessageBox& box, const MessageBoxRequest& request) {
    box.setWindowTitle(FromUtf8(request.caption));
    box.setText(FromUtf8(request.text));
    box.setTextFormat(Qt::PlainText);  // shown as written, never interpreted
    box.setIcon(ToQtIcon(request.icon));
    box.setStandardButtons(ToQtButtons(request.buttons));
    // Enter presses the button the request names (the first unless it says otherwise), as
    // the boxes of the program always did; Qt's own pick would vary with the style.
    const QList<QMessageBox::StandardButton> order = ButtonOrder(request.buttons);
    // An index outside the box is pulled to the nearest button. For YesNoCancel, 1 picks No, 7
    // becomes 2 and picks Cancel, and -1 becomes 0 and picks Yes.
    const int index = std::clamp(request.defaultButton, 0, static_cast<int>(order.size()) - 1);
    // This has to follow setStandardButtons, because only a button already in the box can be made
    // the default.
    box.setDefaultButton(order[index]);
}

MsgResult QtPlatform::ShowMessageBox(const MessageBoxRequest& request) {
    QMessageBox box(Owner(request.owner));
    ConfigureMessageBox(box, request);
    return FromQt(box.exec(), request.buttons);
}

// Empty request fields are skipped, leaving Qt's own setting in place. fileMustExist is read only
// for open dialogs and askOverwrite only for save dialogs.
void ConfigureFileDialog(QFileDialog& dialog, const FileDialogRequest& request, bool save) {
    dialog.setWindowTitle(FromUtf8(request.title));
    dialog.setOption(QFileDialog::DontUseNativeDialog, false);
    if (!request.initialDir.empty())
        dialog.setDirectory(ToLocalDir(request.initialDir));
    if (!request.filter.description.empty()) {
        // Qt reads the pattern from the parentheses: "SWP files" and "*.swp" are joined as "SWP
        // files (*.swp)".
        dialog.setNameFilter(
            FromUtf8(request.filter.description + " (" + request.filter.pattern + ")"));
    }
    if (!request.defaultExtension.empty()) {
        QString ext = FromUtf8(request.defaultExtension);
        // Both ".swp" and "swp" are accepted and give the suffix "swp".
        if (ext.startsWith('.'))
            ext.remove(0, 1);
        dialog.setDefaultSuffix(ext);
    }
    if (save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // A save dialog can only name a file in a folder that exists.
        dialog.setFileMode(QFileDialog::AnyFile);
        // Qt's option is the negative of the request's: it switches the overwrite question off.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.askOverwrite);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(request.fileMustExist ? QFileDialog::ExistingFile
                                                 : QFileDialog::AnyFile);
    }
    // The file is selected last, when the folder and mode it applies to are already set.
    if (!request.initialFile.empty())
        dialog.selectFile(FromUtf8(request.initialFile));
}

namespace {

std::optional<std::string> RunFileDialog(QWidget* owner, const FileDialogRequest& request,
                                         bool save) {
    QFileDialog dialog(owner);
    ConfigureFileDialog(dialog, request, save);
    // A refused choice runs the same dialog object again, so the user carries on from where they
    // were. Cancelling at any round leaves the loop and returns nothing.
    while (dialog.exec() == QDialog::Accepted) {
        const QStringList files = dialog.selectedFiles();
        if (files.isEmpty())
            return std::nullopt;
        const QString path = files.first();
        // The folder holding the file is tested, not the file: for "/tmp/none/a.swp" that is
        // "/tmp/none". The warning belongs to the dialog, so it appears over it.
        if (request.pathMustExist && !QFileInfo(path).absoluteDir().exists()) {
            QMessageBox::warning(&dialog, dialog.windowTitle(),
                                 QStringLiteral("The folder does not exist."));
            continue;
        }
        return path.toStdString();
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> QtPlatform::ChooseOpenFile(const FileDialogRequest& request) {
    return RunFileDialog(Owner(request.owner), request, false);
}

std::optional<std::string> QtPlatform::ChooseSaveFile(const FileDialogRequest& request) {
    return RunFileDialog(Owner(request.owner), request, true);
}

void QtPlatform::DebugOutput(const std::string& text) {
    // The text is written by length and unformatted, so percent signs and zero bytes pass through.
    // No newline is added; callers supply their own.
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}
