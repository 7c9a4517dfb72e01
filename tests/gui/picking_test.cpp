// Picking in the real window: clicks, Ctrl-clicks, the drag rectangle, empty clicks, the
// right-button drag and the keypad, on a small level of three squares built in code.
#include <GL/gl.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QtTest>
#include <cmath>
#include <memory>

#include "gui_test_support.h"
#include "levelfiles/model.h"
#include "platform/log.h"
#include "platform/scripted_platform.h"
#include "render/camera.h"
#include "scene/instance.h"
#include "scene/instance_bounds.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/view_settings.h"
#include "shell/gl_window.h"
#include "shell/hud_font.h"
#include "shell/main_loop.h"
#include "shell/object_window.h"
#include "shell/render_frame.h"
#include "shell/selection_input.h"
#include "shell/shell_state.h"
#include "shell/window_procedure.h"

namespace {

ScriptedPlatform g_platform;

// A square of side 2 in the x-z plane facing -Y, one red material.
std::unique_ptr<Model> SquareModel() {
    auto model = std::make_unique<Model>();
    model->name = "square";
    ModelMaterial m;
    m.colour[0] = 1.0f;
    m.colour[3] = 1.0f;
    model->materials.push_back(m);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (const auto& c : corners) {
        ModelVertex v;
        v.normal = {0.0f, -1.0f, 0.0f};
        v.position = {c[0], 0.0f, c[1]};
        model->vertices.push_back(v);
    }
    for (const auto& tri : {std::array<uint32_t, 3>{0, 1, 2}, std::array<uint32_t, 3>{0, 2, 3}}) {
        ModelFace f;
        for (int k = 0; k < 3; ++k)
            f.vertex[k] = tri[static_cast<size_t>(k)];
        f.material = 0;
        model->faces.push_back(f);
    }
    return model;
}

}  // namespace

class PickingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Model> model_;
    Instance* a_ = nullptr;  // left, at client (244, 300)
    Instance* b_ = nullptr;  // right, at client (556, 300)
    Instance* c_ = nullptr;  // behind the viewer

    GlSurface* Surface() { return GetShellState().surface; }
    void Click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::mouseClick(Surface(), Qt::LeftButton, mods, p);
    }
    // A mouse move with buttons held and modifiers, as the window system delivers it.
    void MoveTo(QPoint p, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QMouseEvent e(QEvent::MouseMove, QPointF(p), Surface()->mapToGlobal(QPointF(p)),
                      Qt::NoButton, buttons, mods);
        QCoreApplication::sendEvent(Surface(), &e);
    }
    void Button(QEvent::Type type, Qt::MouseButton button, QPoint p,
                Qt::KeyboardModifiers mods = Qt::NoModifier) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
        QMouseEvent e(type, QPointF(p), Surface()->mapToGlobal(QPointF(p)), button, held, mods);
        QCoreApplication::sendEvent(Surface(), &e);
    }
    Instance* Place(Vec3 position) {
        Instance* i = CreateInstance();
        i->model = model_.get();
        i->position = position;
        SetInObjectList(i, true);
        ComputeInstanceBounds(*i);
        return i;
    }
    static const std::vector<Instance*>& Members() { return GetSelection().members; }

