// The real window under Qt Test: title, menu 105, keys, dialogs, the mode switch, the
// loading frame and the help screens (saved as PNG in /tmp/grellview-shots/).
#include <GL/gl.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QOpenGLContext>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "export/export_options.h"
#include "gl/gl_caps.h"
#include "gl/glh_extensions.h"
#include "gl/pbuffer.h"
#include "gui_test_support.h"
#include "levelfiles/level_files.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model.h"
#include "platform/log.h"
#include "platform/qt/qt_platform.h"
#include "platform/scripted_platform.h"
#include "render/camera.h"
#include "scene/instance.h"
#include "scene/level_state.h"
#include "scene/selection.h"
#include "scene/view_settings.h"
#include "shell/dialogs.h"
#include "shell/gl_window.h"
#include "shell/hud_font.h"
#include "shell/init_gl.h"
#include "shell/main_loop.h"
#include "shell/menu_table.h"
#include "shell/object_window.h"
#include "shell/render_frame.h"
#include "shell/shell_state.h"
#include "shell/window_procedure.h"

namespace {

// Answers the program's file dialogs from a queue and keeps a record of what was asked, in order.
// qtBoxesAndFileDialogsAsAsked goes round it and sets up Qt's own boxes directly.
ScriptedPlatform g_platform;

// Pixels in a rectangle (image coordinates, y down) that are nearly white.
int WhitePixels(const QImage& image, const QRect& r) {
    // QRect's bottom() and right() are the last row and column inside it, hence the <= in both
    // loops: a height of 18 from row 56 covers rows 56 to 73. The rectangle has to lie within the
    // picture.
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // All three channels must pass 200, so coloured pixels, soft edges of letters and the
            // help box's grey, about 36 on black, do not count.
            if (c.red() > 200 && c.green() > 200 && c.blue() > 200)
                ++n;
        }
    }
    return n;
}

// Turns a menu into text, two spaces for each level: a command as its number and text, a separator
// as "-", and a submenu as its text with " >" followed by its own lines one level deeper.
// Ampersands and the tab before a shortcut are kept.
QStringList MenuLines(QMenu* menu, int depth) {
    QStringList lines;
    for (QAction* a : menu->actions()) {
        const QString indent(depth * 2, ' ');
        if (!a->isVisible())
            continue;  // the recent levels' slots past the end of the list
        // Tested before the command case, where a separator, which carries no number, would come
        // out as a command 0 without text.
        if (a->isSeparator()) {
            lines << indent + "-";
        } else if (a->menu()) {
            lines << indent + a->text() + " >";
            lines << MenuLines(a->menu(), depth + 1);
        } else {
            lines << indent + QString::number(a->data().toInt()) + " " + a->text();
        }
    }
    return lines;
}

// Reads the log by its relative name, so the run's folder must be the current one. The program
// still has the file open, so a message is seen here once it has reached the disk. The text is
// that of the whole run so far, and a missing file gives an empty string.
std::string ReadLog() {
    std::ifstream in("debuglog.txt");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Presses OK on each modal dialog once it runs, after an optional change and after trying
// the ways out that must not end it.
void (*g_dialogChange)(QDialog&) = nullptr;
// Called with the dialog before its modal loop runs, so the work is put into a zero timer that
// fires inside that loop. The dialog is also the timer's context object: if it is destroyed first,
// Qt drops the call and the captured reference is not used.
void PressOkAfterTryingToClose(QDialog& dialog) {
    QTimer::singleShot(0, &dialog, [&dialog] {
        // A check that fails inside the change returns from that function alone. OK is still
        // pressed below, so the modal loop ends and the run does not hang.
        if (g_dialogChange)
            g_dialogChange(dialog);
        // Escape and the close box must not end the option dialogs.
        dialog.reject();
        dialog.close();
        if (!dialog.isVisible())
            qWarning("dialog closed without OK");
        // A dialog that comes through here needs a button named "okButton", since findChild gives
        // null when there is none.
        dialog.findChild<QPushButton*>("okButton")->click();
    });
}

// A driver that lists only the extensions a test names; every entry point resolves.
const char* g_fakeExtensions = "";
// Its address is the answer for each entry point asked for: not null, so a function counts as
// found. It is an int and not code, so nothing may be called through it.
int g_fakeEntryPoint = 0;
// The list is read from g_fakeExtensions at each call, so a test changes the variable and then
// runs InitGL again. The cast on nullptr gives that lambda the return type const char*, like its
// neighbours.
const GlhDriver kFakeDriver{[] { return g_fakeExtensions; }, [] { return (const char*)nullptr; },
                            [] { return "2.1"; },
                            [](const char*) { return static_cast<void*>(&g_fakeEntryPoint); }};

}  // namespace

// The tests share one window and one program state, and Qt Test runs them in the order they are
// declared, with init() before each. init() puts back settings, selection, help and camera speed.
// It does not touch the GL capabilities, the fog colour or exportedOnce, so a test that changes or
// relies on these has to set or restore them itself.
class WindowTest : public QObject {
    Q_OBJECT

private:
    // Read from the shell state at each call and not kept, so that the helpers follow whatever
    // window the state names after a switch of mode.
    MainWindow* Window() { return GetShellState().window; }
    QAction* Item(int id) { return Window()->Action(id); }
    // Sends the signal Qt sends when a user opens a menu, without showing one. The enabled states
    // are worked out at that moment, so a test calls this after changing the state and before
    // asking isEnabled().
    void OpenMenus() {
        for (QMenu* m : Window()->Menus())
            emit m->aboutToShow();
    }
    // Press and release in one go, handed straight to the drawing surface. A key that must still
    // be down during an idle pass needs QTest::keyPress and keyRelease instead.
    void Key(int qtKey, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(GetShellState().surface, static_cast<Qt::Key>(qtKey), mods);
    }

private slots:
    void initTestCase() {
        // One folder per run: the two locale runs may go in parallel, each with its own log.
        const QString dir = QDir::tempPath() + "/grellview-gui-test-" +
                            QString::number(QCoreApplication::applicationPid());
        // The folder becomes the current one before OpenLog, because the log's name is relative.
        // The platform and the dialog observer are in place before StartUp, so nothing that opens
        // during the start waits for a person.
        QDir().mkpath(dir);
        QDir::setCurrent(dir);
        IsolateSettings(dir);
        SetPlatform(&g_platform);
        SetDialogObserver(PressOkAfterTryingToClose);
        QVERIFY(OpenLog("debuglog.txt"));
        QVERIFY(StartUp());
        // Gives the window system time to deliver the first show and resize events before a test
        // reads sizes.
        QTest::qWait(50);
    }

    void cleanupTestCase() {
        // The program is shut down while its platform is still set, and the platform is taken away
        // afterwards.
        ShutDown();
        SetPlatform(nullptr);
    }

    void init() {
        // Whatever the window system still has to deliver from the test before (the real
        // cursor's moves, focus changes) arrives now, not in the middle of this one.
        QGuiApplication::sync();
        g_platform.Reset();
        ResetViewSettings();
        ResetLoadOptions();
        ResetSelection();  // a failed test may leave its own objects selected
        // Takes out the counting loader that loadingFrameBeforeTheLoad installs.
        SetLevelLoader(nullptr);
        ShellState& s = GetShellState();
        s.helpVisible = true;
        s.helpPage = 1;
        s.LevelState = NoLevel;
        // helpKeys ends with a speed of 33, which would change the distances in the tests after
        // it.
        GetCamera().speed = 3.3f;
        // A test that stopped halfway may have left flying mode on, where mouse moves turn the
        // camera.
        if (GetCamera().flying)
            SetFlyingMode(false);
        g_dialogChange = nullptr;
    }

