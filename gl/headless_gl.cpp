/*
 * Makes an OpenGL context on an EGL pbuffer without a window and reads its pixels back. The
 * constructor works through display, config, API, surface and context, then makes the result
 * current. Any failing step records its reason through Fail and leaves the object unusable, which
 * MakeCurrent and the pixel readers check. Each handle is stored as soon as it exists, so the
 * destructor frees just what was made. Pixel reads act on the calling thread's current context, so
 * MakeCurrent must come first if another one was bound.
 */
#include "gl/headless_gl.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// One display for the whole program: terminating it would end every other context
// made on it, so it stays initialised until the process exits.
EGLDisplay SurfacelessDisplay(std::string* error) {
    static EGLDisplay display = EGL_NO_DISPLAY;
    static bool tried = false;
    static std::string failure;
    // The set-up is tried once. Its display or its failure text is kept, so later calls give the
    // same answer without a retry.
    if (!tried) {
        tried = true;
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (!getPlatformDisplay) {
            failure = "eglGetPlatformDisplayEXT is not available";
        } else {
            EGLDisplay d =
                getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
            EGLint major = 0;
            EGLint minor = 0;
            if (d == EGL_NO_DISPLAY) {
                failure = "no surfaceless EGL display";
            } else if (!eglInitialize(d, &major, &minor)) {
                char buf[64];
                std::snprintf(buf, sizeof buf, "eglInitialize failed (0x%x)", eglGetError());
                failure = buf;
            } else {
                display = d;
            }
        }
    }
    if (display == EGL_NO_DISPLAY && error)
        *error = failure;
    return display;
}

// eglGetError reports the latest EGL call on this thread and then resets, so this must run
// directly after the failing call. If eglChooseConfig succeeds but matches nothing, the code shown
// is 0x3000, EGL_SUCCESS.
std::string EglError(const char* what) {
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%x)", what, eglGetError());
    return buf;
}

}  // namespace

HeadlessGl::HeadlessGl(int width, int height) : width_(width), height_(height) {
    if (width <= 0 || height <= 0) {
        Fail("the pbuffer needs a positive size");
        return;
    }
    std::string why;
    EGLDisplay display = SurfacelessDisplay(&why);
    if (display == EGL_NO_DISPLAY) {
        Fail(why);
        return;
    }
    display_ = display;
    // EGL treats these sizes as minimums, so a request for 16 depth bits may return a 24-bit
    // buffer.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_DEPTH_SIZE,
                                    16,
                                    EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Finding no match is not an error in EGL, so the count has to be tested as well.
    if (!eglChooseConfig(display, configAttribs, &config, 1, &count) || count < 1) {
        Fail(EglError("eglChooseConfig (RGBA8, depth, pbuffer, desktop GL)"));
        return;
    }
    // Must precede eglCreateContext: the bound API decides the kind of context, and EGL's default
    // is OpenGL ES.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        Fail(EglError("eglBindAPI(EGL_OPENGL_API)"));
        return;
    }
    const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttribs);
    if (surface == EGL_NO_SURFACE) {
        Fail(EglError("eglCreatePbufferSurface"));
        return;
    }
    surface_ = surface;
    // The compatibility profile keeps the single GL_EXTENSIONS string that HasExtension reads; a
    // core profile has dropped it.
    const EGLint contextAttribs[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                     EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttribs);
    if (context == EGL_NO_CONTEXT) {
        Fail(EglError("eglCreateContext (compatibility profile)"));
        return;
    }
    context_ = context;
    // Set before the call because MakeCurrent refuses to run while it is false; if binding fails,
    // Fail clears it again.
    ok_ = true;
    if (!MakeCurrent())
        return;
    glViewport(0, 0, width, height);
}

HeadlessGl::~HeadlessGl() {
    if (!display_)
        return;
    EGLDisplay display = static_cast<EGLDisplay>(display_);
    // A current context is only marked for deletion by EGL, so it is unbound first. Another
    // object's current context is left alone.
    if (eglGetCurrentContext() == static_cast<EGLContext>(context_)) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    if (context_)
        eglDestroyContext(display, static_cast<EGLContext>(context_));
    if (surface_)
        eglDestroySurface(display, static_cast<EGLSurface>(surface_));
}

// Returns false so that a caller can fail and return in one statement. Nothing sets ok_ again
// after construction, so one failed MakeCurrent disables the object for good.
bool HeadlessGl::Fail(const std::string& what) {
    ok_ = false;
    error_ = what;
    return false;
}

bool HeadlessGl::MakeCurrent() {
    if (!ok_)
        return false;
    EGLSurface surface = static_cast<EGLSurface>(surface_);
    if (!eglMakeCurrent(static_cast<EGLDisplay>(display_), surface, surface,
                        static_cast<EGLContext>(context_))) {
        return Fail(EglError("eglMakeCurrent"));
    }
    return true;
}

// Unbinds whatever context is current on this thread, even one of another object. ok_ is
// untouched, so MakeCurrent can follow on a different thread.
void HeadlessGl::Release() {
    if (display_ != nullptr)
        eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                       EGL_NO_CONTEXT);
}

std::array<uint8_t, 4> HeadlessGl::ReadPixel(int x, int y) const {
    std::array<uint8_t, 4> px{};
    // For a 64 by 64 buffer the valid coordinates are 0 to 63; anything else returns the zeroed
    // array without a GL call.
    if (!ok_ || x < 0 || y < 0 || x >= width_ || y >= height_)
        return px;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px.data());
    return px;
}

std::vector<uint8_t> HeadlessGl::ReadPixels() const {
    std::vector<uint8_t> pixels;
    if (!ok_)
        return pixels;
    // The cast comes first so that the product is computed in size_t rather than int. At 64 by 64
    // this is 16384 bytes, and pixel (10, 20) starts at (20 * 64 + 10) * 4 = 5160.
    pixels.resize(static_cast<size_t>(width_) * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Accepts a hit only when blanks or the ends of the list enclose it. Looking for GL_EXT_texture in
// "GL_EXT_texture3D GL_EXT_texture", the hit at 0 is followed by "3" and rejected, the search
// resumes at 14, and the hit at 17 is accepted. An empty name is refused up front, since it would
// never move the position forward.
bool HeadlessGl::HasExtension(const char* extension) {
    const char* all = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!all || !extension || !*extension)
        return false;
    const std::string_view list(all);
    const std::string_view name(extension);
    size_t pos = 0;
    while ((pos = list.find(name, pos)) != std::string_view::npos) {
        const bool startOk = pos == 0 || list[pos - 1] == ' ';
        const size_t end = pos + name.size();
        const bool endOk = end == list.size() || list[end] == ' ';
        if (startOk && endOk)
            return true;
        pos = end;
    }
    return false;
}
