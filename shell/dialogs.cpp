/*
 * Runs the program's modal dialogs and copies their choices into the shared option objects. Each
 * one is built on the stack, filled with fixed defaults, shown through RunModal, and read while
 * its controls still exist. The defaults are set anew on each opening, so earlier choices are not
 * shown again. An optional observer sees each dialog just before it blocks.
 */
#include "shell/dialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QMoveEvent>

#include "export/export_options.h"
#include "gl/gl_caps.h"
#include "levelfiles/level_location.h"
#include "levelfiles/load_options.h"
#include "platform/log.h"
#include "shell/gl_window.h"
#include "shell/shell_state.h"
#include "ui_about_dialog.h"
#include "ui_export_options_dialog.h"
#include "ui_load_level_dialog.h"

namespace {

DialogObserver g_observer = nullptr;

// Escape and the close box do nothing: only OK ends these dialogs.
class NoCancelDialog : public QDialog {
public:
    using QDialog::QDialog;
    // Qt sends both Escape and the close event through reject(), so this empty override stops
    // both. Callers can thus read the controls without checking how the dialog ended.
    void reject() override {}
};

// The About box repaints the GL picture behind it while it is moved.
class AboutBox : public QDialog {
public:
    using QDialog::QDialog;

protected:
    void moveEvent(QMoveEvent* e) override {
        SwapWindowBuffers();
        QDialog::moveEvent(e);
    }
};

// A check box whose text is too long for one line: Qt's check box cannot wrap its text, so
// the box has none and a word-wrapped label beside it carries the text. A left click on the
// label toggles the box the way a click on the box's own text would; the label's mnemonic
// (its buddy is the box) toggles it as well.
class LabelClickTogglesBox : public QObject {
public:
    LabelClickTogglesBox(QLabel* label, QCheckBox* box) : QObject(label), label_(label), box_(box) {
        label->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning false lets the event continue to the label as usual.
        if (watched != label_ || !box_)
            return false;
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        const auto* e = static_cast<QMouseEvent*>(event);
        // Releasing the button after dragging off the label does not count as a click.
        if (e->button() != Qt::LeftButton || !label_->rect().contains(e->position().toPoint()))
            return false;
        if (box_->isEnabled()) {
            box_->setFocus(Qt::MouseFocusReason);
            // click() behaves like a user's click and emits the box's signals, which setting the
            // state directly would not fully do.
            box_->click();
        }
        return true;
    }

private:
    QLabel* label_;
    QCheckBox* box_;
};

void WrapCheckBoxText(QLabel* label, QCheckBox* box) {
    // The label is the filter's QObject parent and deletes it, so the pointer need not be kept.
    new LabelClickTogglesBox(label, box);
}

QWidget* Owner() {
    return GetShellState().window;
}

const char* TrueFalse(bool b) {
    return b ? "true" : "false";
}

int RunModal(QDialog& dialog) {
    dialog.setModal(true);
    // The observer runs after the controls are filled and before exec() blocks, so it can still
    // inspect or change them.
    if (g_observer)
        g_observer(dialog);
    return dialog.exec();
}

}  // namespace

void SetDialogObserver(DialogObserver observer) {
    g_observer = observer;
}

int RunModalDialog(QDialog& dialog) {
    return RunModal(dialog);
}

void LoadLevelDialog() {
    NoCancelDialog dialog(Owner());
    Ui::LoadLevelDialog ui;
    ui.setupUi(&dialog);
    WrapCheckBoxText(ui.loadNonVisibleLabel, ui.loadNonVisible);
    GlCaps& caps = GetGlCaps();
    // Entries from the form are removed first, so that index 1 below is certain to be "Medium
    // (recommended)".
    ui.textureDetail->clear();
    for (const char* entry : {"Low", "Medium (recommended)", "High", "Maximum"}) {
        ui.textureDetail->addItem(QString::fromLatin1(entry));
    }
    ui.textureDetail->setCurrentIndex(1);
    ui.loadNonVisible->setChecked(true);
    ui.loadBumpmaps->setChecked(false);
    ui.useCompression->setChecked(false);
    ui.useCompression->setEnabled(caps.hasTexCompression);
    RunModal(dialog);

    LogMessage("\n\nLoadLevelDlg:");
    LoadOptions& options = GetLoadOptions();
    const std::string text = ui.textureDetail->currentText().left(100).toStdString();
    if (text.size() >= 2) {
        // The second letter identifies the entry: Low gives 'o' and 32, Medium 'e' and 64, High
        // 'i' and 128, Maximum 'a' and 256. Reworded or translated entries must keep these
        // letters, or the previous size stays.
        switch (text[1]) {
            case 'o':
                options.MaxTexDim = 32;
                break;
            case 'e':
                options.MaxTexDim = 64;
                break;
            case 'i':
                options.MaxTexDim = 128;
                break;
            case 'a':
                options.MaxTexDim = 256;
                break;
            default:
                break;
        }
    }
    options.loadBumpmaps = ui.loadBumpmaps->isChecked();
    options.loadNonVisible = ui.loadNonVisible->isChecked();
    // Without driver support the box is greyed out and the stored flag is left alone.
    if (caps.hasTexCompression)
        caps.useTexCompression = ui.useCompression->isChecked();
    LogMessage("\n  Using GL_TextureCompression: %s", TrueFalse(caps.useTexCompression));
    LogMessage("\n  MaxTexDim: %d", options.MaxTexDim);
}

void ExportOptionsDialog() {
    NoCancelDialog dialog(Owner());
    Ui::ExportOptionsDialog ui;
    ui.setupUi(&dialog);
    WrapCheckBoxText(ui.centerObjectsLabel, ui.centerObjects);
    ui.centerObjects->setChecked(true);
    ui.extractBumpmaps->setChecked(false);
    ui.originalTextureNames->setChecked(false);
    // Hidden while unchecked, so the user cannot turn this option on.
    ui.originalTextureNames->setVisible(false);
    RunModal(dialog);

    ExportOptions& options = GetExportOptions();
    options.extractBumpmaps = ui.extractBumpmaps->isChecked();
    options.originalTextureNames = ui.originalTextureNames->isChecked();
    options.centerObjects = ui.centerObjects->isChecked();
    LogMessage("\n  Extract Bumpmaps: %s", TrueFalse(options.extractBumpmaps));
    LogMessage("\n  Extract text texture paths: %s", TrueFalse(options.originalTextureNames));
}

void AboutDialog() {
    AboutBox dialog(Owner());
    Ui::AboutDialog ui;
    ui.setupUi(&dialog);
    // There is nothing to read back, so this dialog may be dismissed in any way and the result is
    // dropped.
    RunModal(dialog);
}

void InstallLevelLoadOptionsDialog() {
    // The callback returns nothing; the user's choices reach the loader through GetLoadOptions()
    // and GetGlCaps().
    SetLevelLoadOptionsDialog([] { LoadLevelDialog(); });
}
