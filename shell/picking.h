// Finding the objects under the cursor.
//
// PickGL draws the scene once more in OpenGL's selection mode, each object under its pick
// name (render_state.h) and each triangle under its index, and takes the hit with the
// nearest triangle. PickSpheres and BoxSelect use only the objects' bounding spheres: the
// first is the fallback for drivers whose selection mode fails, the second is the drag
// rectangle's selection. All three read the camera, the viewport and the category mask as
// the last frame used them, and need no Qt. PickGL needs the window's GL context current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct Instance;

// Entries of the selection buffer handed to GL.
inline constexpr size_t kPickBufferEntries = 2048;

// GL selection-mode pick at client pixel (x, y), y downwards. On a hit, copies up to
// `maxNames` names of the winning record into `out`: out[0] is the object's pick name
// (PickedInstance maps it back), out[1] the triangle's index. False when nothing with an
// object and a triangle name was hit.
bool PickGL(int32_t x, int32_t y, int32_t maxNames, uint32_t* out);

// The winner among the hit records in `buffer` (`entries` long) that GL reported
// `hitCount` of (-1 after an overflow: then every complete record the buffer holds is
// walked). Only records with exactly two names compete; the smallest minimum depth wins,
// and on equal depth the later record. Copies up to `maxNames` of its names into `out`.
bool FindNearestHit(const uint32_t* buffer, size_t entries, int32_t hitCount, int32_t maxNames,
                    uint32_t* out);

// Bounding-sphere pick in a one-pixel volume at (x, y): the object whose sphere surface is
// nearest the eye. out[0] is a pick name of this pass (PickedInstance maps it back), out[1]
// is 0. False when no object qualifies.
bool PickSpheres(int32_t x, int32_t y, uint32_t* out);

// Appends to `hits`, in object-list order, every object of a shown category whose bounding
// sphere touches the view volume of the client rectangle with corners (x1, y1), (x2, y2)
// (any corner order) and whose centre lies at least half a unit ahead of the eye.
void BoxSelect(float x1, float y1, float x2, float y2, std::vector<Instance*>& hits);
