/*
 * Derives a model's draw flags in two passes: the materials first, then the faces, which can only
 * take clamp away again.
 */
#include "levelfiles/model_draw_flags.h"

#include "levelfiles/model.h"
#include "levelfiles/texture.h"

namespace {

// A little slack around [0, 1]: coordinates a hair outside still clamp.
bool InClampRange(float x) {
    return x >= -0.01f && x <= 1.01f;
}

// Gives null for an index outside the material list, so the caller skips such a face.
ModelMaterial* MaterialOf(Model& model, const ModelFace& face) {
    if (face.material < 0 || static_cast<size_t>(face.material) >= model.materials.size()) {
        return nullptr;
    }
    return &model.materials[static_cast<size_t>(face.material)];
}

}  // namespace

void PrepareModelDrawFlags(Model& model) {
    model.hasAlphaTexture = 0;
    model.hasBump = 0;
    for (ModelMaterial& material : model.materials) {
        if (material.textured && material.texture && material.texture->alpha) {
            model.hasAlphaTexture = 1;
        }
        if (material.bumped)
            model.hasBump = 1;
        // Clamp starts at 1 and is only ever cleared below, so a material that no face uses keeps
        // it.
        material.clamp = 1;
    }
    for (const ModelFace& face : model.faces) {
        ModelMaterial* material = MaterialOf(model, face);
        if (!material || !material->textured || !material->clamp)
            continue;
        for (uint32_t index : face.vertex) {
            if (index >= model.vertices.size())
                continue;
            const ModelVertex& vertex = model.vertices[index];
            // One corner outside is enough, for example u = 1.5.
            if (!InClampRange(vertex.u) || !InClampRange(vertex.v))
                material->clamp = 0;
        }
    }
}
