// The shadowed draw of a receiver: lit as usual, then its shadow texture projected from the
// light into the destination alpha, then drawn again by the dimmed light, blended by that
// alpha.
#include <GL/gl.h>
#include <GL/glu.h>

#include "levelfiles/model.h"
#include "render/model/model_draw.h"
#include "render/shadow/shadow.h"
#include "render/shadow/shadow_texture.h"
#include "scene/instance.h"
#include "scene/view_settings.h"

namespace {

constexpr double kRadiansToDegrees = 57.29577951308232;
constexpr float kInverseRootThree = 0.57735026f;

// Every non-occlusion face with its model-space position as the texture coordinate, so the
// texture matrix finds the texel the shadow rendering gave that point.
void DrawModelProjected(const Model& model) {
    glBegin(GL_TRIANGLES);
    for (const ModelFace& face : model.faces) {
        // Indices were checked by the decoder; a hand-made model gets the same care.
        if (face.material < 0 || static_cast<size_t>(face.material) >= model.materials.size() ||
            model.materials[static_cast<size_t>(face.material)].occlusion)
            continue;
        if (face.vertex[0] >= model.vertices.size() || face.vertex[1] >= model.vertices.size() ||
            face.vertex[2] >= model.vertices.size())
            continue;
        for (uint32_t index : face.vertex) {
            const Vec3& p = model.vertices[index].position;
            glTexCoord3f(p.x, p.y, p.z);
            glVertex3f(p.x, p.y, p.z);
        }
    }
    glEnd();
}

// Model space to the shadow texture: the receiver's rotation and the light's view give the
// orthographic square of the rendering, mapped from [-1, 1] to [0, 1].
void LoadShadowTextureMatrix(const Instance& instance) {
    const Vec3 light = ShadowLightUnit();
    const Vec3 up = ShadowViewUp(light);
    glMatrixMode(GL_TEXTURE);
    glScalef(0.5f, 0.5f, 0.5f);
    glTranslatef(1.0f, 1.0f, 1.0f);
    gluLookAt(0.0, 0.0, 0.0, light.x, light.y, light.z, up.x, up.y, up.z);
    const Vec3& r = instance.rotation;
    glRotatef(static_cast<float>(r.z * kRadiansToDegrees), 0.0f, 0.0f, 1.0f);
    glRotatef(static_cast<float>(r.y * kRadiansToDegrees), 0.0f, 1.0f, 0.0f);
    glRotatef(static_cast<float>(r.x * kRadiansToDegrees), 1.0f, 0.0f, 0.0f);
    glScalef(kInverseRootThree, kInverseRootThree, kInverseRootThree);
}

}  // namespace

void DrawShadowedInstance(Instance& instance) {
    if (instance.model == nullptr)
        return;
    Model& model = *instance.model;
    const bool lighting = GetViewSettings().lighting;
    DrawModel(model, &instance, StandardBlend);

    glDepthFunc(GL_EQUAL);
    if (lighting)
        glDisable(GL_LIGHTING);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBindTexture(GL_TEXTURE_2D, instance.shadowTexture ? instance.shadowTexture->glName : 0);
    LoadShadowTextureMatrix(instance);
    glEnable(GL_TEXTURE_2D);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    DrawModelProjected(model);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDisable(GL_TEXTURE_2D);
    if (lighting)
        glEnable(GL_LIGHTING);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);

    glDisable(GL_LIGHT1);
    glEnable(GL_LIGHT2);
    DrawModel(model, &instance, ShadowBlend);
    glDisable(GL_LIGHT2);
    glEnable(GL_LIGHT1);
    glDepthFunc(GL_LEQUAL);
}
