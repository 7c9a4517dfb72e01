/*
 * Provides an off-screen drawing target as a framebuffer object inside the window's own GL
 * context. Initialize builds the buffers and puts the earlier binding back; MakeCurrent saves the
 * window's GL state and binds the target; MakeWindowCurrent binds framebuffer 0 and restores that
 * state. The current flag pairs each save with one restore. The matrices have a single file-wide
 * slot, and MakeWindowCurrent acts on the shared GetPBuffer object. Failure to create or switch
 * ends the process.
 */
#include "gl/pbuffer.h"

#include <GL/glext.h>

#include <cstdio>
#include <cstdlib>

#include "gl/glh_extensions.h"
#include "platform/log.h"

namespace {

WindowContextHook g_windowHook = nullptr;

[[noreturn]] void EndProcess() {
    std::exit(-1);
}

// Does not return, so Initialize can use its results after each check without an else branch.
[[noreturn]] void CreationError(const char* line, const char* detail = nullptr) {
    LogMessage("%s", line);
    if (detail != nullptr)
        LogMessage("%s", detail);
    EndProcess();
}

// The system error a failed buffer creation reports, from the GL error it raised.
const char* CreationErrorDetail(GLenum error) {
    switch (error) {
        case GL_OUT_OF_MEMORY:
            return "error:  ERROR_NO_SYSTEM_RESOURCES\n";
        case GL_INVALID_VALUE:
            return "error:  ERROR_INVALID_DATA\n";
        case GL_INVALID_ENUM:
        case GL_INVALID_OPERATION:
            return "error:  ERROR_INVALID_PIXEL_FORMAT\n";
        default:
            // Null makes CreationError log its first line alone.
            return nullptr;
    }
}

// The window's matrices while the target is current. They are read and loaded back rather
// than pushed: GL guarantees a projection and texture stack of only two entries, and the
// drawing done in the target pushes its own.
struct WindowMatrices {
    GLfloat texture[16];
    GLfloat projection[16];
    GLfloat modelView[16];
};
WindowMatrices g_windowMatrices;

void SaveWindowState() {
    // The attribute stack saves the matrix mode but not the matrices themselves, which is why they
    // are read separately.
    glPushAttrib(GL_ALL_ATTRIB_BITS);
    glGetFloatv(GL_TEXTURE_MATRIX, g_windowMatrices.texture);
    glGetFloatv(GL_PROJECTION_MATRIX, g_windowMatrices.projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, g_windowMatrices.modelView);
}

// Selecting each matrix changes the matrix mode, so the attributes must be popped last to bring
// back the window's mode.
void RestoreWindowState() {
    glMatrixMode(GL_TEXTURE);
    glLoadMatrixf(g_windowMatrices.texture);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(g_windowMatrices.projection);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(g_windowMatrices.modelView);
    glPopAttrib();  // also restores the matrix mode and the viewport
}

}  // namespace

void PBuffer::Initialize(bool /*shareLists: one context, so always shared*/) {
    // Empties errors left by earlier drawing, so that the check after creation reports only what
    // happened here.
    while (glGetError() != GL_NO_ERROR) {
    }
    // This call also loads the framebuffer functions used below; without it their pointers would
    // be null.
    if (!HasExtensions(" GL_EXT_framebuffer_object ")) {
        CreationError("pbuffer creation error:  wglChoosePixelFormatARB() failed.\n");
    }
    const GlhEntryPoints& gl = Glh();
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE_EXT, &maxSize);
    // Checked before any GL object is made. With a limit of 16384, a 512 by 512 target passes,
    // while a width of 0 or 20000 ends the process.
    if (width <= 0 || height <= 0 || width > maxSize || height > maxSize) {
        CreationError("pbuffer creation error:  wglCreatePbufferARB() failed\n",
                      "error:  ERROR_INVALID_DATA\n");
    }

    // Remembered so that creation leaves the caller's framebuffer bound, whichever it was.
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &previous);
    gl.glGenFramebuffersEXT(1, &framebuffer);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    gl.glGenRenderbuffersEXT(1, &colourBuffer);
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colourBuffer);
    gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
    gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                    GL_RENDERBUFFER_EXT, colourBuffer);
    if (mode & kDepth) {
        gl.glGenRenderbuffersEXT(1, &depthBuffer);
        gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depthBuffer);
        gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
        gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                        GL_RENDERBUFFER_EXT, depthBuffer);
    }
    // One check covers all the calls above, because GL keeps a recorded error until it is read.
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR) {
        gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previous));
        CreationError("pbuffer creation error:  wglCreatePbufferARB() failed\n",
                      CreationErrorDetail(error));
    }
    // A combination of attachments the driver cannot draw to raises no GL error; it shows only in
    // this status.
    const GLenum status = gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status != GL_FRAMEBUFFER_COMPLETE_EXT) {
        gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previous));
        CreationError("pbuffer creation error:  Couldn't find a suitable pixel format.\n");
    }

    // The size the driver actually gave.
    GLint actualWidth = width, actualHeight = height;
    // The depth step may have left its own renderbuffer bound, and the size queries read the bound
    // one.
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, colourBuffer);
    gl.glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_WIDTH_EXT,
                                       &actualWidth);
    gl.glGetRenderbufferParameterivEXT(GL_RENDERBUFFER_EXT, GL_RENDERBUFFER_HEIGHT_EXT,
                                       &actualHeight);
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previous));
    width = actualWidth;
    height = actualHeight;
    LogMessage("\n Created a %d x %d pbuffer", width, height);
}

