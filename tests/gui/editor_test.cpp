// The editor's conveniences in the real window, on the sample level: undo and redo of the
// edits, the question about unsaved changes, loading one level after another (and closing),
// the recent levels, finding objects, framing and bookmarks, the main-row scale keys and
// where the 3DS export starts. Everything goes through key presses, mouse events and menu
// items, as a user would.
#include <GL/gl.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "gui_test_support.h"
#include "levelfiles/level_files.h"
#include "levelfiles/model_cache.h"
#include "platform/config_store.h"
#include "platform/log.h"
#include "platform/registry_text.h"
#include "platform/scripted_platform.h"
#include "render/camera.h"
#include "render/terrain/terrain_texture.h"
#include "sample/sample_level.h"
#include "scene/edit_history.h"
#include "scene/instance.h"
#include "scene/object_window_logic.h"
#include "scene/scene_edit.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "scene/value_table.h"
#include "scene/value_tree.h"
#include "shell/dialogs.h"
#include "shell/gl_window.h"
#include "shell/level_session.h"
#include "shell/main_loop.h"
#include "shell/menu_table.h"
#include "shell/object_window.h"
#include "shell/recent_levels.h"
#include "shell/render_frame.h"
#include "shell/settings_file.h"
#include "shell/shell_state.h"
#include "shell/window_procedure.h"

namespace {

ScriptedPlatform g_platform;

// What the next modal dialog does; by default it is confirmed with OK.
std::function<void(QDialog&)> g_onDialog;
int g_dialogs = 0;

void AnswerDialog(QDialog& dialog) {
    ++g_dialogs;
    QTimer::singleShot(0, &dialog, [&dialog] {
        if (g_onDialog) {
            auto handle = std::move(g_onDialog);
            g_onDialog = nullptr;
            handle(dialog);
        } else {
            dialog.findChild<QPushButton*>("okButton")->click();
        }
    });
}

// The statistics text of the last load (the nine counters), from the debugger output.
std::string LastLoadStatistics() {
    const std::string& text = g_platform.DebugText();
    const size_t start = text.rfind("\ngVisibleVerts:");
    const size_t end = text.find("\n\nLevel load time", start);
    return start == std::string::npos ? std::string() : text.substr(start, end - start);
}

// Pixels that differ.
size_t DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return static_cast<size_t>(a.width()) * static_cast<size_t>(a.height());
    size_t n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

}  // namespace

class EditorTest : public QObject {
    Q_OBJECT

    QString dir_;
    std::string levelA_, levelB_;

