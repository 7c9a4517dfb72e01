/*
 * Shows reports in a modeless text dialog and gives the logic in the scene code access to its
 * text, selection and mode. Output arrives through the sink, which creates the dialog on demand;
 * the dialog deletes itself after closing, and the guarded pointer g_window then turns null. The
 * functions that reach for the dialog therefore test that pointer or go through EnsureWindow. Text
 * crosses the border in two forms, "\r\n" outside and one character per line end inside, so both
 * strings and positions are converted.
 */
#include "shell/object_window.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>
#include <algorithm>

#include "render/camera.h"
#include "scene/object_jump.h"
#include "scene/object_window_logic.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "shell/gl_window.h"
#include "shell/shell_state.h"
#include "ui_object_window.h"

namespace {

// Reads each byte as one Latin-1 character, so "a\r\nb" with its 4 bytes becomes 3 characters.
QString FromWindows(const std::string& text) {
    QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// A cursor's selectedText() marks line ends with U+2029, while toPlainText() uses "\n". The
// separator has to be replaced first: it then gets its "\r\n" from the second step, and Latin-1
// could not hold it.
std::string ToWindows(QString text) {
    text.replace(QChar::ParagraphSeparator, QChar('\n'));
    text.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return text.toLatin1().toStdString();
}

class ObjectWindow : public QDialog {
public:
    explicit ObjectWindow(QWidget* owner) : QDialog(owner) {
        ui.setupUi(this);
        setModal(false);
        // Closing destroys the dialog instead of hiding it, so no pointer to it or its widgets may
        // be kept across a close.
        setAttribute(Qt::WA_DeleteOnClose);
        connect(ui.closeButton, &QPushButton::clicked, this, &QDialog::close);
        connect(ui.jumpButton, &QPushButton::clicked, this, [] {
            JumpToNamedObject();
            FocusMainWindow();
        });
        connect(ui.previousButton, &QPushButton::clicked, this, [] {
            JumpToPrevious();
            FocusMainWindow();
        });
        connect(ui.updateButton, &QPushButton::clicked, this, [] { ApplyShownValues(); });
    }

    Ui::ObjectWindow ui;

    // Only the values of the one selected object can be applied, and only while the window
    // shows values.
    static void ApplyShownValues() {
        const Selection& selection = GetSelection();
        if (GetShellState().objectWindowMode != 'V' || selection.members.size() != 1 ||
            !selection.primary)
            return;
        ApplyValues(*selection.primary);
    }

    static void FocusMainWindow() {
        ShellState& s = GetShellState();
        if (s.window) {
            s.window->activateWindow();
            if (s.surface)
                s.surface->requestActivate();
        }
    }
};

// Does not own the dialog: its parent window or its own closing deletes it, and Qt then sets this
// to null.
QPointer<ObjectWindow> g_window;

ObjectWindow* EnsureWindow() {
    if (!g_window) {
        g_window = new ObjectWindow(GetShellState().window);
        g_window->show();
        // Showing a new dialog can take the keyboard, so focus goes back to the main window.
        ObjectWindow::FocusMainWindow();
    }
    return g_window;
}

class Sink : public ObjectWindowSink {
public:
    void Open() override { EnsureWindow()->ui.text->clear(); }
    // Reports go after what the window shows, wherever the user left the text cursor.
    void Insert(const std::string& text) override {
        QPlainTextEdit* edit = EnsureWindow()->ui.text;
        QTextCursor cursor = edit->textCursor();
        // Moving without KeepAnchor also drops the selection, which insertText would otherwise
        // replace.
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(FromWindows(text));
        edit->setTextCursor(cursor);
    }
    void ScrollTop() override {
        if (!g_window)
            return;
        QPlainTextEdit* edit = g_window->ui.text;
        QTextCursor cursor = edit->textCursor();
        // characterCount() includes the final paragraph end, so an empty text counts 1 and gives
        // position 0; any longer text gives 1.
        cursor.setPosition(std::min(1, edit->document()->characterCount() - 1));
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
    }
};

Sink g_sink;

// The logic counts positions in the text with "\r\n" line ends; the edit box keeps one
// character per line end.
int EditBoxPosition(const std::string& windowsText, size_t position) {
    size_t carriageReturns = 0;
    const size_t end = std::min(position, windowsText.size());
    for (size_t i = 0; i < end; ++i) {
        // In "ab\r\ncd" position 4, the "c", becomes 3; positions 2 and 3 both become 2, the line
        // end. A lone "\r" is kept as a character.
        if (windowsText[i] == '\r' && i + 1 < windowsText.size() && windowsText[i + 1] == '\n')
            ++carriageReturns;
    }
    return static_cast<int>(end - carriageReturns);
}

void SelectInEditBox(size_t from, size_t to) {
    if (!g_window)
        return;
    QPlainTextEdit* edit = g_window->ui.text;
    const std::string text = ObjectWindowText();
    const int last = edit->document()->characterCount() - 1;
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(std::clamp(EditBoxPosition(text, from), 0, last));
    // The first call sets the anchor, and KeepAnchor here stretches the selection from it.
    // Clamping keeps both ends inside the text.
    cursor.setPosition(std::clamp(EditBoxPosition(text, to), 0, last), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    edit->ensureCursorVisible();
}

}  // namespace

bool ObjectWindowExists() {
    return !g_window.isNull();
}
QDialog* ObjectWindowDialog() {
    return g_window;
}

std::string ObjectWindowText() {
    // A closed window and an empty one both give an empty string; ObjectWindowExists tells them
    // apart.
    return g_window ? ToWindows(g_window->ui.text->toPlainText()) : std::string();
}

std::string ObjectWindowSelectedText() {
    return g_window ? ToWindows(g_window->ui.text->textCursor().selectedText()) : std::string();
}

void CloseObjectWindow() {
    if (g_window)
        g_window->close();
}

void InstallObjectWindowSink() {
    SetObjectWindowSink(&g_sink);
}

// The hooks look up window, mode and camera at each call, so this may run before the dialog
// exists. ConnectObjectWindowHooks passes the same set to the same setters; keep the two alike.
void ConnectObjectWindowLogic() {
    ObjectWindowHooks logic;
    logic.windowText = [] { return ObjectWindowText(); };
    logic.selectedText = [] { return ObjectWindowSelectedText(); };
    logic.selectText = SelectInEditBox;
    logic.cameraForward = [] { return CameraRotate(Vec3{0.0f, 1.0f, 0.0f}); };
    logic.setCameraPosition = [](const Vec3& position) { GetCamera().position = position; };
    SetObjectWindowHooks(std::move(logic));

    ObjectWindowState state;
    state.exists = [] { return ObjectWindowExists(); };
    state.mode = [] { return GetShellState().objectWindowMode; };
    SetObjectWindowState(std::move(state));
}
