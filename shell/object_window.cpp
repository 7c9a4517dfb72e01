#include "shell/object_window.h"

#include <QDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextCursor>

#include "shell/frame_hooks.h"
#include "shell/gl_window.h"
#include "shell/shell_state.h"
#include "ui_object_window.h"

namespace {

QString FromWindows(const std::string& text) {
    QString s = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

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
        setAttribute(Qt::WA_DeleteOnClose);
        connect(ui.closeButton, &QPushButton::clicked, this, &QDialog::close);
        connect(ui.jumpButton, &QPushButton::clicked, this,
                [] { Jump(GetFrameHooks().jumpToNamedObject); });
        connect(ui.previousButton, &QPushButton::clicked, this,
                [] { Jump(GetFrameHooks().jumpToPrevious); });
        connect(ui.updateButton, &QPushButton::clicked, this, [] {
            if (GetFrameHooks().applyValues)
                GetFrameHooks().applyValues();
        });
    }

    Ui::ObjectWindow ui;

private:
    static void Jump(const std::function<void()>& hook) {
        if (hook)
            hook();
        FocusMainWindow();
    }

public:
    static void FocusMainWindow() {
        ShellState& s = GetShellState();
        if (s.window) {
            s.window->activateWindow();
            if (s.surface)
                s.surface->requestActivate();
        }
    }
};

QPointer<ObjectWindow> g_window;

ObjectWindow* EnsureWindow() {
    if (!g_window) {
        g_window = new ObjectWindow(GetShellState().window);
        g_window->show();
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
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(FromWindows(text));
        edit->setTextCursor(cursor);
    }
    void ScrollTop() override {
        if (!g_window)
            return;
        QPlainTextEdit* edit = g_window->ui.text;
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(std::min(1, edit->document()->characterCount() - 1));
        edit->setTextCursor(cursor);
        edit->ensureCursorVisible();
    }
};

Sink g_sink;

}  // namespace

bool ObjectWindowExists() {
    return !g_window.isNull();
}
QDialog* ObjectWindowDialog() {
    return g_window;
}

std::string ObjectWindowText() {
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
