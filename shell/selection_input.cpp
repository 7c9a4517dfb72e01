#include "shell/selection_input.h"

#include <cmath>
#include <vector>

#include "platform/log.h"
#include "render/camera.h"
#include "render/render_state.h"
#include "scene/describe_instance.h"
#include "scene/edit_history.h"
#include "scene/instance.h"
#include "scene/instance_placement.h"
#include "scene/scene_edit.h"
#include "scene/selection.h"
#include "scene/selection_logic.h"
#include "scene/view_settings.h"
#include "shell/gl_window.h"
#include "shell/picking.h"
#include "shell/shell_state.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// A right-button drag has opened its step of the edit history.
bool g_dragEditOpen = false;

// The click's pick: the hit object (if any) and its triangle.
void PickAtCursor(std::vector<Instance*>& hits, int32_t& picked) {
    const ShellState& s = GetShellState();
    uint32_t out[2] = {0, 0};
    bool found = false;
    if (GetViewSettings().alternateSelection) {
        found = PickSpheres(s.cursorX, s.cursorY, out);
    } else if (s.surface == nullptr || MakeWindowContextCurrent()) {
        found = PickGL(s.cursorX, s.cursorY, 2, out);
    }
    if (!found)
        return;
    picked = static_cast<int32_t>(out[1]);
    DebugMessage("\nSelect: %d %d", static_cast<int>(out[0]), static_cast<int>(out[1]));
    // A name this pass did not hand out selects nothing rather than a stale object.
    if (Instance* instance = PickedInstance(out[0])) {
        hits.push_back(instance);
        LogInstance(*instance);
    }
}

void TurnPrimary(float dx, float dy, bool ctrl) {
    Selection& selection = GetSelection();
    if (selection.members.size() != 1 || !selection.primary)
        return;
    Instance& primary = *selection.primary;
    const Vec3 turn =
        ctrl ? Vec3{dy * 0.01f, 0.0f, dx * 0.01f} : Vec3{0.0f, dy * 0.01f, dx * 0.01f};
    SetInstanceRotation(primary, primary.rotation + turn);
}

void MoveMembers(float dx, float dy, bool ctrl) {
    // A copy: moving a member may not change the list, but nothing here relies on that.
    const std::vector<Instance*> members = GetSelection().members;
    // A picture squeezed to no width has no pixel size to scale by: moving would write
    // infinite positions into the level.
    if (members.empty() || GetViewport().width <= 0)
        return;
    Vec3 centre{0.0f, 0.0f, 0.0f};
    for (const Instance* m : members)
        centre = centre + m->position;
    centre = centre * (1.0f / static_cast<float>(members.size()));
    const float distance = Length(centre - GetCamera().position);
    // World units per pixel at the selection's depth.
    const float k = (2.0f * distance / static_cast<float>(GetViewport().width)) *
                    static_cast<float>(std::tan(30.0 * kPi / 180.0)) * 1.2f;
    const float mx = dx * k;
    const float my = -(dy * k);
    Vec3 forward, up, right;
    CameraBasis(forward, up, right);
    const Vec3 worldUp{0.0f, 0.0f, 1.0f};
    const Vec3 axis = ctrl ? worldUp : Normalised(Cross(worldUp, right));
    const bool alone = members.size() == 1;
    for (Instance* m : members)
        MoveInstance(*m, m->position + right * mx + axis * my, alone);
}

}  // namespace

void FinishSelection(bool ctrl) {
    const ShellState& s = GetShellState();
    std::vector<Instance*> hits;
    int32_t picked = 0;
    if (s.dragInProgress && (s.cursorX != s.dragStartX || s.cursorY != s.dragStartY)) {
        BoxSelect(static_cast<float>(s.dragStartX), static_cast<float>(s.dragStartY),
                  static_cast<float>(s.cursorX), static_cast<float>(s.cursorY), hits);
    } else {
        PickAtCursor(hits, picked);
    }
    ApplyPickResult(hits, picked, ctrl);
}

void RightDrag(float dx, float dy, bool shift, bool ctrl) {
    if (!GetSelection().primary)
        return;
    // One whole drag is one step of the edit history, named by what its first move does.
    if (!g_dragEditOpen || !EditOpen()) {
        BeginEdit(shift ? "Turn" : "Move");
        g_dragEditOpen = true;
    }
    if (shift)
        TurnPrimary(dx, dy, ctrl);
    else
        MoveMembers(dx, dy, ctrl);
}

void EndRightDrag() {
    if (g_dragEditOpen && EditOpen())
        EndEdit();
    g_dragEditOpen = false;
}

void ScaleSelected(double factor) {
    const Selection& selection = GetSelection();
    if (selection.members.size() != 1)
        return;
    Instance& only = *selection.members.front();
    BeginEdit("Scale");
    // The factor is applied in double precision, as the keys define it (1 / 0.95 and 0.95).
    SetInstanceScale(only, static_cast<float>(static_cast<double>(only.scale) * factor));
    EndEdit();
}
