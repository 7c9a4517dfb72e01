// The model cache: one decoded Model per model block, shared by every instance of it.
//
// The cache and its list (in decode order) own the models from the first GetModel of a level
// until ReleaseModels at unload. Decoding reads the block file set by SetModelBlockFile and the
// level's texture index (GetPidFile()).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "levelfiles/model.h"

class GrfFile;
struct Texture;

// The block file the models are decoded from (the level's .grf); not owned, may be null.
void SetModelBlockFile(const GrfFile* grf);
const GrfFile* ModelBlockFile();

// The cached Model of this model block (whatever `diffuse` was when it was first decoded), or
// a freshly decoded one. Null when the block is not a model block (type 4) or does not decode;
// a decode failure has shown its message box.
Model* GetModel(uint32_t blockHandle, uint32_t diffuse);

// The sky's colour texture: the first material of the model block, looked up, decoded and
// uploaded. Null when the block is not a model block, does not decode, has no materials or
// its texture is not found, and without a current GL context (the texels are then not
// decoded; the geometry is, with its reports). The texture is in no cache; it stays
// alive until the process ends (like the level's other long-lived textures).
Texture* GetSkyTexture(uint32_t blockHandle, uint32_t diffuse);
// Destroys the sky textures made so far (their GL names too: the context must be current).
// For a level that is closed while the program goes on.
void ReleaseSkyTextures();

// Every decoded model, in decode order.
const std::vector<Model*>& ModelList();

// Destroys every model (after the release hook) and empties the cache and its list.
void ReleaseModels();
// Called for each model as it is released; the renderer installs one that deletes the model's
// display list. None by default.
void SetModelReleaseHook(std::function<void(Model&)> hook);

// Empties the cache without calling the hook and forgets the block file (tests start clean).
void ResetModelCache();
