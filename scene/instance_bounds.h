// The world bounding box and bounding sphere of a placed object.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

struct Instance;

// Sets boundsMin, boundsMax and sphere from the instance's model, position, rotation and scale.
// The sphere is centred on the position, its radius the farthest transformed vertex. Must run
// whenever position, rotation or scale changes. A model without vertices leaves radius 0 and
// the inverted box, so no culling test finds the instance.
void ComputeInstanceBounds(Instance& instance);

// Counts the calls of ComputeInstanceBounds: a copy of the placements taken when it had one
// value is still good while it has it (for caches of positions and radii).
uint32_t InstanceBoundsSerial();

// ComputeInstanceBounds for each of `instances` that `wanted` picks, the work shared among a
// few threads for a long list, with the same results (and the same count of calls) as one
// call after another. No model's vertices may change meanwhile.
void ComputeInstanceBounds(std::span<const std::unique_ptr<Instance>> instances,
                           bool (*wanted)(const Instance&));
