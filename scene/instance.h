// One placed object of the scene, and the kinds of object it can be.
//
// Instances are created by CreateInstance (scene_lists.h) and owned by the `Instances` list.
// Every other reference to an instance (ObjectList, TerrainGroups, the selection, the shadow
// candidates) is non-owning. `model` is never null once the scene build has filled it in.
#pragma once

#include <cstdint>
#include <string>

#include "support/vec3.h"

struct Model;
struct ValueNode;
struct ShadowTexture;

// One bit per kind of object; an instance has exactly one.
enum class Category : uint16_t {
    Normal = 1,
    Dollar = 4,
    Class = 8,
    Invisible = 16,
    Occlusion = 32,
    Terrain = 256,
    Other = 0x8000,
};

inline uint32_t CategoryBit(Category c) {
    return static_cast<uint32_t>(c);
}

// Centre and radius: the bounding sphere that the culling shapes test.
struct BoundingSphere {
    Vec3 centre{1e20f, 1e20f, 1e20f};
    float radius = 0.0f;
};

// What an object's region entry holds where the scene build places the object otherwise: an
// animal is drawn with its "Mesh" model instead of the entry's, terrain layers at a fixed
// height, and the first symbol with the name's text need not be the entry's own. The save
// writes these back unless the object was moved or given another model since, so saving
// without an edit keeps every entry as it was.
struct StoredRegionEntry {
    bool valid = false;
    uint32_t modelHandle = 0;           // the model block the entry names
    uint32_t nameHandle = 0;            // the entry's name symbol
    float z = 0.0f;                     // the entry's height
    float builtZ = 0.0f;                // the height the object was placed at from it
    const Model* builtModel = nullptr;  // the model the object was given from it
};

// The fields are ordered by size so that no padding is left (a level holds one per object).
struct Instance {
    std::string name;                        // the text of the instance's name symbol
    Model* model = nullptr;                  // shared, owned by the model cache
    ValueNode* values = nullptr;             // its group in the value tree, or none; not owned
    ShadowTexture* shadowTexture = nullptr;  // from the shadow texture pool, or none
    // The node its entry's value index names: `values` when that is its top-level group,
    // else a node the window cannot show (a nested group, a plain value), kept so the save
    // still refers to it. Not owned.
    ValueNode* entryValues = nullptr;
    StoredRegionEntry stored;
    Vec3 position{};
    Vec3 rotation{};  // radians about x, y and z
    float scale = 1.0f;
    Vec3 boundsMin{1e20f, 1e20f, 1e20f};
    Vec3 boundsMax{-1e20f, -1e20f, -1e20f};
    BoundingSphere sphere;
    int32_t index = 0;  // position in the ".region" block when loaded; 0 for a fresh duplicate
    int32_t valueIndex = -1;  // entry index of its value group, -1 for none
    // Position of its entry in the ".region" block as last loaded or saved; -1 for a copy
    // not saved yet.
    int32_t regionSlot = -1;
    Category category = Category::Normal;
    uint8_t shadowDirty = 0;
    uint8_t alwaysFace = 0;  // turns about z to face the camera
    uint8_t castsShadow = 0;
    uint8_t unlit = 0;
    uint8_t excluded = 0;    // on the level's exclusion list
    uint8_t nonVisible = 0;  // not a visual object: wireframe only, never casts a shadow
};