    MainWindow* Window() { return GetShellState().window; }
    QAction* Item(int id) { return Window()->Action(id); }
    QWindow* Surface() { return GetShellState().surface; }
    void OpenMenus() {
        for (QMenu* m : Window()->Menus())
            emit m->aboutToShow();
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(Surface(), key, mods);
    }
    QString Title() { return Window()->windowTitle(); }
    // Ctrl+W from a new place, so that the warp moves the selection.
    void Warp() {
        GetCamera().position = GetCamera().position + Vec3{3.0f, 1.0f, 0.5f};
        const size_t steps = EditStepCount();
        Key(Qt::Key_W, Qt::ControlModifier);
        QVERIFY(EditStepCount() > steps || !CanRedo());
    }
    void RightDrag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton button,
                        Qt::MouseButtons held) {
            QMouseEvent e(type, QPointF(p), Surface()->mapToGlobal(QPointF(p)), button, held, mods);
            QCoreApplication::sendEvent(Surface(), &e);
        };
        send(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
        for (int i = 1; i <= 4; ++i)
            send(QEvent::MouseMove, from + (to - from) * i / 4, Qt::NoButton, Qt::RightButton);
        send(QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
    }

    // Loads `swp` through "Load Level..." and draws the loading frame and the load.
    bool LoadThroughMenu(const std::string& swp) {
        g_platform.QueueOpenFile(swp);
        OpenMenus();
        if (!Item(kCmdLoadLevel)->isEnabled())
            return false;
        Item(kCmdLoadLevel)->trigger();
        if (GetShellState().LevelState != ShowLoading)
            return false;
        DrawFrame();
        DrawFrame();
        return GetShellState().LevelState == Running && !Instances.empty();
    }
    // The same camera for every picture compared.
    QImage SettledPicture() {
        Camera& c = GetCamera();
        c.position = {40.0f, -20.0f, 25.0f};
        c.yaw = 20.0f;
        c.pitch = 15.0f;
        QImage frame;
        // The clouds and scrolling textures stand still, so that pictures taken at different
        // times compare.
        SetFrameClock([] { return 100.0; });
        // The ground at the new place is baked over the frames that follow, as many as the
        // frames' time budget for bakes needs.
        for (int i = 0; i < 12 || (TerrainBakesWaiting() && i < 1000); ++i)
            frame = DrawFrameAndGrab();
        SetFrameClock(nullptr);
        return frame;
    }
    // An object the Delete key removes: a copy of the first visual object (made by Ctrl+C).
    Instance* DeletableObject() {
        for (Instance* i : ObjectList) {
            if (i->category == Category::Normal && i->model) {
                SelectOnly(i);
                Key(Qt::Key_C, Qt::ControlModifier);
                return GetSelection().primary;
            }
        }
        return nullptr;
    }

private slots:
    void initTestCase() {
        dir_ = RunFolder("editor");
        std::string failure;
        QVERIFY2(StartWindowWithSampleLevel(dir_, g_platform, &failure), failure.c_str());
        SetDialogObserver(AnswerDialog);
        levelA_ = (dir_ + "/level/" + kSampleSwpName).toStdString();
        // A second level: the same sample in another folder.
        QDir().mkpath(dir_ + "/other");
        std::string error;
        QVERIFY2(WriteSampleLevel((dir_ + "/other").toStdString(), SamplePreset::Small, &error),
                 error.c_str());
        levelB_ = (dir_ + "/other/" + kSampleSwpName).toStdString();
    }

    void cleanupTestCase() {
        ShutDown();
        SetPlatform(nullptr);
        QDir(dir_).removeRecursively();
    }

    void init() {
        g_platform.Reset();
        g_onDialog = nullptr;
        GetShellState().done = false;
    }

    void theLevelNamedAtStartOpensWithOrWithoutTheOptionsDialog() {
        g_dialogs = 0;
        OpenLevelAtStart(levelB_, false);
        QCOMPARE(GetShellState().LevelState, ShowLoading);
        QCOMPARE(g_dialogs, 1);  // Level Load Options, confirmed
        QVERIFY(g_platform.OpenFileDialogs().empty());
        DrawFrame();
        DrawFrame();
        QCOMPARE(GetShellState().LevelState, Running);

        g_dialogs = 0;
        OpenLevelAtStart(levelA_, true);
        QCOMPARE(GetShellState().LevelState, ShowLoading);
        QCOMPARE(g_dialogs, 0);  // no Level Load Options dialog
        QCOMPARE(CurrentLevelFiles().swpPath, levelA_);
        DrawFrame();
        DrawFrame();
        QCOMPARE(GetShellState().LevelState, Running);
        QVERIFY(!Instances.empty());
        QCOMPARE(RecentLevels().front(), levelA_);
        QCOMPARE(Title(), QString("Grellmoor Level Viewer (GrellView v0.2)"));
    }

    void undoAndRedoEveryKindOfEditByKeysAndMenu() {
        Instance* copy = DeletableObject();
        QVERIFY(copy);
        const std::string name = copy->name;
        IdlePass();
        QVERIFY(Title().startsWith("*"));
        OpenMenus();
        QCOMPARE(Item(kCmdUndo)->text(), QString("Undo Duplicate\tCtrl+Z"));
        QVERIFY(Item(kCmdUndo)->isEnabled());
        QVERIFY(!Item(kCmdRedo)->isEnabled());

        // Delete, undo (the object comes back selected), redo by both keys.
        const size_t count = Instances.size();
        Key(Qt::Key_Delete);
        QCOMPARE(Instances.size(), count - 1);
        QVERIFY(!FindInstanceByName(name));
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(FindInstanceByName(name), copy);
        QCOMPARE(GetSelection().primary, copy);
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!FindInstanceByName(name));
        OpenMenus();
        QCOMPARE(Item(kCmdUndo)->text(), QString("Undo Delete\tCtrl+Z"));
        Item(kCmdUndo)->trigger();
        QCOMPARE(FindInstanceByName(name), copy);
        Key(Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(!FindInstanceByName(name));
        Key(Qt::Key_Z, Qt::ControlModifier);
        Key(Qt::Key_Z, Qt::ControlModifier);  // and the duplicate itself
        QVERIFY(!FindInstanceByName(name));
        IdlePass();
        QCOMPARE(Title(), QString("Grellmoor Level Viewer (GrellView v0.2)"));

        // One whole right drag is one step; so is a warp, a keypad press and a main-row press.
        Instance* object = ObjectList.front();
        SelectOnly(object);
        const Vec3 at = object->position;
        RightDrag({400, 300}, {460, 300});
        QVERIFY(!Near(object->position, at));
        QCOMPARE(EditStepCount(), size_t{1});  // the undone steps cannot come back now
        OpenMenus();
        QCOMPARE(Item(kCmdUndo)->text(), QString("Undo Move\tCtrl+Z"));
        RightDrag({400, 300}, {460, 330}, Qt::ShiftModifier);
        OpenMenus();
        QCOMPARE(Item(kCmdUndo)->text(), QString("Undo Turn\tCtrl+Z"));
        Warp();
        const float scale = object->scale;
        QTest::keyClick(Surface(), Qt::Key_Plus, Qt::KeypadModifier);
        QCOMPARE(object->scale, static_cast<float>(scale * 1.0526315789473684));
        Key(Qt::Key_Minus);  // the main row's "-"
        Key(Qt::Key_Equal);  // and its "=" / "+"
        QCOMPARE(EditStepCount(), size_t{6});
        for (int i = 0; i < 6; ++i)
            Key(Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(Near(object->position, at));
        QCOMPARE(object->scale, scale);
        QVERIFY(!Title().startsWith("*"));
        OpenMenus();
        QCOMPARE(Item(kCmdRedo)->text(),
                 QString("Redo Move\tCtrl+Shift+Z"));  // the first of the six
    }

    void updateValuesIsUndoneWithTheObjectWindowShowingTheOldValues() {
        Instance* house = FindInstanceByName("house0");
        QVERIFY(house && house->values);
        SelectOnly(house);
        Key(Qt::Key_V);
        auto* edit = ObjectWindowDialog()->findChild<QPlainTextEdit*>("text");
        QString text = edit->toPlainText();
        QVERIFY(text.contains("bool Tangible = true"));
        text.replace("bool Tangible = true", "bool Tangible = false");
        edit->setPlainText(text);
        QTest::mouseClick(ObjectWindowDialog()->findChild<QPushButton*>("updateButton"),
                          Qt::LeftButton);
        QVERIFY(edit->toPlainText().contains("bool Tangible = false"));
        OpenMenus();
        QCOMPARE(Item(kCmdUndo)->text(), QString("Undo Update Values\tCtrl+Z"));
        Item(kCmdUndo)->trigger();
        QVERIFY(edit->toPlainText().contains("bool Tangible = true"));
        QVERIFY(house->values->entryIndex >= 0);
        Key(Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(edit->toPlainText().contains("bool Tangible = false"));
        Key(Qt::Key_Z, Qt::ControlModifier);
        CloseObjectWindow();
    }

    void unsavedChangesAreAskedAboutBeforeTheyAreLost() {
        SelectOnly(ObjectList.front());
        Warp();
        IdlePass();
        QVERIFY(Title().startsWith("*"));

        // Exit: Cancel keeps everything; the question names the level.
        g_platform.QueueMessageBoxAnswer(MsgResult::Cancel);
        Item(kCmdExit)->trigger();
        QVERIFY(!GetShellState().done);
        QCOMPARE(g_platform.MessageBoxes().size(), size_t{1});
        const MessageBoxRequest ask = g_platform.MessageBoxes().front();
        QCOMPARE(ask.text, std::string("Save changes to sample?"));
        QVERIFY(ask.buttons == MsgButtons::SaveDiscardCancel);

        // The close box and "Load Level..." ask the same; Cancel again.
        g_platform.QueueMessageBoxAnswer(MsgResult::Cancel);
        Window()->close();
        QVERIFY(!GetShellState().done);
        g_platform.QueueMessageBoxAnswer(MsgResult::Cancel);
        Item(kCmdLoadLevel)->trigger();
        QCOMPARE(GetShellState().LevelState, Running);
        QCOMPARE(g_platform.MessageBoxes().size(), size_t{3});
        QVERIFY(g_platform.OpenFileDialogs().empty());

        // Ctrl+S saves: the mark goes, the next exit asks nothing.
        Key(Qt::Key_S, Qt::ControlModifier);
        IdlePass();
        QVERIFY(!Title().startsWith("*"));
        QVERIFY(QFile::exists(dir_ + "/level/sample.grf.orig"));
        g_platform.Reset();
        Item(kCmdExit)->trigger();
        QVERIFY(GetShellState().done);
        QVERIFY(g_platform.MessageBoxes().empty());
        GetShellState().done = false;

        // Alt+F4 after an edit: Discard quits.
        Warp();
        g_platform.QueueMessageBoxAnswer(MsgResult::Discard);
        QTest::keyClick(Surface(), Qt::Key_F4, Qt::AltModifier);
        QVERIFY(GetShellState().done);
        GetShellState().done = false;
        Key(Qt::Key_Z, Qt::ControlModifier);  // back to what was saved
        QVERIFY(!HasUnsavedChanges());
    }

    void anotherLevelLoadsAsTheFirstDidAndTheFirstAgainTheSame() {
        // The first level, fresh.
        QVERIFY(LoadThroughMenu(levelA_));
        const std::string stats = LastLoadStatistics();
        QVERIFY(stats.find("gTotalTris: ") != std::string::npos);
        const size_t instances = Instances.size(), models = ModelList().size();
        const size_t entries = GetValueTable().entries.size();
        const QImage first = SettledPicture();
        SaveShot(first, "editor-level-a");

        QVERIFY(LoadThroughMenu(levelB_));
        QCOMPARE(CurrentLevelFiles().swpPath, levelB_);
        QCOMPARE(LastLoadStatistics(), stats);  // nothing of A counted again
        QVERIFY(LoadThroughMenu(levelA_));
        QCOMPARE(LastLoadStatistics(), stats);
        QCOMPARE(Instances.size(), instances);
        QCOMPARE(ModelList().size(), models);
        QCOMPARE(GetValueTable().entries.size(), entries);
        const QImage again = SettledPicture();
        SaveShot(again, "editor-level-a-again");
        QCOMPARE(DifferentPixels(first, again), size_t{0});

        // The recent levels, newest first, in the menu.
        OpenMenus();
        QVERIFY(Item(kCmdRecentLevel1)->isVisible());
        QVERIFY(Item(kCmdRecentLevel1)->text().endsWith(QString::fromStdString(levelA_)));
        QVERIFY(Item(kCmdRecentLevel1 + 1)->text().endsWith(QString::fromStdString(levelB_)));
        QVERIFY(!Item(kCmdRecentLevel1 + 2)->isVisible());
    }

    void recentLevelsReopenAndForgetMissingFiles() {
        // Open B from the list.
        OpenMenus();
        Item(kCmdRecentLevel1 + 1)->trigger();
        DrawFrame();
        DrawFrame();
        QCOMPARE(GetShellState().LevelState, Running);
        QCOMPARE(CurrentLevelFiles().swpPath, levelB_);
        QCOMPARE(RecentLevels().front(), levelB_);
        // The list lives in the settings INI beside the game's settings.
        QFile ini(QString::fromStdString(ConfigIniPath()));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QVERIFY(ini.readAll().contains("[Recent Levels]"));

        const std::string gone = (dir_ + "/gone/x-130.swp").toStdString();
        AddRecentLevel(gone);
        OpenMenus();
        Item(kCmdRecentLevel1)->trigger();
        QCOMPARE(g_platform.MessageBoxes().size(), size_t{1});
        QCOMPARE(g_platform.MessageBoxes().front().caption, std::string("NOTE"));
        QCOMPARE(RecentLevels().front(), levelB_);
        QCOMPARE(CurrentLevelFiles().swpPath, levelB_);  // still open
    }

    void findSelectsAndJumpsToObjects() {
        // Two objects whose names share a part that nothing else has: "house" in any case.
        std::vector<Instance*> houses;
        for (Instance* i : ObjectList)
            if (QString::fromStdString(i->name).contains("house", Qt::CaseInsensitive))
                houses.push_back(i);
        QVERIFY(houses.size() >= 2);
        g_onDialog = [&](QDialog& d) {
            auto* filter = d.findChild<QLineEdit*>("filterEdit");
            QTest::keyClicks(filter, "HOUSE");
            auto* list = d.findChild<QListView*>("objectList");
            QCOMPARE(list->model()->rowCount(), static_cast<int>(houses.size()));
            list->selectionModel()->select(list->model()->index(0, 0), QItemSelectionModel::Select);
            list->selectionModel()->select(list->model()->index(1, 0), QItemSelectionModel::Select);
            QTest::keyClick(filter, Qt::Key_Return);
        };
        Key(Qt::Key_F, Qt::ControlModifier);
        const Selection& s = GetSelection();
        QCOMPARE(s.members.size(), size_t{2});
        QCOMPARE(s.primary, houses[0]);
        QVERIFY(
            Near(GetCamera().position, JumpPosition(*houses[0], CameraRotate({0.0f, 1.0f, 0.0f}))));

        // Typing a whole name and Enter takes the one row left, with no row chosen.
        const std::string wanted = houses[1]->name;
        g_onDialog = [&](QDialog& d) {
            auto* filter = d.findChild<QLineEdit*>("filterEdit");
            QTest::keyClicks(filter, QString::fromStdString(wanted));
            QTest::keyClick(filter, Qt::Key_Return);
        };
        OpenMenus();
        Item(kCmdFindObject)->trigger();
        QCOMPARE(GetSelection().primary->name, wanted);
        QCOMPARE(GetSelection().members.size(), size_t{1});

        // A double-click on a row takes that row.
        g_onDialog = [&](QDialog& d) {
            QTest::keyClicks(d.findChild<QLineEdit*>("filterEdit"), "house");
            auto* list = d.findChild<QListView*>("objectList");
            const QPoint at = list->visualRect(list->model()->index(1, 0)).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        };
        Key(Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(GetSelection().primary, houses[1]);
    }

    void framingAndBookmarksPerLevel() {
        Instance* target = ObjectList.back();
        SelectOnly(target);
        GetCamera().position = {0, 0, 0};
        Key(Qt::Key_F);
        QVERIFY(
            Near(GetCamera().position, JumpPosition(*target, CameraRotate({0.0f, 1.0f, 0.0f}))));

        Camera& c = GetCamera();
        c.position = {12.5f, -7.25f, 30.0f};
        c.yaw = 33.0f;
        c.pitch = -10.5f;
        Key(Qt::Key_F6, Qt::ControlModifier);
        c.position = {0, 0, 0};
        c.yaw = c.pitch = 0;
        Key(Qt::Key_F6);
        QVERIFY(Near(c.position, {12.5f, -7.25f, 30.0f}));
        QCOMPARE(c.yaw, 33.0f);
        QCOMPARE(c.pitch, -10.5f);

        // Another level has its own bookmarks; this one's come back after reloading it.
        const std::string here = CurrentLevelFiles().swpPath;
        QVERIFY(LoadThroughMenu(here == levelA_ ? levelB_ : levelA_));
        c.position = {1, 2, 3};
        Key(Qt::Key_F6);
        QVERIFY(Near(c.position, {1, 2, 3}));
        QVERIFY(LoadThroughMenu(here));
        Key(Qt::Key_F6);
        QVERIFY(Near(c.position, {12.5f, -7.25f, 30.0f}));
    }

    void bookmarksOfALevelWhosePathHoldsAnEqualsSign() {
        // The settings line is "name=value": an "=" in the level's path must not split it.
        LevelFiles& files = CurrentLevelFiles();
        const std::string saved = files.swpPath;
        Camera& c = GetCamera();
        files.swpPath = "/tmp/a=b%3D/x-130.swp";
        c.position = {4.0f, 5.0f, 6.0f};
        Key(Qt::Key_F7, Qt::ControlModifier);
        c.position = {0, 0, 0};
        Key(Qt::Key_F7);
        const bool recalled = Near(c.position, {4.0f, 5.0f, 6.0f});
        // A path that reads like the first one written out is another level.
        files.swpPath = "/tmp/a%3Db%253D/x-130.swp";
        c.position = {0, 0, 0};
        Key(Qt::Key_F7);
        const bool otherUntouched = Near(c.position, {0, 0, 0});
        files.swpPath = saved;
        QVERIFY(recalled);
        QVERIFY(otherUntouched);
    }

    void exportStartsInTheLevelFolderAndSaysWhatItWrote() {
        SelectOnly(ObjectList.front());
        const std::string out = (dir_ + "/one.3ds").toStdString();
        g_platform.QueueSaveFile(out);
        OpenMenus();
        Item(kCmdExport3ds)->trigger();
        QCOMPARE(g_platform.SaveFileDialogs().size(), size_t{1});
        const std::string folder = (dir_ + "/other/").toStdString();
        const std::string level = (dir_ + "/level/").toStdString();
        const std::string start = g_platform.SaveFileDialogs().front().initialDir;
        QVERIFY2(start == folder || start == level, start.c_str());
        QVERIFY(QFile::exists(QString::fromStdString(out)));
        const QString done = QString::fromStdString("Exported 1 object to " + out);
        QCOMPARE(Title(), done);
        std::ifstream log("debuglog.txt");
        std::stringstream text;
        text << log.rdbuf();
        QVERIFY(text.str().find("\n" + done.toStdString()) != std::string::npos);
        // The next edit puts the program's title back, with its mark.
        Warp();
        IdlePass();
        QCOMPARE(Title(), QString("*Grellmoor Level Viewer (GrellView v0.2)"));
    }

    void settingsSectionsLeaveTheGameSettingsAlone() {
        const std::string ini =
            "; the game's\n[Grellmoor]\nInstalled Directory=C:\\Games\\Grellmoor\\\n"
            "[Recent Levels]\n1=old\n\n[Other]\nx = 1\n";
        const std::string written =
            WithSettingsSection(ini, "recent levels", {{"1", "/a/b-130.swp"}, {"2", "/c d"}});
        QCOMPARE(written,
                 std::string("; the game's\n[Grellmoor]\nInstalled Directory=C:\\Games\\"
                             "Grellmoor\\\n[Other]\nx = 1\n\n[recent levels]\n1=/a/b-130.swp\n"
                             "2=/c d\n"));
        QVERIFY(FindIniValue(written, "Grellmoor", "Installed Directory") ==
                std::string("C:\\Games\\Grellmoor\\"));
        const SettingsEntries back = SettingsSectionOf(written, "Recent Levels");
        QCOMPARE(back.size(), size_t{2});
        QCOMPARE(back[1].second, std::string("/c d"));
        QVERIFY(
            SettingsSectionOf(WithSettingsSection(written, "Recent Levels", {}), "Recent Levels")
                .empty());
    }

    void closeLevelReleasesItAll() {
        SelectOnly(ObjectList.front());
        Warp();  // an edit: Close asks
        g_platform.QueueMessageBoxAnswer(MsgResult::Discard);
        OpenMenus();
        QVERIFY(Item(kCmdCloseLevel)->isEnabled());
        Item(kCmdCloseLevel)->trigger();
        QCOMPARE(GetShellState().LevelState, NoLevel);
        QVERIFY(Instances.empty());
        QVERIFY(ObjectList.empty());
        QVERIFY(ModelList().empty());
        QVERIFY(GetValueTable().entries.empty());
        QVERIFY(GetSelection().members.empty());
        QCOMPARE(EditStepCount(), size_t{0});
        OpenMenus();
        QVERIFY(!Item(kCmdCloseLevel)->isEnabled());
        QVERIFY(!Item(kCmdUndo)->isEnabled());
        DrawFrame();  // the start screen again
        QVERIFY(LoadThroughMenu(levelA_));
    }

    // A level whose block file read but whose texture file did not: nothing of its objects
    // is in memory, so a save would write them all away. Neither the menu nor Ctrl+S saves.
    void aLevelThatFailedToLoadIsNotSaved() {
        const QString broken = dir_ + "/broken";
        QDir().mkpath(broken);
        std::string error;
        QVERIFY2(WriteSampleLevel(broken.toStdString(), SamplePreset::Small, &error),
                 error.c_str());
        const std::string grf = (broken + "/sample.grf").toStdString();
        {
            std::ofstream pid((broken + "/sample-130.pid").toStdString(),
                              std::ios::binary | std::ios::trunc);
            pid << "short";
        }
        std::ifstream before(grf, std::ios::binary);
        const std::string grfBytes((std::istreambuf_iterator<char>(before)), {});

        QVERIFY(!LoadThroughMenu((broken + "/" + kSampleSwpName).toStdString()));
        QCOMPARE(GetShellState().LevelState, Running);
        OpenMenus();
        QVERIFY(!Item(kCmdSaveLevel)->isEnabled());
        g_platform.Reset();
        Key(Qt::Key_S, Qt::ControlModifier);
        IdlePass();
        QCOMPARE(g_platform.MessageBoxes().size(), size_t{1});
        QCOMPARE(g_platform.MessageBoxes().front().text,
                 std::string("The level did not load, so there is nothing to save."));
        QVERIFY(!QFile::exists(broken + "/sample.grf.orig"));
        std::ifstream after(grf, std::ios::binary);
        QCOMPARE(std::string((std::istreambuf_iterator<char>(after)), {}), grfBytes);

        // A level that loads afterwards saves again.
        QVERIFY(LoadThroughMenu(levelA_));
        OpenMenus();
        QVERIFY(Item(kCmdSaveLevel)->isEnabled());
    }
};

QTEST_MAIN(EditorTest)
#include "editor_test.moc"
