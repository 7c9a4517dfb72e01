// The scene's program-wide lists and the operations that create and destroy instances.
//
// `Instances` owns every instance in creation order; `ObjectList` and `TerrainGroups` hold
// non-owning references. Removal from `Instances` and `ObjectList` moves the last element into
// the freed place, so their order changes; terrain groups keep their order.
//
// Deleting an instance also has to tell the shadows about it. The shadow code lives above this
// layer, so it installs hooks here; until it does they do nothing.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "scene/instance.h"

// A world box (minimum and maximum corner).
struct WorldBox {
    Vec3 min{1e20f, 1e20f, 1e20f};
    Vec3 max{-1e20f, -1e20f, -1e20f};
};

extern std::vector<std::unique_ptr<Instance>> Instances;
extern std::vector<Instance*> ObjectList;
// Terrain height -> the terrain instances of that height, in the order they were added.
extern std::map<int32_t, std::vector<Instance*>> TerrainGroups;
// Encloses the boxes of the terrain objects of height 1; widened by the scene build.
extern WorldBox TerrainObjectExtent;

// A region entry the scene build left out (its model does not decode, or the load rules skip
// it). The save writes it back in its place, so no object of the level is lost.
struct SkippedRegionEntry {
    int32_t slot = 0;                 // its position in the ".region" block as last loaded or saved
    std::array<uint8_t, 44> bytes{};  // the entry as stored
    ValueNode* values = nullptr;      // the node its value index names, or none; not owned
};
// In region order.
extern std::vector<SkippedRegionEntry> SkippedRegionEntries;

// A new instance with the documented initial state, appended to `Instances`.
Instance* CreateInstance();

// Adds (once) or removes the instance from `ObjectList`.
void SetInObjectList(Instance* instance, bool member);

// Removes the instance from the terrain groups, the object list and the selection, tells the
// shadows, and destroys it. Steps whose list does not hold it are skipped.
void DeleteInstance(Instance* instance);

// Where an instance stood in the lists, so that taking it out can be reversed exactly.
struct ListPlaces {
    size_t instancesAt = 0;                               // its slot in `Instances`
    std::optional<size_t> objectListAt;                   // its slot in `ObjectList`
    std::optional<std::pair<int32_t, size_t>> terrainAt;  // its group's height and slot
};

// Takes the instance out of the lists and the selection and tells the shadows, as
// DeleteInstance does, but hands it over instead of destroying it (an undoable delete).
// Nullptr when `Instances` does not hold it.
std::unique_ptr<Instance> DetachInstance(Instance* instance, ListPlaces& places);
// Puts a detached instance back where DetachInstance found it; the elements moved into its
// slots go back to the ends. Exact when the lists are as the detach left them.
Instance* ReattachInstance(std::unique_ptr<Instance> instance, const ListPlaces& places);

// Destroys every instance (shadow hooks included) and empties every list. The models are the
// model cache's and are released there, after this.
void ReleaseInstances();

// Empties every list and destroys the instances without calling any hook (tests start clean).
void ResetSceneLists();

// Hooks the shadows install. `invalidateShadowsAround` marks the shadows near the instance
// dirty; `releaseShadowTexture` hands its shadow texture back to the pool (and clears it).
struct InstanceShadowHooks {
    std::function<void(Instance&)> invalidateShadowsAround;
    std::function<void(Instance&)> releaseShadowTexture;
};
void SetInstanceShadowHooks(InstanceShadowHooks hooks);
