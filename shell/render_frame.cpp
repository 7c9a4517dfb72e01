/*
 * Draws one frame per call and moves the level state along. ShowLoading paints the loading text
 * and returns; the next call finds LoadNow, blocks in the level load and goes straight on to draw
 * the level. A running frame reads the clock, updates terrain and shadows, draws the scene in
 * perspective and then switches to a pixel projection for the overlay. The loader and the clock
 * are called through pointers, which is how a test replaces them.
 */
#include "shell/render_frame.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "platform/log.h"
#include "render/camera.h"
#include "render/level_load.h"
#include "render/render_state.h"
#include "render/scene_frame.h"
#include "render/scene_pass.h"
#include "render/shadow/shadow.h"
#include "render/terrain/terrain_update.h"
#include "scene/edit_history.h"
#include "scene/instance.h"
#include "scene/level_state.h"
#include "scene/selection.h"
#include "scene/view_settings.h"
#include "shell/gl_window.h"
#include "shell/help_texts.h"
#include "shell/hud_font.h"
#include "shell/level_session.h"
#include "shell/shell_state.h"

namespace {

// The level load reports its own failures; the session remembers a level that loaded.
void LoadLevelModels() {
    const bool loaded = InitModels();
    if (loaded)
        PrepareFirstView();
    LevelLoadFinished(loaded);
}
void (*g_levelLoader)() = LoadLevelModels;
double (*g_frameClock)() = Seconds;

// The drawing code below the window reads the frame's clock and the pick flag from the
// render state; they are handed down before each pass.
void PassDownFrameState() {
    RenderState& r = GetRenderState();
    r.frameClock = GetShellState().frameClock;
    r.pickInProgress = GetShellState().pickInProgress;
}

// A length of the 800 x 600 layout in the picture's device pixels.
int Px(int pixels) {
    // Halves round away from zero: 30 at a ratio of 1.25 is 37.5 and becomes 38.
    return static_cast<int>(std::lround(pixels * GetShellState().pixelRatio));
}

// One unit is one device pixel and the origin is at the bottom left, so callers write a distance
// from the top as height minus y. Overwrites both matrices and leaves the modelview current.
void Ortho2D() {
    const Viewport& v = GetViewport();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, v.width, 0, v.height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void ClearTo(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

void DrawLoadingFrame() {
    ClearTo(0, 0, 0);
    Ortho2D();
    glColor3f(1, 1, 1);
    DrawLoadingText(Px(20), Px(30), GetShellState().pixelRatio);
}

// The level's camera start is copied in after the load (the scene build writes it there).
void LoadLevel() {
    LevelState& level = GetLevelState();
    Camera& camera = GetCamera();
    level.cameraPosition = camera.position;
    level.cameraYaw = camera.yaw;
    const uint32_t serial = level.cameraSerial;
    SetWindowTitle("Loading...");
    // A new level: nothing to undo, nothing unsaved.
    ClearEditHistory();
    g_levelLoader();
    RestoreWindowTitle();
    // A changed serial means the load supplied a camera start. Otherwise the camera keeps the view
    // it had before the load.
    if (level.cameraSerial != serial) {
        camera.position = level.cameraPosition;
        camera.yaw = level.cameraYaw;
    }
}

void NormaliseLightDirection() {
    Vec3& d = GetLevelState().lightDirection;
    const float len = Length(d);
    // A zero direction is left alone, as scaling it by 1 / 0 would fill it with NaNs.
    if (len > 0.0f)
        d = d * (1.0f / len);
}

// The fourth component 0 makes these directional lights, and GL wants the direction towards the
// light, hence the minus signs. GL transforms the position by the modelview matrix current at the
// call, so this has to run after the camera is applied.
void PlaceLights() {
    const Vec3& d = GetLevelState().lightDirection;
    const GLfloat position[4] = {-d.x, -d.y, -d.z, 0.0f};
    glLightfv(GL_LIGHT1, GL_POSITION, position);
    glLightfv(GL_LIGHT2, GL_POSITION, position);
}

void DrawDragRectangle() {
    const ShellState& s = GetShellState();
    const Viewport& v = GetViewport();
    glColor3f(1.0f, 0.5f, 0.8f);
    glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glRectf(static_cast<float>(s.dragStartX), static_cast<float>(v.height - s.dragStartY),
            static_cast<float>(s.cursorX), static_cast<float>(v.height - s.cursorY));
    // The polygon mode is global GL state: left at GL_LINE, it would turn the help panel drawn
    // next into an outline.
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

// glRasterPos latches the colour current at the call, so the raster position carries black, and
// the white set after it changes only the current colour.
void LabelAt(int x, int y) {
    glColor3f(0, 0, 0);
    glRasterPos2i(x, y);
    glColor3f(1, 1, 1);
}

void DrawHudLabels() {
    ShellState& s = GetShellState();
    const ViewSettings& v = GetViewSettings();
    const Viewport& vp = GetViewport();
    const Camera& camera = GetCamera();
    if (v.showLocation) {
        LabelAt(Px(10), vp.height - Px(24));
        DrawLabel("Location: %.1f, %.1f, %.1f", camera.position.x, camera.position.y,
                  camera.position.z);
        const Vec3 f = CameraRotate(Vec3{0.0f, 1.0f, 0.0f});
        LabelAt(Px(10), vp.height - Px(40));
        DrawLabel("Facing: %.1f, %.1f, %.1f", f.x, f.y, f.z);
    }
    if (v.showFps) {
        // A tenth of the new time is mixed in per frame: from 0.1, a frame of 0.02 s gives 0.092,
        // shown as 11fps. The average advances only while the label is shown.
        s.fpsSmoothed = 0.1 * s.frameTime + 0.9 * s.fpsSmoothed;
        LabelAt(vp.width - Px(50), vp.height - Px(20));
        DrawLabel("%.0ffps", 1.0 / s.fpsSmoothed);
    }
    const Selection& selection = GetSelection();
    if (selection.primary) {
        LabelAt(Px(20), Px(20));
        if (selection.members.size() <= 1) {
            DrawLabel("Selected: '%s'", selection.primary->name.c_str());
        } else {
            DrawLabel("Selected: multiple");
        }
    }
}

void DrawHelp() {
    const ShellState& s = GetShellState();
    const Viewport& v = GetViewport();
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(0.2f, 0.2f, 0.2f, 0.7f);
    const int margin = Px(40);
    glRectf(static_cast<float>(margin), static_cast<float>(margin),
            static_cast<float>(v.width - margin), static_cast<float>(v.height - margin));
    glDisable(GL_BLEND);
    glColor3f(1, 1, 1);
    if (s.LevelState == NoLevel) {
        glRasterPos2i(Px(100), v.height - Px(70));
        DrawTextBlockText(kStartText);
    } else {
        glRasterPos2i(Px(80), v.height - Px(80));
        // A page number without a text leaves just the grey panel.
        if (const char* page = HelpPageText(s.helpPage))
            DrawTextBlockText(page);
    }
}

}  // namespace

void SetLevelLoader(void (*load)()) {
    g_levelLoader = load ? load : LoadLevelModels;
}

void SetFrameClock(double (*clock)()) {
    g_frameClock = clock ? clock : Seconds;
}

void DrawOverlay() {
    const ShellState& s = GetShellState();
    if (s.dragInProgress)
        DrawDragRectangle();
    if (s.LevelState == Running)
        DrawHudLabels();
    // Help comes last so that its translucent panel covers the labels and the drag rectangle.
    if (s.helpVisible)
        DrawHelp();
}

bool RenderFrame() {
    ShellState& s = GetShellState();
    const ViewSettings& view = GetViewSettings();
    UpdatePixelRatio();
    if (s.LevelState == NoLevel)
        ClearTo(0, 0, 0);
    if (s.LevelState == ShowLoading) {
        s.helpVisible = false;
        s.LevelState = LoadNow;
        DrawLoadingFrame();
        return true;
    }
    if (s.LevelState == LoadNow) {
        // The state moves on before the load starts, so code called during the load already reads
        // Running.
        s.LevelState = Running;
        LoadLevel();
    }
    // Read after the load, so that the level's first frame does not carry a time from before it.
    s.frameClock = g_frameClock();
    NormaliseLightDirection();
    s.frameTime = static_cast<float>(FrameDelta());
    // The cap limits what one long stall can do to the average: from 0.1, a frame of 5 s gives 0.1
    // * 1 + 0.9 * 0.1 = 0.19 instead of 0.59. frameTime itself stays uncapped.
    s.smoothedFrameTime = 0.1 * std::min(s.frameTime, 1.0f) + 0.9 * s.smoothedFrameTime;

    if (s.LevelState == Running) {
        if (!s.pickInProgress) {
            PassDownFrameState();
            TerrainUpdate();
            UpdateShadows();
        }
        const float* fog = GetLevelState().fogColour;
        ClearTo(fog[0], fog[1], fog[2]);
    }

    // This push pairs with the pop at the end. Ortho2D overwrites the top projection matrix, and
    // the pop brings back the one found on entry. The modelview matrix is not saved.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    SetPerspective();
    ApplyCamera();

    if (s.LevelState == Running) {
        PlaceLights();
        if (view.lighting) {
            glEnable(GL_LIGHTING);
            glEnable(GL_LIGHT1);
        }
        glEnable(GL_DEPTH_TEST);
        // Less-or-equal lets a later pass over the same geometry draw at the depth already stored.
        glDepthFunc(GL_LEQUAL);
        PassDownFrameState();
        DrawScene();
        // Both go off before the overlay, whose plain colours would otherwise be lit and whose
        // shapes would be tested against the scene's depth.
        glDisable(GL_LIGHTING);
        glDisable(GL_DEPTH_TEST);
    }

    Ortho2D();
    DrawOverlay();
    // Ortho2D left the modelview current, so the mode must be switched for the pop to hit the
    // projection stack.
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    return true;
}
