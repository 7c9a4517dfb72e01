// The window's process-wide state: handles, the level state machine, focus and key flags,
// frame timing, the help overlay and the mouse drag. The viewport lives with the camera
// (render/camera.h) and the start directory also in the level state, since the layers
// below the window read them.
#pragma once

#include <cstdint>
#include <string>

class MainWindow;
class GlSurface;
class QOpenGLContext;

// Values of ShellState::LevelState; it only moves forward.
enum : int32_t { NoLevel = -1, ShowLoading = 0, LoadNow = 1, Running = 2 };

struct ShellState {
    // Handles: the main window and its GL surface are re-created on each display-mode
    // switch; the context is made once and outlives them.
    MainWindow* window = nullptr;
    GlSurface* surface = nullptr;
    QOpenGLContext* context = nullptr;

    bool active = true;    // not minimised: only an active window draws frames
    bool hasFocus = true;  // keyboard focus (mouse look needs it)
    bool fullscreen = false;
    bool FullscreenToggleRequest = false;
    bool skipNextMouseDelta = true;  // the next mouse move must not turn the camera
    // Device pixels per Qt pixel of the GL surface (2 on a screen scaled to 200 %). The
    // viewport, the mouse positions the window procedure sees and the HUD are all in
    // device pixels.
    double pixelRatio = 1.0;

    uint8_t KeyDown[256] = {};  // by virtual-key code; set only while Ctrl is up

    int32_t LevelState = NoLevel;

    double frameClock = 0.0;  // Seconds() at the start of the frame
    float frameTime = 1.0f;   // seconds between the last two frames
    double smoothedFrameTime = 0.1;
    double fpsSmoothed = 0.1;  // the frame-rate label's own smoothing

    bool helpVisible = true;
    int32_t helpPage = 1;

    std::string StartDirectory;  // the working directory at start-up

    // Mouse drag (client device pixels, y down).
    int32_t dragStartX = 0, dragStartY = 0;
    int32_t cursorX = 0, cursorY = 0;
    int32_t previousCursorX = 0, previousCursorY = 0;
    bool dragInProgress = false;
    bool pickInProgress = false;  // the scene is being drawn in selection mode

    char objectWindowMode = 'V';  // the last report key, V or B

    uint64_t idlePasses = 0;  // passes of the main loop that drew (or would draw) a frame

    // The main loop's end: set by the quit message (close, Exit, Alt+F4).
    bool done = false;
    int exitCode = 0;
    // Set once an export has succeeded: later save dialogs start in the current folder,
    // the one the last chosen file is in (kept here, as the Qt dialog changes no folder).
    bool exportedOnce = false;
    std::string exportFolder = ".";
};

ShellState& GetShellState();
void ResetShellState();
// The quit message: ends the main loop with `exitCode`.
void PostQuit(int exitCode);

// The window title, constant.
inline constexpr const char* kWindowTitle = "Grellmoor Level Viewer (GrellView v0.2)";
