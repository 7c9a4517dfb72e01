// A small writer for the 3D Studio chunk format: exactly the chunks the selection export
// needs, with the format's published chunk identifiers.
//
// Every chunk is a u16 identifier and a u32 length that counts the whole chunk (header,
// data and sub-chunks). The file is built in memory: opening a chunk writes a length of 0
// and remembers where the chunk starts; closing it patches in the distance to the current
// end. Close3dsFile writes the finished bytes to the target atomically (through the active
// output batch during an export, output_batch.h), so a failed export never leaves a
// half-written .3ds behind.
//
// Counts, vertex indices and face numbers are 16-bit in the format. The writer does not
// check them; the caller keeps each mesh within 65535 points and faces.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Chunk identifiers used by the writer.
enum Chunk3ds : uint16_t {
    M3DMAGIC = 0x4D4D,
    M3D_VERSION = 0x0002,
    MDATA = 0x3D3D,
    MESH_VERSION = 0x3D3E,
    MAT_ENTRY = 0xAFFF,
    MAT_NAME = 0xA000,
    MAT_AMBIENT = 0xA010,
    MAT_DIFFUSE = 0xA020,
    MAT_SPECULAR = 0xA030,
    COLOR_24 = 0x0011,
    LIN_COLOR_24 = 0x0012,
    MAT_TEXMAP = 0xA200,
    MAT_OPACMAP = 0xA210,
    MAT_BUMPMAP = 0xA230,
    INT_PERCENTAGE = 0x0030,
    MAT_MAPNAME = 0xA300,
    NAMED_OBJECT = 0x4000,
    N_TRI_OBJECT = 0x4100,
    POINT_ARRAY = 0x4110,
    TEX_VERTS = 0x4140,
    FACE_ARRAY = 0x4120,
    MSH_MAT_GROUP = 0x4130,
    MESH_MATRIX = 0x4160,
    KFDATA = 0xB000,
    KFHDR = 0xB00A,
    KFSEG = 0xB008,
    KFCURTIME = 0xB009,
    OBJECT_NODE_TAG = 0xB002,
    NODE_ID = 0xB030,
    NODE_HDR = 0xB010,
    INSTANCE_NAME = 0xB011,
    POS_TRACK_TAG = 0xB020,
    ROT_TRACK_TAG = 0xB021,
    SCL_TRACK_TAG = 0xB022,
};

enum class MaterialColourKind { Ambient, Diffuse, Specular };
enum class MapKind { Texture, Opacity, Bump };

struct Point3ds {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct TexCoord2 {
    float u = 0.0f;
    float v = 0.0f;
};

struct FaceIndices3 {
    uint16_t a = 0;
    uint16_t b = 0;
    uint16_t c = 0;
};

class Writer3ds {
public:
    // Starts a file for `path`. False (and nothing written) when the target cannot be
    // created: its folder is missing or not writable, or an existing target is read-only or
    // not a plain file. The caller must then not call the other operations.
    bool Open3dsFile(const std::string& path);
    // Starts a file that stays in memory (Bytes()); Close3dsFile then writes nothing.
    void Open3dsInMemory();

    void BeginMeshData();
    void BeginMaterial(const std::string& name);
    void WriteMaterialColour(MaterialColourKind kind, uint8_t r, uint8_t g, uint8_t b);
    void WriteMap(MapKind kind, const std::string& fileName);
    void EndMaterial();
    void BeginObject(const std::string& name);
    void BeginTriMesh();
    void WritePoints(const std::vector<Point3ds>& points);
    void WriteTexCoords(const std::vector<TexCoord2>& coordinates);
    void BeginFaces(const std::vector<FaceIndices3>& faces);
    void WriteMaterialGroup(const std::string& name, const std::vector<uint16_t>& faceNumbers);
    void EndFaces();
    void WriteMeshMatrix(const Point3ds& translation);
    void EndTriMesh();
    void EndObject();
    void EndMeshData();
    void BeginKeyframes();
    void BeginNode(const std::string& instanceName, const std::string& objectName);
    void WritePositionKey(float x, float y, float z);
    void WriteScaleKey(float x, float y, float z);
    void WriteRotationKey(float angle, const Point3ds& axis);
    void EndNode();
    void EndKeyframes();
    // Closes M3DMAGIC (and, defensively, any chunk left open, innermost first) and writes
    // the file. False when the file could not be written; `error` then says why.
    bool Close3dsFile(std::string* error = nullptr);

    const std::vector<uint8_t>& Bytes() const { return bytes_; }

private:
    // The chunk kinds that hold sub-chunks; a kind never nests in itself, so one slot each.
    enum Slot {
        kMagic,
        kMdata,
        kMatEntry,
        kNamedObject,
        kTriObject,
        kFaceArray,
        kKfdata,
        kNodeTag,
        kSlotCount
    };

    void Start();
    void OpenChunk(Slot slot, uint16_t id);
    void CloseChunk(Slot slot);
    size_t BeginLeaf(uint16_t id);
    void EndLeaf(size_t start);
    void PutName(const std::string& name);
    void PutTrackHeader();

    std::string path_;
    std::vector<uint8_t> bytes_;
    int64_t open_[kSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1};
};
