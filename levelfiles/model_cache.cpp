#include "levelfiles/model_cache.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>

#include "gl/texture_upload.h"
#include "levelfiles/grf_file.h"
#include "levelfiles/model_decode.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/texture.h"
#include "levelfiles/texture_id.h"
#include "support/shared_work.h"

namespace {

struct ModelCacheState {
    const GrfFile* grf = nullptr;
    std::map<uint32_t, Model*> byHandle;
    std::vector<Model*> list;  // owns the models, in decode order
    std::function<void(Model&)> releaseHook;
    std::unordered_map<uint32_t, ModelGeometry> prefetched;  // by block handle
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
    state.prefetched.clear();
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
    if (auto ahead = state.prefetched.find(blockHandle); ahead != state.prefetched.end()) {
        ModelGeometry geometry = std::move(ahead->second);
        state.prefetched.erase(ahead);
        DecodeModel(*state.grf, *model, blockHandle, diffuse, std::move(geometry));
    } else if (!DecodeModel(*state.grf, *model, blockHandle, diffuse)) {
        return nullptr;
    }
    Model* result = model.release();
    state.list.push_back(result);
    state.byHandle[blockHandle] = result;
    return result;
}

void PrefetchModelGeometry(std::vector<uint32_t> handles) {
    ModelCacheState& state = State();
    const GrfFile* grf = state.grf;
    if (!grf)
        return;
    std::sort(handles.begin(), handles.end());
    handles.erase(std::unique(handles.begin(), handles.end()), handles.end());
    std::erase_if(handles, [&](uint32_t handle) {
        return state.byHandle.count(handle) != 0 || state.prefetched.count(handle) != 0 ||
               !IsModelBlock(grf, handle);
    });
    if (handles.empty())
        return;
    // The symbol index is made on the first lookup: made here, the threads only read it.
    grf->SymbolText(0);
    std::vector<std::optional<ModelGeometry>> decoded(handles.size());
    // Below some dozens a thread costs more than it saves.
    ShareWork(handles.size(), 64, [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) {
            ModelGeometry geometry;
            if (DecodeModelGeometryQuietly(*grf, handles[k], geometry))
                decoded[k] = std::move(geometry);
        }
    });
    for (size_t k = 0; k < handles.size(); ++k) {
        if (decoded[k])
            state.prefetched.emplace(handles[k], std::move(*decoded[k]));
    }
}

void DropPrefetchedGeometry() {
    State().prefetched = {};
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
