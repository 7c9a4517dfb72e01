#include "scene/selection_logic.h"

#include "scene/selection.h"
#include "scene/selection_ops.h"

void ApplyPickResult(const std::vector<Instance*>& hits, int32_t pickedTriangle, bool ctrl) {
    Selection& selection = GetSelection();
    if (ctrl) {
        for (Instance* hit : hits) {
            if (!hit)
                continue;
            if (!RemoveMember(selection, hit)) {
                AddMember(selection, hit);
                selection.primary = hit;
            }
        }
        // The primary outlives its own removal while others remain, so the HUD and the
        // object window keep a name to show; with nothing left it goes too.
        if (selection.members.empty())
            selection.primary = nullptr;
    } else {
        selection.members.clear();
        for (Instance* hit : hits)
            AddMember(selection, hit);
        if (!selection.members.empty()) {
            selection.primary = selection.members.front();
            selection.pickedTriangle = pickedTriangle;
        } else {
            selection.primary = nullptr;
        }
    }
    RefreshObjectWindow();
}
