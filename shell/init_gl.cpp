#include "shell/init_gl.h"

#include "gl/gl_caps.h"
#include "platform/log.h"
#include "render/scene_frame.h"

namespace {
const char* TrueFalse(bool b) {
    return b ? "true" : "false";
}
}  // namespace

bool InitGL() {
    LogMessage("\n\n    InitGL\n    =====\n");
    // The GL state and the capability queries are the renderer's, shared with the headless
    // tool; the window adds its log lines.
    bool blend = false;
    InitRenderContext(blend);
    const GlCaps& caps = GetGlCaps();
    LogMessage("\nGL_TextureCompression: %s", TrueFalse(caps.hasTexCompression));
    LogMessage("\nGL_AutoGenMipmaps: %s", TrueFalse(caps.autoMipmaps));
    LogMessage("\nGL_hasTexDot3: %s", TrueFalse(caps.hasDot3));
    LogMessage("\nGL_hasMultitex: %s", TrueFalse(caps.hasMultitexCombine));
    LogMessage("\nGL_EXT_blend_color: %s", TrueFalse(blend));
    return true;
}