    void titleAndClientSize() {
        QCOMPARE(Window()->windowTitle(), QString("Grellmoor Level Viewer (GrellView v0.2)"));
        QCOMPARE(GetShellState().surface->size(), QSize(800, 600));
        QCOMPARE(GetViewport().width, 800);
        QCOMPARE(GetViewport().height, 600);
        // format() tells what the driver gave, which may be more than was asked for, so this is a
        // lower limit and not an exact number.
        QVERIFY(GetShellState().context->format().depthBufferSize() >= 16);
        // Display lists and the matrix stack, both used in this program's tests, do not exist in a
        // core profile.
        QCOMPARE(GetShellState().context->format().profile(), QSurfaceFormat::CompatibilityProfile);
        const std::string log = ReadLog();
        QVERIFY(log.find("\n\n    CreateGLWindow\n    ==============\n") != std::string::npos);
        QVERIFY(log.find("\n\n    InitGL\n    =====\n\nGL_TextureCompression: ") !=
                std::string::npos);
    }

    void menuStructure() {
        QStringList lines;
        for (QAction* top : Window()->menuBar()->actions()) {
            lines << top->text();
            // Starts at depth 1, so the menu titles are the lines without indent. Each entry of
            // the bar must have a menu, as its pointer is used unchecked.
            lines << MenuLines(top->menu(), 1);
        }
        const QStringList expected = {
            "&File",
            "  40011 &Load Level...",
            "  Recent Levels >",
            "  41002 Close Level",
            "  40032 &Save Level (experimental)",
            "  -",
            "  40012 &Export selection as .3ds...",
            "  41001 Export Selection to glTF...",
            "  -",
            "  40002 E&xit\tAlt+F4",
            "&Edit",
            "  41003 Undo\tCtrl+Z",
            "  41004 Redo\tCtrl+Shift+Z",
            "  -",
            "  40036 Delete\tDel",
            "  40037 Duplicate (copy object)\tCtrl+C",
            "  40039 Warp (move to just ahead of viewer)\tCtrl+W",
            "  -",
            "  40038 Constrain to terrain",
            "  -",
            "  40013 Hilite selection",
            "  -",
            "  41005 Find Object...\tCtrl+F",
            "  41006 Frame Selection\tF",
            "H&acking",
            "  Display geometry types >",
            "    40026 Normal (visual objects)",
            "    40030 Classes (triggers, sounds)",
            "    40028 Invisible instances (physics, misc)",
            "    40029 $ objects (physics)",
            "    40034 Occlusion objects",
            "    40027 Other (misc)",
            "  40040 Display non-visible objects as wireframe",
            "  -",
            "  40031 Extract level info as text",
            "&Options",
            "  &Misc >",
            "    40014 Display FPS",
            "    40015 Display Location",
            "  &Renderer >",
            "    40005 Fog",
            "    40006 Terrain Shadows",
            "    40008 Object Shadows",
            "    -",
            "    40004 Freeze &Frustrum",
            "  &Terrain >",
            "    40020 Draw Terrain Objects",
            "    -",
            "    40003 Draw &Outline",
            "    40001 Freeze Update",
            "  Troubleshooting >",
            "    40033 Alternate selection (enable this this if clicking mouse button "
            "crashes GrellView)",
            "  40016 Fullscreen Mode\tAlt+Enter",
            "  40017 Toggle Menubar\tF11",
            "&Help",
            "  40009 Onscreen Help\tF1",
            "  40018 About"};
        // Compared as one list, so order, numbers, ampersands and shortcut texts all count.
        // "Recent Levels" has no lines below it because its unused slots are invisible and
        // MenuLines passes over them.
        QCOMPARE(lines, expected);
        // Read without OpenMenus(), so these marks do not depend on the update that an opening
        // brings.
        QVERIFY(Item(kCmdHiliteSelection)->isChecked());
        QVERIFY(Item(kCmdFog)->isChecked());
        QVERIFY(Item(kCmdTerrainShadows)->isChecked());
        QVERIFY(!Item(kCmdObjectShadows)->isChecked());
    }

    void grayedRulesAtEachOpening() {
        // The first round has no level and no selection, as init() leaves things. The second round
        // has a level marked as running, but without the non-visible objects.
        OpenMenus();
        QVERIFY(Item(kCmdLoadLevel)->isEnabled());
        QVERIFY(!Item(kCmdSaveLevel)->isEnabled());
        QVERIFY(!Item(kCmdLevelInfo)->isEnabled());
        QVERIFY(!Item(kCmdExport3ds)->isEnabled());
        QVERIFY(!Item(kCmdExportGltf)->isEnabled());  // no selection
        QVERIFY(!Item(kCmdToggleMenuBar)->isEnabled());
        QVERIFY(Item(kCmdShowClasses)->isEnabled());  // loadNonVisible starts true
        QVERIFY(Item(kCmdOnscreenHelp)->isChecked());
        QVERIFY(Item(kCmdShowNormal)->isChecked());
        QVERIFY(!Item(kCmdShowOther)->isChecked());

        GetLoadOptions().loadNonVisible = false;
        GetShellState().LevelState = Running;
        OpenMenus();
        // Another level may replace the open one, but not while one is loading.
        QVERIFY(Item(kCmdLoadLevel)->isEnabled());
        // Running, but no load finished: there is nothing to save (the editor's tests save a
        // level that loaded).
        QVERIFY(!Item(kCmdSaveLevel)->isEnabled());
        QVERIFY(Item(kCmdLevelInfo)->isEnabled());
        // These five kinds come with the non-visible objects, so there is nothing to show for them
        // when those were not loaded. The normal objects stay available.
        for (int id : {kCmdShowClasses, kCmdShowInvisible, kCmdShowDollar, kCmdShowOcclusion,
                       kCmdShowOther}) {
            QVERIFY(!Item(id)->isEnabled());
        }
        QVERIFY(Item(kCmdShowNormal)->isEnabled());
    }

    void togglesAndCheckMarks() {
        // trigger() takes the same way as a user's click. Two clicks bring fog back to where it
        // began, with the mark following both times.
        Item(kCmdFog)->trigger();
        QVERIFY(!GetViewSettings().fog);
        QVERIFY(!Item(kCmdFog)->isChecked());
        Item(kCmdFog)->trigger();
        QVERIFY(GetViewSettings().fog);
        QVERIFY(Item(kCmdFog)->isChecked());

        // L flips lighting and terrain shadows but leaves the menu's mark alone.
        Key(Qt::Key_L);
        QVERIFY(!GetViewSettings().lighting);
        QVERIFY(!GetViewSettings().terrainShadows);
        // The menus are opened first to show that even an opening does not bring this mark into
        // line with the setting.
        OpenMenus();
        QVERIFY(Item(kCmdTerrainShadows)->isChecked());

        Item(kCmdShowOther)->trigger();
        // Two bits are set: the normal objects, shown from the start, and the kind just switched
        // on. A click adds its own kind and leaves the other one alone.
        QCOMPARE(GetViewSettings().categoryMask, 0x8001u);
        OpenMenus();
        QVERIFY(Item(kCmdShowOther)->isChecked());

        // The help item inverts visibility only; the page stays.
        GetShellState().helpPage = 3;
        Item(kCmdOnscreenHelp)->trigger();
        QVERIFY(!GetShellState().helpVisible);
        QCOMPARE(GetShellState().helpPage, 3);
        QVERIFY(!Item(kCmdOnscreenHelp)->isChecked());
    }

