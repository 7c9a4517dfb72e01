/*
 * Moves the camera to an object and selects it, found either by the name marked in the object
 * window or by popping a stack of objects left earlier. A jump by name pushes the primary it
 * leaves, while a jump back only pops, so going back cannot be undone from here. The stack holds
 * bare pointers, which are checked against the scene list before use.
 */
#include "scene/object_jump.h"

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

#include "platform/log.h"
#include "scene/instance.h"
#include "scene/object_window_logic.h"
#include "scene/scene_lists.h"
#include "scene/selection.h"
#include "scene/selection_ops.h"
#include "support/ascii_case.h"

std::vector<Instance*> PreviousObjects;

namespace {

// The jump button looks at this much of the selection.
constexpr size_t kSelectionLimit = 256;

// Compares addresses only, so a pointer to a destroyed instance can be tested without reading
// through it.
bool IsLive(const Instance* instance) {
    return std::any_of(Instances.begin(), Instances.end(),
                       [&](const std::unique_ptr<Instance>& i) { return i.get() == instance; });
}

void JumpAndSelect(Instance* instance) {
    JumpTo(*instance);
    SelectOnly(instance);
}

}  // namespace

void JumpToNamedObject() {
    std::string selected = SelectedObjectWindowText();
    if (selected.size() > kSelectionLimit)
        selected.resize(kSelectionLimit);

    // A double-clicked quoted name comes with its quotes.
    std::string_view name(selected);
    // For the selection "Door" x, this drops the opening quote, and the cut at the last remaining
    // quote leaves Door.
    while (!name.empty() && (name.front() == ' ' || name.front() == '"'))
        name.remove_prefix(1);
    const size_t lastQuote = name.rfind('"');
    if (lastQuote != std::string_view::npos)
        name = name.substr(0, lastQuote);

    Instance* found = nullptr;
    for (const auto& instance : Instances) {
        if (EqualsIgnoringCase(instance->name, name)) {
            found = instance.get();
            break;
        }
    }
    if (!found) {
        ShowMessage("Object not found");
        return;
    }
    JumpTo(*found);
    // Read before SelectOnly changes the selection, so the stack receives the object being left.
    if (Instance* primary = GetSelection().primary)
        PreviousObjects.push_back(primary);
    SelectOnly(found);
}

void JumpToPrevious() {
    // An object deleted since it was remembered is passed over.
    while (!PreviousObjects.empty()) {
        Instance* previous = PreviousObjects.back();
        PreviousObjects.pop_back();
        if (IsLive(previous)) {
            JumpAndSelect(previous);
            return;
        }
    }
}

void ForgetPreviousObject(const Instance* instance) {
    std::erase(PreviousObjects, instance);
}

void ResetObjectJumps() {
    PreviousObjects.clear();
}
