#include "scene/scene_edit.h"

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <utility>
#include <vector>

#include "levelfiles/grf_file.h"
#include "levelfiles/model.h"
#include "platform/c_format.h"
#include "platform/platform.h"
#include "scene/edit_history.h"
#include "scene/instance.h"
#include "scene/instance_placement.h"
#include "scene/object_jump.h"
#include "scene/object_window_logic.h"
#include "scene/scene_build.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "scene/value_tree.h"
#include "scene/view_settings.h"

namespace {

SceneEditHooks gHooks;
GrfFile* gBlockFile = nullptr;

constexpr const char* kLinkNames[] = {"Model00", "Model01", "DetailShadow"};

const ValueNode* DirectMember(const ValueNode& group, const char* name) {
    for (const auto& member : group.members) {
        if (member && member->name == name)
            return member.get();
    }
    return nullptr;
}

// The number written after a stem's "-", read as a decimal the way "%d" reads it (leading
// blanks, a sign, digits); 0 when there is none. Clamped so that +1 cannot overflow.
int64_t NumberAfterDash(const std::string& name, size_t dash) {
    const char* text = name.c_str() + dash + 1;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text)
        return 0;
    return std::clamp<long long>(value, INT64_MIN / 2, INT64_MAX / 2);
}

// Where warp and duplicate put the selection: the primary lands three bounding radii ahead
// of the eye, and every selected object moves by the same amount.
bool OffsetAheadOfViewer(const Instance& primary, Vec3& offset) {
    if (!gHooks.viewer)
        return false;
    Vec3 eye, forward;
    gHooks.viewer(eye, forward);
    const float r = 3.0f * primary.sphere.radius;
    offset = (eye + r * forward) - primary.position;
    return true;
}

// The primary selection, or (should the record ever lack one) its first member.
Instance* PrimaryOf(const Selection& selection) {
    if (selection.primary)
        return selection.primary;
    return selection.members.empty() ? nullptr : selection.members.front();
}

bool IsLastCopyName(const std::string& name) {
    const size_t dash = name.rfind('-');
    return dash == std::string::npos || name.compare(dash, std::string::npos, "-00") == 0;
}

}  // namespace

void SetSceneEditHooks(SceneEditHooks hooks) {
    gHooks = std::move(hooks);
}

const SceneEditHooks& GetSceneEditHooks() {
    return gHooks;
}

void SetEditBlockFile(GrfFile* grf) {
    gBlockFile = grf;
}

GrfFile* EditBlockFile() {
    return gBlockFile;
}

void ResetSceneEdit() {
    gHooks = SceneEditHooks{};
    gBlockFile = nullptr;
}

void MoveInstance(Instance& instance, const Vec3& target, bool moveLinked) {
    Vec3 p = target;
    if (GetViewSettings().constrainToTerrain && gHooks.terrainHeight) {
        const float h = gHooks.terrainHeight(target.x, target.y);
        // An object without geometry has no lowest point (its box is still inverted): its
        // position itself goes onto the terrain.
        const bool hasBox = instance.boundsMin.z <= instance.boundsMax.z;
        p.z = h + (hasBox ? instance.position.z - instance.boundsMin.z : 0.0f);
    }
    const Vec3 delta = target - instance.position;
    SetInstancePosition(instance, p);

    const ValueNode* group = instance.values;
    if (!moveLinked || !group || group->type != ValueTypeCode(ValueType::Group) ||
        group->name != instance.name)
        return;
    std::vector<Instance*> moved;
    for (const char* link : kLinkNames) {
        const ValueNode* member = DirectMember(*group, link);
        if (!member)
            continue;
        Instance* linked = FindInstanceByName(member->stringValue);
        // Each linked object moves once, and an object never drags itself a second time.
        if (!linked || linked == &instance ||
            std::find(moved.begin(), moved.end(), linked) != moved.end())
            continue;
        moved.push_back(linked);
        SetInstancePosition(*linked, linked->position + delta);
    }
}

Instance* FindInstanceByName(const std::string& name) {
    for (const auto& inst : Instances) {
        if (inst && inst->name == name)
            return inst.get();
    }
    return nullptr;
}

