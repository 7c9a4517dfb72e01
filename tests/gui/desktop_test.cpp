// The window on an X server of its own, driven through the server as a user drives it: real
// clicks on the menu bar and in a dialog, real keys under three keyboard layouts, the
// fullscreen switch as the screen shows it, and the main loop while the window is hidden or
// minimised. It runs once on a bare server and once under a window manager (openbox, with
// GRELL_TEST_WM set), where focus and window states are the manager's.
#include <GL/gl.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QOpenGLContext>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QtTest>

#include "gui_test_support.h"
#include "platform/log.h"
#include "platform/scripted_platform.h"
#include "real_input.h"
#include "render/camera.h"
#include "scene/level_state.h"
#include "shell/dialogs.h"
#include "shell/gl_window.h"
#include "shell/main_loop.h"
#include "shell/menu_table.h"
#include "shell/shell_state.h"
#include "shell/window_procedure.h"

namespace {

ScriptedPlatform g_platform;

// X key codes of a PC keyboard (the places of the keys, whatever the layout prints on them).
enum : uint8_t {
    kKeyEscape = 9,
    kKey1 = 10,
    kKey3 = 12,
    kKeyQ = 24,  // A on a French keyboard
    kKeyW = 25,  // Z on a French keyboard
    kKeyY = 29,  // Z on a German keyboard
    kKeyReturn = 36,
    kKeyShift = 50,
    kKeyAlt = 64,
};

// Presses OK with a real click once the dialog has the focus, as a user does.
void ClickOkWhenActive(QDialog& dialog) {
    auto* poll = new QTimer(&dialog);
    QObject::connect(poll, &QTimer::timeout, &dialog, [&dialog, poll] {
        if (!dialog.isActiveWindow())
            return;
        poll->stop();
        QPushButton* ok = dialog.findChild<QPushButton*>("okButton");
        RealClick(ok, ok->rect().center());
    });
    poll->start(20);
    // Never left hanging: a dialog that does not get the focus fails the test below.
    QTimer::singleShot(5000, &dialog, [&dialog] { dialog.done(0); });
}

// Runs the main loop for `ms` milliseconds; returns how many frames it drew in that time.
uint64_t FramesIn(int ms) {
    ShellState& s = GetShellState();
    const uint64_t before = s.idlePasses;
    QTimer::singleShot(ms, [] { GetShellState().done = true; });
    RunMainLoop();
    s.done = false;
    return s.idlePasses - before;
}

bool UnderWindowManager() {
    return !qEnvironmentVariableIsEmpty("GRELL_TEST_WM");
}

}  // namespace

class DesktopTest : public QObject {
    Q_OBJECT

    MainWindow* Window() { return GetShellState().window; }
    QAction* Item(int id) { return Window()->Action(id); }

    // Opens "&Help" on the menu bar with a real click and clicks one of its items.
    void ChooseFromHelpMenu(int id) {
        QMenuBar* bar = Window()->menuBar();
        QAction* help = bar->actions().last();
        QCOMPARE(help->text(), QString("&Help"));
        RealClick(bar, bar->actionGeometry(help).center());
        QMenu* menu = help->menu();
        QTRY_VERIFY(menu->isVisible());
        RealClick(menu, menu->actionGeometry(Item(id)).center());
        QTRY_VERIFY(!menu->isVisible());
    }

