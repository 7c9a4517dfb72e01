/*
 * Draws the sky around the camera in three layers: a flat-coloured fan, the same fan with
 * scrolling clouds blended over it, and a round sun point. Depth testing is off, which also stops
 * depth writes, so scene geometry drawn afterwards covers it. Lighting is restored as found, but
 * blending, texturing and culling are left off.
 */
#include "render/sky/sky.h"

#include <GL/gl.h>

#include <cmath>

#include "levelfiles/level_files.h"
#include "levelfiles/texture.h"
#include "render/camera.h"
#include "render/render_state.h"
#include "scene/level_state.h"

namespace {

void DrawDomeFan(float f) {
    glBegin(GL_TRIANGLE_FAN);
    glVertex3f(0.0f, 0.0f, 40.0f);
    const float rim[9][2] = {{f, 0},   {f, f},  {0, f},  {-f, f}, {-f, 0},
                             {-f, -f}, {0, -f}, {f, -f}, {f, 0}};
    for (const auto& p : rim)
        glVertex3f(p[0], p[1], -20.0f);
    glEnd();
}

}  // namespace

bool IsSumLevel() {
    return CurrentLevelFiles().levelName == "sum";
}

void DrawSky() {
    const LevelState& level = GetLevelState();
    if (level.skyTexture == nullptr)
        return;
    const Vec3& camera = GetCamera().position;
    const bool lighting = glIsEnabled(GL_LIGHTING);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glBindTexture(GL_TEXTURE_2D, level.skyTexture->glName);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPushMatrix();
    glTranslatef(camera.x, camera.y, camera.z);

    const float f = kFarPlane;
    const float r = f * 0.005f;
    double whole = 0.0;
    // Only the fraction is kept, so the offset stays small however long the clock runs: at 250 the
    // product 1.25 gives 0.25.
    const float scroll = static_cast<float>(std::modf(GetRenderState().frameClock * 0.005, &whole));

    if (IsSumLevel())
        glColor4f(0.5647059f, 0.572549f, 0.6901961f, 1.0f);
    else
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glDisable(GL_CULL_FACE);
    DrawDomeFan(f);

    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glEnable(GL_TEXTURE_2D);
    // As r is f / 200, k is 0.0025 whatever f is; s runs from 0 at x = -f to r at x = f, one
    // repeat per 400 units.
    const float k = r / (2.0f * f);
    const GLfloat planeS[4] = {k, 0.0f, 0.0f, r * 0.5f};
    const GLfloat planeT[4] = {0.0f, k, 0.0f, r * 0.5f};
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
    glTexGenfv(GL_S, GL_OBJECT_PLANE, planeS);
    glTexGenfv(GL_T, GL_OBJECT_PLANE, planeT);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    // The fan moves with the camera, which alone would pin the clouds to the viewer; this adds
    // 2.5% of the camera's travel, a quarter repeat per 4000 units.
    glTranslatef(camera.x * k * 0.025f + scroll, camera.y * k * 0.025f, 0.0f);
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_CULL_FACE);
    DrawDomeFan(f);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);

    glEnable(GL_POINT_SMOOTH);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPointSize(15.0f);
    const Vec3& light = level.lightDirection;
    glBegin(GL_POINTS);
    // The light direction points away from the sun, hence the negation.
    glVertex3f(-light.x, -light.y, -light.z);
    glEnd();
    glDisable(GL_BLEND);

    glPopMatrix();
    if (lighting)
        glEnable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
}
