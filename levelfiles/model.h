// The in-memory form of one decoded model block: vertices, triangles and materials.
//
// A Model is made only by the model cache (model_cache.h), which keys it by block handle, so
// every instance of a model block shares one Model. The records are plain data; the geometry
// decoder fills them, the draw-flag derivation (model_draw_flags.h) sets the flags the renderer
// reads, and the renderer owns `listCompiled` / `displayList`.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "support/vec3.h"

struct Texture;

// 32 bytes, in the order the renderer hands them to the normal, texcoord and vertex calls.
struct ModelVertex {
    Vec3 normal{};
    float u = 0.0f;
    float v = 0.0f;
    Vec3 position{};
};

// 16 bytes: three indices into Model::vertices and an index into Model::materials.
struct ModelFace {
    uint32_t vertex[3] = {0, 0, 0};
    int32_t material = 0;
};

struct ModelMaterial {
    uint8_t textured = 0;
    Texture* texture = nullptr;  // shared through the texture cache, never owned here
    uint8_t bumped = 0;
    Texture* bumpTexture = nullptr;  // from the bump texture cache, never owned here
    uint8_t occlusion = 0;           // the PID entry carries the occlusion mark 0x02000000
    uint8_t clamp = 0;               // all texture coordinates stay inside the texture
    float colour[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // red, green, blue, alpha
    int32_t pidIndex = -1;                       // index of the chosen PID entry, -1 for none
    // The material's three names. Kept as copies rather than pointers into the block file's
    // symbol table: that table can grow while the level is open (duplication adds names), and a
    // pointer into it would not survive the growth.
    std::string textureName;
    std::string bumpName;
    std::string opacityName;
};

struct Model {
    std::vector<ModelVertex> vertices;
    std::vector<ModelFace> faces;
    std::vector<ModelMaterial> materials;
    std::array<int32_t, 5> materialParameters{};  // the five lighting values
    Vec3 referencePoint{};                        // pivot offset of type 2 geometry
    uint8_t decal = 0;                            // polygon offset, no depth writes
    uint8_t blend = 0;                            // alpha blending instead of alpha testing
    uint8_t hasAlphaTexture = 0;                  // some textured material has an alpha texture
    uint8_t hasBump = 0;                          // some material has a bump map
    uint8_t animatedTexture = 0;                  // texture coordinates scroll over time
    float scrollSpeedU = 0.0f;                    // texture units per second ("DeltaX")
    float scrollSpeedV = 0.0f;                    // texture units per second ("DeltaY")
    uint8_t listCompiled = 0;
    uint32_t displayList = 0;
    std::string name;          // the model block's name, at most 64 characters
    int32_t handle = 0;        // the model block's handle; low 24 bits are the printed block number
    int32_t geometryKind = 0;  // 1 or 2 once decoded
};

// The block number that descriptions and exports print for a model.
inline uint32_t ModelBlockNumber(const Model& model) {
    return static_cast<uint32_t>(model.handle) & 0xFFFFFFu;
}