    // Enters flying mode with a real Escape and moves the real mouse: the view must turn,
    // without a click into the picture.
    void ViewTurnsWithTheMouse() {
        ShellState& s = GetShellState();
        Camera& camera = GetCamera();
        QTRY_VERIFY(Window()->isActiveWindow());
        QTRY_VERIFY(s.hasFocus);
        QVERIFY(!s.helpVisible);
        RealKey(kKeyEscape, true);
        RealKey(kKeyEscape, false);
        QVERIFY(camera.flying);
        const float yaw = camera.yaw;
        const QPoint centre = Window()->frameGeometry().center();
        for (int step = 1; step <= 3; ++step)
            RealMove(centre + QPoint(15 * step, 0));
        QTRY_VERIFY2(camera.yaw > yaw, qPrintable(QString::number(camera.yaw)));
        RealKey(kKeyEscape, true);
        RealKey(kKeyEscape, false);
        QVERIFY(!camera.flying);
    }

private slots:
    void initTestCase() {
        const QString dir = RunFolder("desktop");
        QDir().mkpath(dir);
        QDir::setCurrent(dir);
        IsolateSettings(dir);
        SetPlatform(&g_platform);
        SetDialogObserver(ClickOkWhenActive);
        QVERIFY(OpenLog("debuglog.txt"));
        QVERIFY(StartUp());
        QVERIFY(QTest::qWaitForWindowExposed(Window()));
        QVERIFY(QTest::qWaitForWindowActive(Window()));
    }

    void cleanupTestCase() {
        QProcess::execute("setxkbmap", {"us"});
        ShutDown();
        SetPlatform(nullptr);
    }

    void init() {
        QGuiApplication::sync();
        ShellState& s = GetShellState();
        s.helpVisible = false;
        s.LevelState = NoLevel;
        ResetCamera();
    }

    void mouseLookAfterAMenuAndADialog() {
        // The About box through the menu bar, OK pressed in it: the main window is active
        // again, and with it the picture.
        ChooseFromHelpMenu(kCmdAbout);
        ViewTurnsWithTheMouse();
        // A menu item with no dialog behind it (the help overlay, on and off again).
        ChooseFromHelpMenu(kCmdOnscreenHelp);
        QTRY_VERIFY(GetShellState().helpVisible);
        ChooseFromHelpMenu(kCmdOnscreenHelp);
        QTRY_VERIFY(!GetShellState().helpVisible);
        ViewTurnsWithTheMouse();
    }

    void keysAreReleasedAsTheyWerePressed_data() {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("letterKey");  // a key and the letter the layout puts on it
        QTest::addColumn<int>("letter");
        QTest::newRow("us") << "us" << int(kKeyW) << int('W');
        QTest::newRow("de") << "de" << int(kKeyY) << int('Z');
        QTest::newRow("fr") << "fr" << int(kKeyQ) << int('A');
    }

    void keysAreReleasedAsTheyWerePressed() {
        QFETCH(QString, layout);
        QFETCH(int, letterKey);
        QFETCH(int, letter);
        QCOMPARE(QProcess::execute("setxkbmap", {layout}), 0);
        SettleRealInput();
        ShellState& s = GetShellState();
        Camera& camera = GetCamera();
        QTRY_VERIFY(s.hasFocus);

        // The 1 key, then Shift, then 1 up (coming back as "!", or with the French layout
        // going down as "&"): the release clears what the press set.
        RealKey(kKey1, true);
        QCOMPARE(int(s.KeyDown['1']), 1);
        IdlePass();
        QCOMPARE(camera.speed, 0.33f);
        RealKey(kKeyShift, true);
        RealKey(kKey1, false);
        RealKey(kKeyShift, false);
        QCOMPARE(int(s.KeyDown['1']), 0);
        QVERIFY(!AsyncKeyDown('1'));
        // So 3 sets the speed and nothing forces it back afterwards.
        RealKey(kKey3, true);
        IdlePass();
        RealKey(kKey3, false);
        IdlePass();
        QCOMPARE(camera.speed, 3.3f);
        QCOMPARE(int(s.KeyDown['3']), 0);

        // A letter is the layout's: held through a Shift that changes its symbol.
        RealKey(static_cast<uint8_t>(letterKey), true);
        QCOMPARE(int(s.KeyDown[letter]), 1);
        RealKey(kKeyShift, true);
        RealKey(static_cast<uint8_t>(letterKey), false);
        RealKey(kKeyShift, false);
        QCOMPARE(int(s.KeyDown[letter]), 0);
        for (int vk = 0; vk < 256; ++vk)
            QVERIFY2(!s.KeyDown[vk], qPrintable(QString("key %1 still down").arg(vk)));
        QCOMPARE(QProcess::execute("setxkbmap", {"us"}), 0);
    }

