/*
 * Keeps a small pool of off-screen framebuffers so that several ground-texture bakes can be drawn
 * before any is copied out. A bake is bracketed by Begin and End; Begin hands out the targets in
 * order, making each on first need, and notes which texture it is for. The copy pass then walks
 * the drawn ones, moves their pixels into the textures and frees the targets for reuse. All state
 * sits in one global, where drawn never exceeds made, and all but the waiting count and the reset
 * need the GL context current.
 */
#include "render/terrain/terrain_bake_targets.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <array>

#include "gl/glh_extensions.h"
#include "render/terrain/terrain_texture_pool.h"

namespace {

struct BakeTarget {
    GLuint framebuffer = 0;
    GLuint colour = 0;
    GLuint texture = 0;  // the texture its drawing is for; 0 when nothing waits for a copy
};

struct BakeTargets {
    std::array<BakeTarget, kTerrainBakeTargets> targets;
    int32_t width = 0, height = 0;  // every target's size; 0 before the first is made
    int32_t made = 0;               // targets[0 .. made) exist
    int32_t drawn = 0;              // targets[0 .. drawn) wait for their copy
    bool failed = false;            // the driver refused one: bakes copy at once from now on
    // One slot, written by Begin and read by End, so bakes cannot nest.
    GLint previous = 0;             // the framebuffer bound before the bake's target
};
BakeTargets g_targets;

bool FramebuffersAvailable() {
    const GlhEntryPoints& gl = Glh();
    return gl.glGenFramebuffersEXT != nullptr && gl.glBindFramebufferEXT != nullptr &&
           gl.glGenRenderbuffersEXT != nullptr && gl.glRenderbufferStorageEXT != nullptr &&
           gl.glFramebufferRenderbufferEXT != nullptr && gl.glCheckFramebufferStatusEXT != nullptr;
}

GLint BoundFramebuffer() {
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    return bound;
}

// Makes the next target; the framebuffer binding is left as it was.
bool MakeTarget(BakeTarget& target, int32_t width, int32_t height) {
    const GlhEntryPoints& gl = Glh();
    // Drains errors left by earlier calls, so that the check below sees only those raised here.
    while (glGetError() != GL_NO_ERROR) {
    }
    const GLint previous = BoundFramebuffer();
    gl.glGenFramebuffersEXT(1, &target.framebuffer);
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.framebuffer);
    gl.glGenRenderbuffersEXT(1, &target.colour);
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, target.colour);
    gl.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_RGBA8, width, height);
    gl.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                    GL_RENDERBUFFER_EXT, target.colour);
    gl.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, 0);
    // The error check catches a refused storage allocation, the status check a combination the
    // driver cannot render to.
    const bool ok = glGetError() == GL_NO_ERROR &&
                    gl.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT) ==
                        GL_FRAMEBUFFER_COMPLETE_EXT;
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previous));
    if (!ok) {
        gl.glDeleteFramebuffersEXT(1, &target.framebuffer);
        gl.glDeleteRenderbuffersEXT(1, &target.colour);
        target = BakeTarget{};
    }
    return ok;
}

}  // namespace

bool BeginTerrainBakeTarget(const TerrainTexture& texture) {
    BakeTargets& t = g_targets;
    if (t.failed || texture.glName == 0 || !FramebuffersAvailable())
        return false;
    // The first texture fixes the size for the whole pool; one of another size is turned away
    // until a reset.
    if (t.made == 0) {
        t.width = texture.width;
        t.height = texture.height;
    } else if (texture.width != t.width || texture.height != t.height) {
        return false;
    }
    if (t.drawn == kTerrainBakeTargets)
        CopyTerrainBakeTargets();
    // Every existing target is waiting, so another is needed: with made 3 and drawn 3 it becomes
    // targets[3], while with drawn 1 targets[1] is reused. The copy above sets drawn to 0 when the
    // pool is full, so the index stays below kTerrainBakeTargets.
    if (t.drawn == t.made) {
        if (!MakeTarget(t.targets[static_cast<size_t>(t.made)], t.width, t.height)) {
            // Later bakes stop trying, but targets already drawn still get their copy.
            t.failed = true;
            return false;
        }
        ++t.made;
    }
    BakeTarget& target = t.targets[static_cast<size_t>(t.drawn)];
    ++t.drawn;
    target.texture = texture.glName;
    t.previous = BoundFramebuffer();
    Glh().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.framebuffer);
    glViewport(0, 0, t.width, t.height);
    return true;
}

// Call only after a Begin that returned true, since the saved binding comes from there. The
// viewport is not put back.
void EndTerrainBakeTarget() {
    const BakeTargets& t = g_targets;
    Glh().glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(t.previous));
    if (t.drawn > 0)
        glBindTexture(GL_TEXTURE_2D, t.targets[static_cast<size_t>(t.drawn - 1)].texture);
}

void CopyTerrainBakeTargets() {
    BakeTargets& t = g_targets;
    if (t.drawn == 0)
        return;
    const GlhEntryPoints& gl = Glh();
    const GLint previous = BoundFramebuffer();
    GLuint lastTexture = 0;
    for (int32_t k = 0; k < t.drawn; ++k) {
        BakeTarget& target = t.targets[static_cast<size_t>(k)];
        gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, target.framebuffer);
        glBindTexture(GL_TEXTURE_2D, target.texture);
        // Reads from the framebuffer bound just above, so each target must be bound before its
        // copy.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, t.width, t.height);
        lastTexture = target.texture;
        target.texture = 0;
    }
    t.drawn = 0;
    gl.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, static_cast<GLuint>(previous));
    // Leaves bound the texture of the latest bake, as copying each bake at once would.
    glBindTexture(GL_TEXTURE_2D, lastTexture);
}

int32_t TerrainBakeCopiesWaiting() {
    return g_targets.drawn;
}

// Copies still waiting are dropped, so make them first if their texels matter.
void DeleteTerrainBakeTargets() {
    BakeTargets& t = g_targets;
    const GlhEntryPoints& gl = Glh();
    // A deleted framebuffer that is bound reverts the binding to the default one.
    if (t.made > 0 && gl.glDeleteFramebuffersEXT != nullptr) {
        for (int32_t k = 0; k < t.made; ++k) {
            gl.glDeleteFramebuffersEXT(1, &t.targets[static_cast<size_t>(k)].framebuffer);
            gl.glDeleteRenderbuffersEXT(1, &t.targets[static_cast<size_t>(k)].colour);
        }
    }
    ResetTerrainBakeTargets();
}

// Also clears the failure flag and the fixed size, so the next Begin tries afresh.
void ResetTerrainBakeTargets() {
    g_targets = BakeTargets{};
}
