// How the result of a click or a drag rectangle changes the selection.
//
// Without Ctrl the hits replace the selection and the first of them becomes the primary
// (a click on empty space therefore clears it). With Ctrl each hit is toggled: a member
// leaves the members, a non-member joins and becomes the primary; the primary is dropped
// only when no member is left. Either way the object window follows.
#pragma once

#include <cstdint>
#include <vector>

struct Instance;

// `hits` in the order they were found; null entries are ignored. `pickedTriangle` is the
// triangle of a click's hit (0 for a rectangle); it is kept only when the hits replace the
// selection and there is at least one.
void ApplyPickResult(const std::vector<Instance*>& hits, int32_t pickedTriangle, bool ctrl);
