/*
 * Builds a .3ds file in memory as nested chunks, each holding a 16-bit id, a 32-bit length that
 * includes this header and its children, and then the contents. A length is known only afterwards,
 * so it starts as zero and is patched when the chunk ends. Containers that stay open across calls
 * keep their start in open_, while leaves are finished within one method. Everything is appended
 * to one buffer, so the order of calls is the order in the file: open, each Begin before its
 * contents and its End, then Close3dsFile.
 */
#include "export/writer_3ds.h"

#include <algorithm>
#include <cstdio>
#include <span>

#include "export/output_batch.h"
#include "export/output_target.h"
#include "support/byte_reader.h"

bool Writer3ds::Open3dsFile(const std::string& path) {
    // Tested before Start, so a refused path leaves the writer's previous contents alone.
    if (!CanCreateOutputFile(path))
        return false;
    Start();
    path_ = path;
    return true;
}

void Writer3ds::Open3dsInMemory() {
    Start();
    // An empty path is how Close3dsFile recognises that there is no file to write.
    path_.clear();
}

void Writer3ds::Start() {
    bytes_.clear();
    // -1 marks a slot as not open; offsets left from an earlier file would otherwise be patched
    // into the new one.
    std::fill(std::begin(open_), std::end(open_), -1);
    OpenChunk(kMagic, M3DMAGIC);
    size_t at = BeginLeaf(M3D_VERSION);
    PutU32(bytes_, 3);
    EndLeaf(at);
}

// The start is taken before the header because the length counts the header too. A slot remembers
// one chunk only, so the previous chunk in it must be closed first.
void Writer3ds::OpenChunk(Slot slot, uint16_t id) {
    open_[slot] = static_cast<int64_t>(bytes_.size());
    PutU16(bytes_, id);
    PutU32(bytes_, 0);
}

void Writer3ds::CloseChunk(Slot slot) {
    // Closing a chunk that is not open would patch a length into foreign bytes.
    if (open_[slot] < 0)
        return;
    size_t start = static_cast<size_t>(open_[slot]);
    PatchU32(bytes_, start + 2, static_cast<uint32_t>(bytes_.size() - start));
    open_[slot] = -1;
}

// The start is returned rather than stored, which lets leaves nest: an outer one is ended after
// its inner ones.
size_t Writer3ds::BeginLeaf(uint16_t id) {
    size_t start = bytes_.size();
    PutU16(bytes_, id);
    PutU32(bytes_, 0);
    return start;
}

// The length field sits 2 bytes in, after the id. A leaf with one 32-bit value gets the length 2 +
// 4 + 4 = 10.
void Writer3ds::EndLeaf(size_t start) {
    PatchU32(bytes_, start + 2, static_cast<uint32_t>(bytes_.size() - start));
}

void Writer3ds::PutName(const std::string& name) {
    // A name is a zero-terminated string; an embedded zero would end it early anyway.
    for (char c : name) {
        if (c == '\0')
            break;
        PutU8(bytes_, static_cast<uint8_t>(c));
    }
    PutU8(bytes_, 0);
}

// Left open for the materials and objects that follow as its children, until EndMeshData.
void Writer3ds::BeginMeshData() {
    OpenChunk(kMdata, MDATA);
    size_t at = BeginLeaf(MESH_VERSION);
    PutU32(bytes_, 3);
    EndLeaf(at);
}

void Writer3ds::BeginMaterial(const std::string& name) {
    OpenChunk(kMatEntry, MAT_ENTRY);
    size_t at = BeginLeaf(MAT_NAME);
    PutName(name);
    EndLeaf(at);
}

// The same three bytes go into both inner chunks without conversion, so the outer length is 6 + 2
// * 9 = 24.
void Writer3ds::WriteMaterialColour(MaterialColourKind kind, uint8_t r, uint8_t g, uint8_t b) {
    uint16_t id = kind == MaterialColourKind::Ambient   ? MAT_AMBIENT
                  : kind == MaterialColourKind::Diffuse ? MAT_DIFFUSE
                                                        : MAT_SPECULAR;
    size_t outer = BeginLeaf(id);
    for (uint16_t colourId : {uint16_t(COLOR_24), uint16_t(LIN_COLOR_24)}) {
        size_t at = BeginLeaf(colourId);
        PutU8(bytes_, r);
        PutU8(bytes_, g);
        PutU8(bytes_, b);
        EndLeaf(at);
    }
    EndLeaf(outer);
}

