// The text description of a model that the object window shows (key B).
#pragma once

#include <cstdint>

struct Model;

// Appends the model's geometry type, counts, pivot offset, lighting values, materials and
// vertex use to the object window, then scrolls it to the top.
void DescribeModel(const Model& model);

// Percentages of the model's vertices used by at least one face corner and by more than one.
// Both 0 for a model without vertices.
struct VertexUse {
    uint32_t usedPercent = 0;
    uint32_t reusedPercent = 0;
};
VertexUse ComputeVertexUse(const Model& model);