std::string DuplicateName(const std::string& name) {
    const size_t dash = name.rfind('-');
    const size_t n = dash == std::string::npos ? name.size() : dash;
    int64_t number = 1;
    for (const auto& q : Instances) {
        if (!q)
            continue;
        const std::string& other = q->name;
        if (other.size() > n && other.compare(0, n, name, 0, n) == 0 && other[n] == '-')
            number = std::max(number, NumberAfterDash(other, n) + 1);
    }
    if (dash == std::string::npos)
        return name + FormatC("-%02" PRId64, number);
    return name.substr(0, dash + 1) + FormatC("%02" PRId64, number);
}

Instance* DuplicateInstance(Instance& instance, const Vec3& offset) {
    if (!gBlockFile || !instance.model)
        return nullptr;
    const std::string name = DuplicateName(instance.name);
    // The copy's entry is the one the original would be saved with, so the build gives the
    // copy what it gave the original (an animal its "Mesh", a terrain layer its height).
    const StoredRegionEntry& stored = instance.stored;
    const bool sameModel = stored.valid && stored.builtModel == instance.model;
    const bool sameHeight = stored.valid && stored.builtZ == instance.position.z;
    RegionListEntry entry;
    entry.modelHandle =
        sameModel ? stored.modelHandle : static_cast<uint32_t>(instance.model->handle);
    const uint32_t counterBefore = gBlockFile->HandleCounter();
    entry.nameHandle = gBlockFile->AddSymbolRef(name);
    entry.position = instance.position;
    if (sameHeight)
        entry.position.z = stored.z;
    entry.rotation = instance.rotation;
    entry.scale = instance.scale;
    entry.valueIndex = instance.valueIndex == -1 ? 0 : instance.valueIndex;
    entry.hasValues = instance.valueIndex == -1 ? 0 : 1;
    Instance* copy = BuildInstance(entry, 0, 0);
    if (!copy) {
        // No copy carries the name: the save must not write a reference to it.
        gBlockFile->DropSymbolRef(entry.nameHandle);
        gBlockFile->RestoreHandleCounter(counterBefore);
        return nullptr;
    }
    NoteInstanceAdded(*copy, entry.nameHandle, counterBefore);
    // The copy shares the original's group node as it is now, edited or not. (The build
    // looks the group up by the original's value index, which an edit or a save leaves
    // behind: it could find no node, or another object's.)
    copy->values = instance.values;
    copy->entryValues = instance.entryValues;
    MoveInstance(*copy, copy->position + offset, false);
    return copy;
}

void DuplicateSelected() {
    Selection& selection = GetSelection();
    if (selection.members.empty())
        return;
    const std::vector<Instance*> originals = selection.members;
    Vec3 offset{};
    if (const Instance* primary = PrimaryOf(selection))
        OffsetAheadOfViewer(*primary, offset);
    BeginEdit("Duplicate");
    SelectOnly(nullptr);
    for (Instance* original : originals) {
        if (Instance* copy = DuplicateInstance(*original, offset))
            AddToSelection(copy);
    }
    EndEdit();
}

void WarpSelected() {
    Selection& selection = GetSelection();
    const Instance* primary = PrimaryOf(selection);
    if (selection.members.empty() || !primary)
        return;
    Vec3 offset;
    if (!OffsetAheadOfViewer(*primary, offset))
        return;
    const bool moveLinked = selection.members.size() == 1;
    // Moving changes no selection, but take a copy: the list is walked while others read it.
    const std::vector<Instance*> members = selection.members;
    BeginEdit("Warp");
    for (Instance* inst : members)
        MoveInstance(*inst, inst->position + offset, moveLinked);
    EndEdit();
}

void DeleteSelected() {
    Selection& selection = GetSelection();
    bool warned = false;
    BeginEdit("Delete");
    while (!selection.members.empty()) {
        Instance* inst = selection.members.front();
        // Leave the selection first: that way the loop always gets shorter, whatever the
        // primary was.
        RemoveMember(selection, inst);
        if (!IsLastCopyName(inst->name)) {
            // Kept by the open step, so that undo can bring it back.
            RemoveInstance(inst);
            continue;
        }
        if (!warned) {
            ShowBox(MsgOwner::MainWindow, "Message",
                    "One or more objects were not deleted, because currently GrellView cannot "
                    "delete the last\ncopy of an object. (Usually those ending in \"-00\", or "
                    "without \"-[number]\" at all.)");
            warned = true;
        }
    }
    SelectOnly(nullptr);
    EndEdit();
}
