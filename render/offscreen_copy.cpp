/*
 * Keeps one texture name and size from aiming the viewport until the copy, so both cover the same
 * rectangle.
 */
#include "render/offscreen_copy.h"

#include <GL/gl.h>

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
    // Only existing texels are overwritten, so level 0 must already be allocated at this size or
    // larger.
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, g_target.width, g_target.height);
}

uint32_t TargetTextureName() {
    return g_target.glName;
}

void ResetOffscreenCopy() {
    g_target = TargetTexture{};
}
