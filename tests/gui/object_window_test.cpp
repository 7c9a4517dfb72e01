// The object window in the real window, on the sample level loaded through the menu: V shows
// the selected object's script values, "Update Values" writes the edited text into its group
// (or highlights where the text broke), and the two jump buttons move the camera and the
// selection.
#include "shell/object_window.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cmath>

#include "gui_test_support.h"
#include "levelfiles/level_files.h"
#include "platform/log.h"
#include "platform/scripted_platform.h"
#include "render/camera.h"
#include "sample/sample_level.h"
#include "scene/instance.h"
#include "scene/object_jump.h"
#include "scene/object_window_logic.h"
#include "scene/scene_edit.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "scene/value_tree.h"
#include "shell/dialogs.h"
#include "shell/gl_window.h"
#include "shell/main_loop.h"
#include "shell/menu_table.h"
#include "shell/render_frame.h"
#include "shell/shell_state.h"
#include "shell/window_procedure.h"

namespace {

// File dialogs are answered from paths queued on this object, and message boxes are recorded
// instead of shown, so a menu command runs through without a person at the screen.
ScriptedPlatform g_platform;

// Looked up by object name at each call and null while there is no object window. The box belongs
// to the dialog, so a pointer to it is not to be kept past CloseObjectWindow.
QPlainTextEdit* EditBox() {
    QDialog* dialog = ObjectWindowDialog();
    return dialog ? dialog->findChild<QPlainTextEdit*>("text") : nullptr;
}

QPushButton* Button(const char* name) {
    QDialog* dialog = ObjectWindowDialog();
    return dialog ? dialog->findChild<QPushButton*>(name) : nullptr;
}

// Looks at the direct members alone, by exact name with case, and gives the first match or null.
// The tests call it after "Update Values" instead of holding a node across the edit.
const ValueNode* Member(const ValueNode& group, const std::string& name) {
    for (const auto& m : group.members) {
        if (m->name == name)
            return m.get();
    }
    return nullptr;
}

// Selects `what` (its first occurrence) in the edit box, as a double click would.
bool SelectInBox(const QString& what) {
    QPlainTextEdit* edit = EditBox();
    const int at = edit ? edit->toPlainText().indexOf(what) : -1;
    if (at < 0)
        return false;
    // textCursor() hands out a copy, so the two moves below change nothing in the box until
    // setTextCursor puts the copy back.
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(at);
    // KeepAnchor leaves the anchor where the first call put it while the position goes past the
    // last character: "nosuch" found at 0 gives anchor 0 and position 6.
    cursor.setPosition(at + static_cast<int>(what.size()), QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);
    return true;
}

}  // namespace

class ObjectWindowTest : public QObject {
    Q_OBJECT

    QString dir_;
    // Both are found by name once the level is loaded and are shared by the tests, so a value that
    // one test writes into the house is still there for the next.
    Instance* house_ = nullptr;
    Instance* rock_ = nullptr;

    GlSurface* Surface() { return GetShellState().surface; }

    // The selected house's values in the window, as V shows them.
    void ShowHouseValues() {
        // The selection comes first because V shows the values of what is selected when the key
        // arrives.
        SelectOnly(house_);
        QTest::keyClick(Surface(), Qt::Key_V);
        QVERIFY(ObjectWindowExists());
        QVERIFY(EditBox());
        QVERIFY2(EditBox()->toPlainText().contains("group house = {"),
                 qPrintable(EditBox()->toPlainText()));
    }

private slots:
    void initTestCase() {
        dir_ = RunFolder("object_window");
        std::string failure;
        QVERIFY2(StartWindowWithSampleLevel(dir_, g_platform, &failure), failure.c_str());

        // The path is queued before the command, since the file dialog asks for it while OnCommand
        // runs.
        g_platform.QueueOpenFile((dir_ + "/level/" + kSampleSwpName).toStdString());
        OnCommand(kCmdLoadLevel);
        // The command itself loads nothing: one frame shows the notice and the next does the load,
        // so the lookups by name below have to wait for both.
        DrawFrame();  // the "Loading..." frame
        DrawFrame();  // the load itself
        QCOMPARE(GetShellState().LevelState, Running);
        house_ = FindInstanceByName("house0");
        rock_ = FindInstanceByName("rock3");
        QVERIFY(house_ && house_->values);
        QVERIFY(rock_);
        // The jump test expects the camera three radii away from the rock; with a radius of 0 that
        // place would be the rock's own position.
        QVERIFY(rock_->sphere.radius > 0.0f);
    }