void PBuffer::MakeCurrent() {
    const GlhEntryPoints& gl = Glh();
    // Without a framebuffer there is nothing to bind, and the function pointer is null again after
    // a GlhReset.
    if (framebuffer == 0 || gl.glBindFramebufferEXT == nullptr) {
        LogMessage("PBuffer::MakeCurrent() failed.\n");
        EndProcess();
    }
    // Old errors are dropped here so that the test after the bind judges the bind alone.
    while (glGetError() != GL_NO_ERROR) {
    }
    // Saving again while already current would overwrite the window's matrices with the target's
    // and push attributes that no restore pops.
    if (!current)
        SaveWindowState();
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, framebuffer);
    if (glGetError() != GL_NO_ERROR) {
        LogMessage("PBuffer::MakeCurrent() failed.\n");
        EndProcess();
    }
    current = true;
    // Set after the save, so the window's own viewport returns when the attributes are popped.
    glViewport(0, 0, width, height);
}

void PBuffer::Destroy() {
    if (framebuffer == 0)
        return;
    const GlhEntryPoints& gl = Glh();
    // The window's state is restored while the framebuffer still exists, and the current flag is
    // cleared with it.
    if (current)
        MakeWindowCurrent();
    if (gl.glDeleteFramebuffersEXT != nullptr) {
        gl.glDeleteFramebuffersEXT(1, &framebuffer);
        if (colourBuffer != 0)
            gl.glDeleteRenderbuffersEXT(1, &colourBuffer);
        if (depthBuffer != 0)
            gl.glDeleteRenderbuffersEXT(1, &depthBuffer);
    }
    // Zero marks the target as absent: a second Destroy returns at once, and MakeCurrent refuses
    // to run.
    framebuffer = colourBuffer = depthBuffer = 0;
}

// The shared target is constructed on the first call, with 512 by 512 pixels and depth, and every
// caller gets the same object.
PBuffer& GetPBuffer() {
    static PBuffer pbuffer(512, 512, PBuffer::kDepth);
    return pbuffer;
}

// The hook is called at the start of each MakeWindowCurrent; null removes it, and the switch then
// counts as successful.
void SetWindowContextHook(WindowContextHook hook) {
    g_windowHook = hook;
}

void MakeWindowCurrent() {
    bool ok = true;
    // Runs first because the bind and the restore below act on whichever context is current. If it
    // reports failure, nothing is restored and the process ends.
    if (g_windowHook != nullptr)
        ok = g_windowHook();
    PBuffer& target = GetPBuffer();
    // When the target is not current there is no saved state, so popping here would unbalance the
    // attribute stack.
    if (ok && target.current) {
        if (Glh().glBindFramebufferEXT != nullptr) {
            Glh().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        }
        RestoreWindowState();
        target.current = false;
    }
    if (!ok) {
        std::fputs("PBuffer::MakeCurrent() failed.\n", stderr);
        std::exit(-1);
    }
}