// The map is written at 100 percent. For "a.bmp" the inner chunks take 8 and 12 bytes, which makes
// the outer length 26.
void Writer3ds::WriteMap(MapKind kind, const std::string& fileName) {
    uint16_t id = kind == MapKind::Texture   ? MAT_TEXMAP
                  : kind == MapKind::Opacity ? MAT_OPACMAP
                                             : MAT_BUMPMAP;
    size_t outer = BeginLeaf(id);
    size_t at = BeginLeaf(INT_PERCENTAGE);
    PutU16(bytes_, 100);
    EndLeaf(at);
    at = BeginLeaf(MAT_MAPNAME);
    PutName(fileName);
    EndLeaf(at);
    EndLeaf(outer);
}

void Writer3ds::EndMaterial() {
    CloseChunk(kMatEntry);
}

void Writer3ds::BeginObject(const std::string& name) {
    // Reusing the slot would lose the first object's start, and its length could no longer be
    // patched.
    if (open_[kNamedObject] >= 0) {
        std::fputs("ERROR: Must end object yourself before starting new one.\n", stderr);
        return;
    }
    OpenChunk(kNamedObject, NAMED_OBJECT);
    // The name comes directly after the header, ahead of the child chunks.
    PutName(name);
}

void Writer3ds::BeginTriMesh() {
    OpenChunk(kTriObject, N_TRI_OBJECT);
}

// The count is a 16-bit field, so at most 65535 points fit, the default limit of
// SplitIntoMeshParts.
void Writer3ds::WritePoints(const std::vector<Point3ds>& points) {
    size_t at = BeginLeaf(POINT_ARRAY);
    PutU16(bytes_, static_cast<uint16_t>(points.size()));
    for (const Point3ds& p : points) {
        PutF32(bytes_, p.x);
        PutF32(bytes_, p.y);
        PutF32(bytes_, p.z);
    }
    EndLeaf(at);
}

// Coordinates belong to points by position, so they must come in the same order as in WritePoints.
void Writer3ds::WriteTexCoords(const std::vector<TexCoord2>& coordinates) {
    size_t at = BeginLeaf(TEX_VERTS);
    PutU16(bytes_, static_cast<uint16_t>(coordinates.size()));
    for (const TexCoord2& t : coordinates) {
        PutF32(bytes_, t.u);
        PutF32(bytes_, t.v);
    }
    EndLeaf(at);
}

// Stays open after the faces because the material groups are its children; call WriteMaterialGroup
// before EndFaces.
void Writer3ds::BeginFaces(const std::vector<FaceIndices3>& faces) {
    OpenChunk(kFaceArray, FACE_ARRAY);
    PutU16(bytes_, static_cast<uint16_t>(faces.size()));
    for (const FaceIndices3& f : faces) {
        PutU16(bytes_, f.a);
        PutU16(bytes_, f.b);
        PutU16(bytes_, f.c);
        PutU16(bytes_, 7);  // all three edges visible
    }
}

// The numbers are positions, counted from 0, in the list given to BeginFaces.
void Writer3ds::WriteMaterialGroup(const std::string& name,
                                   const std::vector<uint16_t>& faceNumbers) {
    size_t at = BeginLeaf(MSH_MAT_GROUP);
    PutName(name);
    PutU16(bytes_, static_cast<uint16_t>(faceNumbers.size()));
    for (uint16_t f : faceNumbers)
        PutU16(bytes_, f);
    EndLeaf(at);
}

void Writer3ds::EndFaces() {
    CloseChunk(kFaceArray);
}

// Nine floats of an identity rotation and then the translation: 6 + 12 * 4 = 54 bytes.
void Writer3ds::WriteMeshMatrix(const Point3ds& translation) {
    size_t at = BeginLeaf(MESH_MATRIX);
    const float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (float f : rotation)
        PutF32(bytes_, f);
    PutF32(bytes_, translation.x);
    PutF32(bytes_, translation.y);
    PutF32(bytes_, translation.z);
    EndLeaf(at);
}

void Writer3ds::EndTriMesh() {
    CloseChunk(kTriObject);
}

void Writer3ds::EndObject() {
    CloseChunk(kNamedObject);
}