    void cleanupTestCase() {
        // The start in reverse: the object window, then the program, then the platform it calls,
        // and last the folder that holds its files.
        CloseObjectWindow();
        ShutDown();
        SetPlatform(nullptr);
        QDir(dir_).removeRecursively();
    }

    // Runs before each test, so a count of message boxes covers that test alone.
    void init() { g_platform.Reset(); }

    void updateValuesWritesTheEditedTextIntoTheGroup() {
        ShowHouseValues();
        QPlainTextEdit* edit = EditBox();
        QString text = edit->toPlainText();
        QVERIFY(text.contains("bool Tangible = true"));
        // One edit changes a value and adds a member. FALSE in capitals must be read as false, and
        // the window later shows it in lower case.
        text.replace("bool Tangible = true", "bool Tangible = FALSE\n    int Added = 7");
        edit->setPlainText(text);

        QTest::mouseClick(Button("updateButton"), Qt::LeftButton);

        QVERIFY(g_platform.MessageBoxes().empty());
        const ValueNode* tangible = Member(*house_->values, "Tangible");
        QVERIFY(tangible);
        QCOMPARE(tangible->BoolValue(), false);
        const ValueNode* added = Member(*house_->values, "Added");
        QVERIFY(added);
        QCOMPARE(added->IntValue(), 7);
        QCOMPARE(house_->values->entryIndex, -1);
        // The window shows the group as it is now.
        QVERIFY(edit->toPlainText().contains("    bool Tangible = false\n    int Added = 7\n"));
    }

    void aBrokenEditIsHighlightedAndChangesNothing() {
        ShowHouseValues();
        QPlainTextEdit* edit = EditBox();
        QString text = edit->toPlainText();
        // A line well below the first, so a miscounted line end would shift the highlight.
        QVERIFY(text.contains("string Model00 = \"chimney\""));
        // Without its opening quote the value is no longer a string, so the parser has to stop at
        // this word.
        text.replace("string Model00 = \"chimney\"", "string Model00 = chimney\"");
        edit->setPlainText(text);

        QTest::mouseClick(Button("updateButton"), Qt::LeftButton);

        const auto boxes = g_platform.MessageBoxes();
        QCOMPARE(boxes.size(), size_t{1});
        QCOMPARE(boxes[0].caption, std::string("ERROR"));
        QCOMPARE(boxes[0].text, std::string("Failed to parse new values.\nError was encountered "
                                            "on or just before\nthe highlighted line, or at the "
                                            "end of file."));
        // The highlight runs from the place where parsing stopped to the end of that line, so it
        // holds the word with the quote that was left.
        QCOMPARE(edit->textCursor().selectedText(), QString("chimney\""));
        const ValueNode* model00 = Member(*house_->values, "Model00");
        QVERIFY(model00);
        // A failed parse leaves the group as it was. stringValue holds the bare text, without the
        // quotes shown in the window.
        QCOMPARE(model00->stringValue, std::string("chimney"));
        QCOMPARE(edit->toPlainText(), text);  // the window keeps the user's text
    }

