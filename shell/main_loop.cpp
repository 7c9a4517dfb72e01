#include "shell/main_loop.h"

#include <GL/gl.h>

#include <QApplication>
#include <QGuiApplication>
#include <QOpenGLContext>
#include <clocale>
#include <filesystem>

#include "gl/pbuffer.h"
#include "platform/crash_guard.h"
#include "platform/log.h"
#include "render/camera.h"
#include "render/level_load.h"
#include "render/shadow/shadow.h"
#include "render/terrain/terrain_texture_pool.h"
#include "scene/level_state.h"
#include "shell/commands.h"
#include "shell/dialogs.h"
#include "shell/gl_window.h"
#include "shell/level_session.h"
#include "shell/object_window.h"
#include "shell/render_frame.h"
#include "shell/shell_state.h"
#include "shell/window_procedure.h"

namespace {

bool AltDown() {
    return (QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier) || AsyncKeyDown(kVkMenu);
}
bool CtrlDown() {
    return (QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier) ||
           AsyncKeyDown(kVkControl);
}

// Alt+Enter acts once per press: polling the held keys at every idle pass would switch the
// mode back and forth for as long as they are held.
bool g_altEnterWasDown = false;

}  // namespace

void ResetNumericLocale() {
    std::setlocale(LC_NUMERIC, "C");
}

bool StartUp() {
    ShellState& s = GetShellState();
    std::error_code ec;
    std::string dir = std::filesystem::current_path(ec).string();
    if (dir.size() > 259)
        dir.resize(259);
    s.StartDirectory = dir;
    GetLevelState().startDirectory = dir;

    ConnectLevelEditing();
    InstallWindowTitleHooks();
    InstallObjectWindowSink();
    InstallLevelLoadOptionsDialog();
    SetWindowContextHook([] { return MakeWindowContextCurrent(); });

    s.fullscreen = false;
    if (!CreateGLWindow(kWindowTitle, 800, 600, 32, false))
        return false;
    SetFlyingMode(false);
    ResetFrustums();
    return true;
}

void IdlePass() {
    ShellState& s = GetShellState();
    ++s.idlePasses;
    if (s.context && s.surface)
        MakeWindowContextCurrent();
    if (s.active) {
        if (!RenderFrame()) {
            s.done = true;
            return;
        }
    }
    SwapWindowBuffers();

    ApplyKeyboardMovement(s.KeyDown, CtrlDown(), s.helpVisible, s.frameTime);

    if (AsyncKeyDown(kVkF4) && AltDown()) {
        SetAsyncKeyDown(kVkF4, false);
        ExitCommand();
    }
    SyncTitleMark();
    const bool altEnter = AsyncKeyDown(kVkReturn) && AltDown();
    if (altEnter && !g_altEnterWasDown)
        s.FullscreenToggleRequest = !s.FullscreenToggleRequest;
    g_altEnterWasDown = altEnter;

    if (s.FullscreenToggleRequest) {
        s.FullscreenToggleRequest = false;
        KillGLWindow();
        ClearAsyncKeys();
        if (!CreateGLWindow(kWindowTitle, 1024, 768, 32, !s.fullscreen))
            s.done = true;
    }
}

bool WindowShowsFrames() {
    const ShellState& s = GetShellState();
    return s.active && s.surface && s.surface->isExposed();
}

void RunMainLoop() {
    ShellState& s = GetShellState();
    while (!s.done) {
        // Every waiting event first (modal dialogs run their own loops inside); then a frame.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (s.done)
            break;
        // Minimised or hidden, nothing would be seen of a frame: sleep until the window
        // system has something to say (being shown again among it).
        if (!WindowShowsFrames()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            continue;
        }
        IdlePass();
    }
}

int ShutDown() {
    ShellState& s = GetShellState();
    CloseObjectWindow();
    KillGLWindow();
    KillModels();
    // The renderer's own textures come from a pool that lives until the program ends.
    DeleteTerrainTexturePool();
    DeleteShadowTextures();
    ResetFrustums();
    ReleaseGLContext();
    return s.exitCode;
}

int RunGrellView(const std::string& levelSwp, bool useDefaults) {
    if (OpenLog("debuglog.txt"))
        LogMessage("\nGrellView debug log\n==================\n");
    // From here to the end of shutdown a crash writes its report and ends the process.
    InstallCrashGuard(reinterpret_cast<const void*>(&RunGrellView));
    int code = 0;
    if (StartUp()) {
        if (!levelSwp.empty())
            OpenLevelAtStart(levelSwp, useDefaults);
        RunMainLoop();
        code = ShutDown();
    }
    RemoveCrashGuard();
    CloseLog();
    return code;
}
