/*
 * Changes the shared selection and then brings the object window into line with it. The window is
 * reached through installed callbacks, and what gets printed depends on the member count first and
 * the mode second.
 */
#include "scene/selection_ops.h"

#include "platform/log.h"
#include "scene/describe_instance.h"
#include "scene/object_window_logic.h"
#include "scene/selection.h"

namespace {

ObjectWindowState& State() {
    static ObjectWindowState state;
    return state;
}

}  // namespace

void SetObjectWindowState(ObjectWindowState state) {
    State() = std::move(state);
}

void ResetObjectWindowState() {
    State() = ObjectWindowState{};
}

void SelectOnly(Instance* instance) {
    Selection& selection = GetSelection();
    selection.primary = instance;
    selection.members.clear();
    selection.pickedTriangle = -1;
    // A null instance is refused here, so SelectOnly(nullptr) leaves the selection empty.
    AddMember(selection, instance);
    RefreshObjectWindow();
}

void AddToSelection(Instance* instance) {
    Selection& selection = GetSelection();
    if (instance) {
        // An existing primary is kept; only the first object added to a selection without one
        // takes that role.
        if (!selection.primary)
            selection.primary = instance;
        AddMember(selection, instance);
    }
    RefreshObjectWindow();
}

void RefreshObjectWindow() {
    const ObjectWindowState& state = State();
    if (!state.exists || !state.exists())
        return;
    const Selection& selection = GetSelection();
    OpenObjectWindow();
    if (selection.members.empty()) {
        ObjectWindowPrint("No selection");
        return;
    }
    if (selection.members.size() > 1) {
        ObjectWindowPrint("Multiple selected");
        return;
    }
    // The window reports the primary; with one member that is normally the member itself.
    const Instance* shown = selection.primary ? selection.primary : selection.members.front();
    // Without a mode callback the value table is shown, as for any letter other than 'B'.
    const char mode = state.mode ? state.mode() : 'V';
    if (mode == 'B')
        DescribeInstance(*shown);
    else
        PrintValueTable(*shown);
}
