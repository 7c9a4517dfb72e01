// Decoding a model block tree (model, geometry, mapping and material blocks) into a Model.
//
// Both geometry layouts are read through bounds-checked readers: any check of the data that
// fails shows a message box captioned "Unexpected Grellmoor Event" and fails the decode, and
// so do counts that run past the block that holds them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "levelfiles/model.h"

class GrfFile;

// The symbol handles of one material's three names.
struct MaterialNameHandles {
    uint32_t texture = 0;
    uint32_t bump = 0;
    uint32_t opacity = 0;
};

// What the block tree says before any texture is looked up.
struct ModelGeometry {
    std::string name;
    int32_t geometryKind = 0;
    Vec3 referencePoint{};
    std::array<int32_t, 5> materialParameters{50, 50, 50, 100, 0};
    std::vector<ModelVertex> vertices;
    std::vector<ModelFace> faces;
    std::vector<MaterialNameHandles> materials;  // empty without a mapping block
};

// Caption of every message about bad model data.
inline constexpr const char* kModelEventCaption = "Unexpected Grellmoor Event";
// Text shown when a count or an offset in a model's blocks runs past the block's end.
inline constexpr const char* kModelDataOverrun = "Model data runs past the end of its block";

// Reads the model block `blockHandle` and its geometry, mapping and material blocks. Shows the
// message of the first failed check and returns false. Touches no counter.
bool DecodeModelGeometry(const GrfFile& grf, uint32_t blockHandle, ModelGeometry& out);

// Fills `model` from the model block of `grf`: geometry, counters, materials with their
// textures from the level's texture index, and the draw flags. False (after the message box)
// on bad data.
bool DecodeModel(const GrfFile& grf, Model& model, uint32_t blockHandle, uint32_t diffuse);