    // Reports go after the text, wherever the user clicked into it.
    void reportsAreAppendedWhereverTheCursorIs() {
        Instance* blocker = FindInstanceByName("Fblock0");
        // A valueIndex of -1 marks an object without an entry in the value table; V then prints a
        // notice in place of a group.
        QVERIFY(blocker && blocker->valueIndex == -1);
        SelectOnly(blocker);
        QTest::keyClick(Surface(), Qt::Key_V);
        QPlainTextEdit* edit = EditBox();
        QVERIFY(edit);
        const QString line = "\nNo valuetable entry for instance " +
                             QString::number(blocker->index) + " \"Fblock0\".\n";
        QCOMPARE(edit->toPlainText(), line);
        QTextCursor cursor = edit->textCursor();
        // Puts the cursor inside the first notice, where an insert at the cursor would split the
        // line after its fifth character.
        cursor.setPosition(5);
        edit->setTextCursor(cursor);

        // There is no group to write to, so each click prints the notice again: one from V and two
        // from the clicks make the three compared below.
        QTest::mouseClick(Button("updateButton"), Qt::LeftButton);
        QTest::mouseClick(Button("updateButton"), Qt::LeftButton);

        QCOMPARE(edit->toPlainText(), line + line + line);
        QVERIFY(g_platform.MessageBoxes().empty());
    }

    void jumpButtonsMoveTheCameraAndTheSelection() {
        ShowHouseValues();
        // Emptied so that the comparison below sees just the object this jump leaves behind.
        PreviousObjects.clear();
        GetCamera().position = {0.0f, 0.0f, 50.0f};
        // A quoted name selected with its quotes, in another case than the object's.
        QPlainTextEdit* edit = EditBox();
        // This edit stays in the box. "Update Values" is not pressed, so the house keeps "chimney"
        // in its group.
        edit->setPlainText(edit->toPlainText().replace("\"chimney\"", "\"ROCK3\""));
        QVERIFY(SelectInBox("\"ROCK3\""));

        QTest::mouseClick(Button("jumpButton"), Qt::LeftButton);

        QVERIFY(g_platform.MessageBoxes().empty());
        QCOMPARE(GetSelection().primary, rock_);
        QCOMPARE(GetSelection().members, std::vector<Instance*>{rock_});
        // The camera ends three radii back from the object along its line of sight; a radius of 2
        // would put it 6 units away. The same direction serves for the way back, so neither jump
        // may turn the camera.
        const Vec3 forward = CameraRotate({0.0f, 1.0f, 0.0f});
        const Vec3 atRock = rock_->position - (3.0f * rock_->sphere.radius) * forward;
        QVERIFY(Near(GetCamera().position, atRock));
        QCOMPARE(PreviousObjects, std::vector<Instance*>{house_});
        // The window follows the selection.
        QVERIFY(EditBox()->toPlainText().contains("ValueTable for instance " +
                                                  QString::number(rock_->index) + " \"rock3\""));

        // Takes the house off the list that the jump put it on, which leaves the list empty, and
        // does not add the rock in its place.
        QTest::mouseClick(Button("previousButton"), Qt::LeftButton);
        QCOMPARE(GetSelection().primary, house_);
        const Vec3 atHouse = house_->position - (3.0f * house_->sphere.radius) * forward;
        QVERIFY(Near(GetCamera().position, atHouse));
        QVERIFY(PreviousObjects.empty());

        // A name no object bears moves nothing.
        EditBox()->setPlainText("nosuch");
        QVERIFY(SelectInBox("nosuch"));
        QTest::mouseClick(Button("jumpButton"), Qt::LeftButton);
        const auto boxes = g_platform.MessageBoxes();
        // Both earlier jumps ran without a box, so the one counted here comes from the name that
        // was not found.
        QCOMPARE(boxes.size(), size_t{1});
        QCOMPARE(boxes[0].text, std::string("Object not found"));
        QCOMPARE(boxes[0].caption, std::string("Message"));
        QCOMPARE(GetSelection().primary, house_);
        QVERIFY(Near(GetCamera().position, atHouse));
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // On Unix the QApplication constructor takes over the environment's locale, so the numeric
    // part is reset after it. In the other order a locale with a decimal comma would change how
    // numbers are printed and read.
    ResetNumericLocale();
    ObjectWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "object_window_test.moc"