    void helpKeys() {
        ShellState& s = GetShellState();
        Key(Qt::Key_3);
        QCOMPARE(s.helpPage, 3);
        IdlePass();
        QCOMPARE(GetCamera().speed, 3.3f);  // help visible: number keys choose pages only
        Key(Qt::Key_F1);
        QVERIFY(!s.helpVisible);
        // F1 goes back to page 1 as it hides the help, whereas the menu item keeps the page.
        QCOMPARE(s.helpPage, 1);
        Key(Qt::Key_F1);
        QVERIFY(s.helpVisible);
        Key(Qt::Key_4);
        QCOMPARE(s.helpPage, 4);
        // Escape with help up only hides it.
        Key(Qt::Key_Escape);
        QVERIFY(!s.helpVisible);
        QCOMPARE(s.helpPage, 1);
        QVERIFY(!GetCamera().flying);
        Key(Qt::Key_Escape);
        // Escape has two uses, taken in order: while help is visible it hides it, and once help is
        // hidden it turns flying mode on or off.
        QVERIFY(GetCamera().flying);
        // Entering flying mode moves the cursor to the centre. The flag keeps the jump from there
        // to the first real move from turning the view.
        QVERIFY(s.skipNextMouseDelta);
        Key(Qt::Key_Escape);
        QVERIFY(!GetCamera().flying);
        // Help hidden: a held 5 sets the speed.
        QTest::keyPress(s.surface, Qt::Key_5);
        // Held keys are read in the idle pass, so 5 stays down across it; released beforehand, it
        // would be gone by the time it is looked at.
        IdlePass();
        QTest::keyRelease(s.surface, Qt::Key_5);
        QCOMPARE(GetCamera().speed, 33.0f);
    }

    void ctrlKeysAreCommandsNotMovement() {
        // A far-away object, selected: the warp brings it to just ahead of the viewer.
        Instance far;
        far.position = Vec3{500.0f, 500.0f, 0.0f};
        ResetSelection();
        GetSelection().members = {&far};
        GetSelection().primary = &far;
        const Vec3 before = GetCamera().position;
        QTest::keyPress(GetShellState().surface, Qt::Key_W, Qt::ControlModifier);
        // The place is three radii from the camera along its line of sight, which is +Y when yaw
        // and pitch are 0. The object's own radius counts, so a larger one lands further away.
        const Vec3 ahead =
            before + CameraRotate(Vec3{0.0f, 1.0f, 0.0f}) * (3.0f * far.sphere.radius);
        QVERIFY(Length(far.position - ahead) < 1e-3f);  // warped
        // With Ctrl held, W must not be noted as a held key, or the next idle pass would also fly
        // the camera forward.
        QCOMPARE(GetShellState().KeyDown['W'], uint8_t{0});
        QTest::keyRelease(GetShellState().surface, Qt::Key_W, Qt::ControlModifier);
        IdlePass();
        // Compared exactly and without a tolerance, because nothing at all may have been added to
        // the position.
        QVERIFY(GetCamera().position == before);
        // The selection points at a local object, so it is emptied before that object goes out of
        // scope.
        ResetSelection();
    }

    void bumpModeNotes() {
        GlCaps& caps = GetGlCaps();
        // Taken by value, as `caps` is a reference to the program's own capabilities and the copy
        // is what restores them at the end.
        const GlCaps saved = caps;
        // The two obstacles are tried one at a time: first maps loaded but no hardware for them,
        // then the hardware without the maps. Each press then gives its own note, and the mode
        // stays 0.
        caps.canBumpmap = false;
        GetLoadOptions().loadBumpmaps = true;
        Key(Qt::Key_U);
        caps.canBumpmap = true;
        GetLoadOptions().loadBumpmaps = false;
        Key(Qt::Key_U);
        const auto boxes = g_platform.MessageBoxes();
        QCOMPARE(boxes.size(), size_t{2});
        QCOMPARE(boxes[0].text, std::string("Can't display bumpmaps, video card does not "
                                            "support hardware OpenGL Dot3 bumpmapping"));
        QCOMPARE(boxes[1].text,
                 std::string("Bumpmaps aren't loaded. When loading a level, select the option "
                             "in the level load dialog box."));
        for (const auto& b : boxes) {
            QCOMPARE(b.caption, std::string("NOTE"));
            QVERIFY(b.buttons == MsgButtons::Ok);
            QVERIFY(b.owner == MsgOwner::MainWindow);
        }
        QCOMPARE(GetViewSettings().bumpMode, 0);
        // With both obstacles gone, each press moves on by one mode and goes back to 0 after 3.
        GetLoadOptions().loadBumpmaps = true;
        const int expected[] = {1, 2, 3, 0};
        for (int e : expected) {
            Key(Qt::Key_U);
            QCOMPARE(GetViewSettings().bumpMode, e);
        }
        caps = saved;
    }

    void optionDialogsStartFromDefaults() {
        // Untouched: Medium, non-visible on, bump maps off.
        GetLoadOptions().MaxTexDim = 256;
        // No change is set here, so OK is pressed on the dialog as it opens. The 256 stored
        // beforehand turns into 64, which shows that the dialog starts from its own defaults and
        // not from the last choice.
        LoadLevelDialog();
        QCOMPARE(GetLoadOptions().MaxTexDim, 64);
        QVERIFY(GetLoadOptions().loadNonVisible);
        QVERIFY(!GetLoadOptions().loadBumpmaps);
        QVERIFY(!GetGlCaps().useTexCompression);
        QVERIFY(ReadLog().find("\n\nLoadLevelDlg:\n  Using GL_TextureCompression: false\n  "
                               "MaxTexDim: 64") != std::string::npos);

        g_dialogChange = [](QDialog& d) {
            // Runs inside the dialog's loop, before OK is pressed. The choice is the last of the
            // four entries and gives 256, where Medium gave 64.
            auto* combo = d.findChild<QComboBox*>("textureDetail");
            QCOMPARE(combo->count(), 4);
            QCOMPARE(combo->currentText(), QString("Medium (recommended)"));
            combo->setCurrentIndex(3);
            d.findChild<QCheckBox*>("loadBumpmaps")->setChecked(true);
            d.findChild<QCheckBox*>("loadNonVisible")->setChecked(false);
        };
        LoadLevelDialog();
        QCOMPARE(GetLoadOptions().MaxTexDim, 256);
        QVERIFY(GetLoadOptions().loadBumpmaps);
        QVERIFY(!GetLoadOptions().loadNonVisible);

        // Without compression support its box cannot be checked.
        const GlCaps saved = GetGlCaps();
        // Taking the support away before the dialog is built is what disables the box; the saved
        // capabilities come back after the dialog has closed.
        GetGlCaps().hasTexCompression = false;
        g_dialogChange = [](QDialog& d) {
            QVERIFY(!d.findChild<QCheckBox*>("useCompression")->isEnabled());
        };
        LoadLevelDialog();
        QVERIFY(!GetGlCaps().useTexCompression);
        GetGlCaps() = saved;

        g_dialogChange = [](QDialog& d) {
            // isHidden() asks whether this box itself was hidden, not whether it is off the screen
            // together with its parent.
            QVERIFY(d.findChild<QCheckBox*>("originalTextureNames")->isHidden());
            QVERIFY(d.findChild<QCheckBox*>("centerObjects")->isChecked());
        };
        // Both options are set to the opposite of what the dialog starts with, so each of them has
        // to change for the checks below to pass.
        GetExportOptions().extractBumpmaps = true;
        GetExportOptions().centerObjects = false;
        ExportOptionsDialog();
        QVERIFY(!GetExportOptions().extractBumpmaps);
        QVERIFY(GetExportOptions().centerObjects);
        QVERIFY(!GetExportOptions().originalTextureNames);
        QVERIFY(ReadLog().find("\n  Extract Bumpmaps: false\n  Extract text texture paths: "
                               "false") != std::string::npos);
    }

