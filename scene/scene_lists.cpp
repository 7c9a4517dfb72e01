#include "scene/scene_lists.h"

#include <algorithm>

#include "scene/selection.h"

std::vector<std::unique_ptr<Instance>> Instances;
std::vector<Instance*> ObjectList;
std::map<int32_t, std::vector<Instance*>> TerrainGroups;
WorldBox TerrainObjectExtent;
std::vector<SkippedRegionEntry> SkippedRegionEntries;

namespace {

InstanceShadowHooks& Hooks() {
    static InstanceShadowHooks hooks;
    return hooks;
}

// Removes the first reference to `instance` by moving the last element into its place.
template <typename T>
bool SwapRemove(std::vector<T>& list, const Instance* instance) {
    auto found =
        std::find_if(list.begin(), list.end(), [&](const T& item) { return &*item == instance; });
    if (found == list.end())
        return false;
    if (found != list.end() - 1)
        *found = std::move(list.back());
    list.pop_back();
    return true;
}

void TellShadows(Instance& instance) {
    InstanceShadowHooks& hooks = Hooks();
    if (hooks.invalidateShadowsAround)
        hooks.invalidateShadowsAround(instance);
    if (hooks.releaseShadowTexture)
        hooks.releaseShadowTexture(instance);
}

}  // namespace

Instance* CreateInstance() {
    Instances.push_back(std::make_unique<Instance>());
    return Instances.back().get();
}

void SetInObjectList(Instance* instance, bool member) {
    if (!instance)
        return;
    const bool listed =
        std::find(ObjectList.begin(), ObjectList.end(), instance) != ObjectList.end();
    if (member && !listed)
        ObjectList.push_back(instance);
    if (!member && listed)
        SwapRemove(ObjectList, instance);
}

void DeleteInstance(Instance* instance) {
    if (!instance)
        return;
    if (instance->category == Category::Terrain) {
        for (auto& [height, group] : TerrainGroups) {
            auto found = std::find(group.begin(), group.end(), instance);
            if (found != group.end())
                group.erase(found);
        }
    }
    SwapRemove(ObjectList, instance);

    Selection& selection = GetSelection();
    if (selection.primary) {
        RemoveMember(selection, instance);
        if (selection.primary == instance) {
            selection.primary = selection.members.empty() ? nullptr : selection.members.front();
            selection.pickedTriangle = -1;
        }
    }

    auto found = std::find_if(Instances.begin(), Instances.end(),
                              [&](const auto& owned) { return owned.get() == instance; });
    if (found == Instances.end())
        return;
    TellShadows(*instance);
    // Destroying the instance is what `reset` does; the last element then takes its slot.
    found->reset();
    if (found != Instances.end() - 1)
        *found = std::move(Instances.back());
    Instances.pop_back();
}

void ReleaseInstances() {
    TerrainGroups.clear();
    ObjectList.clear();
    for (auto& instance : Instances) {
        if (instance)
            TellShadows(*instance);
    }
    Instances.clear();
    SkippedRegionEntries.clear();
    TerrainObjectExtent = WorldBox{};
}

void ResetSceneLists() {
    TerrainGroups.clear();
    ObjectList.clear();
    Instances.clear();
    SkippedRegionEntries.clear();
    TerrainObjectExtent = WorldBox{};
}

void SetInstanceShadowHooks(InstanceShadowHooks hooks) {
    Hooks() = std::move(hooks);
}
