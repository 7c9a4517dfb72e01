#include "levelfiles/model_cache.h"

#include <map>
#include <memory>

#include "gl/texture_upload.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/model_decode.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/texture.h"
#include "levelfiles/texture_id.h"

namespace {

struct ModelCacheState {
    const GrfFile* grf = nullptr;
    std::map<uint32_t, Model*> byHandle;
    std::vector<Model*> list;  // owns the models, in decode order
    std::function<void(Model&)> releaseHook;
};

ModelCacheState& State() {
    static ModelCacheState state;
    return state;
}

// Sky textures are in no cache and live to the end of the process, after the GL context is
// gone, so they are held here and never destroyed at exit.
std::vector<std::unique_ptr<Texture>>& SkyTextures() {
    static auto* textures = new std::vector<std::unique_ptr<Texture>>();
    return *textures;
}

void DestroyModels(bool callHook) {
    ModelCacheState& state = State();
    for (Model* model : state.list) {
        if (callHook && state.releaseHook)
            state.releaseHook(*model);
        delete model;
    }
    state.list.clear();
    state.byHandle.clear();
}

bool IsModelBlock(const GrfFile* grf, uint32_t blockHandle) {
    if (!grf)
        return false;
    const GrfBlock* block = grf->BlockByHandle(blockHandle);
    return block && block->type == kGrfModelBlockType;
}

}  // namespace

void SetModelBlockFile(const GrfFile* grf) {
    State().grf = grf;
}
const GrfFile* ModelBlockFile() {
    return State().grf;
}

Model* GetModel(uint32_t blockHandle, uint32_t diffuse) {
    ModelCacheState& state = State();
    auto found = state.byHandle.find(blockHandle);
    if (found != state.byHandle.end())
        return found->second;
    if (!IsModelBlock(state.grf, blockHandle))
        return nullptr;
    auto model = std::make_unique<Model>();
    if (!DecodeModel(*state.grf, *model, blockHandle, diffuse))
        return nullptr;
    Model* result = model.release();
    state.list.push_back(result);
    state.byHandle[blockHandle] = result;
    return result;
}

Texture* GetSkyTexture(uint32_t blockHandle, uint32_t diffuse) {
    const GrfFile* grf = State().grf;
    if (!IsModelBlock(grf, blockHandle))
        return nullptr;
    ModelGeometry geometry;
    if (!DecodeModelGeometry(*grf, blockHandle, geometry))
        return nullptr;
    if (geometry.materials.empty())
        return nullptr;
    const MaterialNameHandles& first = geometry.materials.front();
    auto text = [&](uint32_t handle) {
        const char* t = grf->SymbolText(handle);
        return t ? std::string_view(t) : std::string_view();
    };
    const MaterialTextureMatch match =
        FindMaterialTexture(diffuse, text(first.texture), text(first.bump), text(first.opacity));
    if (match.pidIndex < 0)
        return nullptr;
    // Only a drawing context can use the sky's texture (it is uploaded now, not when first
    // drawn): without one its texels are not even decoded. The geometry above still is, so
    // a broken sky model is reported wherever the level is loaded.
    if (!GlContextCurrent())
        return nullptr;
    // An entry whose texels cannot be read gives no sky texture rather than an empty one.
    std::optional<TexturePixels> pixels = GetPidFile().LoadTexturePixels(match.pidIndex, false);
    if (!pixels)
        return nullptr;
    auto texture = std::make_unique<Texture>(match.alpha);
    UploadTexture(*texture, pixels->width, pixels->height, pixels->rgba.data());
    SkyTextures().push_back(std::move(texture));
    return SkyTextures().back().get();
}

void ReleaseSkyTextures() {
    SkyTextures().clear();
}

const std::vector<Model*>& ModelList() {
    return State().list;
}

void ReleaseModels() {
    DestroyModels(true);
}

void SetModelReleaseHook(std::function<void(Model&)> hook) {
    State().releaseHook = std::move(hook);
}

void ResetModelCache() {
    DestroyModels(false);
    State().grf = nullptr;
}