    void wrappedCheckBoxTextsToggleTheirBoxes() {
        // The long check box texts sit in word-wrapped labels beside text-less boxes: a click on
        // the text toggles the box, and the dialog keeps a sensible width.
        static int width = 0;
        // The hook is a plain function pointer, which a lambda can become only without captures.
        // That is why the width travels through a static variable.
        g_dialogChange = [](QDialog& d) {
            auto* label = d.findChild<QLabel*>("loadNonVisibleLabel");
            QVERIFY(label != nullptr);
            QVERIFY(label->wordWrap());
            QVERIFY(label->text().contains("non-visible"));
            // A click without a position goes to the middle of the label, well away from the box
            // that it has to toggle.
            QTest::mouseClick(label, Qt::LeftButton);
            width = d.width();
        };
        LoadLevelDialog();
        QVERIFY(!GetLoadOptions().loadNonVisible);  // on by default, toggled off by the click
        // A long text on one line would stretch the dialog; the limit of 600 pixels holds when the
        // labels wrap.
        QVERIFY2(width < 600, qPrintable(QString("dialog is %1 px wide").arg(width)));

        g_dialogChange = [](QDialog& d) {
            // Centering is on when the dialog opens, so one click on its text turns it off.
            QTest::mouseClick(d.findChild<QLabel*>("centerObjectsLabel"), Qt::LeftButton);
        };
        ExportOptionsDialog();
        QVERIFY(!GetExportOptions().centerObjects);
    }

    void objectWindowIsRecreatedAfterClose() {
        Key(Qt::Key_B);  // no selection, no window: the message creates it
        QVERIFY(ObjectWindowExists());
        QCOMPARE(ObjectWindowText(), std::string("No selection"));
        ObjectWindowPrint("\nline %d\n", 2);
        // The line break at the front of the new text ends the first line, and each "\n" is stored
        // as "\r\n".
        QCOMPARE(ObjectWindowText(), std::string("No selection\r\nline 2\r\n"));
        QCOMPARE(GetShellState().objectWindowMode, 'B');
        CloseObjectWindow();
        // The close may be completed by later events, so this keeps trying for a while instead of
        // looking once.
        QTRY_VERIFY(!ObjectWindowExists());
        ObjectWindowPrint("again");
        QVERIFY(ObjectWindowExists());
        // Printing made a new window, and it holds nothing of the old one's text.
        QCOMPARE(ObjectWindowText(), std::string("again"));
        CloseObjectWindow();
        QTRY_VERIFY(!ObjectWindowExists());
    }

    void resizeToHeightZero() {
        // ResizeViewport and glGetIntegerv both work on the current context, so it has to be the
        // window's.
        MakeWindowContextCurrent();
        ResizeViewport(640, 0);
        // A height of 0 is raised to 1, which keeps the division for the aspect possible: 640 / 1
        // = 640.
        QCOMPARE(GetViewport().height, 1);
        QCOMPARE(GetViewport().aspect, 640.0f);
        GLint vp[4] = {};
        glGetIntegerv(GL_VIEWPORT, vp);
        QCOMPARE(vp[3], 1);
        // The surface itself kept its size, so that size puts the viewport back for the tests that
        // follow.
        const QSize size = GetShellState().surface->size();
        ResizeViewport(size.width(), size.height());
    }

    void startTextAndHelpPages() {
        ShellState& s = GetShellState();
        QImage start = DrawFrameAndGrab();
        SaveShot(start, "start");
        // Translucent grey box from (40, 40) inwards, black outside it.
        QVERIFY(qAbs(start.pixelColor(60, 300).red() - 36) <= 3);
        QCOMPARE(start.pixelColor(20, 300).red(), 0);
        // The start text's first line begins at x 100, 70 pixels below the top.
        QVERIFY(WhitePixels(start, QRect(100, 56, 300, 18)) > 100);
        // Rows 56 to 73 are those of the first line. Columns 60 to 94 lie inside the box but left
        // of the text, so white there would mean that the line starts too early.
        QCOMPARE(WhitePixels(start, QRect(60, 56, 35, 18)), 0);

        s.LevelState = Running;  // the pages replace the start text once a level runs
        for (int page = 1; page <= 4; ++page) {
            s.helpPage = page;
            QImage shot = DrawFrameAndGrab();
            SaveShot(shot, qPrintable(QString("help-page-%1").arg(page)));
            QVERIFY(WhitePixels(shot, QRect(80, 80, 400, 200)) > 200);
            // Columns 45 to 74 are inside the box and left of the pages' text, which starts at x
            // 80.
            QCOMPARE(WhitePixels(shot, QRect(45, 80, 30, 200)), 0);
        }
        // Page 2: the keyboard lines' descriptions start at the first tab stop, x0 + 100.
        s.helpPage = 2;
        QImage page2 = DrawFrameAndGrab();
        // The tenth line after the first, at 18 pixels a line: 80 + 180 = 260.
        const int firstKeyLine = 80 + 18 * 10;  // baseline of "  F1\tToggle this help screen"
        for (int line = 0; line < 12; ++line) {
            // Starts 12 rows above the baseline. For the first key line that is 260 - 12 = 248,
            // and the 15 rows from there end at 262, before the next line's strip starts at 266.
            const int top = firstKeyLine + 18 * line - 12;
            QVERIFY(WhitePixels(page2, QRect(180, top, 12, 15)) > 5);
            // The seven columns up to 178 must be bare while there is white from 180 on, so the
            // descriptions begin at the tab stop and not merely somewhere near it.
            QCOMPARE(WhitePixels(page2, QRect(172, top, 7, 15)), 0);
        }
        // A page number past the last page shows no text; it is neither wrapped round nor cut down
        // to 4.
        s.helpPage = 7;
        QImage none = DrawFrameAndGrab();
        QCOMPARE(WhitePixels(none, QRect(80, 60, 600, 400)), 0);
    }

    void everyHelpPageFitsThePicture() {
        // The HUD font is 14 pixels of Arial or a face with Arial's widths; a wider face
        // (DejaVu Sans, where nothing like Arial is installed) is made smaller until the
        // longest help line ends inside the help box, 40 pixels from the right edge.
        ShellState& s = GetShellState();
        // Building a font creates GL objects, so the window's context must be current before
        // BuildHudFontFrom is called.
        MakeWindowContextCurrent();
        float* fog = GetLevelState().fogColour;
        const float savedFog[3] = {fog[0], fog[1], fog[2]};
        // Makes the picture behind the text black, so the white pixels counted below belong to the
        // text.
        fog[0] = fog[1] = fog[2] = 0.0f;
        const char* const wide[] = {"DejaVu Sans"};
        // The first round uses the font the program chose, at its full 14 pixels. The second
        // forces the wider face and leaves the size to the fitting.
        for (bool fallback : {false, true}) {
            if (fallback)
                BuildHudFontFrom(wide, 1.0);
            else
                QCOMPARE(HudFontPixelSize(), 14);
            // Page 0 stands for the start text, which shows while there is no level. Pages 1 to 4
            // need a running one.
            for (int page = 0; page <= 4; ++page) {
                s.LevelState = page == 0 ? NoLevel : Running;
                s.helpPage = page;
                const QImage shot = DrawFrameAndGrab();
                SaveShot(shot, qPrintable(QString("help-fit-%1-%2").arg(fallback).arg(page)));
                // The box ends 40 pixels before the right edge, at 800 - 40 = 760, so no text may
                // reach columns 760 to 799.
                QVERIFY2(WhitePixels(shot, QRect(760, 0, 40, 600)) == 0,
                         qPrintable(QString("page %1 of %2 crosses the help box")
                                        .arg(page)
                                        .arg(QString::fromStdString(HudFontFamily()))));
                // Guards the check above, which a picture without any text would pass as well.
                QVERIFY(WhitePixels(shot, QRect(80, 60, 600, 400)) > 200);
            }
        }
        QVERIFY(HudFontPixelSize() < 14);
        // Puts the normal font back, as later tests measure text with it.
        BuildHudFont();
        QCOMPARE(HudFontPixelSize(), 14);
        s.LevelState = NoLevel;
        fog[0] = savedFog[0], fog[1] = savedFog[1], fog[2] = savedFog[2];
    }

