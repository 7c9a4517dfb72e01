// What the window's Qt Test programs share: reading back the frame just drawn, the dialog
// observer that confirms each modal dialog, and the start of the window on a freshly written
// sample level.
#pragma once

#include <GL/gl.h>

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <cmath>
#include <string>

#include "platform/log.h"
#include "platform/scripted_platform.h"
#include "render/camera.h"
#include "sample/sample_level.h"
#include "shell/dialogs.h"
#include "shell/gl_window.h"
#include "shell/main_loop.h"
#include "shell/render_frame.h"
#include "shell/shell_state.h"

// Two positions within a thousandth of a unit of each other on every axis.
inline bool Near(const Vec3& a, const Vec3& b) {
    return std::fabs(a.x - b.x) < 1e-3f && std::fabs(a.y - b.y) < 1e-3f &&
           std::fabs(a.z - b.z) < 1e-3f;
}

// The back buffer of the window's context as an image, top row first: the whole surface in
// its device pixels, whatever the viewport covers of it.
inline QImage GrabBackBuffer() {
    const QSize size = DeviceSize(GetShellState().surface);
    QImage image(size, QImage::Format_RGBA8888);
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, size.width(), size.height(), GL_RGBA, GL_UNSIGNED_BYTE, image.bits());
    return image.mirrored();  // GL rows are bottom-up
}

// One frame of the main loop in the window's context.
inline void DrawFrame() {
    MakeWindowContextCurrent();
    RenderFrame();
}

inline QImage DrawFrameAndGrab() {
    DrawFrame();
    return GrabBackBuffer();
}

// Kept for looking at after a run: /tmp/grellview-shots/<name>.png.
inline void SaveShot(const QImage& image, const char* name) {
    QDir().mkpath("/tmp/grellview-shots");
    image.save(QString("/tmp/grellview-shots/%1.png").arg(name));
}

// The dialog observer that presses OK on each modal dialog as soon as it runs.
inline void PressOkLater(QDialog& dialog) {
    QTimer::singleShot(0, &dialog,
                       [&dialog] { dialog.findChild<QPushButton*>("okButton")->click(); });
}

// A folder of this run's own in the temporary folder: "grellview_<tag>_<pid>".
inline QString RunFolder(const char* tag) {
    return QDir::tempPath() + "/grellview_" + tag + "_" +
           QString::number(QCoreApplication::applicationPid());
}

// The settings (recent levels, bookmarks, the game's folders) come from `dir` only, so what
// the user's own settings hold never reaches a test.
inline void IsolateSettings(const QString& dir) {
    qputenv("XDG_CONFIG_HOME", (dir + "/config").toLocal8Bit());
    qputenv("WINEPREFIX", (dir + "/no-wine").toLocal8Bit());
}

// Writes the small sample level into `dir`/level (the folder emptied first), leaves no game
// settings to find (so the level's files are found beside the chosen .swp), works in `dir`,
// answers the platform's calls from `platform`, confirms every dialog, and starts the window.
// On failure `failure` says which step failed.
inline bool StartWindowWithSampleLevel(const QString& dir, ScriptedPlatform& platform,
                                       std::string* failure) {
    QDir(dir).removeRecursively();
    if (!QDir().mkpath(dir + "/level")) {
        *failure = "cannot make the level folder";
        return false;
    }
    std::string error;
    if (!WriteSampleLevel((dir + "/level").toStdString(), SamplePreset::Small, &error)) {
        *failure = "sample level: " + error;
        return false;
    }
    IsolateSettings(dir);
    QDir::setCurrent(dir);
    SetPlatform(&platform);
    SetDialogObserver(PressOkLater);
    if (!OpenLog("debuglog.txt")) {
        *failure = "cannot open debuglog.txt";
        return false;
    }
    if (!StartUp()) {
        *failure = "the window did not start";
        return false;
    }
    return true;
}
