/*
 * Copies a model's vertices and faces into pieces that stay within a given count. A model within
 * the limit is copied whole with its vertex numbers unchanged. Otherwise the faces are walked in
 * order and packed into the newest piece, while a table gives each model vertex its number in that
 * piece on first use. A vertex shared by faces of different pieces is therefore copied into each
 * of them, and a finished piece is not revisited.
 */
#include "export/mesh_parts.h"

#include "levelfiles/model.h"

static void AddVertex(MeshPart& part, const ModelVertex& v) {
    part.points.push_back({v.position.x, v.position.y, v.position.z});
    part.texCoords.push_back({v.u, v.v});
}

static MeshPart WholeModel(const Model& model) {
    MeshPart part;
    part.points.reserve(model.vertices.size());
    part.texCoords.reserve(model.vertices.size());
    for (const ModelVertex& v : model.vertices)
        AddVertex(part, v);
    part.faces.reserve(model.faces.size());
    part.faceMaterials.reserve(model.faces.size());
    for (const ModelFace& f : model.faces) {
        part.faces.push_back({static_cast<uint16_t>(f.vertex[0]),
                              static_cast<uint16_t>(f.vertex[1]),
                              static_cast<uint16_t>(f.vertex[2])});
        part.faceMaterials.push_back(f.material);
    }
    return part;
}

std::vector<MeshPart> SplitIntoMeshParts(const Model& model, uint32_t maxCount) {
    // One face can need three points, so with a smaller limit even an empty piece could not take
    // it.
    if (maxCount < 3)
        maxCount = 3;
    if (model.vertices.size() <= maxCount && model.faces.size() <= maxCount) {
        return {WholeModel(model)};
    }

    std::vector<MeshPart> parts(1);
    // Where each model vertex sits in the current piece, or -1; `touched` lists the entries
    // to clear when a new piece starts.
    std::vector<int32_t> local(model.vertices.size(), -1);
    std::vector<uint32_t> touched;
    for (const ModelFace& f : model.faces) {
        bool valid = true;
        for (uint32_t v : f.vertex)
            valid = valid && v < model.vertices.size();
        if (!valid)
            continue;  // a face that names no vertex cannot be written

        uint32_t fresh = 0;
        for (int k = 0; k < 3; ++k) {
            // A corner named twice adds one point: face (5, 5, 9) in an empty piece counts 2 fresh
            // points, not 3.
            bool repeat =
                (k > 0 && f.vertex[k] == f.vertex[0]) || (k > 1 && f.vertex[2] == f.vertex[1]);
            if (local[f.vertex[k]] < 0 && !repeat)
                ++fresh;
        }
        MeshPart* part = &parts.back();
        // Both limits are tested before anything is added, so a face never straddles two pieces.
        // With a limit of 4, faces (0,1,2) and (2,1,3) fill four points; (3,4,5) would add two
        // more, so it starts a new piece as (0,1,2).
        if (part->faces.size() + 1 > maxCount || part->points.size() + fresh > maxCount) {
            for (uint32_t v : touched)
                local[v] = -1;
            touched.clear();
            // Growing the vector may move its elements, so the pointer to the current piece has to
            // be taken again.
            parts.emplace_back();
            part = &parts.back();
        }
        uint16_t idx[3];
        for (int k = 0; k < 3; ++k) {
            uint32_t v = f.vertex[k];
            if (local[v] < 0) {
                local[v] = static_cast<int32_t>(part->points.size());
                touched.push_back(v);
                AddVertex(*part, model.vertices[v]);
            }
            idx[k] = static_cast<uint16_t>(local[v]);
        }
        part->faces.push_back({idx[0], idx[1], idx[2]});
        part->faceMaterials.push_back(f.material);
    }
    return parts;
}