    void loadingFrameBeforeTheLoad() {
        ShellState& s = GetShellState();
        static QString titleDuringLoad;
        static int loads;
        titleDuringLoad.clear();
        loads = 0;
        // The loader is a lambda without captures and reports through the two statics, which are
        // reset first because they outlive the function.
        SetLevelLoader([] {
            ++loads;
            titleDuringLoad = GetShellState().window->windowTitle();
        });
        s.LevelState = ShowLoading;
        QImage loading = DrawFrameAndGrab();
        SaveShot(loading, "loading");
        // The notice needs a frame of its own to be seen before the load holds up the program. So
        // the first frame goes from ShowLoading to LoadNow without loading, and the second loads
        // and ends in Running.
        QCOMPARE(s.LevelState, LoadNow);
        QCOMPARE(loads, 0);
        QVERIFY(!s.helpVisible);
        // White 64-pixel text at (20, 30) from the bottom.
        const int h = GetViewport().height;
        // At a height of 600 this is rows 510 to 569, the 60 rows that end 30 above the bottom.
        QVERIFY(WhitePixels(loading, QRect(20, h - 30 - 60, 300, 60)) > 500);
        // Nothing white remains above the notice: the help and the start text must be gone from
        // this frame.
        QCOMPARE(WhitePixels(loading, QRect(0, 0, 800, h - 100)), 0);

        DrawFrameAndGrab();
        QCOMPARE(loads, 1);
        QCOMPARE(titleDuringLoad, QString("Loading..."));
        // The title changes for the length of the load alone and is put back in the same frame.
        QCOMPARE(Window()->windowTitle(), QString("Grellmoor Level Viewer (GrellView v0.2)"));
        QCOMPARE(s.LevelState, Running);
        DrawFrameAndGrab();
        // A third frame draws the running level and must not load it again.
        QCOMPARE(loads, 1);
    }

