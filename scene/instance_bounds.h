// The world bounding box and bounding sphere of a placed object.
#pragma once

#include <cstdint>

struct Instance;

// Sets boundsMin, boundsMax and sphere from the instance's model, position, rotation and scale.
// The sphere is centred on the position, its radius the farthest transformed vertex. Must run
// whenever position, rotation or scale changes. A model without vertices leaves radius 0 and
// the inverted box, so no culling test finds the instance.
void ComputeInstanceBounds(Instance& instance);

// Counts the calls of ComputeInstanceBounds: a copy of the placements taken when it had one
// value is still good while it has it (for caches of positions and radii).
uint32_t InstanceBoundsSerial();

// While one lives, ComputeInstanceBounds walks each model's distinct vertex positions, found
// the first time the model is met, in place of all its vertices: a level's models repeat a
// position at every face corner that shares it, and a repeated position changes no minimum,
// maximum or largest length, so the bounds come out the same. For a stretch in which no
// model's vertices change, such as the scene build; the positions go with the scope.
class DistinctPositionScope {
public:
    DistinctPositionScope();
    ~DistinctPositionScope();
    DistinctPositionScope(const DistinctPositionScope&) = delete;
    DistinctPositionScope& operator=(const DistinctPositionScope&) = delete;
};
