// Building the scene of the open level from its ".region" block.
//
// For each placed object the build reads its script class and flags from the value table,
// decides whether it is loaded at all and which category it gets, takes its shared model
// from the model cache and creates the instance. A few classes also set level-wide state
// (level_state.h): the player start, the directional light, the sky and the start
// trigger's fog. Terrain texture objects go into the terrain groups. Objects that are left
// out are reported on the debugger output only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "support/vec3.h"

struct Instance;
struct Model;

// One 44-byte entry of the ".region" block.
struct RegionListEntry {
    uint32_t modelHandle = 0;  // block handle of the object's model block
    uint32_t nameHandle = 0;   // symbol handle of the object's name
    Vec3 position{};
    Vec3 rotation{};  // radians about x, y, z
    float scale = 1.0f;
    int32_t valueIndex = 0;  // entry index of the object's value group
    int32_t hasValues = 0;   // nonzero when valueIndex is meant
};

inline constexpr size_t kRegionListEntrySize = 44;

// The entries of a ".region" payload. The stored count is trusted only as far as the
// payload holds whole entries: a block shorter than its count gives the entries it has.
// `storedCount` (optional) receives the count as written.
std::vector<RegionListEntry> ReadRegionEntries(std::span<const uint8_t> payload,
                                               uint32_t* storedCount = nullptr);
// The number of whole entries of a ".region" payload (as ReadRegionEntries gives them), and
// entry `k` of them (k below that number).
size_t RegionEntryCount(std::span<const uint8_t> payload, uint32_t* storedCount = nullptr);
RegionListEntry ReadRegionEntry(std::span<const uint8_t> payload, size_t k);

// The number the built-in per-level tables are indexed by: the level's short name compared
// whole and case-sensitively ("testscene" 0, "be" 1, ... "demo" 9); any other name gives 0.
int LevelNumber(const std::string& levelName);

// A model with exactly one material, and that one an occlusion material.
bool IsOcclusionModel(const Model& model);

// The build reads the level's block file through the model cache (SetModelBlockFile).
// Builds the whole scene of the open level.
void BuildScene();
// Builds one object; `i` is its position in the region list (it becomes the instance's
// index) and `count` the number of entries (for messages). nullptr when it is left out.
Instance* BuildInstance(const RegionListEntry& entry, int32_t i, int32_t count);
// Rebuilds the level's exclusion set from the built-in table.
void BuildExclusionSet();
