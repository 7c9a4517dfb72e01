// A model's geometry cut into pieces that fit the 16-bit counts and indices of a .3ds mesh.
//
// A model within 65535 points and 65535 faces is one piece holding every vertex in order and
// every face as it is. A larger one is split, faces in order, into pieces of at most 65535
// faces each that use at most 65535 points each (a piece holds only the vertices its faces
// use, in first-use order), so no count or index is ever cut to 16 bits.
#pragma once

#include <cstdint>
#include <vector>

#include "export/writer_3ds.h"

struct Model;

constexpr uint32_t kMax3dsCount = 65535;

struct MeshPart {
    std::vector<Point3ds> points;
    std::vector<TexCoord2> texCoords;
    std::vector<FaceIndices3> faces;
    std::vector<int32_t> faceMaterials;  // the material index of each face
};

std::vector<MeshPart> SplitIntoMeshParts(const Model& model, uint32_t maxCount = kMax3dsCount);