    void numbersInTheCLocale() {
        char buffer[32];
        // The C library's own output must use a point, whatever locale the environment of this run
        // names.
        std::snprintf(buffer, sizeof buffer, "%.1f", 1.5);
        QCOMPARE(QString(buffer), QString("1.5"));
        LogMessage("\nnumber check %.1f", 1.5);
        QVERIFY(ReadLog().find("\nnumber check 1.5") != std::string::npos);
        // The HUD's location label: on a black picture its white box starts 4 pixels left
        // of the text, and a German numeric locale leaves every pixel as it was.
        GetViewSettings().showLocation = true;
        GetShellState().LevelState = Running;
        GetShellState().helpVisible = false;
        float* fog = GetLevelState().fogColour;
        const float savedFog[3] = {fog[0], fog[1], fog[2]};
        fog[0] = fog[1] = fog[2] = 0.0f;
        // Two of these lie exactly between two one-digit results, and glibc rounds such a tie to
        // the even digit: -2.25 prints as -2.2 and 1000.75 as 1000.8.
        GetCamera().position = Vec3{1.5f, -2.25f, 1000.75f};
        QImage shot = DrawFrameAndGrab();
        SaveShot(shot, "location-label");
        // Has to be the very text the label shows, since the right edge of its box is worked out
        // from this width.
        const int labelWidth = HudTextWidth("Location: 1.5, -2.2, 1000.8");
        // Text origin (10, 24 from the top): box margins x 6-9 and up to x 10 + w + 2.
        QCOMPARE(WhitePixels(shot, QRect(6, 14, 4, 8)), 4 * 8);
        // The box continues for three columns after the text, and each pixel of this 3 by 8 patch
        // must be white.
        QCOMPARE(WhitePixels(shot, QRect(10 + labelWidth, 14, 3, 8)), 3 * 8);
        QCOMPARE(WhitePixels(shot, QRect(0, 14, 6, 8)), 0);
        QCOMPARE(WhitePixels(shot, QRect(10 + labelWidth + 4, 14, 40, 8)), 0);
        // The two spellings cover systems that name the locale differently. Where neither is
        // installed, setlocale changes nothing and this part is left out.
        if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.utf8")) {
            const QImage german = DrawFrameAndGrab();
            // Reset before the comparison: a failed QVERIFY returns at once, and the tests after
            // it would otherwise run with a decimal comma.
            ResetNumericLocale();
            QVERIFY(german == shot);
        }
        ResetNumericLocale();
        ResetCamera();
        fog[0] = savedFog[0], fog[1] = savedFog[1], fog[2] = savedFog[2];
    }

    void fullscreenSwitchKeepsTheContext() {
        ShellState& s = GetShellState();
        // This pointer and the display list below are the proof at the end: a context that was
        // replaced would show as another pointer or as a lost list.
        QOpenGLContext* context = s.context;
        MakeWindowContextCurrent();
        const GLuint list = glGenLists(1);
        glNewList(list, GL_COMPILE);
        glEndList();

        // Alt+Enter, polled by the idle pass; one switch per press. The new window's
        // InitGL turns compressed uploads off again.
        GetGlCaps().useTexCompression = true;
        // The two keys are set in the polled key state instead of being sent as events, because
        // the idle pass is what looks for this combination.
        SetAsyncKeyDown(kVkMenu, true);
        SetAsyncKeyDown(kVkReturn, true);
        IdlePass();
        QVERIFY(s.fullscreen);
        // The whole screen: the menu bar at its top, the picture below it to the edges.
        const QRect screen = Window()->screen()->geometry();
        QVERIFY(Window()->isFullScreen());
        // The window system carries out the change in its own time, so the sizes here are waited
        // for.
        QTRY_COMPARE(Window()->geometry(), screen);
        QTRY_COMPARE(s.surface->size(),
                     QSize(screen.width(), screen.height() - Window()->menuBar()->height()));
        QTRY_COMPARE(GetViewport().width, DeviceSize(s.surface).width());
        QCOMPARE(GetViewport().height, DeviceSize(s.surface).height());
        QCOMPARE(s.context, context);
        QVERIFY(!GetGlCaps().useTexCompression);
        // The keys are still down on the next pass. A switch for each pass, instead of each press,
        // would go straight back to the window.
        SetAsyncKeyDown(kVkMenu, true);
        SetAsyncKeyDown(kVkReturn, true);
        IdlePass();
        QVERIFY(s.fullscreen);  // still the same press
        SetAsyncKeyDown(kVkMenu, false);
        SetAsyncKeyDown(kVkReturn, false);
        // A pass with both keys up ends the press, so a later one would count again.
        IdlePass();

        // F11 hides the menu bar in fullscreen only.
        OpenMenus();
        QVERIFY(Item(kCmdToggleMenuBar)->isEnabled());
        QVERIFY(Item(kCmdFullscreen)->isChecked());
        Key(Qt::Key_F11);
        // isHidden() tells that the bar itself was put away, not just that it cannot be seen.
        QVERIFY(Window()->menuBar()->isHidden());
        Key(Qt::Key_F11);
        QVERIFY(!Window()->menuBar()->isHidden());

        // Menu 40016 switches back: a 1024 x 768 window.
        Item(kCmdFullscreen)->trigger();
        // The command leaves a request and nothing more; the switch is made by the next idle pass,
        // so the window is still fullscreen here.
        QVERIFY(s.FullscreenToggleRequest);
        IdlePass();
        QVERIFY(!s.fullscreen);
        QVERIFY(!Window()->isFullScreen());
        QTRY_COMPARE(s.surface->size(), QSize(1024, 768));
        QCOMPARE(GetViewport().width, 1024);
        QCOMPARE(GetViewport().height, 768);
        QCOMPARE(s.context, context);
        MakeWindowContextCurrent();
        // The list was made before both switches. It still exists, so textures and other GL
        // objects need no new upload after a change of mode.
        QVERIFY(glIsList(list));
        glDeleteLists(list, 1);
        Key(Qt::Key_F11);  // windowed: nothing happens
        QVERIFY(!Window()->menuBar()->isHidden());
    }

    void offscreenTargetKeepsTheWindowState() {
        MakeWindowContextCurrent();
        PBuffer& target = GetPBuffer();
        // The target may exist already from an earlier step, in which case its size is checked as
        // it is.
        if (!target.Exists())
            target.Initialize(true);
        QCOMPARE(target.width, 512);
        QCOMPARE(target.height, 512);
        QVERIFY(ReadLog().find("\n Created a 512 x 512 pbuffer") != std::string::npos);
        // The window gets a known state first, an identity projection and a black picture, so that
        // anything leaking over from the target shows up below.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        target.MakeCurrent();
        GLint vp[4] = {};
        glGetIntegerv(GL_VIEWPORT, vp);
        QCOMPARE(vp[2], 512);
        glClearColor(1, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // Changed while the target is current, like the clear colour and the matrix, and must not
        // follow back to the window.
        glEnable(GL_BLEND);
        GLubyte pixel[4] = {};
        glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        QCOMPARE(int(pixel[0]), 255);
        glMatrixMode(GL_PROJECTION);
        // GL keeps matrices by columns, so this movement along x lands in element 12: 5 in the
        // target, while the window's matrix must still have 0 there.
        glTranslatef(5, 0, 0);
        MakeWindowCurrent();
        // Back in the window: its picture, viewport, matrix and enables as they were.
        glGetIntegerv(GL_VIEWPORT, vp);
        QCOMPARE(vp[2], GetViewport().width);
        QVERIFY(!glIsEnabled(GL_BLEND));
        GLfloat m[16] = {};
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        QCOMPARE(m[12], 0.0f);
        // The black clear went to the back buffer, which has not been swapped to the front, so
        // that is the buffer to read.
        glReadBuffer(GL_BACK);
        glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        // Black, not the 255 of the target's red clear: the two pictures are separate.
        QCOMPARE(int(pixel[0]), 0);
    }

    void mouseLookSkipsTheMovesItCauses() {
        ShellState& s = GetShellState();
        Camera& camera = GetCamera();
        ResetCamera();
        s.hasFocus = true;
        // The middle button and Shift are the two flags that vary in this test; the others are
        // passed as false.
        const auto move = [](int x, int y, bool middle = false, bool shift = false) {
            OnMouseMove(x, y, false, false, middle, shift, false);
        };
        move(100, 100);  // a starting point
        SetFlyingMode(true);
        QVERIFY(s.skipNextMouseDelta);
        // The cursor now sits at the window's centre. The move that brings it there,
        // whenever the window system delivers it, moves nothing and leaves the skip to the
        // first real move.
        const int cx = s.previousCursorX;
        // Flying mode has stored the centre as the previous cursor place, so a move to exactly
        // there has a distance of 0.
        const int cy = s.previousCursorY;
        move(cx, cy);
        QVERIFY(s.skipNextMouseDelta);
        move(cx + 50, cy + 30);  // swallowed
        QCOMPARE(camera.yaw, 0.0f);
        // The swallowed move still counts as the new previous place, (cx + 50, cy + 30), and uses
        // up the skip.
        QVERIFY(!s.skipNextMouseDelta);
        move(cx + 60, cy + 5);  // turns: 0.4 per pixel
        // Measured from the swallowed move: 60 - 50 = 10 pixels across give 10 x 0.4 = 4, and 5 -
        // 30 = -25 down give -10.
        QCOMPARE(camera.yaw, 4.0f);
        QCOMPARE(camera.pitch, -10.0f);
        // Re-centred again: its echo turns nothing, and the next real move turns at once.
        QCOMPARE(s.previousCursorX, cx);
        QCOMPARE(s.previousCursorY, cy);
        move(cx, cy);
        QCOMPARE(camera.yaw, 4.0f);
        move(cx + 10, cy);
        // Ten pixels from the centre add another 4. Had the cursor not been put back, the distance
        // would be 10 - 60 and the view would turn the other way.
        QCOMPARE(camera.yaw, 8.0f);

        // Without the focus only a held middle button steers, after one swallowed move.
        OnKillFocus();
        move(cx + 20, cy);
        move(cx + 40, cy);
        QCOMPARE(camera.yaw, 8.0f);
        // The first move with the button held sets the starting place after the time without
        // steering, so the jump to it does not turn the view.
        move(cx + 50, cy, true);
        QCOMPARE(camera.yaw, 8.0f);
        move(cx + 60, cy, true);
        // From cx + 50 to cx + 60 is 10 pixels, so 8 + 4 = 12.
        QCOMPARE(camera.yaw, 12.0f);
        OnSetFocus();
        SetFlyingMode(false);

        // Middle-button drag outside flying mode: Shift turns looking into panning.
        s.skipNextMouseDelta = false;
        OnMiddleButton(true);
        move(cx + 10, cy, true);
        QCOMPARE(camera.yaw, 16.0f);
        const Vec3 before = camera.position;
        // Straight up from the centre: 20 pixels at 0.005 times the speed each, which at a speed
        // of 3.3 is 0.33 along the line of sight. The yaw stays at 16.
        move(cx, cy - 20, true, true);  // up with Shift: forward
        QCOMPARE(camera.yaw, 16.0f);
        Vec3 f, u, r;
        CameraBasis(f, u, r);
        const Vec3 expected = before + f * (camera.speed * 0.005f * 20.0f);
        QVERIFY(std::abs(camera.position.x - expected.x) < 1e-4f);
        QVERIFY(std::abs(camera.position.y - expected.y) < 1e-4f);
        OnMiddleButton(false);
        ResetCamera();
    }

    void initGlFlagsFromTheExtensions() {
        MakeWindowContextCurrent();
        struct Case {
            const char* extensions;
            bool compression, mipmaps, dot3, multitex, bump;
        };
        // Bump mapping needs Dot3, multitexture with combine, and blend colour together. The first
        // two cases have all of these, and each of the last three leaves one out: multitexture,
        // then blend colour, then Dot3.
        const Case cases[] = {
            {"GL_ARB_texture_compression GL_SGIS_generate_mipmap GL_ARB_texture_env_dot3 "
             "GL_EXT_texture_env_combine GL_ARB_multitexture GL_EXT_blend_color",
             true, true, true, true, true},
            // The EXT spellings: Dot3 is found, compression never is (the loader has no
            // entry for that name).
            {"GL_EXT_texture_compression GL_EXT_texture_env_dot3 GL_EXT_texture_env_combine "
             "GL_ARB_multitexture GL_EXT_blend_color",
             false, false, true, true, true},
            {"GL_ARB_texture_env_dot3 GL_EXT_texture_env_combine GL_EXT_blend_color", false, false,
             true, false, false},
            {"GL_ARB_texture_env_dot3 GL_EXT_texture_env_combine GL_ARB_multitexture", false, false,
             true, true, false},
            {"GL_EXT_texture_env_combine GL_ARB_multitexture GL_EXT_blend_color", false, false,
             false, true, false},
        };
        for (const Case& c : cases) {
            // The list is set before InitGL asks for it, and the fake driver reads the variable
            // afresh in each round.
            g_fakeExtensions = c.extensions;
            GlhSetDriver(&kFakeDriver);
            // Switched on before each round, so that InitGL is seen to switch it off even where
            // compression is supported.
            GetGlCaps().useTexCompression = true;
            QVERIFY(InitGL());
            const GlCaps& caps = GetGlCaps();
            QCOMPARE(bool(caps.hasTexCompression), c.compression);
            QCOMPARE(bool(caps.useTexCompression), false);
            QCOMPARE(bool(caps.autoMipmaps), c.mipmaps);
            QCOMPARE(bool(caps.hasDot3), c.dot3);
            QCOMPARE(bool(caps.hasMultitexCombine), c.multitex);
            QCOMPARE(bool(caps.canBumpmap), c.bump);
        }
        // These lines fit the last case, which names neither compression, mipmaps nor Dot3 but has
        // multitexture and blend colour.
        QVERIFY(ReadLog().find("\n\n    InitGL\n    =====\n\nGL_TextureCompression: false"
                               "\nGL_AutoGenMipmaps: false\nGL_hasTexDot3: false"
                               "\nGL_hasMultitex: true\nGL_EXT_blend_color: true") !=
                std::string::npos);
        // Back to the real driver's answers for the tests that follow.
        GlhSetDriver(nullptr);
        // Run again with the real driver, so that the flags and the entry points are real ones and
        // no longer the address of an int.
        InitGL();
    }

    void exportCommandNamesTheFile() {
        Model barrel;
        barrel.name = "barrel";
        Instance a, b;
        a.name = "a";
        a.model = &barrel;
        b.model = &barrel;
        ResetSelection();
        Selection& selection = GetSelection();
        // Makes the first dialog open at the root, whatever was exported earlier in the run.
        GetShellState().exportedOnce = false;

        // The command returns before it asks the platform for anything, so not even a file dialog
        // is recorded.
        OnCommand(kCmdExport3ds);  // no primary: nothing at all
        QVERIFY(g_platform.Calls().empty());

        selection.members = {&a};
        selection.primary = &a;
        g_platform.QueueSaveFile(std::nullopt);  // cancelled: no export, still the root
        // The exports go into this run's folder; each file the export wrote is one export.
        const std::string here = QDir::currentPath().toStdString();
        const struct {
            std::string typed;
            std::string used;
        } names[] = {
            {here + "/out", here + "/out.3ds"},
            {here + "/OUT.3DS", here + "/OUT.3DS"},
            {"ab", "ab.3ds"},
            {here + "/x.3dsx", here + "/x.3dsx.3ds"},
        };
        // The ending is added unless the name already has it, in either case: "OUT.3DS" stays as
        // typed, while "x.3dsx" does not end in ".3ds" and becomes "x.3dsx.3ds". Old files are
        // removed first, so a file found later was written by this test.
        for (const auto& n : names) {
            QFile::remove(QString::fromStdString(n.used));
            g_platform.QueueSaveFile(n.typed);
        }
        // One run more than there are names, because the cancelled answer was queued first: 1 + 4
        // = 5 commands, which take the answers in order.
        for (size_t i = 0; i <= std::size(names); ++i)
            OnCommand(kCmdExport3ds);
        selection.members = {&a, &b};
        g_platform.QueueSaveFile(std::nullopt);
        OnCommand(kCmdExport3ds);

        const std::vector<FileDialogRequest> dialogs = g_platform.SaveFileDialogs();
        // The five commands above and the one with two members make 4 + 2 = 6 dialogs.
        QCOMPARE(dialogs.size(), std::size(names) + 2);
        QCOMPARE(dialogs[0].initialFile, std::string("barrel.3ds"));
        QCOMPARE(dialogs[0].title, std::string("Export .3DS file"));
        QVERIFY(dialogs[0].filter == (FileFilter{"3D Studio files", "*.3ds"}));
        QVERIFY(dialogs[0].owner == MsgOwner::MainWindow);
        QVERIFY(dialogs[0].askOverwrite);
        QVERIFY(dialogs[0].pathMustExist);
        QCOMPARE(dialogs[0].initialDir, std::string("\\"));
        // The dialog before this one was cancelled, which does not count as an export, so the
        // folder is still the root.
        QCOMPARE(dialogs[1].initialDir, std::string("\\"));
        // After an export the dialog opens where that file went, not in the folder the
        // program was started in.
        QCOMPARE(dialogs[2].initialDir, here + "/");
        QCOMPARE(dialogs[3].initialDir, here + "/");
        QCOMPARE(dialogs[4].initialDir, std::string("."));  // "ab": no folder named
        QCOMPARE(dialogs[5].initialDir, here + "/");
        QCOMPARE(dialogs.back().initialFile, std::string());  // two members: no name
        for (const auto& n : names)
            QVERIFY2(QFile::exists(QString::fromStdString(n.used)), n.used.c_str());
        QVERIFY(ReadLog().find("3DS Extraction") != std::string::npos);
        // The selection refers to local objects and has to be empty before they are destroyed.
        ResetSelection();
    }

    void exportFailuresShowABoxAndALogLine() {
        Model barrel;
        barrel.name = "barrel";
        ModelMaterial missing;  // names a texture entry the level does not have
        missing.textured = 1;
        missing.pidIndex = 99;
        // An index without an entry makes the image fail but not the geometry, so the command is
        // expected to write the model and warn.
        barrel.materials = {missing};
        Instance a;
        a.name = "a";
        a.model = &barrel;
        ResetSelection();
        GetSelection().members = {&a};
        GetSelection().primary = &a;
        const std::string here = QDir::currentPath().toStdString();

        // The .3ds file is written; the image that is not gets a warning box.
        g_platform.QueueSaveFile(here + "/images.3ds");
        OnCommand(kCmdExport3ds);
        std::vector<MessageBoxRequest> boxes = g_platform.MessageBoxes();
        QCOMPARE(boxes.size(), size_t(1));
        QCOMPARE(boxes[0].caption, std::string("WARNING"));
        QVERIFY2(boxes[0].text.find("Write3ds: texture 99 not found") != std::string::npos,
                 boxes[0].text.c_str());
        QVERIFY(QFile::exists(QString::fromStdString(here + "/images.3ds")));

        // A file that cannot be created: an error box naming it, the same line in the log.
        for (const auto& [command, name] : {std::pair{kCmdExport3ds, "/no folder/x.3ds"},
                                            std::pair{kCmdExportGltf, "/no folder/x.glb"}}) {
            // Cleared in each round, so that exactly one box belongs to the command just run.
            g_platform.Reset();
            // The folder in this path does not exist, so the file cannot be created. Both formats
            // must report it in the same way.
            g_platform.QueueSaveFile(here + name);
            OnCommand(command);
            boxes = g_platform.MessageBoxes();
            QCOMPARE(boxes.size(), size_t(1));
            QCOMPARE(boxes[0].caption, std::string("ERROR"));
            QVERIFY2(boxes[0].text.find(here + name) != std::string::npos, boxes[0].text.c_str());
            // The box's whole text is looked up in the log, so the two must agree word for word.
            QVERIFY(ReadLog().find(boxes[0].text) != std::string::npos);
        }
        ResetSelection();
    }

    void gltfExportCommand() {
        Model barrel;
        barrel.name = "barrel";
        Instance a, b;
        a.name = "a";
        a.model = &barrel;
        b.model = &barrel;
        ResetSelection();
        Selection& selection = GetSelection();
        // As with the .3ds command, no primary object means no dialog and no other request to the
        // platform.
        OnCommand(kCmdExportGltf);  // no primary: nothing at all
        QVERIFY(g_platform.Calls().empty());

        GetShellState().exportedOnce = false;
        selection.members = {&a};
        selection.primary = &a;
        const std::string here = QDir::currentPath().toStdString();
        const struct {
            std::string typed;
            std::string used;
        } names[] = {
            {here + "/scene", here + "/scene.glb"},
            {here + "/SCENE.GLTF", here + "/SCENE.GLTF"},
            {here + "/x.3ds", here + "/x.3ds.glb"},
        };
        // Both ".glb" and ".gltf" are accepted as endings, in either case. Another ending is kept
        // and added to, so "x.3ds" becomes "x.3ds.glb" and not "x.glb".
        for (const auto& n : names) {
            QFile::remove(QString::fromStdString(n.used));
            g_platform.QueueSaveFile(n.typed);
            OnCommand(kCmdExportGltf);
            QVERIFY2(QFile::exists(QString::fromStdString(n.used)), n.used.c_str());
        }
        const std::vector<FileDialogRequest> dialogs = g_platform.SaveFileDialogs();
        QCOMPARE(dialogs.size(), std::size(names));
        QCOMPARE(dialogs[0].initialFile, std::string("barrel.glb"));
        QCOMPARE(dialogs[0].title, std::string("Export glTF file"));
        QVERIFY(dialogs[0].filter == (FileFilter{"glTF files", "*.glb *.gltf"}));
        QVERIFY(dialogs[0].askOverwrite);
        QVERIFY(dialogs[0].pathMustExist);
        QCOMPARE(dialogs[0].initialDir, std::string("\\"));
        // The first dialog opened at the root because exportedOnce was cleared above; this one
        // follows the file that was just written.
        QCOMPARE(dialogs[1].initialDir, here + "/");  // where the first file went
        QVERIFY(g_platform.MessageBoxes().empty());
        QVERIFY(ReadLog().find("glTF Export") != std::string::npos);
        ResetSelection();
    }

    void levelInfoNotices() {
        ShellState& s = GetShellState();
        const std::string savedDir = s.StartDirectory;
        // Has a "%s" in it on purpose: used as a format string, the text would not come out
        // unchanged.
        s.StartDirectory = "/data/100%s done";  // shown as it is, never read as a format
        s.LevelState = Running;
        // Each export writes the value table's text beside the others.
        const QString values = QString::fromStdString(
            GetLevelState().startDirectory + "/" + CurrentLevelFiles().levelName + "_values.txt");
        int exports = 0;
        const auto exportLevelInfo = [&] {
            // Removed before each command, so a file found afterwards comes from that command and
            // not from the one before.
            QFile::remove(values);
            OnCommand(kCmdLevelInfo);
            exports += QFile::exists(values) ? 1 : 0;
        };
        GetLoadOptions().loadNonVisible = false;
        exportLevelInfo();
        GetLoadOptions().loadNonVisible = true;
        exportLevelInfo();
        // Put back before the checks, since a failed one returns at once and would leave the odd
        // folder in the state.
        s.StartDirectory = savedDir;

        QCOMPARE(exports, 2);
        const auto boxes = g_platform.MessageBoxes();
        // The first export shows the list and the note about missing models, the second the list
        // alone: 2 + 1 = 3.
        QCOMPARE(boxes.size(), size_t{3});
        const std::string info =
            "The following information will be saved to \"/data/100%s done\":\n- List of all "
            "models and their info (positions, ...)\n- List of all objects in level\n- "
            "Valuetable (Grellmoor script)\n- PID entries (texture info)\n- Misc stuff";
        QCOMPARE(boxes[0].text, info);
        QCOMPARE(boxes[0].caption, std::string("Export Level Info"));
        QCOMPARE(boxes[1].text,
                 std::string("NOTE: extracted information may be incorrect because not all "
                             "models\nwere loaded. To load all models, select the \"load "
                             "non-visual objects\"\noption in the load level dialog.\n"));
        QCOMPARE(boxes[1].caption, std::string("NOTE"));
        QCOMPARE(boxes[2].text, info);  // all objects loaded: no note
        for (const auto& b : boxes) {
            QVERIFY(b.buttons == MsgButtons::Ok);
            QVERIFY(b.owner == MsgOwner::MainWindow);
        }
    }

    void qtBoxesAndFileDialogsAsAsked() {
        struct Case {
            MessageBoxRequest request;
            QMessageBox::Icon icon;
            QMessageBox::StandardButtons buttons;
            QMessageBox::StandardButton defaultButton;
        };
        const Case cases[] = {
            {{MsgOwner::None, "Program Will Now Close.", "ERROR", MsgButtons::Ok, MsgIcon::Stop},
             QMessageBox::Critical,
             QMessageBox::Ok,
             QMessageBox::Ok},
            {{MsgOwner::None, "Use Windowed Mode Instead?", "Brix GL", MsgButtons::YesNo,
              MsgIcon::Exclamation},
             QMessageBox::Warning,
             QMessageBox::Yes | QMessageBox::No,
             QMessageBox::Yes},
            {{MsgOwner::None, "<b>100%s</b>", "", MsgButtons::YesNoCancel, MsgIcon::None, 2},
             QMessageBox::NoIcon,
             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
             QMessageBox::Cancel},
            {{MsgOwner::None, "x", "SHUTDOWN ERROR", MsgButtons::Ok, MsgIcon::Information},
             QMessageBox::Information,
             QMessageBox::Ok,
             QMessageBox::Ok},
            {{MsgOwner::MainWindow, "Save changes to be?", "GrellView",
              MsgButtons::SaveDiscardCancel, MsgIcon::Question},
             QMessageBox::Question,
             QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
             QMessageBox::Save},
        };
        for (const Case& c : cases) {
            QMessageBox box;
            // The box is set up but not shown, so no modal loop starts and its properties can be
            // read straight away.
            ConfigureMessageBox(box, c.request);
            QCOMPARE(box.windowTitle().toStdString(), c.request.caption);
            QCOMPARE(box.text().toStdString(), c.request.text);
            // Plain text keeps a message with "<b>" in it from being taken as markup, which Qt
            // would otherwise detect by itself.
            QCOMPARE(box.textFormat(), Qt::PlainText);
            QCOMPARE(box.icon(), c.icon);
            QCOMPARE(box.standardButtons(), c.buttons);
            // The request counts its buttons from 0, so the 2 in the third case means Cancel in
            // Yes, No, Cancel. The cases without a number get the first button.
            QCOMPARE(box.standardButton(box.defaultButton()), c.defaultButton);
        }

        FileDialogRequest request;
        request.initialDir = "\\";
        request.initialFile = "barrel.3ds";
        request.title = "Export .3DS file";
        request.filter = {"3D Studio files", "*.3ds"};
        request.askOverwrite = true;
        QFileDialog dialog;
        ConfigureFileDialog(dialog, request, true);
        QCOMPARE(dialog.windowTitle(), QString("Export .3DS file"));
        QCOMPARE(dialog.nameFilters(), QStringList{"3D Studio files (*.3ds)"});
        QCOMPARE(dialog.acceptMode(), QFileDialog::AcceptSave);
        // Qt states this option in the negative: a request to ask before overwriting means that
        // DontConfirmOverwrite stays off.
        QVERIFY(!dialog.testOption(QFileDialog::DontConfirmOverwrite));
        // The request's "\" means the root of the file system, also where a backslash is not a
        // separator.
        QCOMPARE(dialog.directory().absolutePath(), QDir::rootPath());
    }

    void quitPaths() {
        ShellState& s = GetShellState();
        Item(kCmdExit)->trigger();
        // Exit raises a flag and destroys nothing, so the window and its context are still whole
        // when the shutdown comes.
        QVERIFY(s.done);
        // Lowered again so that closing the window has to raise it by itself.
        s.done = false;
        Window()->close();
        QVERIFY(s.done);
        QVERIFY(Window()->isVisible());  // the window goes in the shutdown, not here
        s.done = false;
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Has to come after the QApplication, whose constructor takes the environment's locale on
    // Unix, and before the tests, which compare numbers written with a point.
    ResetNumericLocale();
    WindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "window_test.moc"