    void fullscreenCoversTheScreen() {
        // The picture in a colour of its own, so the screen shows where it reaches.
        ShellState& s = GetShellState();
        s.LevelState = Running;
        float* fog = GetLevelState().fogColour;
        fog[0] = 0.0f, fog[1] = 0.8f, fog[2] = 0.4f;
        QScreen* screen = Window()->screen();
        const QRect area = screen->geometry();
        const auto covered = [&](bool expectCovered) {
            // Frames until the screen shows them (a window manager may resize in steps).
            for (int attempt = 0; attempt < 50; ++attempt) {
                IdlePass();
                QTest::qWait(20);
                const QImage shot = screen->grabWindow(0).toImage();
                const int top = s.fullscreen ? Window()->menuBar()->height() + 2 : 2;
                int green = 0;
                for (QPoint p : {QPoint(2, top), QPoint(area.width() - 3, top),
                                 QPoint(2, area.height() - 3),
                                 QPoint(area.width() - 3, area.height() - 3)}) {
                    const QColor c = shot.pixelColor(p);
                    green += c.green() > 180 && c.red() < 40 && c.blue() > 80 && c.blue() < 130;
                }
                if ((green == 4) == expectCovered) {
                    SaveShot(shot, expectCovered ? "desktop-fullscreen" : "desktop-windowed");
                    return true;
                }
            }
            return false;
        };

        RealKey(kKeyAlt, true);
        RealKey(kKeyReturn, true);
        IdlePass();
        RealKey(kKeyReturn, false);
        RealKey(kKeyAlt, false);
        QVERIFY(s.fullscreen);
        QVERIFY2(covered(true), "the picture does not reach the screen's corners");
        QVERIFY(Window()->isFullScreen());
        QTRY_COMPARE(Window()->geometry(), area);
        QCOMPARE(GetViewport().width, DeviceSize(s.surface).width());
        QCOMPARE(GetViewport().height, DeviceSize(s.surface).height());

        RealKey(kKeyAlt, true);
        RealKey(kKeyReturn, true);
        IdlePass();
        RealKey(kKeyReturn, false);
        RealKey(kKeyAlt, false);
        QVERIFY(!s.fullscreen);
        QTRY_COMPARE(s.surface->size(), QSize(1024, 768));
        QVERIFY(!Window()->isFullScreen());
        QVERIFY2(covered(false), "the window still covers the screen");
        QTRY_VERIFY(Window()->isActiveWindow());
        fog[0] = fog[1] = fog[2] = 1.0f;
    }

    void noFramesWhileHiddenOrMinimised() {
        ShellState& s = GetShellState();
        // One swap per refresh where the driver offers it.
        QCOMPARE(s.context->format().swapInterval(), 1);
        QVERIFY(FramesIn(100) > 0);

        Window()->hide();
        QTRY_VERIFY(!s.surface->isExposed());
        QCOMPARE(FramesIn(300), uint64_t{0});
        Window()->show();
        QTRY_VERIFY(s.surface->isExposed());
        QVERIFY(FramesIn(100) > 0);

        // Minimising is the window manager's; a bare server has nobody to do it.
        if (!UnderWindowManager())
            return;
        Window()->showMinimized();
        QTRY_VERIFY(!s.active);
        QCOMPARE(FramesIn(300), uint64_t{0});
        Window()->showNormal();
        QTRY_VERIFY(s.active);
        QTRY_VERIFY(s.surface->isExposed());
        QVERIFY(FramesIn(100) > 0);
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ResetNumericLocale();
    DesktopTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "desktop_test.moc"
