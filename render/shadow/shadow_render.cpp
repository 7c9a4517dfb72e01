// Rendering one receiver's shadow texture: the view runs along the light through the
// receiver, whose own depth is laid down first; every shadow caster near that ray then
// writes alpha wherever it lies between the receiver and the light.
#include <GL/gl.h>
#include <GL/glu.h>

#include "levelfiles/model.h"
#include "render/model/model_draw.h"
#include "render/offscreen.h"
#include "render/shadow/shadow.h"
#include "render/shadow/shadow_texture.h"
#include "scene/instance.h"

namespace {

constexpr float kInverseRootThree = 0.57735026f;

}  // namespace

void RenderShadowTexture(Instance& receiver) {
    if (receiver.shadowTexture == nullptr || receiver.model == nullptr)
        return;
    SetTargetTexture(*receiver.shadowTexture);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);

    // In this frame a model within [-1, 1] on every axis fits the orthographic square.
    const Vec3 light = ShadowLightUnit();
    const Vec3 eye = receiver.position;
    const Vec3 up = ShadowViewUp(light);
    glPushMatrix();
    glScalef(kInverseRootThree, kInverseRootThree, kInverseRootThree);
    const float inverseScale = 1.0f / receiver.scale;
    glScalef(inverseScale, inverseScale, inverseScale);
    gluLookAt(eye.x, eye.y, eye.z, eye.x + light.x, eye.y + light.y, eye.z + light.z, up.x, up.y,
              up.z);

    // The receiver's own depth only.
    glDepthFunc(GL_LEQUAL);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    glPushMatrix();
    ApplyInstanceTransform(receiver);
    DrawModelAdditive(*receiver.model);
    glPopMatrix();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    // Casters on the light's side of it pass the depth test and add their alpha.
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    for (Instance* caster : ShadowCandidates) {
        if (caster == &receiver || !caster->castsShadow || caster->model == nullptr)
            continue;
        if (!SphereNearLightRay(receiver.sphere, caster->sphere, light))
            continue;
        glPushMatrix();
        ApplyInstanceTransform(*caster);
        DrawModelAdditive(*caster->model);
        glPopMatrix();
    }

    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glPopMatrix();
    CopyTargetToTexture();
}
