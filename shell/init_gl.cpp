#include "shell/init_gl.h"

#include <GL/gl.h>

#include "levelfiles/gl_caps.h"
#include "platform/log.h"
#include "shell/glh/glh_extensions.h"

namespace {
const char* TrueFalse(bool b) {
    return b ? "true" : "false";
}
}  // namespace

bool InitGL() {
    LogMessage("\n\n    InitGL\n    =====\n");
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);

    const GLfloat noAmbient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, noAmbient);
    const GLfloat ambient[4] = {0.3f, 0.3f, 0.3f, 1.0f};
    const GLfloat diffuse1[4] = {0.8f, 0.8f, 0.8f, 1.0f};
    const GLfloat diffuse2[4] = {0.15f, 0.15f, 0.15f, 1.0f};
    glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse1);
    glLightfv(GL_LIGHT2, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT2, GL_DIFFUSE, diffuse2);
    // Instances are scaled: normals are brought back to unit length after the transform.
    glEnable(GL_NORMALIZE);

    GlCaps& caps = GetGlCaps();
    caps.hasTexCompression = HasExtensions(" GL_ARB_texture_compression ") ||
                             HasExtensions(" GL_EXT_texture_compression ");
    LogMessage("\nGL_TextureCompression: %s", TrueFalse(caps.hasTexCompression));
    caps.useTexCompression = false;
    caps.autoMipmaps = HasExtensions(" GL_SGIS_generate_mipmap ");
    LogMessage("\nGL_AutoGenMipmaps: %s", TrueFalse(caps.autoMipmaps));
    caps.hasDot3 =
        HasExtensions(" GL_ARB_texture_env_dot3 ") || HasExtensions(" GL_EXT_texture_env_dot3 ");
    LogMessage("\nGL_hasTexDot3: %s", TrueFalse(caps.hasDot3));
    caps.hasMultitexCombine = HasExtensions(" GL_EXT_texture_env_combine GL_ARB_multitexture ");
    LogMessage("\nGL_hasMultitex: %s", TrueFalse(caps.hasMultitexCombine));
    const bool blend = HasExtensions(" GL_EXT_blend_color ");
    LogMessage("\nGL_EXT_blend_color: %s", TrueFalse(blend));
    caps.canBumpmap = caps.hasDot3 && caps.hasMultitexCombine && blend;
    return true;
}