private slots:
    void initTestCase() {
        const QString dir = QDir::tempPath() + "/grellview-picking-test-" +
                            QString::number(QCoreApplication::applicationPid());
        QDir().mkpath(dir);
        QDir::setCurrent(dir);
        IsolateSettings(dir);
        SetPlatform(&g_platform);
        QVERIFY(OpenLog("debuglog.txt"));
        QVERIFY(StartUp());
        QTest::qWait(50);
        // The client area is 800 x 600 of Qt's pixels; the picture has the device's (the
        // test runs again with QT_SCALE_FACTOR 1.5 and 2), while the clicks below stay in
        // Qt's pixels, as a user's would.
        const double scale = GetShellState().pixelRatio;
        QCOMPARE(GetShellState().surface->devicePixelRatio(), scale);
        QCOMPARE(GetViewport().width, static_cast<int>(800 * scale));
        QCOMPARE(GetViewport().height, static_cast<int>(600 * scale));
        model_ = SquareModel();
        a_ = Place({-3, 10, 0});
        b_ = Place({3, 10, 0});
        c_ = Place({0, -10, 0});
        GetShellState().LevelState = Running;
        GetShellState().helpVisible = false;
    }

    void cleanupTestCase() {
        GetShellState().LevelState = NoLevel;
        ResetSceneLists();
        ResetSelection();
        ShutDown();
        SetPlatform(nullptr);
    }

    void init() {
        QGuiApplication::sync();  // the real cursor's moves from the test before arrive now
        ResetSelection();
        ResetViewSettings();
        Camera& camera = GetCamera();
        if (camera.flying)
            SetFlyingMode(false);
        camera.position = {0, 0, 0};
        camera.yaw = 0;
        camera.pitch = 0;
        a_->position = {-3, 10, 0};
        b_->position = {3, 10, 0};
        for (Instance* i : {a_, b_}) {
            i->rotation = {};
            i->scale = 1.0f;
            ComputeInstanceBounds(*i);
        }
        DrawFrameAndGrab();
    }

    void clickSelectsAndCtrlClickAddsAndRemoves() {
        Click({244, 300});
        QCOMPARE(Members(), std::vector<Instance*>{a_});
        QCOMPARE(GetSelection().primary, a_);
        Click({556, 300}, Qt::ControlModifier);
        QCOMPARE(Members(), (std::vector<Instance*>{a_, b_}));
        QCOMPARE(GetSelection().primary, b_);
        // Ctrl-clicking the primary takes it out but leaves it primary while a remains.
        Click({556, 300}, Qt::ControlModifier);
        QCOMPARE(Members(), std::vector<Instance*>{a_});
        QCOMPARE(GetSelection().primary, b_);
        // Ctrl on empty space changes nothing; without Ctrl it clears.
        Click({400, 60}, Qt::ControlModifier);
        QCOMPARE(Members(), std::vector<Instance*>{a_});
        Click({400, 60});
        QVERIFY(Members().empty());
        QCOMPARE(GetSelection().primary, nullptr);
    }

    void pictureAndHelpFillTheWindowAtItsScale() {
        // At any scale the squares sit where the clicks above find them, the help box
        // reaches 40 scaled pixels from every edge and the HUD text grows with the scale.
        const double scale = GetShellState().pixelRatio;
        const auto px = [scale](int n) { return static_cast<int>(std::lround(n * scale)); };
        ShellState& s = GetShellState();
        s.helpVisible = true;
        Click({244, 300});
        const QImage shot = DrawFrameAndGrab();
        SaveShot(shot, qPrintable(QString("picking-scale-%1").arg(scale)));
        s.helpVisible = false;
        QCOMPARE(shot.size(), QSize(px(800), px(600)));
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        QCOMPARE(viewport[2], px(800));
        QCOMPARE(viewport[3], px(600));
        // The squares seen through the grey box, at their places in device pixels.
        const QColor between = shot.pixelColor(px(400), px(300));
        for (QPoint centre : {QPoint(244, 300), QPoint(556, 300)}) {
            const QColor c = shot.pixelColor(px(centre.x()), px(centre.y()));
            QVERIFY2(c != between, qPrintable(c.name()));
        }
        // The box: grey just inside each corner, untouched just outside.
        const QColor outside = shot.pixelColor(px(20), px(20));
        for (QPoint inside : {QPoint(px(45), px(45)), QPoint(px(755), px(45)),
                              QPoint(px(45), px(555)), QPoint(px(755), px(555))}) {
            QVERIFY2(shot.pixelColor(inside) != outside, qPrintable(QString("%1,%2 is %3")
                                                                    .arg(inside.x())
                                                                    .arg(inside.y())
                                                                    .arg(outside.name())));
        }
        QCOMPARE(shot.pixelColor(px(780), px(580)), outside);
        QCOMPARE(HudFontPixelSize(), px(14));
        QCOMPARE(HudFontScale(), scale);
    }

    void spherePickFindsTheSameSquares() {
        // The bounding-sphere pick works from the same device pixels as the GL pick.
        GetViewSettings().alternateSelection = true;
        Click({556, 300});
        QCOMPARE(Members(), std::vector<Instance*>{b_});
        Click({244, 300});
        QCOMPARE(Members(), std::vector<Instance*>{a_});
        Click({400, 60});
        QVERIFY(Members().empty());
    }

    void objectWindowFollowsTheSelection() {
        Click({244, 300});
        QTest::keyClick(Surface(), Qt::Key_V);  // opens the object window
        QVERIFY(ObjectWindowExists());
        Click({556, 300}, Qt::ControlModifier);
        QCOMPARE(ObjectWindowText(), std::string("Multiple selected"));
        Click({400, 60});
        QCOMPARE(ObjectWindowText(), std::string("No selection"));
        CloseObjectWindow();
    }

    void dragRectangleSelectsWhatItEncloses() {
        // Drawn while dragging, from the press to the cursor.
        Button(QEvent::MouseButtonPress, Qt::LeftButton, {700, 450});
        MoveTo({100, 150}, Qt::LeftButton);
        QVERIFY(GetShellState().dragInProgress);
        const QImage frame = DrawFrameAndGrab();
        const double scale = GetShellState().pixelRatio;
        const QColor edge = frame.pixelColor(QPoint(400, 150) * scale);
        QVERIFY2(edge.red() > 200 && edge.green() > 100 && edge.green() < 160 && edge.blue() > 180,
                 qPrintable(edge.name()));
        Button(QEvent::MouseButtonRelease, Qt::LeftButton, {100, 150});
        QCOMPARE(Members(), (std::vector<Instance*>{a_, b_}));  // list order, not c behind
        QCOMPARE(GetSelection().primary, a_);
        QVERIFY(!GetShellState().dragInProgress);
        // Only the right half, with Ctrl: b leaves.
        Button(QEvent::MouseButtonPress, Qt::LeftButton, {450, 100});
        MoveTo({790, 500}, Qt::LeftButton);
        Button(QEvent::MouseButtonRelease, Qt::LeftButton, {790, 500}, Qt::ControlModifier);
        QCOMPARE(Members(), std::vector<Instance*>{a_});
    }

    void rightDragMovesAndShiftTurns() {
        Click({556, 300});
        QCOMPARE(Members(), std::vector<Instance*>{b_});
        // As after any cursor move of the program's: the first real move is swallowed, and a
        // move to where the cursor already is (the echo of such a move) changes nothing.
        GetShellState().skipNextMouseDelta = true;
        Button(QEvent::MouseButtonPress, Qt::RightButton, {556, 300});
        MoveTo({556, 300}, Qt::RightButton);
        MoveTo({560, 300}, Qt::RightButton);
        QCOMPARE(b_->position.x, 3.0f);
        QVERIFY(!GetShellState().skipNextMouseDelta);
        MoveTo({580, 300}, Qt::RightButton);
        // 20 pixels at b's distance d: 20 x (2 d / 800) x tan 30 x 1.2 to the right.
        const float d = std::sqrt(3.0f * 3.0f + 10.0f * 10.0f);
        const float k = 2.0f * d / 800.0f * std::tan(30.0f * 3.14159265f / 180.0f) * 1.2f;
        QVERIFY2(std::fabs(b_->position.x - (3.0f + 20.0f * k)) < 1e-3f,
                 qPrintable(QString::number(b_->position.x)));
        QCOMPARE(b_->position.z, 0.0f);
        // Upwards with Ctrl lifts it.
        MoveTo({580, 290}, Qt::RightButton, Qt::ControlModifier);
        QVERIFY(b_->position.z > 0.0f);
        // 0.01 radians per device pixel: 10 of Qt's pixels are 10 x the scale of them.
        MoveTo({590, 290}, Qt::RightButton, Qt::ShiftModifier);
        const float turn = 0.1f * static_cast<float>(GetShellState().pixelRatio);
        QVERIFY2(std::fabs(b_->rotation.z - turn) < 1e-5f, qPrintable(QString::number(b_->rotation.z)));
        Button(QEvent::MouseButtonRelease, Qt::RightButton, {590, 290});
        // A right drag without a selection moves nothing.
        Click({400, 60});
        const Vec3 before = b_->position;
        Button(QEvent::MouseButtonPress, Qt::RightButton, {556, 300});
        MoveTo({600, 300}, Qt::RightButton);
        MoveTo({650, 300}, Qt::RightButton);
        Button(QEvent::MouseButtonRelease, Qt::RightButton, {650, 300});
        QCOMPARE(b_->position.x, before.x);
    }

    void keypadScalesTheOneSelectedObject() {
        Click({244, 300});
        QTest::keyClick(Surface(), Qt::Key_Plus, Qt::KeypadModifier);
        QVERIFY(std::fabs(a_->scale - 1.0526316f) < 1e-6f);
        QTest::keyClick(Surface(), Qt::Key_Minus, Qt::KeypadModifier);
        QCOMPARE(a_->scale, 1.0f);
    }

    void clicksDoNotSelectInFlyingMode() {
        Click({244, 300});
        QTest::keyClick(Surface(), Qt::Key_Escape);
        QVERIFY(GetCamera().flying);
        Click({556, 300});
        QCOMPARE(Members(), std::vector<Instance*>{a_});  // Escape keeps the selection too
        QTest::keyClick(Surface(), Qt::Key_Escape);
        QVERIFY(!GetCamera().flying);
        // The cursor's moves while flying turned the camera: face the squares again.
        GetCamera().yaw = 0;
        GetCamera().pitch = 0;
        Click({556, 300});
        QCOMPARE(Members(), std::vector<Instance*>{b_});
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ResetNumericLocale();
    PickingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "picking_test.moc"
