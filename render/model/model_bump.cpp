/*
 * Redraws the bumped faces of a model on top of themselves, with the light expressed as a colour
 * that the texture units combine with the bump map. The light is first turned into the model's
 * frame, then for each face into its texture space, and stored as unit 0's constant colour. Mode 3
 * multiplies in the plain texture on unit 1 and afterwards blends the plain texture over the
 * result. The faces must already be in the depth buffer under the same transform. GL state is
 * changed directly here, so a running state batch has to be suspended around the call.
 */
#include "render/model/model_bump.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "gl/glh_extensions.h"
#include "levelfiles/model.h"
#include "levelfiles/texture.h"
#include "levelfiles/texture_cache.h"
#include "render/model/model_draw.h"
#include "scene/instance.h"
#include "scene/level_state.h"
#include "scene/view_settings.h"
#include "support/matrix3.h"

namespace {

constexpr float kRadiansToDegrees = 57.29577951308232f;

// Wrap modes belong to the bound texture, so this must follow the bind.
void SetWrap(bool clamp) {
    const GLint wrap = clamp ? GL_CLAMP : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

// The dot3 function of whichever dot3 extension the driver has.
GLint Dot3Function() {
    const std::string& text = CombinedExtensionText();
    // The trailing space keeps a longer extension name that starts the same way from matching.
    if (text.find("GL_ARB_texture_env_dot3 ") != std::string::npos)
        return GL_DOT3_RGB_ARB;
    return GL_DOT3_RGB_EXT;
}

// Works on whichever texture unit is active. On false nothing new has been bound by the call
// below.
bool BindTexture(ModelMaterial& material, Texture* texture) {
    if (texture == nullptr)
        return false;
    if (texture->glName == 0)
        LoadMaterialTextures(material);
    // Tested after the upload attempt, so a texture that still has no GL name is not bound.
    if (texture->glName == 0 || !material.bumped)
        return false;
    glBindTexture(GL_TEXTURE_2D, texture->glName);
    SetWrap(material.clamp != 0);
    return true;
}

// The vector towards the light in the model's own frame: the inverse of the instance's
// rotation applied to the reversed light direction (the scale is left out).
Vec3 ObjectSpaceLight(const Instance& instance) {
    Matrix3 m;
    // Instance angles are in radians and are converted to degrees here: 1.5708 becomes 90.
    RotateX(m, instance.rotation.x * kRadiansToDegrees, false);
    RotateY(m, instance.rotation.y * kRadiansToDegrees, false);
    RotateZ(m, instance.rotation.z * kRadiansToDegrees, false);
    Vec3 l = -GetLevelState().lightDirection;
    Transform(m, l);
    return l;
}

// Unit 0's constant colour for one face: the light vector in the face's texture space and
// its height above the face.
void SetFaceLightColour(const Model& model, const ModelFace& face, const Vec3& light) {
    const ModelVertex& v0 = model.vertices[face.vertex[0]];
    const ModelVertex& v1 = model.vertices[face.vertex[1]];
    const ModelVertex& v2 = model.vertices[face.vertex[2]];
    const Vec3 e1 = v1.position - v0.position;
    const Vec3 e2 = v2.position - v0.position;
    Vec3 n = Cross(e1, e2);
    const float nl = Length(n);
    // A face without area keeps a zero normal, which gives a blue of 0.5 below instead of a
    // division by zero.
    if (nl > 0.0f)
        n = n * (1.0f / nl);
    // Finds c and b so that c * e1 + b * e2 is the light's part in the face's plane. w is e2
    // without its share along e1, and c corrects a for that share. With e1 = (1,0,0), e2 = (1,1,0)
    // and light (0,1,0): a = 0, e2e1 = 1, w = (0,1,0), b = 1, c = -1, and e2 - e1 is indeed
    // (0,1,0).
    float a = 0.0f, b = 0.0f, c = 0.0f;
    const float e1e1 = Dot(e1, e1);
    if (e1e1 > 0.0f) {
        a = Dot(e1, light) / e1e1;
        const float e2e1 = Dot(e2, e1) / e1e1;
        const Vec3 w = e2 - e2e1 * e1;
        const float ww = Dot(w, w);
        // Parallel edges leave w at zero; the light is then measured along e1 alone.
        b = ww > 0.0f ? Dot(w, light) / ww : 0.0f;
        c = a - b * e2e1;
    }
    // The same weights applied to the edges' texture coordinates give the light's direction in u
    // and v. The result is not normalised, so it grows with the texture's tiling.
    const float s = c * (v1.u - v0.u) + b * (v2.u - v0.u);
    const float t = c * (v1.v - v0.v) + b * (v2.v - v0.v);
    // Packs signed values into the colour range, with s and t reversed: s = 1 gives 0, s = 0 gives
    // 0.5 and s = -1 gives 1. The height is not reversed.
    const GLfloat colour[4] = {(1.0f - s) * 0.5f, (1.0f - t) * 0.5f, (Dot(n, light) + 1.0f) * 0.5f,
                               1.0f};
    glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, colour);
}

// Sets up the active unit only. Source 0 is that unit's own texture; GL_REPLACE uses nothing else,
// so source1 has no effect in mode 1.
void SetCombine(GLint function, GLint source1) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, function);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, source1);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB_ARB, GL_SRC_COLOR);
    glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB_ARB, GL_SRC_COLOR);
}

