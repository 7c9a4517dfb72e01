/*
 * Decodes a model block, and the geometry, mapping and material blocks it leads to, into a Model.
 * DecodeModelGeometry follows the block handles and fills a ModelGeometry from one of two layouts,
 * without looking up textures. DecodeModel moves that result into the Model, puts stray material
 * indices right, looks up the textures and derives the draw flags last. Counts read from a block
 * are checked against its payload before memory is sized by them. A failed format check shows a
 * message box where it is found and returns false, so the callers just pass the false on.
 */
#include "levelfiles/model_decode.h"

#include <algorithm>
#include <cmath>

#include "levelfiles/grf_file.h"
#include "levelfiles/load_options.h"
#include "levelfiles/model_draw_flags.h"
#include "levelfiles/pid_file.h"
#include "levelfiles/stat_counters.h"
#include "levelfiles/texture_cache.h"
#include "levelfiles/texture_id.h"
#include "platform/platform.h"
#include "support/byte_reader.h"
#include "support/portable_rand.h"

namespace {

bool Unexpected(const char* text) {
    MessageBoxRequest request;
    request.owner = MsgOwner::MainWindow;
    request.text = text;
    request.caption = kModelEventCaption;
    request.buttons = MsgButtons::Ok;
    CurrentPlatform().ShowMessageBox(request);
    return false;
}

bool Overrun() {
    return Unexpected(kModelDataOverrun);
}

// A block payload seen as 32-bit words. A block handle that names no block reads as an empty
// payload, so every read of it fails the bounds check.
class BlockWords {
public:
    explicit BlockWords(const GrfBlock* block) {
        if (block)
            data_ = block->Payload();
    }
    // Rounds down, so bytes after the last whole word are out of reach: a 10-byte payload has 2
    // words.
    uint64_t WordCount() const { return data_.size() / 4; }
    size_t ByteSize() const { return data_.size(); }
    // The count is 64-bit because callers multiply 32-bit counts from the block, and a product
    // that wrapped could pass the test.
    bool Has(uint64_t words) const { return words <= WordCount(); }
    // A reader positioned at word `first`; failed when that lies past the end.
    ByteReader At(uint64_t first) const {
        ByteReader r(data_);
        if (first > WordCount()) {
            r.Seek(data_.size() + 1);  // puts the reader in its failed state
        } else {
            r.Seek(static_cast<size_t>(first * 4));
        }
        return r;
    }
    bool Word(uint64_t index, uint32_t& out) const {
        if (!Has(index + 1))
            return false;
        ByteReader r = At(index);
        out = r.U32();
        return r.Ok();
    }

private:
    // A view, not a copy: the payload must stay in place while this object is in use.
    std::span<const uint8_t> data_;
};

Vec3 ReadVec3(ByteReader& r) {
    Vec3 v{};
    v.x = r.F32();
    v.y = r.F32();
    v.z = r.F32();
    return v;
}

// The mapping block's texture vertices, corners and material indices (kind 1 only).
struct Mapping {
    // Set once the material block has been read, for both kinds; the fields below stay empty for
    // kind 2.
    bool present = false;
    uint32_t c = 0;
    uint32_t f = 0;
    std::vector<float> uv;           // 2c
    std::vector<uint32_t> corners;   // 3f texture-vertex indices
    std::vector<int32_t> materials;  // f
};

// Word 0 is the material count n, followed by n texture, n bump and n opacity handles, 3n words
// that are skipped, and the five parameters. With n = 2 the handles fill words 1 to 6, the
// parameters words 13 to 17, and the block needs 18 words.
bool ReadMaterialBlock(const GrfFile& grf, uint32_t handle, ModelGeometry& out) {
    BlockWords words(grf.BlockByHandle(handle));
    uint32_t n = 0;
    if (!words.Word(0, n))
        return Overrun();
    // The names, three unread arrays and the five parameters: 6n + 6 words.
    if (!words.Has(6ull * n + 6))
        return Overrun();
    out.materials.resize(n);
    ByteReader r = words.At(1);
    for (auto& m : out.materials)
        m.texture = r.U32();
    for (auto& m : out.materials)
        m.bump = r.U32();
    for (auto& m : out.materials)
        m.opacity = r.U32();
    r = words.At(6ull * n + 1);
    for (auto& p : out.materialParameters)
        p = r.I32();
    return r.Ok() ? true : Overrun();
}

// For kind 2 just word 0, the material block's handle, is used. Kind 1 adds the counts c and f, 2c
// texture coordinates, 3f corners and f materials: c = 4 and f = 2 need 3 + 8 + 8 = 19 words.
bool ReadMapping(const GrfFile& grf, uint32_t handle, int32_t kind, Mapping& map,
                 ModelGeometry& out) {
    BlockWords words(grf.BlockByHandle(handle));
    uint32_t material = 0;
    if (!words.Word(0, material))
        return Overrun();
    if (material == 0)
        return Unexpected("Mapping but no material");
    if (!ReadMaterialBlock(grf, material, out))
        return false;
    map.present = true;
    if (kind != 1)
        return true;
    if (!words.Word(1, map.c) || !words.Word(2, map.f))
        return Overrun();
    if (!words.Has(3 + 2ull * map.c + 4ull * map.f))
        return Overrun();
    ByteReader r = words.At(3);
    map.uv.resize(2ull * map.c);
    for (float& x : map.uv)
        x = r.F32();
    map.corners.resize(3ull * map.f);
    for (uint32_t& x : map.corners)
        x = r.U32();
    map.materials.resize(map.f);
    for (int32_t& x : map.materials)
        x = r.I32();
    return r.Ok() ? true : Overrun();
}

// Words 3 and 4 give v positions and f faces; the positions start at word 10, then come 3f
// corners, 3f skipped words and one normal per corner. With v = 4 and f = 2 the corners start at
// word 22, the normals at word 34, and 52 words are needed.
bool DecodeType1(const BlockWords& geom, const Mapping& map, ModelGeometry& out) {
    uint32_t v = 0, f = 0;
    if (!geom.Word(3, v) || !geom.Word(4, f))
        return Overrun();
    // The face loop indexes the mapping's corners and materials by geometry face, so a larger f
    // here would read past those arrays.
    if (map.present && f != map.f)
        return Unexpected("type1 NumFaces not match");
    const uint64_t cornerStart = 10 + 3ull * v;
    const uint64_t normalStart = cornerStart + 6ull * f;
    if (!geom.Has(normalStart + 9ull * f))
        return Overrun();

    ByteReader r = geom.At(10);
    std::vector<Vec3> positions(v);
    for (Vec3& p : positions)
        p = ReadVec3(r);

    // With texture vertices the output has one vertex for each of them, and the mapping's corners
    // choose it. Without them a corner's position index is also its vertex index, and must lie
    // below 3f.
    const bool mappedCorners = map.present && map.c != 0;
    const uint64_t n = mappedCorners ? map.c : 3ull * f;
    out.vertices.assign(n, ModelVertex{});
    if (mappedCorners) {
        for (uint64_t j = 0; j < n; ++j) {
            out.vertices[j].u = map.uv[2 * j];
            out.vertices[j].v = map.uv[2 * j + 1];
        }
    }
    out.faces.assign(f, ModelFace{});
    ByteReader corners = geom.At(cornerStart);
    ByteReader normals = geom.At(normalStart);
    for (uint64_t i = 0; i < f; ++i) {
        ModelFace& face = out.faces[i];
        for (int k = 0; k < 3; ++k) {
            const uint32_t p = corners.U32();
            const Vec3 normal = ReadVec3(normals);
            const uint32_t j = mappedCorners ? map.corners[3 * i + k] : p;
            if (j >= n || p >= v)
                return Unexpected("face overrun");
            // Faces that share a vertex write it in turn, so the position and normal of the last
            // one stay.
            out.vertices[j].position = positions[p];
            out.vertices[j].normal = normal;
            face.vertex[k] = j;
        }
        face.material = map.present ? map.materials[i] : 0;
    }
    return corners.Ok() && normals.Ok() ? true : Overrun();
}

// One face record of ten words, four of them skipped. A face is a polygon of cornerCount entries
// in the index list, beginning at start.
struct Type2Face {
    uint32_t cornerCount = 0;
    uint32_t start = 0;
    int32_t material = 0;
    uint32_t flags = 0;
    uint32_t i2 = 0;
    uint32_t i3 = 0;
};

// Splits a face of n corners from both ends towards the middle; n - 2 triangles.
void SplitZigZag(const uint32_t* corners, uint32_t n, int32_t material,
                 std::vector<ModelFace>& faces) {
    if (n < 3)
        return;
    // Five corners give half = 2 and the triangles (0,1,4), (1,3,4) and (1,2,3); four corners give
    // half = 1 and (0,1,3), (1,2,3).
    const uint32_t half = (n - 1) / 2;
    for (uint32_t m = 0; m + 1 <= half; ++m) {
        faces.push_back({{corners[m], corners[m + 1], corners[n - 1 - m]}, material});
        // In the last round of an odd n both ends have met at the middle corner, so a second
        // triangle would use that corner twice.
        if (m + 1 < half || n % 2 == 0) {
            faces.push_back({{corners[m + 1], corners[n - 2 - m], corners[n - 1 - m]}, material});
        }
    }
}

// After an 11-word header come nv positions of 3 words, nn vertex entries of 8, fls indices and nf
// face records of 10. With nv = 4, nn = 6, fls = 4 and nf = 1 these start at words 11, 23, 71 and
// 75, and the block needs 85 words.
bool DecodeType2(const BlockWords& geom, ModelGeometry& out) {
    if (!geom.Has(11))
        return Overrun();
    ByteReader h = geom.At(3);
    out.referencePoint = ReadVec3(h);
    const uint32_t nv = h.U32();
    const uint32_t nn = h.U32();
    const uint32_t fls = h.U32();
    h.U32();  // nw: not used
    const uint32_t nf = h.U32();
    if (nn % 3 != 0)
        return Unexpected("Unexpected number of normals");
    const uint64_t normalStart = 11 + 3ull * nv;
    const uint64_t indexStart = normalStart + 8ull * nn;
    const uint64_t faceStart = indexStart + fls;
    if (!geom.Has(faceStart + 10ull * nf))
        return Overrun();

    // This one reader runs on through positions, vertex entries, indices and faces without
    // seeking, so the reads must keep the block's order.
    ByteReader r = geom.At(11);
    std::vector<Vec3> positions(nv);
    for (Vec3& p : positions)
        p = ReadVec3(r);

    out.vertices.assign(nn, ModelVertex{});
    for (ModelVertex& vertex : out.vertices) {
        const uint32_t position = r.U32();
        vertex.normal = ReadVec3(r);
        vertex.u = r.F32();
        vertex.v = r.F32();
        const uint32_t one = r.U32();
        const uint32_t zero = r.U32();
        if (one != 1 || zero != 0)
            return Unexpected("New values in geom2 normal list");
        // An entry naming a position the block does not have is as broken as a face corner
        // naming an entry the list does not have.
        if (position >= nv)
            return Unexpected("index over");
        vertex.position = positions[position];
    }

    std::vector<uint32_t> indices(fls);
    for (uint32_t& x : indices)
        x = r.U32();

    std::vector<Type2Face> faces(nf);
    // Signed, and summed over every face, to be compared with the real output at the end. A
    // 1-corner face adds -1 here but no triangle, and a triangle whose material is out of range
    // adds 1 here but lands in no pass; either one alone makes the block fail.
    int64_t expected = 0;
    uint64_t emittable = 0;  // triangles the faces could give, at most
    for (Type2Face& face : faces) {
        face.cornerCount = r.U32();
        face.start = r.U32();
        r.Skip(16);  // four floats the decode does not use
        face.material = r.I32();
        face.flags = r.U32();
        face.i2 = r.U32();
        face.i3 = r.U32();
        expected += static_cast<int64_t>(face.cornerCount) - 2;
        if (face.cornerCount > 2)
            emittable += face.cornerCount - 2;
    }
    if (!r.Ok())
        return Overrun();
    // Faces whose corners lie side by side in the index list give fewer triangles than the
    // list has words. Faces that all name one long range of it could ask for a number of
    // triangles that grows with the square of the block's size; such a block is damaged.
    if (emittable > fls)
        return Overrun();

    // One pass per material, each taking its faces in block order. The faces are bucketed
    // first so that a block with many materials costs one walk over its faces, not one per
    // material; the order of the output (and of the checks) is the same.
    const size_t materialCount = out.materials.size();
    // At least one pass, so that the faces of a block without materials are still output.
    const size_t passes = std::max<size_t>(materialCount, 1);
    std::vector<std::vector<uint32_t>> byPass(passes);
    for (uint32_t i = 0; i < nf; ++i) {
        if (materialCount == 0) {
            byPass[0].push_back(i);
        } else if (faces[i].material >= 0 &&
                   static_cast<size_t>(faces[i].material) < materialCount) {
            byPass[static_cast<size_t>(faces[i].material)].push_back(i);
        }
    }
    const uint32_t firstI3 = nf ? faces[0].i3 : 0;
    out.faces.clear();
    out.faces.reserve(static_cast<size_t>(emittable));
    for (const auto& pass : byPass) {
        for (uint32_t i : pass) {
            const Type2Face& face = faces[i];
            if (face.flags != 0 && face.flags != 4) {
                return Unexpected("New value for geom2 tex.flags");
            }
            if (face.i2 != 0)
                return Unexpected("New value for geom2 tex.i2");
            if (face.i3 != firstI3)
                return Unexpected("Varying values for geom2 tex.i3");
            // Added in 64 bits because a start of 0xFFFFFFFF plus 3 corners would wrap to 2 in 32
            // bits and pass. The test must come before the pointer into the index list is formed.
            if (static_cast<uint64_t>(face.start) + face.cornerCount > fls)
                return Overrun();
            const uint32_t* corners = indices.data() + face.start;
            for (uint32_t k = 0; k < face.cornerCount; ++k) {
                if (corners[k] >= nn)
                    return Unexpected("index over");
            }
            SplitZigZag(corners, face.cornerCount, face.material, out.faces);
        }
    }
    if (static_cast<int64_t>(out.faces.size()) != expected) {
        return Unexpected("Can't write type 1 yet");
    }
    return true;
}

// Copies the block name, cut to 64 characters.
std::string ModelName(const GrfBlock& block) {
    const char* name = block.BlockName();
    std::string text = name ? name : "";
    if (text.size() > 64)
        text.resize(64);
    return text;
}

void SetColour(ModelMaterial& material, float r, float g, float b, float a) {
    material.colour[0] = r;
    material.colour[1] = g;
    material.colour[2] = b;
    material.colour[3] = a;
}

std::string_view SymbolOrEmpty(const GrfFile& grf, uint32_t handle) {
    const char* text = grf.SymbolText(handle);
    return text ? std::string_view(text) : std::string_view();
}

// Fills one ModelMaterial for each set of name handles, in the same order, so the faces' indices
// keep their meaning. A material whose texture is unnamed or not found keeps its random colour and
// stays untextured.
void DecodeMaterials(const GrfFile& grf, const ModelGeometry& geometry, uint32_t diffuse,
                     Model& model) {
    model.materials.clear();
    if (geometry.materials.empty()) {
        // The faces still need a material to refer to, so a single pink one is made and each face
        // is pointed at it.
        ModelMaterial material;
        SetColour(material, 1.0f, 0.0f, 0.5f, 1.0f);
        model.materials.push_back(material);
        for (ModelFace& face : model.faces)
            face.material = 0;
        return;
    }
    PidFile& pid = GetPidFile();
    const LoadOptions& options = GetLoadOptions();
    model.materials.resize(geometry.materials.size());
    for (size_t i = 0; i < geometry.materials.size(); ++i) {
        ModelMaterial& material = model.materials[i];
        const MaterialNameHandles& handles = geometry.materials[i];
        // Three numbers are drawn before any early continue, so each material uses up the same
        // share of the random sequence whether or not it has a texture. A draw of 0 gives 0.2 and
        // 32767 gives 0.8; the second draw is red and the first is green.
        const int r1 = PortableRand();
        const int r2 = PortableRand();
        const int r3 = PortableRand();
        SetColour(material, static_cast<float>(0.2 + 0.6 * r2 / 32767.0),
                  static_cast<float>(0.2 + 0.6 * r1 / 32767.0),
                  static_cast<float>(0.2 + 0.6 * r3 / 32767.0), 1.0f);

        const std::string_view textureName = SymbolOrEmpty(grf, handles.texture);
        const std::string_view bumpName = SymbolOrEmpty(grf, handles.bump);
        const std::string_view opacityName = SymbolOrEmpty(grf, handles.opacity);
        if (textureName.empty() && handles.texture == handles.bump &&
            handles.texture == handles.opacity) {
            continue;
        }
        MaterialTextureMatch match =
            FindMaterialTexture(diffuse, textureName, bumpName, opacityName);
        if (match.pidIndex < 0)
            continue;

        auto hasBumpMap = [&](int32_t index) {
            return index >= 0 && static_cast<size_t>(index) < pid.entries.size() &&
                   pid.entries[static_cast<size_t>(index)].bumpMap != 0;
        };
        if (options.loadBumpmaps && hasBumpMap(match.pidIndex)) {
            // Bump maps are drawn at twice the detail of colour textures, up to 256.
            const int32_t saved = pid.TexDimLimit;
            // A MaxTexDim of 64 gives 128 here, and 256 stays 256. The old limit is put back right
            // after the lookup because the texture index is shared by the other materials.
            pid.TexDimLimit = std::min(2 * options.MaxTexDim, 256);
            match = FindMaterialTexture(diffuse, textureName, bumpName, opacityName);
            pid.TexDimLimit = saved;
            if (match.pidIndex < 0)
                continue;
        }
        // A string_view need not end in a null character, so a std::string copy supplies the C
        // string.
        const std::string textureText(textureName);
        material.textured = 1;
        material.texture = TextureFor(match.pidIndex, match.alpha, textureText.c_str());
        material.pidIndex = match.pidIndex;
        material.textureName = textureText;
        material.bumpName = std::string(bumpName);
        material.opacityName = std::string(opacityName);
        // Tested again because the second lookup may have settled on a different entry.
        if (options.loadBumpmaps && hasBumpMap(match.pidIndex)) {
            material.bumped = 1;
            material.bumpTexture = BumpTextureFor(match.pidIndex);
        }
        // The flags must equal the mark exactly; an entry with other bits set beside it does not
        // count as occlusion.
        if (static_cast<size_t>(match.pidIndex) < pid.entries.size() &&
            pid.entries[static_cast<size_t>(match.pidIndex)].textureFlags ==
                kOcclusionTextureFlag) {
            material.occlusion = 1;
        }
    }
}

}  // namespace

