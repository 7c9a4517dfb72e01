/*
 * Prepares a drawing target away from the visible image and copies what is drawn there into
 * textures. InitPBuffer decides once which target is used, and BeginOffscreen and EndOffscreen
 * follow that choice. Between those two calls, each texture goes through SetTargetTexture, the
 * caller's drawing and CopyTargetToTexture, in that order. The chosen mode, the saved viewport and
 * the remembered texture are file-level state, so one bracket and one target texture can be active
 * at a time.
 */
#include "render/offscreen.h"

#include <GL/gl.h>

#include "gl/glh_extensions.h"
#include "gl/pbuffer.h"
#include "gl/texture_upload.h"
#include "platform/log.h"
#include "platform/platform.h"

namespace {

OffscreenState g_offscreen;

// The driver's own extension text (the combined text minus our trailing blanks would do,
// but this is what the driver says).
const char* DriverExtensions() {
    // glGetString returns null on an error, and a null must not reach the %s of the log call.
    const GLubyte* text = glGetString(GL_EXTENSIONS);
    return text ? reinterpret_cast<const char*>(text) : "";
}

void LogFramebufferBits(GLint& alpha) {
    GLint red = 0, green = 0, blue = 0, depth = 0;
    // Zeroed first because a failed glGetIntegerv leaves its output untouched; the caller then
    // sees 0 alpha bits.
    alpha = 0;
    glGetIntegerv(GL_RED_BITS, &red);
    glGetIntegerv(GL_GREEN_BITS, &green);
    glGetIntegerv(GL_BLUE_BITS, &blue);
    glGetIntegerv(GL_ALPHA_BITS, &alpha);
    glGetIntegerv(GL_DEPTH_BITS, &depth);
    LogMessage("\n  Color bits: %d (%d:%d:%d)", red + green + blue, red, green, blue);
    LogMessage("\n  Alpha bits: %d", alpha);
    LogMessage("\n  Depth bits: %d", depth);
}

}  // namespace

OffscreenState& GetOffscreenState() {
    return g_offscreen;
}

void ResetOffscreenState() {
    g_offscreen = OffscreenState{};
}

void InitPBuffer() {
    LogMessage("\n\n    InitPBuffer:\n    ===========\n");
    // Cleared first so that a repeated call keeps nothing from the previous one if it returns
    // early.
    g_offscreen.usePBuffer = false;
    g_offscreen.shadowsPossible = false;
    g_offscreen.glContext = GlContextCurrent();
    if (!g_offscreen.glContext) {
        LogMessage("\nNo GL context: no off-screen target");
        return;
    }
    // The off-screen target is a framebuffer object here, so that is the one extension asked
    // for (in place of the window system's pbuffer and pixel-format extensions).
    if (HasExtensions(" GL_EXT_framebuffer_object ")) {
        PBuffer& target = GetPBuffer();
        // A buffer that already exists is reused when this runs again.
        if (!target.Exists())
            target.Initialize(true);
        g_offscreen.usePBuffer = true;
    } else {
        LogMessage("\nFailed Init GL Extensions");
        LogMessage("\nExtensions: \n  %s", DriverExtensions());
        LogMessage("\nNecessary extensions were not supported:\n  %s",
                   UnsupportedExtensions().c_str());
        LogMessage("\nUsing back buffer instead of pbuffer:");
    }
    GLint alpha = 0;
    LogFramebufferBits(alpha);
    // Independent of the target choice: shadows can be possible with the back buffer too.
    if (alpha == 8) {
        g_offscreen.shadowsPossible = true;
    } else {
        ShowBox(MsgOwner::MainWindow, "NOTE",
                "NOTE: The screen must be in a True Color (32bit) display mode for shadows to "
                "work.");
    }
}

// There is one viewport slot, so a nested call would overwrite the outer viewport.
void BeginOffscreen() {
    if (g_offscreen.usePBuffer)
        GetPBuffer().MakeCurrent();
    glGetIntegerv(GL_VIEWPORT, g_offscreen.savedViewport);
}

void EndOffscreen() {
    const GLint* v = g_offscreen.savedViewport;
    glViewport(v[0], v[1], v[2], v[3]);
    if (g_offscreen.usePBuffer)
        MakeWindowCurrent();
}

// Rendering into a texture.

namespace {

struct TargetTexture {
    uint32_t glName = 0;
    int32_t width = 0;
    int32_t height = 0;
};

TargetTexture g_target;

}  // namespace

void SetTargetTexture(uint32_t glName, int32_t width, int32_t height) {
    g_target = {glName, width, height};
    glViewport(0, 0, width, height);
}

void CopyTargetToTexture() {
    if (g_target.glName == 0 || g_target.width <= 0 || g_target.height <= 0)
        return;
    glBindTexture(GL_TEXTURE_2D, g_target.glName);
    // Replaces texels without allocating, so level 0 must already be at least width by height. The
    // texture stays bound afterwards.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, g_target.width, g_target.height);
}

uint32_t TargetTextureName() {
    return g_target.glName;
}

void ResetOffscreenCopy() {
    g_target = TargetTexture{};
}

// Matrices.

SavedMatrices SaveMatrices() {
    SavedMatrices saved;
    glGetFloatv(GL_PROJECTION_MATRIX, saved.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, saved.modelView);
    return saved;
}

// Leaves the matrix mode at GL_MODELVIEW, whatever it was before.
void RestoreMatrices(const SavedMatrices& saved) {
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(saved.projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(saved.modelView);
}