// Mode 3's last pass: the plain texture of the bumped, textured faces, batched by material.
void DrawPlainTextureOver(Model& model) {
    int32_t batchMaterial = -1;
    for (const ModelFace& face : model.faces) {
        if (face.material < 0 || static_cast<size_t>(face.material) >= model.materials.size())
            continue;
        ModelMaterial& material = model.materials[static_cast<size_t>(face.material)];
        if (material.occlusion || !material.bumped || !material.textured)
            continue;
        if (face.material != batchMaterial) {
            if (batchMaterial >= 0)
                glEnd();
            // Reset before the bind, so that after a failed bind no glEnd is sent for a batch that
            // is already closed.
            batchMaterial = -1;
            if (!BindMaterialTexture(material))
                continue;
            glBegin(GL_TRIANGLES);
            batchMaterial = face.material;
        }
        for (uint32_t index : face.vertex) {
            const ModelVertex& v = model.vertices[index];
            glTexCoord2f(v.u, v.v);
            glNormal3f(v.normal.x, v.normal.y, v.normal.z);
            glVertex3f(v.position.x, v.position.y, v.position.z);
        }
    }
    if (batchMaterial >= 0)
        glEnd();
}

}  // namespace

void DrawBumpPasses(Model& model, const Instance& instance, int bumpMode) {
    const GlhEntryPoints& gl = Glh();
    if (gl.glActiveTextureARB == nullptr || gl.glMultiTexCoord2fvARB == nullptr ||
        gl.glBlendColorEXT == nullptr)
        return;
    const bool lighting = GetViewSettings().lighting;
    if (lighting)
        glDisable(GL_LIGHTING);
    // Only fragments at exactly the depth already stored pass, so hidden parts of the model stay
    // untouched.
    glDepthFunc(GL_EQUAL);
    glDisable(GL_BLEND);

    gl.glActiveTextureARB(GL_TEXTURE0_ARB);
    glEnable(GL_TEXTURE_2D);
    SetCombine(bumpMode == 1 ? GL_REPLACE : Dot3Function(), GL_CONSTANT_ARB);
    if (bumpMode == 3) {
        gl.glActiveTextureARB(GL_TEXTURE1_ARB);
        glEnable(GL_TEXTURE_2D);
        SetCombine(GL_MODULATE, GL_PREVIOUS_ARB);
        // Back to unit 0, because the face colour and the bump map in the loop below go to the
        // active unit.
        gl.glActiveTextureARB(GL_TEXTURE0_ARB);
    }

    const Vec3 light = ObjectSpaceLight(instance);
    for (const ModelFace& face : model.faces) {
        if (face.material < 0 || static_cast<size_t>(face.material) >= model.materials.size())
            continue;
        ModelMaterial& material = model.materials[static_cast<size_t>(face.material)];
        if (material.occlusion || !material.bumped)
            continue;
        SetFaceLightColour(model, face, light);
        // Skipping here is possible without cleanup, as unit 0 is still active and no primitive is
        // open.
        if (!BindTexture(material, material.bumpTexture))
            continue;
        // Unit 1 is enabled only in mode 3; in the other modes this binding does not show.
        gl.glActiveTextureARB(GL_TEXTURE1_ARB);
        if (material.textured)
            BindTexture(material, material.texture);
        gl.glActiveTextureARB(GL_TEXTURE0_ARB);
        // One batch per face: the constant colour differs from face to face and cannot be changed
        // between glBegin and glEnd.
        glBegin(GL_TRIANGLES);
        for (uint32_t index : face.vertex) {
            const ModelVertex& v = model.vertices[index];
            const GLfloat uv[2] = {v.u, v.v};
            gl.glMultiTexCoord2fvARB(GL_TEXTURE0_ARB, uv);
            gl.glMultiTexCoord2fvARB(GL_TEXTURE1_ARB, uv);
            glVertex3f(v.position.x, v.position.y, v.position.z);
        }
        glEnd();
    }

    // Leaves unit 0 active, modulating and still textured, which the plain pass below relies on.
    gl.glActiveTextureARB(GL_TEXTURE1_ARB);
    glDisable(GL_TEXTURE_2D);
    gl.glActiveTextureARB(GL_TEXTURE0_ARB);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

    if (bumpMode == 3) {
        glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE_MINUS_CONSTANT_ALPHA_EXT, GL_CONSTANT_ALPHA_EXT);
        // The alpha of 0.75 weights what is already drawn, and the plain texture gets the
        // remaining 0.25: 0.8 over 0.4 gives 0.2 + 0.3 = 0.5.
        gl.glBlendColorEXT(1.0f, 1.0f, 1.0f, 0.75f);
        DrawPlainTextureOver(model);
    }

    if (lighting)
        glEnable(GL_LIGHTING);
    glDisable(GL_BLEND);
    // Set to a fixed value, not to one saved at the start, so the surrounding drawing has to use
    // GL_LEQUAL.
    glDepthFunc(GL_LEQUAL);
}