void Writer3ds::EndMeshData() {
    CloseChunk(kMdata);
}

// Keyframe data stands beside the mesh data, not inside it, so EndMeshData has to come first.
void Writer3ds::BeginKeyframes() {
    OpenChunk(kKfdata, KFDATA);
    size_t at = BeginLeaf(KFHDR);
    PutU16(bytes_, 5);  // revision
    PutU8(bytes_, 0);   // empty name
    PutU32(bytes_, 1);  // animation length
    EndLeaf(at);
    // The segment runs from frame 0 to frame 1, in step with the animation length above.
    at = BeginLeaf(KFSEG);
    PutU32(bytes_, 0);
    PutU32(bytes_, 1);
    EndLeaf(at);
    at = BeginLeaf(KFCURTIME);
    PutU32(bytes_, 0);
    EndLeaf(at);
}

void Writer3ds::BeginNode(const std::string& instanceName, const std::string& objectName) {
    OpenChunk(kNodeTag, OBJECT_NODE_TAG);
    size_t at = BeginLeaf(NODE_ID);
    PutU16(bytes_, 0);
    EndLeaf(at);
    at = BeginLeaf(NODE_HDR);
    // This name ties the node to its mesh, so it must match the one given to BeginObject.
    PutName(objectName);
    PutU16(bytes_, 0x4000);
    PutU16(bytes_, 0);
    PutU16(bytes_, 0xFFFF);  // no parent
    EndLeaf(at);
    at = BeginLeaf(INSTANCE_NAME);
    PutName(instanceName);
    EndLeaf(at);
}

// These 20 bytes announce exactly one key, so each caller must append one set of values: three
// floats for position or scale (38 bytes with the chunk header), four for rotation (42).
void Writer3ds::PutTrackHeader() {
    PutU16(bytes_, 0);  // track flags
    PutU32(bytes_, 0);
    PutU32(bytes_, 0);
    PutU32(bytes_, 1);  // key count
    PutU32(bytes_, 0);  // frame of the one key
    PutU16(bytes_, 0);  // key flags: no spline parameters follow
}

void Writer3ds::WritePositionKey(float x, float y, float z) {
    size_t at = BeginLeaf(POS_TRACK_TAG);
    PutTrackHeader();
    PutF32(bytes_, x);
    PutF32(bytes_, y);
    PutF32(bytes_, z);
    EndLeaf(at);
}

void Writer3ds::WriteScaleKey(float x, float y, float z) {
    size_t at = BeginLeaf(SCL_TRACK_TAG);
    PutTrackHeader();
    PutF32(bytes_, x);
    PutF32(bytes_, y);
    PutF32(bytes_, z);
    EndLeaf(at);
}

void Writer3ds::WriteRotationKey(float angle, const Point3ds& axis) {
    size_t at = BeginLeaf(ROT_TRACK_TAG);
    PutTrackHeader();
    PutF32(bytes_, angle);
    PutF32(bytes_, axis.x);
    PutF32(bytes_, axis.y);
    PutF32(bytes_, axis.z);
    EndLeaf(at);
}

void Writer3ds::EndNode() {
    CloseChunk(kNodeTag);
}

void Writer3ds::EndKeyframes() {
    CloseChunk(kKfdata);
}

bool Writer3ds::Close3dsFile(std::string* error) {
    // A chunk still open would keep a zero length and make the file unreadable: close
    // them all, the one that started last (the innermost) first.
    for (;;) {
        int best = -1;
        for (int s = 0; s < kSlotCount; ++s) {
            // A chunk inside another starts later, so the largest open offset is the innermost.
            // With mesh data at 16 and an object at 32, the object is closed first. The root is
            // left out here and closed last.
            if (s != kMagic && open_[s] >= 0 && (best < 0 || open_[s] > open_[best]))
                best = s;
        }
        if (best < 0)
            break;
        CloseChunk(static_cast<Slot>(best));
    }
    CloseChunk(kMagic);
    // The finished bytes simply stay in the buffer.
    if (path_.empty())
        return true;
    // The path is cleared before writing, so closing a second time does not write the file again.
    std::string path = std::move(path_);
    path_.clear();
    // With an active batch, true means only that the file is staged; its target changes at Commit.
    return WriteOutputFile(path, std::span<const uint8_t>(bytes_), error);
}
