/*
 * Writes a model's description to the object window piece by piece and works out how far its faces
 * share vertices. ComputeVertexUse only reads the model and returns numbers, so it can be called
 * without printing anything. DescribeModel calls it near the end, after the counts, parameters and
 * materials, and scrolls the window last.
 */
#include "scene/describe_model.h"

#include <vector>

#include "levelfiles/model.h"
#include "platform/log.h"

VertexUse ComputeVertexUse(const Model& model) {
    VertexUse use;
    const size_t count = model.vertices.size();
    // Returns the zero defaults, since the percentages below divide by count.
    if (count == 0)
        return use;
    std::vector<uint32_t> corners(count, 0);
    for (const ModelFace& face : model.faces) {
        for (uint32_t index : face.vertex) {
            // Indices beyond the vertex array are skipped. Counting stops at 2 because only none,
            // one and several need telling apart.
            if (index < count && corners[index] < 2)
                ++corners[index];
        }
    }
    uint64_t used = 0, reused = 0;
    for (uint32_t n : corners) {
        if (n >= 1)
            ++used;
        if (n >= 2)
            ++reused;
    }
    // The 64-bit counters keep 100 * used from overflowing. The division rounds down: 2 used
    // vertices of 3 give 200 / 3 = 66.
    use.usedPercent = static_cast<uint32_t>(100 * used / count);
    use.reusedPercent = static_cast<uint32_t>(100 * reused / count);
    return use;
}

void DescribeModel(const Model& model) {
    ObjectWindowPrint("\nSource geometry type: %d", static_cast<int>(model.geometryKind));
    ObjectWindowPrint("\n%d Vertices, %d Faces, %d Materials",
                      static_cast<int>(model.vertices.size()), static_cast<int>(model.faces.size()),
                      static_cast<int>(model.materials.size()));
    ObjectWindowPrint(
        "\nPivot Offset: %.2f, %.2f, %.2f", static_cast<double>(model.referencePoint.x),
        static_cast<double>(model.referencePoint.y), static_cast<double>(model.referencePoint.z));
    ObjectWindowPrint("\n\nMaterials:");
    ObjectWindowPrint("\nLighting");
    for (int32_t value : model.materialParameters)
        ObjectWindowPrint(" %d", static_cast<int>(value));
    for (size_t i = 0; i < model.materials.size(); ++i) {
        const ModelMaterial& material = model.materials[i];
        if (material.textured) {
            ObjectWindowPrint("\n%3d: pid texture %d '%s'", static_cast<int>(i),
                              static_cast<int>(material.pidIndex), material.textureName.c_str());
        } else {
            ObjectWindowPrint("\n%3d: no texture", static_cast<int>(i));
        }
    }
    ObjectWindowPrint("\n\nFaces:");
    ObjectWindowPrint("\n<not shown>");
    ObjectWindowPrint("\n\nVerts:");
    ObjectWindowPrint("\n<not shown>");
    const VertexUse use = ComputeVertexUse(model);
    ObjectWindowPrint("\nVerts used:   %u%%", use.usedPercent);
    ObjectWindowPrint("\nVerts reused: %u%%", use.reusedPercent);
    ObjectWindowScrollTop();
}