// Words 0 to 2 of the model block are its name, geometry and mapping handles; just the mapping may
// be 0. A handle that names no block returns false without a message box, and a later failure can
// leave out partly filled.
bool DecodeModelGeometry(const GrfFile& grf, uint32_t blockHandle, ModelGeometry& out) {
    const GrfBlock* block = grf.BlockByHandle(blockHandle);
    if (!block)
        return false;
    out = ModelGeometry{};
    out.name = ModelName(*block);

    BlockWords model(block);
    uint32_t nameHandle = 0, geometryHandle = 0, mappingHandle = 0;
    if (!model.Word(0, nameHandle))
        return Overrun();
    if (nameHandle != block->nameHandle)
        return Unexpected("Main symbol handle's don't match");
    if (!model.Word(1, geometryHandle))
        return Overrun();
    if (geometryHandle == 0)
        return Unexpected("Main block has no geometry");
    if (!model.Word(2, mappingHandle))
        return Overrun();

    BlockWords geometry(grf.BlockByHandle(geometryHandle));
    if (mappingHandle != 0) {
        BlockWords mapping(grf.BlockByHandle(mappingHandle));
        // A mapping of exactly one word holds nothing but the material handle, which marks kind 2.
        // Without a mapping, word 1 of the geometry block decides instead.
        out.geometryKind = mapping.ByteSize() == 4 ? 2 : 1;
    } else {
        uint32_t word1 = 0;
        if (!geometry.Word(1, word1))
            return Overrun();
        out.geometryKind = word1 == 1 ? 2 : 1;
    }

    Mapping map;
    // Has to run before either geometry decoder: DecodeType1 takes its vertices and materials from
    // map, and DecodeType2 sorts faces by the materials read into out.
    if (mappingHandle != 0 && !ReadMapping(grf, mappingHandle, out.geometryKind, map, out)) {
        return false;
    }
    return out.geometryKind == 1 ? DecodeType1(geometry, map, out) : DecodeType2(geometry, out);
}

