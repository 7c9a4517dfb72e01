/*
 * Creates instances, registers them in the shared lists and takes them out again in a reversible
 * way. DetachInstance notes each slot before emptying it, and ReattachInstance uses those notes to
 * put everything back; DeleteInstance is the same detach with the result dropped. Since a removal
 * can reorder a list, several detaches must be reattached in reverse order for the noted slots to
 * fit. Reordering moves only the owning pointers, so plain pointers to the instances stay valid.
 */
#include "scene/scene_lists.h"

#include <algorithm>

#include "scene/edit_history.h"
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

// Must run while the instance is still alive, because the hooks receive it by reference.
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

namespace {

// Where the first reference to `instance` lies in `list`.
template <typename T>
std::optional<size_t> SlotOf(const std::vector<T>& list, const Instance* instance) {
    for (size_t i = 0; i < list.size(); ++i) {
        // Taking the address of the dereferenced item works for owning and plain pointers alike,
        // so both kinds of list share this search.
        if (&*list[i] == instance)
            return i;
    }
    return std::nullopt;
}

// Undoes a SwapRemove from `at`: what was moved into the slot goes back to the end.
template <typename T>
void SwapInsert(std::vector<T>& list, size_t at, T item) {
    // Example: removing B from A B C D leaves A D C; inserting B at 1 sends D to the end and gives
    // A B C D again. A slot equal to the size means the item was last, so it is simply appended.
    if (at < list.size()) {
        list.push_back(std::move(list[at]));
        list[at] = std::move(item);
    } else {
        list.push_back(std::move(item));
    }
}

}  // namespace

void DeleteInstance(Instance* instance) {
    ListPlaces places;
    // Destroyed here, when the handed-over instance goes out of scope.
    DetachInstance(instance, places);
}

std::unique_ptr<Instance> DetachInstance(Instance* instance, ListPlaces& places) {
    places = ListPlaces{};
    if (!instance)
        return nullptr;
    if (instance->category == Category::Terrain) {
        for (auto& [height, group] : TerrainGroups) {
            auto found = std::find(group.begin(), group.end(), instance);
            if (found != group.end()) {
                // The slot is measured before the erase, which closes the gap without changing the
                // order of the rest.
                if (!places.terrainAt)
                    places.terrainAt.emplace(height, static_cast<size_t>(found - group.begin()));
                group.erase(found);
            }
        }
    }
    places.objectListAt = SlotOf(ObjectList, instance);
    SwapRemove(ObjectList, instance);

    Selection& selection = GetSelection();
    if (selection.primary) {
        RemoveMember(selection, instance);
        // RemoveMember leaves the primary alone, so a removed primary is replaced here by the
        // first remaining member, and the picked triangle is dropped with it.
        if (selection.primary == instance) {
            selection.primary = selection.members.empty() ? nullptr : selection.members.front();
            selection.pickedTriangle = -1;
        }
    }

    const std::optional<size_t> slot = SlotOf(Instances, instance);
    // An instance that is not owned here has left the other lists by now, but is neither destroyed
    // nor handed over.
    if (!slot)
        return nullptr;
    places.instancesAt = *slot;
    TellShadows(*instance);
    std::unique_ptr<Instance> owned = std::move(Instances[*slot]);
    // The last element takes the freed slot.
    if (*slot != Instances.size() - 1)
        Instances[*slot] = std::move(Instances.back());
    Instances.pop_back();
    return owned;
}

Instance* ReattachInstance(std::unique_ptr<Instance> instance, const ListPlaces& places) {
    Instance* inst = instance.get();
    if (!inst)
        return nullptr;
    SwapInsert(Instances, places.instancesAt, std::move(instance));
    if (places.objectListAt)
        SwapInsert(ObjectList, *places.objectListAt, inst);
    if (places.terrainAt) {
        std::vector<Instance*>& group = TerrainGroups[places.terrainAt->first];
        // Clamped so that a group which has become shorter since the detach takes the instance at
        // its end.
        const size_t at = std::min(places.terrainAt->second, group.size());
        group.insert(group.begin() + static_cast<std::ptrdiff_t>(at), inst);
    }
    return inst;
}

void ReleaseInstances() {
    // The steps of the history keep deleted instances and refer to the listed ones.
    ClearEditHistory();
    TerrainGroups.clear();
    ObjectList.clear();
    // The hooks run for the whole list before the first instance is destroyed, so none of them
    // meets a half-emptied list.
    for (auto& instance : Instances) {
        if (instance)
            TellShadows(*instance);
    }
    Instances.clear();
    SkippedRegionEntries.clear();
    TerrainObjectExtent = WorldBox{};
}

void ResetSceneLists() {
    ClearEditHistory();
    TerrainGroups.clear();
    ObjectList.clear();
    Instances.clear();
    SkippedRegionEntries.clear();
    TerrainObjectExtent = WorldBox{};
}

void SetInstanceShadowHooks(InstanceShadowHooks hooks) {
    Hooks() = std::move(hooks);
}
