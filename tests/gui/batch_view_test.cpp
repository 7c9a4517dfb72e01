// The sample level in the real window drawn with the objects from their pre-placed buffers
// and the plain way, after each kind of edit and view change a user makes: the two pictures
// must be the same but for rounding on a few silhouette pixels.
#include <GL/gl.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QtTest>
#include <cstdlib>
#include <functional>

#include "gui_test_support.h"
#include "render/camera.h"
#include "render/model/model_draw.h"
#include "render/static_batches.h"
#include "render/terrain/terrain_texture.h"
#include "sample/sample_level.h"
#include "scene/instance.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "shell/gl_window.h"
#include "shell/menu_table.h"
#include "shell/render_frame.h"
#include "shell/shell_state.h"
#include "shell/window_procedure.h"

namespace {

// Answers the shell's file and message boxes from a queue, so each answer must be queued before
// the command that asks for it.
ScriptedPlatform g_platform;

// Pixels whose colour differs by more than a little in some channel.
size_t DifferentPixels(const QImage& a, const QImage& b) {
    // Walks the size of the first picture, so the second must be at least as large.
    size_t n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            // The largest channel difference decides, and alpha is ignored. Red 100 against 108 is
            // still equal, 100 against 109 counts as one pixel however the other channels compare.
            n += d > 8 ? 1 : 0;
        }
    return n;
}

}  // namespace

// One window and one level serve the whole class: they are set up once, edited step by step and
// torn down at the end.
class BatchViewTest : public QObject {
    Q_OBJECT

    QString dir_;
    std::string swp_;

    QWindow* Surface() { return GetShellState().surface; }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(Surface(), key, mods);
    }
    // Callers look at LevelState after these two frames, not straight after the command.
    void Load() {
        g_platform.QueueOpenFile(swp_);
        OnCommand(kCmdLoadLevel);
        DrawFrame();
        DrawFrame();
    }
    // Both pictures of a step are taken from this place, so a step may move the camera freely
    // without changing the view that is compared.
    static void PlaceCamera() {
        Camera& c = GetCamera();
        c.position = {40.0f, -20.0f, 25.0f};
        c.yaw = 20.0f;
        c.pitch = 15.0f;
    }
    // The picture once the ground is baked and the objects have gone into the buffers.
    static QImage Settled() {
        PlaceCamera();
        QImage frame;
        // Draws at least 8 frames, then goes on while terrain bakes are waiting. The limit of 1000
        // lets a bake that never finishes end in a comparison instead of a hang.
        for (int i = 0; i < 8 || (TerrainBakesWaiting() && i < 1000); ++i)
            frame = DrawFrameAndGrab();
        return frame;
    }
    // Does not place the camera itself, so it has to follow Settled directly. Batching goes back
    // on afterwards because the next step needs the buffers.
    static QImage Plain() {
        SetStaticBatching(false);
        const QImage frame = DrawFrameAndGrab();
        SetStaticBatching(true);
        return frame;
    }

