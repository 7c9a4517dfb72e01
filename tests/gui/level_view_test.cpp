// The whole way a user takes, in the real window: "Load Level..." finds the sample level
// from the chosen .swp, the options dialog is confirmed, the "Loading..." frame shows, the
// level loads and is drawn, and "Extract level info as text" writes its five files.
#include <GL/gl.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <set>

#include "gui_test_support.h"
#include "levelfiles/level_files.h"
#include "platform/log.h"
#include "platform/scripted_platform.h"
#include "render/camera.h"
#include "render/terrain/terrain_texture.h"
#include "sample/sample_level.h"
#include "scene/scene_lists.h"
#include "shell/dialogs.h"
#include "shell/gl_window.h"
#include "shell/main_loop.h"
#include "shell/menu_table.h"
#include "shell/render_frame.h"
#include "shell/shell_state.h"
#include "shell/window_procedure.h"

namespace {

ScriptedPlatform g_platform;

// Distinct colours in a coarse grid over the picture: a drawn level has many, a cleared
// frame or the start text's overlay very few.
size_t DistinctColours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y) & 0xF0F0F0);
    return colours.size();
}

}  // namespace

class LevelViewTest : public QObject {
    Q_OBJECT

    QString dir_;

private slots:
    void initTestCase() {
        // No game settings at all: the files are found beside the chosen .swp.
        dir_ = RunFolder("level_view");
        std::string failure;
        QVERIFY2(StartWindowWithSampleLevel(dir_, g_platform, &failure), failure.c_str());
    }

    void cleanupTestCase() {
        ShutDown();
        SetPlatform(nullptr);
        QDir(dir_).removeRecursively();
    }

    void loadsDrawsAndDescribesTheSampleLevel() {
        ShellState& s = GetShellState();
        const QImage start = DrawFrameAndGrab();

        g_platform.QueueOpenFile((dir_ + "/level/" + kSampleSwpName).toStdString());
        OnCommand(kCmdLoadLevel);
        QCOMPARE(s.LevelState, ShowLoading);
        QVERIFY(CurrentLevelFiles().grfPath.ends_with("sample.grf"));

        DrawFrameAndGrab();  // the "Loading..." frame
        DrawFrameAndGrab();  // the load itself
        QCOMPARE(s.LevelState, Running);
        QVERIFY(!Instances.empty());
        QVERIFY(!ObjectList.empty());
        for (const auto& call : g_platform.MessageBoxes())
            QFAIL(("unexpected message box: " + call.caption + ": " + call.text).c_str());

        QImage frame;
        for (int i = 0; i < 5; ++i)  // let the terrain refine
            frame = DrawFrameAndGrab();
        SaveShot(frame, "sample-level-in-window");
        QVERIFY2(DistinctColours(frame) > 3 * DistinctColours(start) && DistinctColours(frame) > 30,
                 "the loaded level does not look drawn");

        OnCommand(kCmdLevelInfo);
        for (const char* suffix :
             {"_region.txt.csv", "_models.txt.csv", "_pid.txt.csv", "_values.txt", "_other.txt"}) {
            QFile file(dir_ + "/sample" + suffix);
            QVERIFY2(file.exists(), suffix);
            QVERIFY(file.size() > 0);
        }
    }

    // The load prepares what the view shows; the ground behind the camera is baked in the
    // frames after. The first frame must already be the settled picture.
    void theFirstFrameAfterALoadIsTheSettledPicture() {
        SetFrameClock([] { return 100.0; });  // nothing moves or scrolls between the frames
        g_platform.QueueOpenFile((dir_ + "/level/" + kSampleSwpName).toStdString());
        OnCommand(kCmdLoadLevel);
        DrawFrameAndGrab();  // the "Loading..." frame
        DrawFrameAndGrab();  // the load itself
        QCOMPARE(GetShellState().LevelState, Running);
        const QImage first = DrawFrameAndGrab();
        int frames = 0;
        while (TerrainBakesWaiting() && frames < 1000) {
            DrawFrameAndGrab();
            ++frames;
        }
        QVERIFY(!TerrainBakesWaiting());
        const QImage settled = DrawFrameAndGrab();
        SetFrameClock(nullptr);
        SaveShot(settled, "settled-frame-after-load");
        if (first != settled) {
            SaveShot(first, "first-frame-after-load");
            QFAIL("the first frame differs from the settled one");
        }
    }
};

QTEST_MAIN(LevelViewTest)
#include "level_view_test.moc"
