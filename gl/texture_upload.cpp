#define GL_GLEXT_PROTOTYPES 1
#include "gl/texture_upload.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include "gl/gl_caps.h"

namespace {

PendingGlContext g_pendingContext = nullptr;

}  // namespace

void SetPendingGlContext(PendingGlContext finish) {
    g_pendingContext = finish;
}

bool GlContextCurrent() {
    if (g_pendingContext != nullptr) {
        const PendingGlContext finish = g_pendingContext;
        g_pendingContext = nullptr;
        finish();
    }
    return glGetString(GL_VERSION) != nullptr;
}

void DeleteTextureImage(uint32_t glName) {
    if (glName != 0) {
        const GLuint name = glName;
        glDeleteTextures(1, &name);
    }
}

bool IsPowerOfTwoSide(int32_t side) {
    // |INT32_MIN| has only bit 31 set, which does not count.
    const uint32_t magnitude =
        side < 0 ? 0u - static_cast<uint32_t>(side) : static_cast<uint32_t>(side);
    const uint32_t low = magnitude & 0x7FFFFFFFu;
    return low != 0 && (low & (low - 1)) == 0;
}

bool UploadKeepsNoAlpha(bool hasAlpha, int32_t width, int32_t height) {
    return !hasAlpha && IsPowerOfTwoSide(width) && IsPowerOfTwoSide(height) &&
           GetGlCaps().autoMipmaps;
}

uint32_t UploadTextureImage(bool hasAlpha, int32_t width, int32_t height, const uint8_t* rgba) {
    // The headless tool loads levels without any GL context. GL calls are then no-ops, but
    // the software mipmap builder works from the limits it queries and would run wild, so
    // nothing is uploaded.
    if (!GlContextCurrent())
        return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);

    if (!UploadKeepsNoAlpha(hasAlpha, width, height)) {
        gluBuild2DMipmaps(GL_TEXTURE_2D, 4, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    } else {
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
        const GLint format = GetGlCaps().useTexCompression ? GL_COMPRESSED_RGB_ARB : GL_RGB5;
        glTexImage2D(GL_TEXTURE_2D, 0, format, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
    return name;
}