private slots:
    void initTestCase() {
        dir_ = RunFolder("batch_view");
        std::string failure;
        QVERIFY2(StartWindowWithSampleLevel(dir_, g_platform, &failure), failure.c_str());
        swp_ = (dir_ + "/level/" + kSampleSwpName).toStdString();
        Load();
        QCOMPARE(GetShellState().LevelState, Running);
        SetFrameClock([] { return 100.0; });  // clouds and scrolling textures stand still
    }

    // The folder goes last, once the shell that loaded the level from it has shut down.
    void cleanupTestCase() {
        SetFrameClock(nullptr);
        ShutDown();
        SetPlatform(nullptr);
        QDir(dir_).removeRecursively();
    }

    // The steps run in order on the same level and build on each other: undo and redo act on the
    // scaling before them, and the deletion on the copy. Moving or dropping one changes what the
    // later ones test.
    void buffersDrawWhatThePlainDrawDrawsAfterEachChange() {
        Instance* object = nullptr;
        for (Instance* i : ObjectList)
            if (i->category == Category::Normal && i->model != nullptr) {
                // The first ordinary object that has a model is enough; the steps that name an
                // object keep working on this one.
                object = i;
                break;
            }
        QVERIFY(object != nullptr);
        // The camera is placed first because the object is warped to where the camera looks.
        auto warp = [this](Instance* i) {
            PlaceCamera();
            SelectOnly(i);
            Key(Qt::Key_W, Qt::ControlModifier);
        };
        struct Step {
            // Appears in the failure message, to tell which change made the pictures differ.
            const char* name;
            std::function<void()> apply;
        } steps[] = {
            {"as loaded", [] {}},
            {"warped ahead, selected", [&] { warp(object); }},
            {"deselected", [] { SelectOnly(nullptr); }},
            {"scaled up", [&] {
                 SelectOnly(object);
                 Key(Qt::Key_Plus);
                 Key(Qt::Key_Plus);
                 SelectOnly(nullptr);
             }},
            {"undone", [this] { Key(Qt::Key_Z, Qt::ControlModifier); }},
            {"redone", [this] { Key(Qt::Key_Y, Qt::ControlModifier); }},
            {"copied and moved", [&] {
                 SelectOnly(object);
                 Key(Qt::Key_C, Qt::ControlModifier);
                 // Settled left the camera at (40, -20, 25), so this puts it at (42, -19, 25). The
                 // copy then lands beside the object warped earlier and not inside it.
                 GetCamera().position = GetCamera().position + Vec3{2.0f, 1.0f, 0.0f};
                 Key(Qt::Key_W, Qt::ControlModifier);
                 SelectOnly(nullptr);
             }},
            {"copy deleted", [&] {
                 // Takes the copy to be the last entry of the list, which holds as long as new
                 // objects are appended.
                 SelectOnly(ObjectList.back());
                 Key(Qt::Key_Delete);
             }},
            {"delete undone", [this] {
                 Key(Qt::Key_Z, Qt::ControlModifier);
                 SelectOnly(nullptr);
             }},
            {"object shadows on", [] { OnCommand(kCmdObjectShadows); }},
            {"fog off", [] { OnCommand(kCmdFog); }},
            {"non-visible objects as wireframe", [] { OnCommand(kCmdWireframeHidden); }},
            {"more categories shown", [] {
                 // No later step sends these commands again, so the view changes add up.
                 OnCommand(kCmdShowOther);
                 OnCommand(kCmdShowInvisible);
             }},
            {"lighting off", [this] { Key(Qt::Key_L); }},
            {"closed, the same level loaded again", [this] {
                 // Presses the key of the step before once more, so that lighting is back for the
                 // comparison after loading.
                 Key(Qt::Key_L);
                 // Noted before closing, since the check below is that closing changes the count.
                 const uint32_t releases = ModelListReleases();
                 g_platform.QueueMessageBoxAnswer(MsgResult::Discard);  // the edits above
                 OnCommand(kCmdCloseLevel);
                 QCOMPARE(GetShellState().LevelState, NoLevel);
                 QVERIFY(ModelListReleases() != releases);
                 // The buffers go with the level, not at the next level's first frame.
                 QCOMPARE(GetStaticBatchStats().verticesAllocated, size_t{0});
                 QCOMPARE(GetStaticBatchStats().buffers, size_t{0});
                 // One frame with no level loaded, before the same level comes back.
                 DrawFrame();
                 Load();
                 QCOMPARE(GetShellState().LevelState, Running);
             }},
        };
        for (const Step& step : steps) {
            step.apply();
            const QImage buffered = Settled();
            // Has to be read before the plain picture is drawn. Without this check, a step that
            // left the buffers unused would compare two plain pictures and pass.
            QVERIFY2(GetStaticBatchStats().objectsDrawn > 0, step.name);
            const QImage plain = Plain();
            SaveShot(buffered, "batch-view-buffered");
            const size_t differ = DifferentPixels(buffered, plain);
            // The allowance is for the whole picture and starts afresh with each step.
            QVERIFY2(differ <= 40, (std::string(step.name) + ": " + std::to_string(differ) +
                                    " pixels differ")
                                       .c_str());
        }
    }
};

QTEST_MAIN(BatchViewTest)
#include "batch_view_test.moc"