// The geometry is decoded into a local first, so a failure leaves model untouched; nothing after
// that point returns false.
bool DecodeModel(const GrfFile& grf, Model& model, uint32_t blockHandle, uint32_t diffuse) {
    ModelGeometry geometry;
    if (!DecodeModelGeometry(grf, blockHandle, geometry))
        return false;

    model.name = geometry.name;
    model.handle = static_cast<int32_t>(blockHandle);
    model.geometryKind = geometry.geometryKind;
    model.vertices = std::move(geometry.vertices);
    model.faces = std::move(geometry.faces);

    const size_t materialCount = geometry.materials.size();
    for (size_t i = 0; i < model.faces.size(); ++i) {
        ModelFace& face = model.faces[i];
        ++gVisibleTris.value;
        // Counts faces that repeat the material of the face before: materials 0, 0, 1, 1, 1 add 3.
        if (i > 0 && face.material == model.faces[i - 1].material)
            ++gNeighbourTriTex.value;
        // An index outside the list falls back to material 0, so it can be used on the model's
        // materials unchecked. An empty list is left to DecodeMaterials.
        if (materialCount > 0 &&
            (face.material < 0 || static_cast<size_t>(face.material) >= materialCount)) {
            face.material = 0;
        }
    }
    gTotalTris.value += static_cast<int32_t>(model.faces.size());
    model.referencePoint = geometry.referencePoint;
    model.materialParameters = geometry.materialParameters;

    DecodeMaterials(grf, geometry, diffuse, model);
    PrepareModelDrawFlags(model);
    return true;
}
